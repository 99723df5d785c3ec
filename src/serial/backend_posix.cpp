// The POSIX side of the serial component: termios and a few ioctls. One
// small function per setting, one place that turns errno into our errors.

#include "backend_posix.h"
#include "system_device.h"

#include "comm_error.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include <linux/serial.h>

namespace sekvor {

EVaCommError EVaCommError::NotOpen(CommOperation what)
{
    return System({what.text, CommFailure::NotOpen}, EBADF);
}

EVaCommError EVaCommError::WriteTimedOut()
{
    return System({comm_text::WriteError.text, CommFailure::WriteTimedOut}, EAGAIN);
}

// A device in exclusive use (TIOCEXCL) refuses with EBUSY; our own lock
// (flock) with EWOULDBLOCK.
bool HeldByAnother(int err)
{
    return err == EBUSY || err == EWOULDBLOCK;
}

namespace {

// Devices without modem lines or counters (pseudo-terminals, some USB
// adapters) answer with one of these; that is "not there", not a failure.
bool NotSupported(int err)
{
    return err == ENOTTY || err == EINVAL;
}

speed_t ToSpeed(Baudrate b)
{
    switch (b) {
    case Baudrate::br110: return B110;
    case Baudrate::br300: return B300;
    case Baudrate::br600: return B600;
    case Baudrate::br1200: return B1200;
    case Baudrate::br2400: return B2400;
    case Baudrate::br4800: return B4800;
    case Baudrate::br9600: return B9600;
    case Baudrate::br19200: return B19200;
    case Baudrate::br38400: return B38400;
    case Baudrate::br57600: return B57600;
    case Baudrate::br115200: return B115200;
    }
    return B9600;
}

void SetDataBits(termios& t, Databits d)
{
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    switch (d) {
    case Databits::db5: t.c_cflag |= CS5; break;
    case Databits::db6: t.c_cflag |= CS6; break;
    case Databits::db7: t.c_cflag |= CS7; break;
    case Databits::db8: t.c_cflag |= CS8; break;
    }
}

void SetParity(termios& t, Parity p)
{
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    switch (p) {
    case Parity::paNone: break;
    case Parity::paOdd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::paEven: t.c_cflag |= PARENB; break;
    case Parity::paMark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::paSpace: t.c_cflag |= PARENB | CMSPAR; break;
    }
}

void SetStopBits(termios& t, Stopbits s)
{
    // termios knows no 1.5 stop bits; two is the nearest the UART can do.
    if (s == Stopbits::sb1)
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    else
        t.c_cflag |= CSTOPB;
}

void SetFlowControl(termios& t, FlowControl f)
{
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (f == FlowControl::fcRtsCts)
        t.c_cflag |= CRTSCTS;
    else if (f == FlowControl::fcXonXoff)
        t.c_iflag |= IXON | IXOFF;
}

class PosixDevice final : public SerialDevice {
public:
    // TIOCEXCL keeps other openers out (root passes it; the caller's lock
    // stops root too). Set here, where the destructor clears it again.
    PosixDevice(int fd, int wakeFd, const termios& original) : fd_(fd), wakeFd_(wakeFd), original_(original)
    {
        ::ioctl(fd_, TIOCEXCL);
    }

    ~PosixDevice() override
    {
        // Leave the device as we found it, for the next program. A device
        // that went away refuses; there is nothing left to restore then.
        // Exclusive mode outlives the descriptor as long as anyone else holds
        // the tty open (the unit's side of a pty, a second descriptor): left
        // set, it would shut every user but root out of the port.
        ::ioctl(fd_, TIOCNXCL);
        ::tcsetattr(fd_, TCSANOW, &original_);
        ::close(fd_);
        ::close(wakeFd_);
    }

    PosixDevice(const PosixDevice&) = delete;
    PosixDevice& operator=(const PosixDevice&) = delete;

    void Apply(const LineSettings& s) override
    {
        termios t = original_;
        // Turn off all fancy termios tricks, give us a raw channel: bytes
        // such as NUL, 0xFF, XON and CR pass unchanged both ways.
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | INPCK | IGNPAR);
        SetDataBits(t, s.databits);
        SetParity(t, s.parity);
        SetStopBits(t, s.stopbits);
        SetFlowControl(t, s.flowControl);
        // Reads return at once with whatever is queued.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (::cfsetispeed(&t, ToSpeed(s.baudrate)) != 0 || ::cfsetospeed(&t, ToSpeed(s.baudrate)) != 0 ||
            ::tcsetattr(fd_, TCSANOW, &t) != 0)
            throw EVaCommError::System(comm_text::WritingDcb, errno);
        SetModemLine(TIOCM_DTR, s.dtrControl == DTRControl::dtrEnable);
        SetModemLine(TIOCM_RTS, s.rtsControl == RTSControl::rtsEnable);
    }

