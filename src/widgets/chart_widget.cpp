/*
 * Keeps the chart's points and overlay lines and draws them inside a bevel. Each change only asks
 * for a repaint, so a run of added points is painted together.
 */
#include "chart_widget.h"

#include "paint/chart_painter.h"

#include <QPainter>

#include <algorithm>

namespace sekvor {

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
    // Finds the first point beyond x, so equal ones keep their order of arrival: a new 2 among 1,
    // 2, 3 goes in third.
    const auto at =
        std::upper_bound(points_.begin(), points_.end(), x, [](double v, const QPointF& p) { return v < p.x(); });
    points_.insert(at, QPointF(x, y));
    update();
}

void ChartWidget::SetOverlay(std::vector<ChartSeries> series)
{
    overlay_ = std::move(series);
    update();
}

void ChartWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect all = rect();
    // The raised inner, lowered outer bevel of the chart panel.
    p.setPen(palette().color(QPalette::Dark));
    // An outline reaches one pixel past its rectangle's size, hence the -1.
    p.drawRect(all.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(all.adjusted(1, 1, -2, -2));

    std::vector<ChartSeries> series{ChartSeries{points_}};
    series.insert(series.end(), overlay_.begin(), overlay_.end());
    PaintChart(p, all, series, locale());
}

} // namespace sekvor
