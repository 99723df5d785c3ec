#include "port_combo_box.h"

#include <QEvent>

namespace sekvor {

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {}

void PortComboBox::showPopup()
{
    if (refreshHints)
        refreshHints();
    QComboBox::showPopup();
}

bool PortComboBox::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip && refreshHints)
        refreshHints();
    return QComboBox::event(e);
}

} // namespace sekvor