    std::size_t Write(const std::string& bytes, int timeoutMs) override
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                throw EVaCommError::System(comm_text::WriteError, errno);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR)
                throw EVaCommError::System(comm_text::WriteError, errno);
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
                throw EVaCommError::System(comm_text::WriteError, EIO);
        }
        return done;
    }

    std::string Read(std::size_t max) override
    {
        std::string out(max, '\0');
        std::size_t got = 0;
        while (got < max) {
            const ssize_t n = ::read(fd_, out.data() + got, max - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                throw EVaCommError::System(comm_text::ReadError, errno);
            break; // nothing more queued
        }
        out.resize(got);
        return out;
    }

    void Discard() override
    {
        if (::tcflush(fd_, TCIOFLUSH) != 0)
            throw EVaCommError::System(comm_text::ClearingBuffers, errno);
    }

    std::optional<ModemLines> GetModemLines() override
    {
        int bits = 0;
        if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
            if (NotSupported(errno))
                return std::nullopt;
            throw EVaCommError::System(comm_text::ReadingModemState, errno);
        }
        return ModemLines{(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_RI) != 0,
                          (bits & TIOCM_CD) != 0};
    }

    std::size_t InputQueued() override { return Queued(FIONREAD); }
    std::size_t OutputQueued() override { return Queued(TIOCOUTQ); }

    std::optional<LineCounters> GetCounters() override
    {
        serial_icounter_struct ic{};
        if (::ioctl(fd_, TIOCGICOUNT, &ic) != 0)
            return std::nullopt;
        return LineCounters{static_cast<std::uint32_t>(ic.frame), static_cast<std::uint32_t>(ic.overrun),
                            static_cast<std::uint32_t>(ic.parity), static_cast<std::uint32_t>(ic.brk),
                            static_cast<std::uint32_t>(ic.buf_overrun)};
    }

    Wake Wait(bool wantReadable, int timeoutMs, int* err) override
    {
        pollfd p[2] = {{fd_, static_cast<short>(wantReadable ? POLLIN : 0), 0}, {wakeFd_, POLLIN, 0}};
        const int n = ::poll(p, 2, timeoutMs);
        if (n < 0)
            return Wake::Timeout; // EINTR: the caller simply waits again
        // A vanished device (unplugged adapter, closed pty master) reports
        // hang-up for ever; it must end the watch, not feed a busy loop. It
        // comes first: a wake-up still pending is read by the next wait.
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            if (err != nullptr)
                *err = (p[0].revents & POLLNVAL) ? EBADF : EIO;
            return Wake::Hangup;
        }
        if (p[1].revents & POLLIN) {
            eventfd_t drained = 0;
            ::eventfd_read(wakeFd_, &drained);
            return Wake::Interrupted;
        }
        if (p[0].revents & POLLIN)
            return Wake::Readable;
        return Wake::Timeout;
    }

    void Interrupt() override { ::eventfd_write(wakeFd_, 1); }

private:
    std::size_t Queued(unsigned long request)
    {
        int n = 0;
        if (::ioctl(fd_, request, &n) != 0)
            throw EVaCommError::System(comm_text::RetrievingStatistics, errno);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    void SetModemLine(int line, bool on)
    {
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) != 0 && !NotSupported(errno))
            throw EVaCommError::System(comm_text::WritingDcb, errno);
    }

    int fd_;
    int wakeFd_;
    termios original_;
};

// Closes the descriptor unless released; keeps the failure paths of open short.
struct FdGuard {
    int fd;
    ~FdGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int Release() { return std::exchange(fd, -1); }
};

} // namespace

std::unique_ptr<SerialDevice> OpenPosixDevice(const std::string& path, int portNum, const LineSettings& settings)
{
    FdGuard fd{::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
    if (fd.fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENXIO || err == ENODEV)
            throw EVaCommError::InvalidPort(portNum, err);
        throw EVaCommError::CantOpen(portNum, err);
    }
    // The lock stops a second Sekvor, root's too, and well-behaved terminal
    // programs; the device adds TIOCEXCL for the rest.
    if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0)
        throw EVaCommError::CantOpen(portNum, errno);
    termios original{};
    if (::tcgetattr(fd.fd, &original) != 0)
        throw EVaCommError::System(comm_text::ReadingDcb, errno);
    FdGuard wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    if (wake.fd < 0)
        throw EVaCommError::System(comm_text::SettingEventMask, errno);

    auto device = std::make_unique<PosixDevice>(fd.Release(), wake.Release(), original);
    device->Apply(settings); // on failure the device's destructor restores and closes
    return device;
}

std::unique_ptr<SerialDevice> OpenSystemDevice(const std::string& path, int portNum, const LineSettings& settings)
{
    return OpenPosixDevice(path, portNum, settings);
}

} // namespace sekvor
