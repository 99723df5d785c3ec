/*
 * Asks whether to send, through the hook when one is set, else in a modal box whose icon depends
 * on whether the report has a warning.
 */
#include "difference_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace sekvor {

namespace {

DifferenceBoxHook& Hook()
{
    static DifferenceBoxHook hook;
    return hook;
}

} // namespace

void SetDifferenceBoxHook(DifferenceBoxHook hook)
{
    Hook() = std::move(hook);
}

bool ConfirmDifference(const DifferenceReport& report)
{
    if (Hook())
        return Hook()(report);
    QMessageBox box(report.warning.isEmpty() ? QMessageBox::Question : QMessageBox::Warning,
                    QStringLiteral("Rozdíl před přenosem"), report.Text(), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("DifferenceBox"));
    QPushButton* send = box.addButton(QStringLiteral("Přenos"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Zrušit"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    // Escape and closing the window count as this button, so they give false below.
    box.setEscapeButton(cancel);
    box.exec();
    // Compares the button itself, since exec()'s return value is not a standard button for added
    // ones.
    return box.clickedButton() == send;
}

} // namespace sekvor
