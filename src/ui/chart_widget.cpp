/*
 * Draws a curve through sorted points, with axes that fit themselves to the data. AddPoint and
 * Clear change points_ and ask for a repaint; paintEvent then derives everything afresh from
 * points_ and the widget's size, so no layout is kept that could go stale. The order inside it
 * matters: the scales give the labels, the label widths give the margins, and only then is the
 * plot rectangle known in which the ticks and the line are placed.
 */
#include "chart_widget.h"

#include "chart_scale.h"
#include "fonts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace sekvor {

namespace {

constexpr int MinorTicks = 5;      // between two labelled ticks on the y axis
constexpr int MinorTickLength = 3; // px
constexpr int MajorTickLength = 4; // px

// Used both to measure the margins in paintEvent and to draw in DrawTicks. The two must pass the
// same decimals, 2 for x and 3 for y, or the reserved space no longer matches the text.
QString Label(double v, int decimals, const QLocale& locale)
{
    return QString::fromStdString(
        FormatNumber(v, decimals, locale.groupSeparator().toStdString(), locale.decimalPoint().toStdString()));
}

// The axes' scales for the points: nice numbers around their range.
std::pair<AxisScale, AxisScale> Scales(const std::vector<QPointF>& points)
{
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    if (!points.empty()) {
        xMin = xMax = points.front().x();
        yMin = yMax = points.front().y();
        for (const QPointF& pt : points) {
            xMin = std::min(xMin, pt.x());
            xMax = std::max(xMax, pt.x());
            yMin = std::min(yMin, pt.y());
            yMax = std::max(yMax, pt.y());
        }
    }
    // A single point, or a flat line, gives an empty range here; NiceScale widens it before
    // dividing.
    return {NiceScale(xMin, xMax, 7), NiceScale(yMin, yMax, 6)};
}

// The ticks and their labels under the plot and left of it, in the
// painter's font; minor ticks between the y axis's labelled ones.
void DrawTicks(QPainter& p, const QRect& plot, const AxisScale& xs, const AxisScale& ys, const QLocale& locale)
{
    const QFontMetrics fm(p.font());
    for (double v : xs.Ticks()) {
        const int x = static_cast<int>(std::lround(plot.left() + xs.Fraction(v) * plot.width()));
        p.drawLine(x, plot.bottom(), x, plot.bottom() + MajorTickLength);
        const QString text = Label(v, 2, locale);
        const int w = fm.horizontalAdvance(text);
        p.drawText(x - w / 2, plot.bottom() + MajorTickLength + 2 + fm.ascent(), text);
    }
    // Subtracted from the bottom, because widget y grows downwards while the axis grows upwards.
    const auto py = [&](double y) {
        return static_cast<int>(std::lround(plot.bottom() - ys.Fraction(y) * plot.height()));
    };
    const std::vector<double> yTicks = ys.Ticks();
    for (std::size_t i = 0; i < yTicks.size(); ++i) {
        const int y = py(yTicks[i]);
        p.drawLine(plot.left() - MajorTickLength, y, plot.left(), y);
        const QString text = Label(yTicks[i], 3, locale);
        p.drawText(plot.left() - MajorTickLength - 2 - fm.horizontalAdvance(text), y + fm.ascent() / 2 - 1, text);
        if (i + 1 < yTicks.size()) {
            for (int m = 1; m <= MinorTicks; ++m) {
                // Five minor ticks make six gaps: between 0 and 30 they fall on 5, 10, 15, 20 and
                // 25.
                const int my = py(yTicks[i] + (yTicks[i + 1] - yTicks[i]) * m / (MinorTicks + 1));
                p.drawLine(plot.left() - MinorTickLength, my, plot.left(), my);
            }
        }
    }
}

} // namespace

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Chart1"));
    setAutoFillBackground(true);
}

void ChartWidget::Clear()
{
    points_.clear();
    update();
}

