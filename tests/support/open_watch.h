#pragma once

// Whether anything opened a file while this looked: inotify reports every
// open, of device nodes too, without taking part in it.

#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace sekvor::test {

class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ok_ = fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0;
    }
    ~OpenWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Ok() const { return ok_; }

    bool Opened() const
    {
        char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
    bool ok_ = false;
};

} // namespace sekvor::test
