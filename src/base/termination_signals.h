#pragma once

#include <functional>

namespace sekvor {

// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, the end of a session) must not
// end a run that holds a port: the port is to be closed cleanly (termios
// restored, lock released). On Windows the same holds for Ctrl+C,
// Ctrl+Break and closing the console window, which arrive as console
// control events (reported as SIGINT or SIGTERM, as their C runtime names
// are).
//
// A signal that was ignored when the program started (nohup, trap '' INT)
// stays ignored, as in every Unix program: it is neither taken nor blocked.

// First thing in main, before any thread exists: keeps those signals off
// every thread the program will start and takes them on a thread of its
// own; lets a write past a file-size limit fail with EFBIG and a write to a
// closed pipe fail with EPIPE rather than kill the program. Until
// OnTerminationSignal gives them a handler, such a signal ends the program
// at once, as by default: none is lost, however early it comes.
void TakeOverProcessSignals();

// From now on the first such signal calls notify with its number, on the
// signal thread: notify only hands it on (to an event loop). A second
// signal, or one after ClearTerminationSignal, ends the program at once,
// the way the signal would have without this.
void OnTerminationSignal(std::function<void(int signal)> notify);
void ClearTerminationSignal();

// Runs start (which makes threads) with those signals blocked, so the
// threads it makes never take one. On Windows there is nothing to block:
// control events come on a thread of their own.
void WithoutTerminationSignals(const std::function<void()>& start);

} // namespace sekvor
