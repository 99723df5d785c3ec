#include "curves.h"
#include "paint/curve_sheet.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QProcess>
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

} // namespace
} // namespace sekvor
