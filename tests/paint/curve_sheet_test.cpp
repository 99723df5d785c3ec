#include "curves.h"
#include "paint/curve_sheet.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QRect>

namespace sekvor {
namespace {

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "curve_sheet_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// The page as poppler draws it, 40 dpi, grey.
QImage Rendered(const QByteArray& pdf, const QString& folder, const QString& name)
{
    QFile f(folder + QLatin1Char('/') + name + QStringLiteral(".pdf"));
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    f.close();
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                       QStringLiteral("-singlefile"), f.fileName(), folder + QLatin1Char('/') + name});
    return QImage(folder + QLatin1Char('/') + name + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

QByteArray PdfAt(int dpi, const CurveSheet& sheet)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(dpi);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                      QPageLayout::Millimeter));
        PaintCurveSheet(pdf, sheet);
    }
    return bytes;
}

// A printer that keeps its own resolution (a Windows driver's 300 or 600
// dpi) gets the same page, drawn through an image: were the fonts in
// points scaled with the page, every text would be three times too large.
TEST(CurveSheet, ADeviceOfAnotherResolutionGetsTheSamePage)
{
    App();
    const CurveSheet sheet = DraftSheet(test::WorkedExample(), ".", QStringLiteral("rising.txt"));
    QTemporaryDir dir;
    const QImage screen = Rendered(CurveSheetPdf(sheet, QPageSize::A4), dir.path(), QStringLiteral("a"));
    const QImage printer = Rendered(PdfAt(300, sheet), dir.path(), QStringLiteral("b"));
    ASSERT_FALSE(screen.isNull());
    ASSERT_EQ(screen.size(), printer.size());
    // Where the ink lies and how much of it there is: the image is
    // resampled, the vector page is not, so pixels differ at every edge.
    struct Ink {
        QRect box;
        int pixels = 0;
    };
    const auto ink = [](const QImage& page) {
        Ink i;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                if (qGray(page.pixel(x, y)) < 230) {
                    i.box |= QRect(x, y, 1, 1);
                    ++i.pixels;
                }
            }
        }
        return i;
    };
    const Ink a = ink(screen), b = ink(printer);
    EXPECT_GT(a.pixels, 2000); // there is a page to compare
    EXPECT_NEAR(a.box.left(), b.box.left(), 2);
    EXPECT_NEAR(a.box.top(), b.box.top(), 2);
    EXPECT_NEAR(a.box.right(), b.box.right(), 2);
    EXPECT_NEAR(a.box.bottom(), b.box.bottom(), 2);
    EXPECT_NEAR(b.pixels, a.pixels, a.pixels * 0.35);
}

TEST(CurveSheet, NumbersAreNeverMinusZero)
{
    EXPECT_EQ(SheetNumber(-0.0025, 2, ","), QStringLiteral("0,00"));
    EXPECT_EQ(SheetNumber(-0.25, 2, ","), QStringLiteral("-0,25"));
    EXPECT_EQ(SheetNumber(24.0073, 2, "."), QStringLiteral("24.01"));
}

QString PdfText(const CurveSheet& sheet)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("s.pdf")));
    f.open(QIODevice::WriteOnly);
    f.write(CurveSheetPdf(sheet, QPageSize::A4));
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {f.fileName(), QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One record, one text: the window and sekvor-send print a record of the
// log through the same words, the adapter by its name, the log's remarks
// in Czech; a port error or an interruption after the write says the
// outcome is unknown.
TEST(CurveSheet, ARecordOfTheLogReadsTheSameWhereverItIsPrinted)
{
    const std::pair<const char*, const char*> outcomes[] = {
        {"stored", "Nová charakterstika sekvoru byla úspěšně uložena do paměti."},
        {"stored (uncertain: the frame of 2026-12-01 10:00:00 had no answer)",
         "Nová charakterstika sekvoru byla úspěšně uložena do paměti. (nejisté: rámec z 2026-12-01 10:00:00 zůstal "
         "bez odpovědi)"},
        {"no answer", "Zařízení neodpovidá!"},
        {"port error (Read error (5))",
         "Chyba portu po odeslání: zda jednotka křivku uložila, není známo. (Read error (5))"},
        {"interrupted", "Přerušeno po odeslání, před odpovědí jednotky: zda křivku uložila, není známo."},
    };
    for (const auto& [logged, shown] : outcomes)
        EXPECT_EQ(SheetOutcomeText(QString::fromUtf8(logged)), QString::fromUtf8(shown)) << logged;

    TransferRecord r;
    r.at = QDateTime(QDate(2026, 12, 16), QTime(14, 3, 27));
    r.port = QStringLiteral("COM2");
    r.device = QStringLiteral("/dev/ttyUSB0");
    r.adapter = QStringLiteral("FTDI FT232R A10K");
    r.outcome = QStringLiteral("stored");
    r.restorePoint = QStringLiteral("2026-12-16 14-03-27.txt");
    r.note = "Jawa 350";
    const SheetTransfer t = SheetTransferOf(r);
    EXPECT_EQ(t.adapter, r.adapter) << "the adapter by its name, not its device node";
    EXPECT_EQ(t.time, QDateTime(QDate(2026, 12, 16), QTime(14, 3, 27)));
    EXPECT_EQ(t.note, QStringLiteral("Jawa 350"));
    EXPECT_FALSE(t.simulated);
}

// What went to sekvor-sim is stamped so on its sheet; a unit's is not.
TEST(CurveSheet, ASimulatedTransferIsStampedSo)
{
    App();
    TransferRecord r;
    r.at = QDateTime(QDate(2026, 12, 16), QTime(14, 3, 27));
    r.port = QStringLiteral("COM2");
    r.device = QStringLiteral("/dev/pts/4");
    r.outcome = QStringLiteral("stored");
    for (const bool simulated : {false, true}) {
        r.simulated = simulated;
        const QString text = PdfText(TransferSheet(SheetTransferOf(r), test::WorkedExample(), "."));
        EXPECT_EQ(text.contains(QStringLiteral("SIMULACE")), simulated) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("simulátor sekvor-sim")), simulated) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("16. 12. 2026, 14:03:27"))) << text.toStdString();
    }
}