void ChartWidget::AddPoint(double x, double y)
{
    // upper_bound puts a point behind those with the same x, so equal ones keep the order they
    // were added in. The search relies on points_ being sorted already, which holds because points
    // enter only here.
    const auto at =
        std::upper_bound(points_.begin(), points_.end(), x, [](double v, const QPointF& p) { return v < p.x(); });
    points_.insert(at, QPointF(x, y));
    update();
}

void ChartWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QLocale locale = this->locale();
    const QRect all = rect();

    // The raised inner, lowered outer bevel of the chart panel.
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(all.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(all.adjusted(1, 1, -2, -2));

    const std::pair<AxisScale, AxisScale> scales = Scales(points_);
    const AxisScale& xs = scales.first;
    const AxisScale& ys = scales.second;

    const QFont titleFont = fonts::Serif(11, true);
    const QFont xTitleFont = fonts::Arial(10);
    const QFont smallFont = fonts::Arial(8);
    const QFontMetrics titleFm(titleFont), xTitleFm(xTitleFont), smallFm(smallFont);

    int yLabelWidth = 0;
    for (double v : ys.Ticks())
        yLabelWidth = std::max(yLabelWidth, smallFm.horizontalAdvance(Label(v, 3, locale)));
    const int lastXLabel = smallFm.horizontalAdvance(Label(xs.max, 2, locale));

    // From the left edge: margin, height of the rotated title, gap, widest y label, tick and its
    // gap. DrawTicks places the labels with the same MajorTickLength + 2, so change both together.
    const int left = 8 + smallFm.height() + 6 + yLabelWidth + MajorTickLength + 2;
    const int top = 8 + titleFm.height() + 8;
    // The last x label is centred on the plot's right end, so half of it sticks out beyond the
    // plot.
    const int right = all.width() - 8 - lastXLabel / 2;
    const int bottom = all.height() - 8 - xTitleFm.height() - 4 - smallFm.height() - MajorTickLength - 2;
    const QRect plot(QPoint(left, top), QPoint(right, bottom));
    if (plot.width() < 10 || plot.height() < 10)
        return; // too small to say anything

    const auto px = [&](double x) { return plot.left() + xs.Fraction(x) * plot.width(); };
    const auto py = [&](double y) { return plot.bottom() - ys.Fraction(y) * plot.height(); };

    // Title and axis titles.
    p.setPen(Qt::black);
    p.setFont(titleFont);
    p.drawText(QRect(0, 8, all.width(), titleFm.height()), Qt::AlignHCenter, QStringLiteral("Charakteristika sekvoru"));
    p.setFont(xTitleFont);
    p.drawText(QRect(plot.left(), all.height() - 8 - xTitleFm.height(), plot.width(), xTitleFm.height()),
               Qt::AlignHCenter, QStringLiteral("Otáčky [1/min]"));
    p.save();
    p.setFont(smallFont);
    // After the turn, text runs up the widget from an origin at the plot's vertical middle, so
    // starting half its width back centres it. The ascent keeps the tops of the letters 8 px from
    // the edge.
    p.translate(8 + smallFm.ascent(), plot.center().y());
    p.rotate(-90);
    const QString yTitle = QStringLiteral("Sekvor [°]");
    p.drawText(QPointF(-smallFm.horizontalAdvance(yTitle) / 2.0, 0), yTitle);
    p.restore();

    p.setFont(smallFont);
    DrawTicks(p, plot, xs, ys, locale);

    // The line, clipped to the plot, then the plot's black frame on top.
    if (points_.size() > 1) {
        p.save();
        // One pixel larger, because drawRect puts the frame's right and bottom sides just past
        // right() and bottom().
        p.setClipRect(plot.adjusted(0, 0, 1, 1));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(255, 0, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath line;
        line.moveTo(px(points_.front().x()), py(points_.front().y()));
        for (std::size_t i = 1; i < points_.size(); ++i)
            line.lineTo(px(points_[i].x()), py(points_[i].y()));
        p.drawPath(line);
        // Drops the clip and the antialiasing, so the frame comes out whole and sharp.
        p.restore();
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
}

} // namespace sekvor
