#pragma once

#include <dirent.h>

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

} // namespace sekvor::test
