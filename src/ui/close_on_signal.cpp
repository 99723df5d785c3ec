#include "close_on_signal.h"

#include "serial/termination_signals.h"

#include <QCoreApplication>
#include <QWidget>

namespace sekvor {

void CloseOnTerminationSignals(QWidget* mainWindow)
{
    OnTerminationSignal(mainWindow, [mainWindow](int) {
        mainWindow->close();
        // A message box or dialog may be open in a nested loop; quitting
        // leaves every loop, not only the main one.
        QCoreApplication::quit();
    });
}

} // namespace sekvor
