#include "termination_signals.h"

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace sekvor {

namespace {

// Written by the signal thread, read on the event loop's thread. The
// write end is published only once a handler is there to read it.
int wakeFds[2] = {-1, -1};
std::atomic<int> wakeWrite{-1};
std::once_flag signalThread;

sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

// The ending signals stay blocked in every thread and are taken here, one
// by one, with sigwait: nothing runs in signal context, and no thread that
// sleeps in some library call can sit on one (ThreadSanitizer defers a
// handler until its thread next enters an intercepted call, and a Qt
// thread asleep in poll() may never do so).
[[noreturn]] void TakeSignals()
{
    const sigset_t set = EndingSignals();
    bool received = false;
    for (;;) {
        int sig = 0;
        if (::sigwait(&set, &sig) != 0)
            continue;
        // Before a handler is there (the curve file still being read, say)
        // nothing needs a clean end: the signal ends the program at once,
        // as it would have without us, and no frame goes out after it.
        const int wake = wakeWrite.load();
        if (!received && wake >= 0) {
            received = true;
            const auto byte = static_cast<char>(sig);
            [[maybe_unused]] const ssize_t n = ::write(wake, &byte, 1);
            continue;
        }
        // The clean end did not come in time for the user: end as the
        // signal itself would.
        ::signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(sig);
        ::_exit(128 + sig); // not reached
    }
}

} // namespace

void TakeOverProcessSignals()
{
    const sigset_t set = EndingSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::call_once(signalThread, [] { std::thread(TakeSignals).detach(); });
    // A file-size limit (ulimit -f) would kill us at the first write past
    // it; ignored, the write fails with EFBIG and is reported like a full
    // disk, with the user's file and the port intact.
    ::signal(SIGXFSZ, SIG_IGN);
}

void OnTerminationSignal(QObject* context, std::function<void(int signal)> handler)
{
    if (wakeFds[0] >= 0 || ::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Blocked here too, in case main forgot: the threads made before this
    // could still take one, which is why main blocks them first of all.
    const sigset_t set = EndingSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);

    auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, handler = std::move(handler)] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFds[0], &byte, 1);
        handler(static_cast<unsigned char>(byte));
    });
    wakeWrite.store(wakeFds[1]);
    std::call_once(signalThread, [] { std::thread(TakeSignals).detach(); });
}

void WithoutTerminationSignals(const std::function<void()>& start)
{
    // A thread inherits the signal mask it is made with.
    const sigset_t termination = EndingSignals();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &termination, &previous);
    struct Restore {
        const sigset_t& mask;
        ~Restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previous};
    start();
}

} // namespace sekvor
