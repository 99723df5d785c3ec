#pragma once

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace sekvor::test
