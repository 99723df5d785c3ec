#pragma once

// A command line run by /bin/sh, its standard error folded into its output:
// for the tests that run a tool, or poppler's, as a user would in a shell.

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace sekvor::test {

struct ShellRun {
    int status = -1; // the exit status; -1 when it did not exit
    std::string out;
};

inline ShellRun Shell(const std::string& command)
{
    ShellRun r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return r;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

} // namespace sekvor::test
