/*
 * Paints line series as a chart into a rectangle of the caller's painter. PaintChart first gets
 * both axis scales from the points of all series, then measures the tick labels those scales give,
 * because the plot rectangle is what the texts leave free. Titles, ticks, curves and frame follow
 * in that order, and the steps share the painter's state: DrawTicks draws with the black pen
 * DrawTitles leaves and the small font PaintChart sets. CurvePoints turns breakpoint degrees into
 * points for a series.
 */
#include "chart_painter.h"

#include "chart_scale.h"
#include "fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sekvor {

namespace {

constexpr int MinorTicks = 5;      // between two labelled ticks on the y axis
// Also the number of equal parts less one: with labelled ticks at 0 and 6, the minor ones fall on
// 1, 2, 3, 4 and 5.
constexpr int MinorTickLength = 3; // px
constexpr int MajorTickLength = 4; // px

QString Label(double v, int decimals, const QLocale& locale)
{
    return QString::fromStdString(
        FormatNumber(v, decimals, locale.groupSeparator().toStdString(), locale.decimalPoint().toStdString()));
}

// The axes' scales for the points: nice numbers around their range.
std::pair<AxisScale, AxisScale> Scales(const std::vector<ChartSeries>& series)
{
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    bool first = true;
    for (const ChartSeries& s : series) {
        for (const QPointF& pt : s.points) {
            // The first point replaces the 0 to 1 defaults, so they count only when no series has
            // a point; speeds of 900 to 5000 do not stretch the axis down to 0.
            if (first) {
                xMin = xMax = pt.x();
                yMin = yMax = pt.y();
                first = false;
            }
            xMin = std::min(xMin, pt.x());
            xMax = std::max(xMax, pt.x());
            yMin = std::min(yMin, pt.y());
            yMax = std::max(yMax, pt.y());
        }
    }
    return {NiceScale(xMin, xMax, 7), NiceScale(yMin, yMax, 6)};
}

// The ticks and their labels under the plot and left of it, in the
// painter's font; minor ticks between the y axis's labelled ones.
void DrawTicks(QPainter& p, const QRect& plot, const AxisScale& xs, const AxisScale& ys, const QLocale& locale)
{
    const QFontMetrics fm(p.font(), p.device());
    for (double v : xs.Ticks()) {
        // Rounded to whole pixels because ticks are drawn without antialiasing; DrawLines keeps
        // the fractions.
        const int x = static_cast<int>(std::lround(plot.left() + xs.Fraction(v) * plot.width()));
        p.drawLine(x, plot.bottom(), x, plot.bottom() + MajorTickLength);
        // The decimals here and for y below must match those PaintChart measures with, or labels
        // outgrow their margins.
        const QString text = Label(v, 2, locale);
        const int w = fm.horizontalAdvance(text);
        p.drawText(x - w / 2, plot.bottom() + MajorTickLength + 2 + fm.ascent(), text);
    }
    const auto py = [&](double y) {
        return static_cast<int>(std::lround(plot.bottom() - ys.Fraction(y) * plot.height()));
    };
    const std::vector<double> yTicks = ys.Ticks();
    for (std::size_t i = 0; i < yTicks.size(); ++i) {
        const int y = py(yTicks[i]);
        p.drawLine(plot.left() - MajorTickLength, y, plot.left(), y);
        const QString text = Label(yTicks[i], 3, locale);
        p.drawText(plot.left() - MajorTickLength - 2 - fm.horizontalAdvance(text), y + fm.ascent() / 2 - 1, text);
        // The last labelled tick has no successor to divide the distance to.
        if (i + 1 < yTicks.size()) {
            for (int m = 1; m <= MinorTicks; ++m) {
                const int my = py(yTicks[i] + (yTicks[i + 1] - yTicks[i]) * m / (MinorTicks + 1));
                p.drawLine(plot.left() - MinorTickLength, my, plot.left(), my);
            }
        }
    }
}

} // namespace

std::vector<QPointF> CurvePoints(const std::array<double, BreakpointCount>& degrees)
{
    // The curve starts flat at zero degrees up to 800, then runs straight to the first breakpoint.
    std::vector<QPointF> points{QPointF(0, 0), QPointF(800, 0)};
    for (int i = 0; i < BreakpointCount; ++i)
        points.emplace_back(BreakpointSpeeds[i], degrees[i]);
    return points;
}

