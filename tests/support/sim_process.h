#pragma once

// Runs sekvor-sim as a separate process with its own config folder, so its
// port link lands where the test's port resolver looks.

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace sekvor::test {

class Sim {
public:
    Sim(const std::string& exe, const std::string& configHome, std::vector<std::string> args)
        : out_(configHome + "/sim-" + std::to_string(++Count()) + ".out") // one each: several may run at once
    {
        args.insert(args.begin(), exe);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + configHome, "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Sim() { Stop(); }

    int Stop() { return End(true); }
    int WaitForExit() { return End(false); }

    int End(bool terminate)
    {
        if (pid_ <= 0)
            return -1;
        if (terminate)
            ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    std::string Output() const
    {
        std::ifstream in(out_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    pid_t Pid() const { return pid_; }
    bool Ready() const { return Output().find("Ctrl+C ends.") != std::string::npos; }

private:
    static int& Count()
    {
        static int n = 0;
        return n;
    }

    pid_t pid_ = -1;
    std::string out_;
};

} // namespace sekvor::test
