/*
 * Compares two curves speed by speed and puts the differences into words. CompareCurves reads both
 * texts of a speed as numbers where it can and fills the SpeedChange records that DescribeChanges
 * and LargestChange then work from. The separator must be the one the texts were typed with, since
 * it decides which of them count as numbers.
 */
#include "curve_compare.h"

#include "characteristic/decimal.h"
#include "difference_words.h"
#include "locale_text.h"

#include <cmath>

namespace sekvor {

namespace {

// A number too large for a double, such as 1E400, gives nothing, just like a text that is no
// number.
std::optional<double> ValueOf(const std::string& text, std::string_view separator)
{
    const DecimalResult r = ParseDecimal(text, separator);
    if (r.status != DecimalStatus::Ok)
        return std::nullopt;
    return r.value;
}

} // namespace

qint64 DegreesInHundredths(double degrees)
{
    // Halves round away from zero: 0.125 gives 13 and -0.125 gives -13.
    return std::llround(degrees * 100.0);
}

QString DegreesText(double degrees, std::string_view separator)
{
    // The hundredths the change is compared in, and a true minus sign (U+2212).
    return FormatDecimal(static_cast<double>(DegreesInHundredths(degrees)) / 100.0,
                         {separator, 0, 2, {}, "\xE2\x88\x92"});
}

std::array<SpeedChange, BreakpointCount> CompareCurves(const AdvanceBreakpoints& before,
                                                       const AdvanceBreakpoints& after, std::string_view separator)
{
    std::array<SpeedChange, BreakpointCount> out{};
    for (int i = 0; i < BreakpointCount; ++i) {
        SpeedChange& c = out[i];
        c.rpm = BreakpointSpeeds[i];
        c.before = TextFromFile(before[i]);
        c.after = TextFromFile(after[i]);
        // Both values come from the raw texts, not from the QString copies made for display. If
        // either is missing there is no delta, and the raw texts decide: "22" against an empty
        // text is a change without a difference in degrees.
        const std::optional<double> a = ValueOf(before[i], separator);
        const std::optional<double> b = ValueOf(after[i], separator);
        if (a && b)
            c.delta = *b - *a;
        // "22" and "22,0" are the same advance: only a number that moves,
        // or a text that is no number and differs, is a change.
        c.changed = c.delta ? std::abs(*c.delta) > 1e-9 : before[i] != after[i];
    }
    return out;
}

QString DescribeChange(const SpeedChange& change, std::string_view separator)
{
    const auto shown = [](const QString& t) {
        return t.isEmpty() ? QString::fromUtf8(difference_words::EmptyField) : t;
    };
    // Both texts go in through one arg call, so a typed "%1" or "%2" is not taken for a place to
    // fill.
    QString line =
        QString::fromUtf8(difference_words::ChangeLine).arg(change.rpm).arg(shown(change.before), shown(change.after));
    if (change.delta) {
        // The sign is chosen apart from the size, so a change of -0.004 still shows its direction
        // in front of "<0,01". An unchanged number takes the plus.
        const QChar sign = *change.delta < 0 ? QChar(0x2212) : QLatin1Char('+');
        // What rounds to nothing but did change is said to be small, not 0.
        const QString number = DegreesInHundredths(std::abs(*change.delta)) == 0 && change.changed
                                   ? QLatin1Char('<') + DegreesText(0.01, separator)
                                   : DegreesText(std::abs(*change.delta), separator);
        line += QString::fromUtf8(difference_words::ChangeDegrees).arg(sign).arg(number);
    }
    return line;
}

std::vector<QString> DescribeChanges(const std::array<SpeedChange, BreakpointCount>& changes,
                                     std::string_view separator)
{
    std::vector<QString> lines;
    for (const SpeedChange& c : changes) {
        if (c.changed)
            lines.push_back(DescribeChange(c, separator));
    }
    return lines;
}

double LargestChange(const std::array<SpeedChange, BreakpointCount>& changes)
{
    // A speed where either text is no number adds nothing here, even when it is marked as changed,
    // so 0 does not mean that the curves are equal.
    double largest = 0;
    for (const SpeedChange& c : changes) {
        if (c.delta)
            largest = std::max(largest, std::abs(*c.delta));
    }
    return largest;
}

std::optional<std::array<double, BreakpointCount>> CurveValues(const AdvanceBreakpoints& texts,
                                                               std::string_view separator)
{
    std::array<double, BreakpointCount> values{};
    for (int i = 0; i < BreakpointCount; ++i) {
        const std::optional<double> v = ValueOf(texts[i], separator);
        // One unreadable text drops the whole curve, so the zeros that values starts with are not
        // returned as if they had been typed.
        if (!v)
            return std::nullopt;
        values[i] = *v;
    }
    return values;
}

} // namespace sekvor
