// How a change between two curves is shown, and when the difference before
// "Přenos" warns: under the C locale and a Czech one alike.

#include "files/curve_compare.h"
#include "files/locale_text.h"
#include "files/stored_curve.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace sekvor {
namespace {

// The process's locale, C or Czech (decimal comma), for as long as it lives.
class ProcessLocale {
public:
    explicit ProcessLocale(const char* name)
    {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        saved_ = previous ? previous : "C";
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0)));
    }
    ~ProcessLocale()
    {
        std::setlocale(LC_ALL, saved_.c_str());
        QLocale::setDefault(QLocale::c());
    }
    bool Ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

// A change shows the places it needs, up to two, and a warning compares
// what it shows: never "(+0,0°)" for 22 → 22,04, never "5,0° is more than
// 5°". Under the C locale and a Czech one alike: the separator is the
// fields', not the process's.
TEST(CurveCompare, AChangeShowsThePlacesItNeedsAndTheWarningComparesWhatItShows)
{
    const struct {
        const char* after; // at 3000 rpm, before: 22
        double warn;
        const char* change;  // with "," (the "." rows are the same with ".")
        const char* warning; // empty: none
    } rows[] = {
        {"22,04", 5, "+0,04", ""},       {"21,96", 5, "−0,04", ""},
        {"22,5", 5, "+0,5", ""},         {"24", 5, "+2", ""},
        {"22,001", 5, "+<0,01", ""},    // changed, yet less than a hundredth
        {"27,004", 5, "+5", ""},        // shows 5: not more than 5
        {"27,006", 5, "+5,01", "5,01"}, // shows 5,01: more than 5
        {"27,04", 5, "+5,04", "5,04"},   {"17", 5, "−5", ""},
        {"27,25", 5.2, "+5,25", "5,25"}, {"27,2", 5.2, "+5,2", ""},
        {"22", 0, nullptr, ""},
    };
    for (const char* locale : {"C", "cs_CZ.UTF-8"}) {
        const ProcessLocale in(locale);
        if (!in.Ok()) {
            // ctest points LOCPATH at the one the build makes; without it
            // (no localedef) the Czech half cannot run.
            if (std::getenv("LOCPATH"))
                ADD_FAILURE() << locale << " is not in LOCPATH";
            continue;
        }
        for (const auto& row : rows) {
            for (const char sep : {',', '.'}) {
                const auto dotted = [sep](QString t) { return t.replace(QLatin1Char(','), QLatin1Char(sep)); };
                SCOPED_TRACE(std::string(locale) + " " + row.after + " " + sep);
                const AdvanceBreakpoints before{"10", "12", "14", "16", "22", "24", "26", "28", "30", "30"};
                AdvanceBreakpoints after = before;
                after[4] = dotted(QString::fromLatin1(row.after)).toStdString();
                const std::vector<QString> lines = DescribeChanges(CompareCurves(before, after, sep), sep);
                if (!row.change) {
                    EXPECT_TRUE(lines.empty());
                    continue;
                }
                ASSERT_EQ(lines.size(), 1u);
                const QString shown =
                    QStringLiteral("3000 ot/min: 22 → %1 (%2°)")
                        .arg(dotted(QString::fromLatin1(row.after)), dotted(QString::fromUtf8(row.change)));
                EXPECT_EQ(lines[0].toStdString(), shown.toStdString());
                StoredCurve last{TransferRecord{}, before, {}};
                last.record.time = QStringLiteral("2026-12-01 10:00:00");
                const DifferenceReport r =
                    ReportDifference(last, QStringLiteral("FTDI A1"), after, std::string(1, sep), row.warn);
                const QString warning = *row.warning ? QStringLiteral("Pozor: změna o %1° je větší než %2°.")
                                                           .arg(dotted(QString::fromLatin1(row.warning)),
                                                                dotted(QString::number(row.warn).replace('.', ',')))
                                                     : QString();
                EXPECT_EQ(r.warning.toStdString(), warning.toStdString());
            }
        }
    }
}

// Every number the user reads is written by FormatDecimal: the caller's
// separator (a tool's --decimal-separator too), never the process's, and
// halves rounded away from zero, as the sheet has always printed them.
TEST(FormatDecimal, OneWayForEveryNumberUnderEitherLocale)
{
    const std::string nbsp = "\xC2\xA0";
    const struct {
        double value;
        NumberStyle style;
        const char* text;
    } rows[] = {
        {24.0, {",", 2, 2}, "24,00"},    // the sheet's fixed places
        {24.0073, {".", 2, 2}, "24.01"}, //
        {-0.0025, {",", 2, 2}, "0,00"},  // no "-0"
        {0.125, {",", 0, 2}, "0,13"},    // a half, away from zero
        {-0.125, {",", 0, 2}, "-0,13"},  //
        {0.25, {",", 1, 1}, "0,3"},      //
        {2.50, {",", 0, 3}, "2,5"},      // trailing zeros left out
        {-0.04,
         {",", 0, 2, {}, "\xE2\x88\x92"},
         "\xE2\x88\x92"
         "0,04"},
        {1234567.891,
         {",", 0, 2, nbsp},
         "1\xC2\xA0"
         "234\xC2\xA0"
         "567,89"},
        {12.5,
         {"\xC2\xB7", 0, 2},
         "12\xC2\xB7"
         "5"}, // a separator of two bytes
        {1.5e20, {",", 0, 2}, "1,5E+20"},
    };
    for (const char* locale : {"C", "cs_CZ.UTF-8"}) {
        const ProcessLocale process(locale);
        if (!process.Ok())
            GTEST_SKIP() << locale << " is not available";
        for (const auto& r : rows)
            EXPECT_EQ(FormatDecimal(r.value, r.style).toStdString(), r.text) << r.value << " under " << locale;
    }
}

} // namespace
} // namespace sekvor
