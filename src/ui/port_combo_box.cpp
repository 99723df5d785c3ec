#include "port_combo_box.h"

#include <QContextMenuEvent>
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
    // On entering, so that the survey is in by the time the tooltip shows.
    if ((e->type() == QEvent::Enter || e->type() == QEvent::ToolTip) && refreshHints)
        refreshHints();
    return QComboBox::event(e);
}

void PortComboBox::contextMenuEvent(QContextMenuEvent* e)
{
    if (!fillMenu)
        return QComboBox::contextMenuEvent(e);
    QMenu menu(this);
    fillMenu(menu);
    if (!menu.isEmpty())
        menu.exec(e->globalPos());
    e->accept();
}

} // namespace sekvor
