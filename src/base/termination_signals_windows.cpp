#include "termination_signals.h"

#include <csignal>
#include <mutex>
#include <windows.h>

namespace sekvor {

namespace {

std::mutex handlerLock;
std::function<void(int)> handler;
bool handedOn = false;
bool installed = false;

BOOL WINAPI OnControl(DWORD event)
{
    const int sig = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    {
        const std::lock_guard lock(handlerLock);
        if (!handler || handedOn)
            return FALSE; // the system's default ends the program at once
        handedOn = true;
        handler(sig);
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The system ends the process when this returns: give the clean
        // close the few seconds Windows allows; the program's own exit ends
        // this wait.
        ::Sleep(4500);
    }
    return TRUE;
}

} // namespace

void OnTerminationSignal(std::function<void(int signal)> notify)
{
    const std::lock_guard lock(handlerLock);
    handler = std::move(notify);
    if (!installed)
        installed = ::SetConsoleCtrlHandler(OnControl, TRUE) != FALSE;
}

void ClearTerminationSignal()
{
    const std::lock_guard lock(handlerLock);
    handler = nullptr;
}

void TakeOverProcessSignals() {}

void WithoutTerminationSignals(const std::function<void()>& start)
{
    start();
}

} // namespace sekvor
