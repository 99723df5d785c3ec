#pragma once

#include <functional>

class QObject;

namespace sekvor {

// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, the end of a session) must not
// end a run that holds a port: the port is to be closed cleanly (termios
// restored, lock released). The handler runs on context's thread, from its
// event loop, with the signal's number. A second signal before the program
// has ended ends it at once, the way the signal would have without this.
void OnTerminationSignal(QObject* context, std::function<void(int signal)> handler);

} // namespace sekvor
