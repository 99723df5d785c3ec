#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

namespace sekvor::test {

// Runs the event loop until the condition holds or the time is up; the
// time is a ceiling against hangs, never the thing under test.
inline bool PumpUntil(const std::function<bool()>& done, int ceilingMs = 5000)
{
    // The tick makes the blocking wait return now and then, so the
    // condition is looked at without spinning the processor.
    QTimer tick;
    tick.start(5);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ceilingMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline void PumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    PumpUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
}

inline int CountEntries(const char* dir)
{
    DIR* d = ::opendir(dir);
    if (d == nullptr)
        return -1;
    int n = 0;
    while (::readdir(d) != nullptr)
        ++n;
    ::closedir(d);
    return n;
}

inline int ThreadCount()
{
    return CountEntries("/proc/self/task");
}
inline int OpenFdCount()
{
    return CountEntries("/proc/self/fd");
}

// A private config folder: the port folder lives under it.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/sekvor-test-XXXXXX";
        path_ = ::mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir()
    {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// For a Qt test's main, before the application object: the process gets a
// config folder of its own, which outlives the application (Qt writes its
// dialog state there at exit) and is removed after it.
class ProcessConfigHome {
public:
    ProcessConfigHome()
    {
        qputenv("XDG_CONFIG_HOME", dir_.Path().c_str());
        // QSettings fixes its folder at first use for the whole process;
        // keep Qt's own settings (the file dialog's) here too.
        const QString path = QString::fromStdString(dir_.Path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    }

private:
    TempDir dir_;
};

} // namespace sekvor::test

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>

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
