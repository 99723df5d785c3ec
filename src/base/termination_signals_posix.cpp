#include "termination_signals.h"

#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace sekvor {

namespace {

std::once_flag takenOver;
sigset_t taken; // written once, under takenOver, before the thread starts

std::mutex handlerLock; // the handler, and whether a signal has been handed on
std::function<void(int)> handler;
bool handedOn = false;

// The ending signals that were not ignored when the program started. An
// ignored signal left blocked would still be taken by sigwait.
sigset_t TakenSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was {};
        if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaddset(&set, sig);
    }
    return set;
}

// The ending signals stay blocked in every thread and are taken here, one
// by one, with sigwait: nothing runs in signal context, and no thread that
// sleeps in some library call can sit on one (ThreadSanitizer defers a
// handler until its thread next enters an intercepted call, and a Qt
// thread asleep in poll() may never do so).
[[noreturn]] void TakeSignals()
{
    for (;;) {
        int sig = 0;
        if (::sigwait(&taken, &sig) != 0)
            continue;
        {
            const std::lock_guard lock(handlerLock);
            if (handler && !handedOn) {
                handedOn = true;
                handler(sig);
                continue;
            }
        }
        // No handler yet (nothing needs a clean end: the curve file is still
        // being read, say, and no frame goes out after this), or the clean
        // end did not come in time for the user: end as the signal would.
        ::signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(sig);
        ::_exit(128 + sig); // not reached
    }
}

void TakeOver()
{
    std::call_once(takenOver, [] {
        taken = TakenSignals();
        ::pthread_sigmask(SIG_BLOCK, &taken, nullptr);
        // A signal that came before the block is pending now and is taken
        // by the thread like any other.
        std::thread(TakeSignals).detach();
    });
}

} // namespace

void TakeOverProcessSignals()
{
    TakeOver();
    // A file-size limit (ulimit -f) would kill us at the first write past
    // it; ignored, the write fails with EFBIG and is reported like a full
    // disk, with the user's file and the port intact. A reader that went
    // away (sekvor-send f | true) makes a write fail with EPIPE, which is
    // reported, instead of ending the program before the port is closed.
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
}

void OnTerminationSignal(std::function<void(int signal)> notify)
{
    TakeOver(); // in case main forgot; the threads made before may take one
    ::pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    const std::lock_guard lock(handlerLock);
    handler = std::move(notify);
}

void ClearTerminationSignal()
{
    const std::lock_guard lock(handlerLock);
    handler = nullptr;
}

void WithoutTerminationSignals(const std::function<void()>& start)
{
    // A thread inherits the signal mask it is made with. Only blocked for
    // the while: a program that never took the signals over (a test) keeps
    // them as they were, and so do the processes it starts.
    const sigset_t set = TakenSignals();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &set, &previous);
    struct Restore {
        const sigset_t& mask;
        ~Restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previous};
    start();
}

} // namespace sekvor
