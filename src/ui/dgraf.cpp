#include "dgraf.h"

namespace sekvor {

TfrmGraf::TfrmGraf(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGraf"));
    setWindowTitle(QStringLiteral("Graf"));
}

void TfrmGraf::SetCharacteristic(const std::array<double, BreakpointCount>&) {}

void TfrmGraf::ShowModal() { exec(); }

} // namespace sekvor
