#pragma once

#include <QLocale>
#include <QPointF>
#include <QWidget>

#include <vector>

namespace sekvor {

// The line chart of the chart window, drawn by hand: one red line over two
// automatic axes, a title, axis titles, no legend, no point markers.
class ChartWidget : public QWidget {
    Q_OBJECT

public:
    explicit ChartWidget(QWidget* parent = nullptr);

    void Clear();
    // Keeps the points in ascending x order, as the chart always has.
    void AddPoint(double x, double y);
    const std::vector<QPointF>& Points() const { return points_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QPointF> points_;
};

} // namespace sekvor
