#include "sim_link.h"

#include "port_discovery.h"
#include "port_names.h"
#include "sysfs.h"

#include <cerrno>
#include <cstdlib>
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

// What tells simulator simPort's claim from a later one's: the lock file's
// inode and when the pty's name was written in it (each simulator writes
// it as it starts). Empty when no simulator holds simPort.
std::string ClaimMark(const std::string& portFolder, int simPort)
{
    if (portFolder.empty() || simPort < 1)
        return {};
    const int fd = OpenLock(portFolder, simPort);
    if (fd < 0)
        return {};
    struct stat st {};
    const bool held = Locked(fd) && ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!held)
        return {};
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// What tells the link an assignment made from one the user makes later,
// even with the same target and a reused inode number: its inode and when
// it was made.
std::string LinkMark(const struct stat& st)
{
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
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

std::string TieName(int portNum)
{
    std::string name = ".";
    name += PortResolver::LinkName(portNum);
    name += ".sim-tie";
    return name;
}

std::optional<int> HolderOf(const std::string& portFolder, const std::string& device)
{
    const std::string node = CanonicalPath(device);
    for (int simPort = 1; simPort <= PortsListed; ++simPort) {
        if (!Running(portFolder, simPort))
            continue;
        const std::string pts = ReadSystemLine(PathOf(portFolder, LockName(simPort)));
        if (!pts.empty() && CanonicalPath(pts) == node)
            return simPort;
    }
    return std::nullopt;
}

int Tie(const std::string& portFolder, int portNum, int simPort)
{
    const std::string link = PathOf(portFolder, PortResolver::LinkName(portNum));
    struct stat st {};
    if (::lstat(link.c_str(), &st) != 0)
        return errno;
    // Should the simulator have ended meanwhile, the mark is empty and
    // matches no claim: the assignment leads nowhere from the start.
    const std::string text =
        std::to_string(simPort) + "\n" + LinkMark(st) + "\n" + ClaimMark(portFolder, simPort) + "\n" + LinkTarget(link);
    const std::string tie = PathOf(portFolder, TieName(portNum));
    const std::string temporary = tie + ".new-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    const ssize_t written = ::write(fd, text.data(), text.size());
    int err = written == static_cast<ssize_t>(text.size()) ? 0 : written < 0 ? errno : EIO;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temporary.c_str(), tie.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(temporary.c_str());
    return err;
}

void Untie(const std::string& portFolder, int portNum)
{
    if (!portFolder.empty())
        ::unlink(PathOf(portFolder, TieName(portNum)).c_str());
}

std::optional<int> TiedToEnded(const std::string& portFolder, int portNum)
{
    if (portFolder.empty() || portNum < 1)
        return std::nullopt;
    const std::optional<std::string> text = ReadSystemFile(PathOf(portFolder, TieName(portNum)));
    if (!text)
        return std::nullopt;
    // Three lines, then the link's target to the end (a name may hold a
    // line end).
    std::string field[3];
    std::size_t at = 0;
    for (std::string& f : field) {
        const std::size_t end = text->find('\n', at);
        if (end == std::string::npos)
            return std::nullopt;
        f = text->substr(at, end - at);
        at = end + 1;
    }
    const std::string& simPort = field[0];
    const std::string& linkMark = field[1];
    const std::string& mark = field[2];
    const std::string target = text->substr(at);
    const std::string link = PathOf(portFolder, PortResolver::LinkName(portNum));
    struct stat st {};
    // The link the tie was made for, or else one the user made since.
    if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || LinkMark(st) != linkMark ||
        LinkTarget(link) != target)
        return std::nullopt;
    const int simulator = std::atoi(simPort.c_str());
    if (!mark.empty() && ClaimMark(portFolder, simulator) == mark)
        return std::nullopt;
    return simulator;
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
