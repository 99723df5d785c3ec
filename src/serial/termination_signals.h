#pragma once

#include <functional>

class QObject;

namespace sekvor {

// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, the end of a session) must not
// end a run that holds a port: the port is to be closed cleanly (termios
// restored, lock released). The handler runs on context's thread, from its
// event loop, with the signal's number. A second signal before the program
// has ended ends it at once, the way the signal would have without this.
// On Windows the same holds for Ctrl+C, Ctrl+Break and closing the console
// window, which arrive as console control events (the handler gets SIGINT
// or SIGTERM, as their C runtime names are).
void OnTerminationSignal(QObject* context, std::function<void(int signal)> handler);

// First thing in main, before any thread exists: keeps those signals off
// every thread the program will start and takes them on a thread of its
// own, and lets a write past a file-size limit fail with EFBIG rather than
// kill the program. Until OnTerminationSignal gives them a handler, such a
// signal ends the program at once, as by default. Nothing to do on Windows.
void TakeOverProcessSignals();

// Runs start (which makes threads) with those signals blocked, so the
// threads it makes never take one; they belong to the event loop's thread.
// On Windows there is nothing to block: control events come on a thread of
// their own.
void WithoutTerminationSignals(const std::function<void()>& start);

} // namespace sekvor
