#include "termination_signals.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sekvor {

namespace {

// Written by the handler, read on the event loop's thread: the only safe
// way from a signal handler into the event loop.
int wakeFds[2] = {-1, -1};
volatile std::sig_atomic_t received = 0;

extern "C" void OnSignal(int sig)
{
    if (received != 0) {
        // The clean end did not come in time for the user: end as the
        // signal itself would.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    received = sig;
    const auto byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[1], &byte, 1);
}

} // namespace

void OnTerminationSignal(QObject* context, std::function<void(int signal)> handler)
{
    if (wakeFds[0] >= 0 || ::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, handler = std::move(handler)] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFds[0], &byte, 1);
        handler(static_cast<unsigned char>(byte));
    });

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

void WithoutTerminationSignals(const std::function<void()>& start)
{
    // A thread inherits the signal mask it is made with.
    sigset_t termination;
    sigset_t previous;
    sigemptyset(&termination);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&termination, sig);
    pthread_sigmask(SIG_BLOCK, &termination, &previous);
    struct Restore {
        const sigset_t& mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previous};
    start();
}

} // namespace sekvor
