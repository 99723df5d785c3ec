#pragma once

#include <dirent.h>
#include <fstream>
#include <string>

namespace sekvor::test {

// Entries of a folder such as /proc/self/fd, or -1 when it cannot be read.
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

// A size in KiB from /proc/self/status ("VmRSS", "VmHWM"), or -1.
inline long StatusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = field + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

} // namespace sekvor::test
