#include "frm_info.h"

namespace sekvor {

TInfo::TInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
}

void TInfo::ShowModal() { exec(); }

} // namespace sekvor
