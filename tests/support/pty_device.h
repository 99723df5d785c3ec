#pragma once

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace sekvor::test {

// A pseudo-terminal whose master end the test holds, playing the device,
// linked as COMn in a port folder.
class PtyDevice {
public:
    PtyDevice(const std::string& portFolder, int port)
    {
        ::mkdir(portFolder.c_str(), 0700);
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
            return;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        // Not inherited by the programs a test starts: a child holding the
        // master would keep the device alive after Vanish().
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        link_ = portFolder + "/COM" + std::to_string(port);
        ::unlink(link_.c_str());
        ok_ = ::symlink(::ttyname(slave_), link_.c_str()) == 0;
    }
    ~PtyDevice()
    {
        ::unlink(link_.c_str());
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool Ok() const { return ok_; }
    int MasterFd() const { return master_; }

    bool Write(const std::string& bytes)
    {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Whatever arrives within the wait, up to n bytes.
    std::string Read(std::size_t n, int ceilingMs = 3000)
    {
        std::string got;
        while (got.size() < n) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, ceilingMs) <= 0)
                break;
            char buf[512];
            const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(r));
        }
        return got;
    }

    // Unplugs the device: the port's side sees a hang-up.
    void Vanish()
    {
        ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string link_;
    bool ok_ = false;
};

// Another program left the line otherwise: 4800 baud, two stop bits,
// cooked, with echo, signals and flow control. Whether it could.
inline bool LeaveLineOtherwise(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    ::cfsetispeed(&t, B4800);
    ::cfsetospeed(&t, B4800);
    t.c_cflag |= CSTOPB;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// Where the line a program holds differs from what the unit speaks (9600
// baud, 8 bits, no parity, one stop bit, raw): none when it is right. A
// pty always says 8 bits and no parity; only the kernel's real drivers
// show those two.
inline std::vector<std::string> UnitLineDifferences(int fd)
{
    termios held{};
    if (::tcgetattr(fd, &held) != 0)
        return {"tcgetattr failed"};
    std::vector<std::string> wrong;
    if (::cfgetospeed(&held) != B9600 || ::cfgetispeed(&held) != B9600)
        wrong.emplace_back("not 9600 baud");
    if ((held.c_cflag & CSIZE) != CS8)
        wrong.emplace_back("not 8 bits");
    if ((held.c_cflag & (CSTOPB | PARENB)) != 0)
        wrong.emplace_back("two stop bits or a parity");
    if ((held.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) != 0)
        wrong.emplace_back("cooked, echo or signals");
    if ((held.c_iflag & (ICRNL | IXON)) != 0)
        wrong.emplace_back("input translated or flow control");
    if ((held.c_oflag & OPOST) != 0)
        wrong.emplace_back("output processed");
    return wrong;
}

} // namespace sekvor::test
