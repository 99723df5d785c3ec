#include "termination_signals.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <csignal>
#include <windows.h>

namespace sekvor {

namespace {

// Set once, on the event loop's thread, before the control handler is
// installed; read by the handler's own thread after that.
QPointer<QObject> target;
std::function<void(int)> onSignal;
std::atomic<int> received{0};

BOOL WINAPI OnControl(DWORD event)
{
    const int sig = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    int expected = 0;
    if (!received.compare_exchange_strong(expected, sig))
        return FALSE; // a second one: the system's default ends the program at once
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [sig] {
            if (target)
                onSignal(sig);
        },
        Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The system ends the process when this returns: give the clean
        // close the few seconds Windows allows; the program's own exit ends
        // this wait.
        ::Sleep(4500);
    }
    return TRUE;
}

} // namespace

void OnTerminationSignal(QObject* context, std::function<void(int signal)> handler)
{
    if (onSignal)
        return;
    target = context;
    onSignal = std::move(handler);
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

void TakeOverProcessSignals() {}

void WithoutTerminationSignals(const std::function<void()>& start)
{
    start();
}

} // namespace sekvor
