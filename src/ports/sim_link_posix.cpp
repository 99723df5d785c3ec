#include "sim_link.h"

#include "port_names.h"
#include "sysfs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sekvor::sim_link {

namespace {

std::string PathOf(const std::string& portFolder, const std::string& name)
{
    return portFolder + "/" + name;
}

int OpenLock(const std::string& portFolder, int portNum)
{
    return ::open(PathOf(portFolder, LockName(portNum)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
}

// Whether anyone holds a write lock on the file. An open file description's
// lock (not flock) can be asked about without taking it, so looking never
// gets in the way of a simulator that is starting.
bool Locked(int fd)
{
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
}

// A write lock on the whole file for as long as it stays open.
bool LockForLife(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

std::string LinkTarget(const std::string& link)
{
    std::error_code ec;
    return fs::read_symlink(link, ec).string();
}

} // namespace

std::string LockName(int portNum)
{
    // Built piece by piece: MinGW's GCC 12 sees a false overlap in the
    // chained operator+ (-Wrestrict) at -O3.
    std::string name = ".";
    name += PortResolver::LinkName(portNum);
    name += ".sim-lock";
    return name;
}

bool Running(const std::string& portFolder, int portNum)
{
    if (portFolder.empty() || portNum < 1)
        return false;
    const int fd = OpenLock(portFolder, portNum);
    if (fd < 0)
        return false;
    const bool running = Locked(fd);
    ::close(fd);
    return running;
}

bool Serves(const std::string& portFolder, int portNum, const std::string& device)
{
    if (device.empty() || !Running(portFolder, portNum))
        return false;
    const std::string pts = ReadSystemLine(PathOf(portFolder, LockName(portNum)));
    // The same node, whatever the path names it by (a link, /dev/pts/N).
    // (std::filesystem::equivalent refuses to compare device nodes.)
    struct stat a {
    }, b{};
    return !pts.empty() && ::stat(pts.c_str(), &a) == 0 && ::stat(device.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

bool LeftBehind(const std::string& portFolder, int portNum)
{
    if (portFolder.empty() || portNum < 1)
        return false;
    const std::string target = LinkTarget(PathOf(portFolder, PortResolver::LinkName(portNum)));
    if (target.empty())
        return false;
    const int fd = OpenLock(portFolder, portNum);
    if (fd < 0)
        return false; // never a simulator's link
    const bool running = Locked(fd);
    ::close(fd);
    // A link the user has pointed elsewhere since is the user's, lock file
    // or not.
    return !running && ReadSystemLine(PathOf(portFolder, LockName(portNum))) == target;
}

void ForgetEnded(const std::string& portFolder, int portNum)
{
    if (portFolder.empty() || portNum < 1 || Running(portFolder, portNum))
        return;
    ::unlink(PathOf(portFolder, LockName(portNum)).c_str());
}

Claim::~Claim()
{
    std::error_code ec;
    // Remove the link only while it is still ours.
    if (!link_.empty() && fs::is_symlink(link_, ec) && LinkTarget(link_) == target_)
        fs::remove(link_, ec);
    if (lock_ >= 0)
        ::close(lock_);
}

std::optional<std::string> Claim::Take(const std::string& portFolder, int portNum, const std::string& pts)
{
    if (portFolder.empty())
        return std::string("no folder for the port link: neither XDG_CONFIG_HOME nor HOME names one");
    const std::string com = PortResolver::LinkName(portNum);
    const std::string link = PathOf(portFolder, com);
    std::error_code ec;
    fs::create_directories(portFolder, ec);
    if (ec)
        return "cannot create the port folder " + portFolder + ": " + ec.message();
    const std::string lockPath = PathOf(portFolder, LockName(portNum));
    lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_ < 0)
        return "cannot create " + lockPath + ": " + std::strerror(errno);
    if (!LockForLife(lock_)) {
        if (errno == EAGAIN || errno == EACCES)
            return "another sekvor-sim already simulates " + com + "; end it first, or choose another --port";
        return lockPath + ": " + std::strerror(errno);
    }
    if (fs::is_symlink(link, ec)) {
        // Ours to take over only when a simulator that was killed left it:
        // the lock was free (we hold it now) and names the link's target.
        const std::string target = LinkTarget(link);
        char mark[512];
        const ssize_t n = ::pread(lock_, mark, sizeof mark, 0);
        if (target.empty() || n <= 0 || std::string(mark, static_cast<std::size_t>(n)) != target)
            return link + " already points to " + target + "; remove it to simulate " + com;
        fs::remove(link, ec);
    } else if (fs::exists(link, ec)) {
        return link + " exists and is not a link";
    }
    // The target goes into the lock before the link exists, so the link is
    // never without its owner's mark.
    if (::ftruncate(lock_, 0) != 0 || ::pwrite(lock_, pts.data(), pts.size(), 0) != static_cast<ssize_t>(pts.size()))
        return "cannot write " + lockPath + ": " + std::strerror(errno);
    fs::create_symlink(pts, link, ec);
    if (ec)
        return "cannot create " + link + ": " + ec.message();
    link_ = link;
    target_ = pts;
    return std::nullopt;
}

} // namespace sekvor::sim_link
