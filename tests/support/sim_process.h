#pragma once

// Runs sekvor-sim as a separate process with its own config folder, so its
// port link lands where the test's port resolver looks.

#include "child_process.h"

#include <string>
#include <vector>

namespace sekvor::test {

class Sim {
public:
    Sim(const std::string& exe, const std::string& configHome, std::vector<std::string> args)
        // One output file each: several may run at once.
        : process_(exe, std::move(args), {"XDG_CONFIG_HOME=" + configHome},
                   configHome + "/sim-" + std::to_string(++Count()) + ".out")
    {}
    ~Sim() { Stop(); }

    int Stop() { return End(true); }
    int WaitForExit() { return End(false); }

    int End(bool terminate)
    {
        if (terminate)
            process_.Signal(SIGTERM);
        return process_.WaitStatus();
    }

    bool Ended() { return process_.Ended(); }
    std::string Output() const { return process_.Output(); }
    pid_t Pid() const { return process_.Pid(); }
    bool Ready() const { return Output().find("Ctrl+C ends.") != std::string::npos; }

private:
    static int& Count()
    {
        static int n = 0;
        return n;
    }

    ChildProcess process_;
};

} // namespace sekvor::test