// A transfer that never began is a draft that says why, with no time.
TEST(CurveSheet, WhatWasNeverSentIsADraftThatSaysWhy)
{
    App();
    const CurveSheet sheet = NotSentSheet(test::WorkedExample(), ".", QStringLiteral("k.txt"), QStringLiteral("COM3"),
                                          QStringLiteral("Invalid port number (COM3)"));
    EXPECT_TRUE(sheet.draft);
    EXPECT_FALSE(sheet.transferTime.isValid());
    const QString text = PdfText(sheet);
    EXPECT_TRUE(text.contains(QStringLiteral("neodesláno: Invalid port number (COM3)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("COM3"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("není známo"))) << text.toStdString();
}

// The separator of the locale this run is in (ctest runs these tests
// under C and under cs_CZ): the sheet prints what the fields held.
std::string LocaleSeparator()
{
    return QString(QLocale::system().decimalPoint()).toStdString();
}

QString WithSeparator(const char* number)
{
    return QString::fromUtf8(number).replace(QLatin1Char('.'), QString::fromStdString(LocaleSeparator()));
}

// An uncertain outcome keeps its remark on the page, in Czech, whole: the
// outcome has two lines for it.
TEST(CurveSheet, AnUncertainOutcomeSaysWhyOnThePage)
{
    App();
    TransferRecord r;
    r.at = QDateTime(QDate(2026, 12, 16), QTime(14, 3, 27));
    r.port = QStringLiteral("COM2");
    r.device = QStringLiteral("/dev/ttyUSB0");
    r.outcome = QStringLiteral("stored (uncertain: the frame of 2026-12-16 14:01:02 had no answer)");
    const CurveSheet sheet = TransferSheet(SheetTransferOf(r), test::WorkedExample(), LocaleSeparator());
    const QString text = PdfText(sheet).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Nová charakterstika sekvoru byla úspěšně uložena do paměti. (nejisté: "
                                             "rámec z 2026-12-16 14:01:02 zůstal bez odpovědi)")))
        << text.toStdString();
    // pdftotext reads a clipped text too: where the words lie says whether
    // the remark has room. Its last word ends above the next field's label.
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("s.pdf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(CurveSheetPdf(sheet, QPageSize::A4));
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), f.fileName(), QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    const auto yOf = [&](const QString& word, int group) {
        const QRegularExpression at(QStringLiteral("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">") +
                                    QRegularExpression::escape(word) + QStringLiteral("</word>"));
        const QRegularExpressionMatch m = at.match(html);
        return m.hasMatch() ? m.captured(group).toDouble() : -1.0;
    };
    const double remarkEnds = yOf(QStringLiteral("odpovědi)"), 2);
    const double nextLabel = yOf(QStringLiteral("Soubor:"), 1);
    ASSERT_GT(remarkEnds, 0) << html.toStdString();
    ASSERT_GT(nextLabel, 0) << html.toStdString();
    EXPECT_LE(remarkEnds, nextLabel + 0.5) << "the remark runs into the next field, where it is cut";
}

// The check list's range is the expected advance ± the tolerance, the
// default 1° or another, with the separator the curve was typed with.
TEST(CurveSheet, TheRangeIsTheExpectedAdvancePlusOrMinusTheTolerance)
{
    App();
    const struct {
        double tolerance;
        const char* shown;  // the tolerance column
        const char* at1000; // the range at 1000 rpm, 10° expected
        const char* at2500; // and at 2500 rpm, 24.01°
    } rows[] = {
        {1.0, "±1.0", "9.00 až 11.00", "23.01 až 25.01"},
        {0.5, "±0.5", "9.50 až 10.50", "23.51 až 24.51"},
        {2.5, "±2.5", "7.50 až 12.50", "21.51 až 26.51"},
        {0.0, "±0.0", "10.00 až 10.00", "24.01 až 24.01"},
    };
    for (const auto& row : rows) {
        CurveSheet sheet = DraftSheet(test::WorkedExample(), LocaleSeparator());
        sheet.tolerance = row.tolerance;
        const QString text = PdfText(sheet).simplified();
        EXPECT_TRUE(text.contains(WithSeparator(row.shown))) << row.tolerance << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(WithSeparator(row.at1000))) << row.tolerance << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(WithSeparator(row.at2500))) << row.tolerance << "\n" << text.toStdString();
    }
}

} // namespace
} // namespace sekvor
