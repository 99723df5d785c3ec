#include "console.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <unistd.h>

namespace sekvor {

void UseUtf8Console() {}

bool StandardStreamsOpen(const char* program)
{
    // A reader that went away (sekvor-send f | true) makes a write fail
    // with EPIPE, which FinishOutput reports with its own status, instead
    // of ending the program by SIGPIPE before the port is closed.
    ::signal(SIGPIPE, SIG_IGN);
    bool outputOpen = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number: this one.
        if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            return false;
        if (fd == 1)
            outputOpen = false;
    }
    if (!outputOpen)
        std::cerr << program << ": standard output is closed; nothing done\n";
    return outputOpen;
}

int LostOutputError()
{
    pollfd p{1, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0 ? EPIPE : 0;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

bool ArgumentsInUtf8()
{
    return false;
}

} // namespace sekvor
