#include "port_names.h"

// COMn on Linux: the port folder's links, then the device nodes.

#include "sysfs.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sekvor {

namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string LinkTarget(const std::string& link)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Whether anyone holds a write lock on the file; the simulator keeps one on
// its lock file for as long as it runs. An open file description's lock
// (not flock) can be asked about without taking it, so looking never gets
// in the way of a simulator that is starting.
bool Locked(int fd)
{
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
}

} // namespace

bool PortResolver::SimulatorRunning(int portNum) const
{
    if (portFolder_.empty() || portNum < 1)
        return false;
    const int fd = ::open((portFolder_ + "/" + SimulatorLockName(portNum)).c_str(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool running = Locked(fd);
    ::close(fd);
    return running;
}

bool PortResolver::LeftBySimulator(int portNum) const
{
    if (portFolder_.empty() || portNum < 1)
        return false;
    const std::string link = portFolder_ + "/" + LinkName(portNum);
    const std::string target = LinkTarget(link);
    if (target.empty())
        return false;
    const std::string lockPath = portFolder_ + "/" + SimulatorLockName(portNum);
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false; // never a simulator's link
    const bool running = Locked(fd);
    ::close(fd);
    // The simulator writes its link's target into the lock: a link the user
    // has pointed elsewhere since is the user's, lock file or not.
    return !running && ReadSystemLine(lockPath) == target;
}

bool PortResolver::UartPresent(int index) const
{
    if (!system_)
        return false;
    // /sys/class/tty/ttySn/type is 0 (PORT_UNKNOWN) for a node without a UART.
    const std::string type = ReadSystemLine(system_->sys + "/class/tty/ttyS" + std::to_string(index) + "/type");
    return !type.empty() && type != "0";
}

std::optional<std::string> PortResolver::Resolve(int portNum) const
{
    if (portNum < 1)
        return std::nullopt;
    if (!portFolder_.empty()) {
        const std::string link = portFolder_ + "/" + LinkName(portNum);
        struct stat st {};
        // A dangling link still names the port; opening it then says it is
        // gone. One a killed simulator left leads nowhere: its pty may be
        // somebody's terminal by now.
        if (::lstat(link.c_str(), &st) == 0)
            return LeftBySimulator(portNum) ? std::nullopt : std::optional(link);
    }
    if (!system_)
        return std::nullopt;
    const std::string index = std::to_string(portNum - 1);
    for (const char* name : {"/ttyUSB", "/ttyACM"}) {
        const std::string path = system_->dev + name + index;
        if (Exists(path))
            return path;
    }
    const std::string legacy = system_->dev + "/ttyS" + index;
    if (Exists(legacy) && UartPresent(portNum - 1))
        return legacy;
    return std::nullopt;
}

} // namespace sekvor
