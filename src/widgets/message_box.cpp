/*
 * Shows a modal box, or passes the call to the hook when one is set.
 */
#include "message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace sekvor {

namespace {
MessageBoxHook& Hook()
{
    // Built on first use, so it is ready whenever a caller sets it. Empty means the real box;
    // setting an empty hook brings that back.
    static MessageBoxHook hook;
    return hook;
}
} // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    Hook() = std::move(hook);
}

void ShowMessageBox(BoxKind kind, const QString& text)
{
    if (Hook()) {
        Hook()(kind, text);
        return;
    }
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    kind == BoxKind::Error ? QStringLiteral("Chyba") : QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

} // namespace sekvor
