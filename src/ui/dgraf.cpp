#include "dgraf.h"

#include "widgets/chart_widget.h"

#include <QVBoxLayout>

namespace sekvor {

TfrmGraf::TfrmGraf(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      Chart1(new ChartWidget(this))
{
    setObjectName(QStringLiteral("frmGraf"));
    setWindowTitle(QStringLiteral("Graf"));
    // The chart is 417 x 297 at 8, 8 in a client area of 430 x 312 (an
    // outer size of 438 x 339 with a usual frame), and keeps those margins
    // to every edge as the window is resized.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 430 - 8 - 417, 312 - 8 - 297);
    layout->addWidget(Chart1);
    resize(430, 312);
    move(259, 172);
}

void TfrmGraf::SetCharacteristic(const std::array<double, BreakpointCount>& degrees)
{
    Chart1->Clear();
    for (const QPointF& point : CurvePoints(degrees))
        Chart1->AddPoint(point.x(), point.y());
}

void TfrmGraf::ShowModal()
{
    exec();
}

} // namespace sekvor
