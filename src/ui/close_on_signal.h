#pragma once

class QWidget;

namespace sekvor {

// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in the starting terminal, the
// end of a session) close the main window as "Ukonči" does: the port is
// closed cleanly and the settings file written. A second signal while that
// close is under way ends the program at once, the way the signal would
// have without this.
void CloseOnTerminationSignals(QWidget* mainWindow);

} // namespace sekvor
