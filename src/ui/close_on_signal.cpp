#include "close_on_signal.h"

#include "transfer/termination_relay.h"

#include <QCoreApplication>
#include <QWidget>

namespace sekvor {

void CloseOnTerminationSignals(QWidget* mainWindow)
{
    // The window is closed on its own thread; nothing is handled after it
    // has gone.
    HandleTerminationSignals(mainWindow, [mainWindow](int) {
        mainWindow->close();
        // A message box or dialog may be open in a nested loop; quitting
        // leaves every loop, not only the main one.
        QCoreApplication::quit();
    });
}

} // namespace sekvor
