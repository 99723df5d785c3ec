#pragma once

// A program of ours run as a separate process, with an environment of the
// test's choosing and its stdout and stderr in one file.

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sekvor::test {

// Where a child's standard output goes: with standard error into the
// output file, into a file of its own (/dev/full, say), nowhere: closed,
// or into a pipe whose reader has gone (`program | true`).
struct StdoutTo {
    enum Kind { Combined, File, Closed, BrokenPipe };
    Kind kind = Combined;
    std::string file = {};
};

class ChildProcess {
public:
    using Stdout = StdoutTo;

    // env: NAME=value entries, the whole environment; PATH is added.
    ChildProcess(const std::string& exe, std::vector<std::string> args, std::vector<std::string> env,
                 std::string outFile, const StdoutTo& stdoutTo = StdoutTo())
        : out_(std::move(outFile))
    {
        args.insert(args.begin(), exe);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        env.emplace_back("PATH=/usr/bin:/bin");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int pipeEnds[2] = {-1, -1};
        if (stdoutTo.kind == Stdout::BrokenPipe && ::pipe2(pipeEnds, O_CLOEXEC) == 0)
            ::close(pipeEnds[0]); // the reader is gone before the child starts
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        switch (stdoutTo.kind) {
        case Stdout::Combined: posix_spawn_file_actions_adddup2(&fa, 2, 1); break;
        case Stdout::File:
            posix_spawn_file_actions_addopen(&fa, 1, stdoutTo.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
        case Stdout::Closed: posix_spawn_file_actions_addclose(&fa, 1); break;
        case Stdout::BrokenPipe: posix_spawn_file_actions_adddup2(&fa, pipeEnds[1], 1); break;
        }
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        if (pipeEnds[1] >= 0)
            ::close(pipeEnds[1]);
    }
    ~ChildProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int sig) const
    {
        if (pid_ > 0)
            ::kill(pid_, sig);
    }

    // The wait status as waitpid gives it; -1 when it is no longer running.
    int WaitStatus()
    {
        if (pid_ <= 0)
            return ended_;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        ended_ = status;
        return status;
    }

    // Whether it has ended, without waiting; WaitStatus() then gives how.
    bool Ended()
    {
        if (pid_ <= 0)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        pid_ = -1;
        ended_ = status;
        return true;
    }

    std::string Output() const
    {
        std::ifstream in(out_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    pid_t pid_ = -1;
    int ended_ = -1;
    std::string out_;
};

} // namespace sekvor::test
