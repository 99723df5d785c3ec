#include "close_on_signal.h"

#include "base/termination_signals.h"

#include <QCoreApplication>
#include <QWidget>

namespace sekvor {

void CloseOnTerminationSignals(QWidget* mainWindow)
{
    // The signal thread only posts; the window is closed on its own thread.
    // Gone with the window, so that nothing is posted to it after.
    OnTerminationSignal([mainWindow](int) {
        QMetaObject::invokeMethod(
            mainWindow,
            [mainWindow] {
                mainWindow->close();
                // A message box or dialog may be open in a nested loop;
                // quitting leaves every loop, not only the main one.
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    });
    QObject::connect(mainWindow, &QObject::destroyed, [] { ClearTerminationSignal(); });
}

} // namespace sekvor
