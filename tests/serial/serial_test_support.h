#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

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

inline int ThreadCount() { return CountEntries("/proc/self/task"); }
inline int OpenFdCount() { return CountEntries("/proc/self/fd"); }

// A private config folder: the port folder lives under it.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/sekvor-serial-test-XXXXXX";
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

} // namespace sekvor::test
