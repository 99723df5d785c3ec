/*
 * Draws charts into an off-screen white image and judges them by counting or locating pixels of
 * one exact colour. Draw creates the application before it paints, then gives PaintChart the whole
 * image, and the tests search the result. The curves come from CurvePoints, whose own output is
 * checked by a separate test.
 */
#include "paint/chart_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace sekvor {
namespace {

// Fonts need an application; offscreen, as every drawing test here.
QGuiApplication& App()
{
    // QGuiApplication keeps referring to argc and argv, so they are static too and live as long as
    // it does. Later calls return the same application, as a process may have only one.
    static int argc = 1;
    static char name[] = "paint_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Exact matches only: a pixel blended with its surroundings at the edge of a line is not counted.
int CountColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

QImage Draw(const std::vector<ChartSeries>& series, QSize size = QSize(417, 297))
{
    App();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    PaintChart(p, image.rect(), series, QLocale::c());
    return image;
}

TEST(CurvePoints, AreTheTwelvePointsOfTheChartWindowInOrder)
{
    // Ten values make twelve points: (0, 0) and (800, 0) are put in front, and the first value
    // lands at 1000 rpm.
    const std::vector<QPointF> points = CurvePoints({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_EQ(points.size(), 12U);
    EXPECT_EQ(points[0], QPointF(0, 0));
    EXPECT_EQ(points[1], QPointF(800, 0));
    EXPECT_EQ(points[2], QPointF(1000, 1));
    EXPECT_EQ(points[11], QPointF(7000, 10));
}

TEST(PaintChart, TheFirstSeriesLiesOnTopOfTheOthers)
{
    const std::vector<QPointF> curve = CurvePoints({0, 5, 10, 15, 20, 25, 30, 30, 30, 30});
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    // The same line twice: the first one hides the second completely.
    const QImage same = Draw({{curve, QColor(red)}, {curve, QColor(blue)}});
    // Shows that a line was drawn at all; otherwise the zero count of blue would prove nothing.
    EXPECT_GT(CountColour(same, red), 100);
    EXPECT_EQ(CountColour(same, blue), 0);
    // A different second line shows beside the first.
    const std::vector<QPointF> other = CurvePoints({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_GT(CountColour(Draw({{curve, QColor(red)}, {other, QColor(blue)}}), blue), 100);
}

TEST(PaintChart, TheAxesCoverEverySeries)
{
    // A second line far above the first squeezes the first towards the
    // bottom: its highest red pixel moves down.
    const std::vector<QPointF> low = CurvePoints({10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
    const std::vector<QPointF> high = CurvePoints({100, 100, 100, 100, 100, 100, 100, 100, 100, 100});
    // Rows run downwards from 0, so a larger result means a lower line; -1 means no red.
    const auto topOfRed = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(255, 0, 0))
                    return y;
        return -1;
    };
    // No colour is given here, so the search relies on red being the default of a series.
    const int alone = topOfRed(Draw({{low}}));
    const int withHigh = topOfRed(Draw({{low}, {high, QColor(0, 0, 255)}}));
    // With -1 for a missing line, the comparison below could pass without any red in the first
    // image.
    ASSERT_GE(alone, 0);
    EXPECT_GT(withHigh, alone + 50);
}

TEST(PaintChart, AnAreaTooSmallDrawsNoLine)
{
    const QImage tiny = Draw({{CurvePoints({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}}, QSize(30, 30));
    EXPECT_EQ(CountColour(tiny, qRgb(255, 0, 0)), 0);
}

} // namespace
} // namespace sekvor