namespace {

struct ChartFonts {
    QFont title = fonts::Serif(11, true);
    QFont xTitle = fonts::Arial(10);
    QFont small = fonts::Arial(8);
};

void DrawTitles(QPainter& p, const QRect& area, const QRect& plot, const ChartFonts& f)
{
    // Metrics are taken for the painter's device, since a font given in points has another pixel
    // size on a printer than on a screen.
    const QFontMetrics titleFm(f.title, p.device()), xTitleFm(f.xTitle, p.device()), smallFm(f.small, p.device());
    p.setPen(Qt::black);
    p.setFont(f.title);
    p.drawText(QRect(area.left(), area.top() + 8, area.width(), titleFm.height()), Qt::AlignHCenter,
               QStringLiteral("Charakteristika sekvoru"));
    p.setFont(f.xTitle);
    p.drawText(QRect(plot.left(), area.bottom() + 1 - 8 - xTitleFm.height(), plot.width(), xTitleFm.height()),
               Qt::AlignHCenter, QStringLiteral("Otáčky [1/min]"));
    p.save();
    p.setFont(f.small);
    p.translate(area.left() + 8 + smallFm.ascent(), plot.center().y());
    // After the turn the text's x axis points up the page, so starting at minus half the width
    // centres the title on the plot's height. The restore below also brings back the x title's
    // font.
    p.rotate(-90);
    const QString yTitle = QStringLiteral("Sekvor [°]");
    p.drawText(QPointF(-smallFm.horizontalAdvance(yTitle) / 2.0, 0), yTitle);
    p.restore();
}

void DrawLines(QPainter& p, const QRect& plot, const AxisScale& xs, const AxisScale& ys,
               const std::vector<ChartSeries>& series)
{
    const auto px = [&](double x) { return plot.left() + xs.Fraction(x) * plot.width(); };
    const auto py = [&](double y) { return plot.bottom() - ys.Fraction(y) * plot.height(); };
    p.save();
    // QRect's right() is left + width - 1: with left 50 and width 100 the scale's maximum lands on
    // 150, one past right(), and the wider clip keeps it.
    p.setClipRect(plot.adjusted(0, 0, 1, 1));
    p.setRenderHint(QPainter::Antialiasing, true);
    // Backwards, so that the first series is drawn last and lies on top.
    for (auto s = series.rbegin(); s != series.rend(); ++s) {
        if (s->points.size() < 2)
            continue;
        p.setPen(QPen(s->color, 2, s->style, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath line;
        line.moveTo(px(s->points.front().x()), py(s->points.front().y()));
        for (std::size_t i = 1; i < s->points.size(); ++i)
            line.lineTo(px(s->points[i].x()), py(s->points[i].y()));
        p.drawPath(line);
    }
    p.restore();
}

} // namespace

void PaintChart(QPainter& p, const QRect& area, const std::vector<ChartSeries>& series, const QLocale& locale)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const auto [xs, ys] = Scales(series);
    const ChartFonts f;
    const QFontMetrics titleFm(f.title, p.device()), xTitleFm(f.xTitle, p.device()), smallFm(f.small, p.device());

    int yLabelWidth = 0;
    for (double v : ys.Ticks())
        yLabelWidth = std::max(yLabelWidth, smallFm.horizontalAdvance(Label(v, 3, locale)));
    // The last x label is centred on its tick, so half of it reaches past the plot's right edge.
    const int lastXLabel = smallFm.horizontalAdvance(Label(xs.max, 2, locale));

    // From the left: margin, the turned y title (its height is its width here), gap, widest label,
    // tick, gap. With a font height of 14 and labels 30 wide, that is 8 + 14 + 6 + 30 + 4 + 2 =
    // 64.
    const int left = area.left() + 8 + smallFm.height() + 6 + yLabelWidth + MajorTickLength + 2;
    const int top = area.top() + 8 + titleFm.height() + 8;
    const int right = area.right() + 1 - 8 - lastXLabel / 2;
    const int bottom = area.bottom() + 1 - 8 - xTitleFm.height() - 4 - smallFm.height() - MajorTickLength - 2;
    const QRect plot(QPoint(left, top), QPoint(right, bottom));
    if (plot.width() >= 10 && plot.height() >= 10) { // else too small to say anything
        DrawTitles(p, area, plot, f);
        p.setFont(f.small);
        DrawTicks(p, plot, xs, ys, locale);
        DrawLines(p, plot, xs, ys, series);
        p.setPen(QPen(Qt::black, 1));
        // A brush set by the caller would fill the frame and cover the curves.
        p.setBrush(Qt::NoBrush);
        p.drawRect(plot);
    }
    p.restore();
}

} // namespace sekvor
