#include "close_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sekvor {

namespace {

// Written by the handler, read on the GUI thread: the only safe way from a
// signal handler into the event loop.
int wakeFds[2] = {-1, -1};
volatile std::sig_atomic_t closing = 0;

extern "C" void OnTerminationSignal(int sig)
{
    if (closing != 0) {
        // The close did not finish in time for the user: end as the signal
        // itself would.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    closing = sig;
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[1], &byte, 1);
}

} // namespace

void CloseOnTerminationSignals(QWidget* mainWindow)
{
    if (wakeFds[0] >= 0 || ::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [mainWindow, notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFds[0], &byte, 1);
        mainWindow->close();
        // A message box or dialog may be open in a nested loop; quitting
        // leaves every loop, not only the main one.
        QCoreApplication::quit();
    });

    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace sekvor
