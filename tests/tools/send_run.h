#pragma once

// sekvor-send as a process for the tests: a run with folders of the test's
// own, and the fixture that plays the unit on a pseudo-terminal.

#include "child_process.h"
#include "curves.h"
#include "pty_device.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace sekvor::test {

// The worked example, as a file.
inline const std::string& WorkedExampleText = WorkedExampleFile;

// sekvor-send with a config, data and system folder of the test's own: the
// ports folder holds the pty's link, and /dev and /sys are empty.
struct SendSetup {
    std::string dataHome = {};    // empty: <home>/data
    StdoutTo stdoutTo = {};       // with standard error, by default
    std::string shellBefore = {}; // run by /bin/sh first (ulimit -f 1)
    unsigned asUser = 0;          // another user's uid and gid, without groups (root only)
};

class SendRun {
public:
    using Setup = SendSetup;

    SendRun(const std::string& home, std::vector<std::string> args, const Setup& setup = Setup())
        : process_(Plain(setup) ? SEKVOR_SEND_EXE : "/bin/sh",
                   Plain(setup) ? std::move(args) : Wrapped(setup, std::move(args)),
                   {"XDG_CONFIG_HOME=" + home,
                    "XDG_DATA_HOME=" + (setup.dataHome.empty() ? home + "/data" : setup.dataHome),
                    "SEKVOR_SYSTEM_ROOT=" + MakeFolder(home + "/no-system"), "LC_ALL=C"},
                   home + "/send-" + std::to_string(++Count()) + ".out", setup.stdoutTo)
    {}

    void Signal(int sig) const { process_.Signal(sig); }

    // The exit status, or -(signal) when a signal ended it.
    int Wait()
    {
        const int status = process_.WaitStatus();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    std::string Output() const { return process_.Output(); }

    // Whether it ends within ms; Wait() then says how.
    bool EndsWithin(int ms)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            if (process_.Ended())
                return true;
            ::usleep(10'000);
        }
        return process_.Ended();
    }

    // Whether it has `path` open within ms (as /proc shows its descriptors).
    bool Opens(const std::string& path, int ms)
    {
        const std::string fds = "/proc/" + std::to_string(process_.Pid()) + "/fd";
        for (int waited = 0; waited <= ms; waited += 10) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
                if (std::filesystem::read_symlink(e.path(), ec) == path)
                    return true;
            }
            ::usleep(10'000);
        }
        return false;
    }

private:
    static std::string MakeFolder(const std::string& path)
    {
        std::filesystem::create_directories(path);
        return path;
    }

    static bool Plain(const Setup& setup) { return setup.shellBefore.empty() && setup.asUser == 0; }

    static std::vector<std::string> Wrapped(const Setup& setup, std::vector<std::string> args)
    {
        const std::string user = std::to_string(setup.asUser);
        const std::string as =
            setup.asUser == 0 ? std::string() : "setpriv --reuid=" + user + " --regid=" + user + " --clear-groups ";
        const std::string before = setup.shellBefore.empty() ? std::string() : setup.shellBefore + "; ";
        std::vector<std::string> shell{"-c", before + "exec " + as + "\"$0\" \"$@\"", SEKVOR_SEND_EXE};
        shell.insert(shell.end(), args.begin(), args.end());
        return shell;
    }

    static int& Count()
    {
        static int n = 0;
        return n;
    }

    ChildProcess process_;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The unit's side in raw mode, as sekvor-sim keeps it: bytes it sends while
// nobody has the port open wait in the tty's queue (a cooked tty would take
// 03 for Ctrl+C and drop it).
inline void MakeRaw(const PtyDevice& unit)
{
    termios t{};
    ::tcgetattr(unit.MasterFd(), &t);
    ::cfmakeraw(&t);
    ::tcsetattr(unit.MasterFd(), TCSANOW, &t);
}

class SendTool : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(Ports()); }

    std::string Home() const { return dir_.Path(); }
    std::string Ports() const { return Home() + "/sekvor/ports"; }
    std::string History() const { return Home() + "/data/sekvor/history"; }

    std::string Curve(const std::string& content, const std::string& name = "curve.txt")
    {
        const std::string path = Home() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    TempDir dir_;
};

} // namespace sekvor::test
