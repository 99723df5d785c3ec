#include "bounded_read.h"

// The POSIX side of ReadBounded; bounded_read_windows.cpp is the other.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sekvor {

namespace {

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void ThrowErrno()
{
    throw ReadFailure(ReadFailure::Kind::System, errno);
}

} // namespace

std::string ReadBounded(const std::string& path, ReadSource source)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer before fstat could tell us what it is.
    const Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (f.fd < 0)
        ThrowErrno();
    struct stat st {};
    if (::fstat(f.fd, &st) != 0)
        ThrowErrno();
    const bool regular = S_ISREG(st.st_mode);
    if (!regular && source == ReadSource::RegularFileOnly)
        throw ReadFailure(ReadFailure::Kind::NotRegularFile, 0);
    if (S_ISDIR(st.st_mode))
        throw ReadFailure(ReadFailure::Kind::System, EISDIR);
    if (regular && static_cast<unsigned long long>(st.st_size) > ReadCapBytes)
        throw ReadFailure(ReadFailure::Kind::TooLarge, 0);
    if (S_ISFIFO(st.st_mode)) {
        // A named pipe is read as a filter reads it: wait for its writer.
        // Opened without blocking, a read before any writer came would be
        // an end of file; poll waits until one has written or gone (a
        // signal still ends the program meanwhile).
        pollfd p{f.fd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0) {
            if (errno != EINTR)
                ThrowErrno();
        }
    }
    if (!regular) {
        const int flags = ::fcntl(f.fd, F_GETFL);
        if (flags < 0 || ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            ThrowErrno();
    }

    std::string out;
    out.reserve(regular ? static_cast<std::size_t>(st.st_size) : 4096);
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno();
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<std::size_t>(n) > ReadCapBytes)
            throw ReadFailure(ReadFailure::Kind::TooLarge, 0);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

} // namespace sekvor
