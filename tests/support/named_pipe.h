#pragma once

// Writing a curve into a named pipe a program under test reads. Opening a
// FIFO to write blocks until a reader opens it, so a program that has
// already ended (having read nothing) would hang the test instead of
// failing it: the writer opens without blocking, while a reader may still
// come, and gives up after a bound.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace sekvor::test {

inline bool WriteToNamedPipe(const char* path, std::string_view text, int timeoutMs = 5000)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int fd = -1;
    while ((fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        if (errno != ENXIO || std::chrono::steady_clock::now() > giveUp)
            return false; // ENXIO: nobody has it open to read
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A reader that goes away mid-write must fail the write, not end the
    // test: SIGPIPE is held back on this thread and taken if it came.
    sigset_t pipeSignal;
    sigset_t before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const int flags = ::fcntl(fd, F_GETFL);
    bool whole = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    while (whole && !text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        whole = n > 0;
        if (whole)
            text.remove_prefix(static_cast<size_t>(n));
    }
    ::close(fd);
    const timespec noWait{};
    while (::sigtimedwait(&pipeSignal, nullptr, &noWait) == SIGPIPE) {
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return whole;
}

} // namespace sekvor::test
