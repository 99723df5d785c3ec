#pragma once

#include "characteristic/advance_table.h"

#include <QColor>
#include <QLocale>
#include <QPointF>
#include <QRect>

#include <array>
#include <vector>

class QPainter;

namespace sekvor {

// One line of the chart: its points in ascending x order.
struct ChartSeries {
    std::vector<QPointF> points;
    QColor color = QColor(255, 0, 0);
    Qt::PenStyle style = Qt::SolidLine;
};

// The twelve points the chart window draws for a curve: 0 and 800 rpm at
// 0°, then the ten speeds with their advance.
std::vector<QPointF> CurvePoints(const std::array<double, BreakpointCount>& degrees);

// The chart of the chart window, drawn into `area` of any painter (the
// window, a PDF, a printer): the title, the axis titles, the ticks with
// their labels in the locale's separators, the lines clipped to the plot,
// and the plot's frame. The axes cover every point of every series; the
// first series is drawn last, on top. Lengths are in the device's pixels
// and fonts in points, as on the screen: on paper, draw on a device of 96
// dots per inch (QPdfWriter::setResolution) and it reads the same.
void PaintChart(QPainter& p, const QRect& area, const std::vector<ChartSeries>& series, const QLocale& locale);

} // namespace sekvor
