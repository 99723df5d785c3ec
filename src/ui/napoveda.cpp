#include "napoveda.h"

namespace sekvor {

TfrmNapoveda::TfrmNapoveda(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmNapoveda"));
    setWindowTitle(QStringLiteral("Nápověda"));
}

} // namespace sekvor
