#pragma once

#include "paint/chart_painter.h"

#include <QPointF>
#include <QWidget>

#include <vector>

namespace sekvor {

// The line chart of the chart window: one red line over two automatic
// axes, a title, axis titles, no legend, no point markers (PaintChart).
class ChartWidget : public QWidget {
    Q_OBJECT

public:
    explicit ChartWidget(QWidget* parent = nullptr);

    void Clear();
    // Keeps the points in ascending x order, as the chart always has.
    void AddPoint(double x, double y);
    const std::vector<QPointF>& Points() const { return points_; }
    // More lines beside the red one (a curve to compare it with), drawn
    // under it; the axes cover them too. The chart window has none.
    void SetOverlay(std::vector<ChartSeries> series);
    const std::vector<ChartSeries>& Overlay() const { return overlay_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QPointF> points_;
    std::vector<ChartSeries> overlay_;
};

} // namespace sekvor
