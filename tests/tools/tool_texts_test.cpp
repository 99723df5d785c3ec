// What the command-line tools say about themselves holds: every exit status
// a signal gives is in sekvor-send's --help, sekvor-sim --quiet prints one
// line a frame, and --decimal-separator takes one character of any length
// in bytes. Each tool runs as a process.

#include "child_process.h"
#include "curves.h"
#include "event_pump.h"
#include "sim_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace sekvor::test;

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
};

class ToolTexts : public testing::Test {
protected:
    std::string Home() const { return dir_.Path(); }

    // One of the tools, to its end, with folders of the test's own: no
    // port resolves unless a simulator links one, no /dev or /sys to find.
    ToolRun Tool(const std::string& exe, std::vector<std::string> args)
    {
        std::filesystem::create_directories(Home() + "/no-system");
        ChildProcess p(exe, std::move(args),
                       {"XDG_CONFIG_HOME=" + Home(), "XDG_DATA_HOME=" + Home() + "/data",
                        "SEKVOR_SYSTEM_ROOT=" + Home() + "/no-system", "LC_ALL=C.UTF-8"},
                       Home() + "/run-" + std::to_string(++runs_) + ".out");
        const int status = p.WaitStatus();
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, p.Output()};
    }

    std::string Curve(const std::string& name, const std::string& content)
    {
        const std::string path = Home() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    TempDir dir_;
    int runs_ = 0;
};

TEST_F(ToolTexts, SendHelpNamesTheStatusOfEverySignalThatEndsIt)
{
    const ToolRun help = Tool(SEKVOR_SEND_EXE, {"--help"});
    ASSERT_EQ(help.status, 0);
    // The help wraps its lines; compare it as one line.
    std::string flat;
    for (const char c : help.out)
        flat += c == '\n' ? ' ' : c;
    for (const auto& [signal, says] :
         {std::pair{SIGHUP, "ended by SIGHUP"}, {SIGINT, "ended by Ctrl+C"}, {SIGTERM, "ended by SIGTERM"}}) {
        const std::string status = std::to_string(128 + signal) + " " + says;
        EXPECT_NE(flat.find(status), std::string::npos) << status << " missing from:\n" << help.out;
    }
}

TEST_F(ToolTexts, TheDecimalSeparatorIsOneCharacterNotOneByte)
{
    const std::string withPoint = Curve("point.txt", "10.5\n15\n20\n24\n27\n29\n30\n32\n33\n34\n");
    const std::string withDot = Curve("dot.txt", "10\xC2\xB7"
                                                 "5\n15\n20\n24\n27\n29\n30\n32\n33\n34\n");
    const ToolRun expected = Tool(SEKVOR_FRAME_EXE, {"--decimal-separator", ".", withPoint});
    ASSERT_EQ(expected.status, 0) << expected.out;
    const struct {
        const char* name;
        std::string separator;
        int frameStatus; // sekvor-frame; with 0, its frame is the point file's
        int sendStatus;  // sekvor-send, to a port that is not there
    } rows[] = {
        {"middle dot, two bytes", "\xC2\xB7", 0, 5},    {"point, for a file that has none", ".", 2, 2},
        {"two characters", "\xC2\xB7\xC2\xB7", 64, 64}, {"half a character", "\xC2", 64, 64},
        {"a character numbers use", "e", 64, 64},
    };
    for (const auto& r : rows) {
        const ToolRun frame = Tool(SEKVOR_FRAME_EXE, {"--decimal-separator", r.separator, withDot});
        EXPECT_EQ(frame.status, r.frameStatus) << r.name << ": " << frame.out;
        if (r.frameStatus == 0) {
            EXPECT_EQ(frame.out, expected.out) << r.name;
        }
        // Past the conversion, sekvor-send stops at the port: status 5.
        const ToolRun send = Tool(SEKVOR_SEND_EXE, {"--port", "3", "--decimal-separator", r.separator, withDot});
        EXPECT_EQ(send.status, r.sendStatus) << r.name << ": " << send.out;
    }
}

TEST_F(ToolTexts, QuietSimulatorPrintsOneLineAFrameWithItsAnswer)
{
    const std::string curve = Curve("rising.txt", WorkedExampleFile);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string line;
    } rows[] = {
        {"stored", {"--quiet"}, "frame 1: 93 bytes, checksum ok: answered 03"},
        {"silent", {"--quiet", "--answer", "silent"}, "frame 1: 93 bytes, checksum ok: no answer"},
    };
    for (const auto& r : rows) {
        Sim sim(SEKVOR_SIM_EXE, Home(), r.args);
        ASSERT_TRUE(PumpUntil([&] { return sim.Ready(); })) << r.name;
        const ToolRun send = Tool(SEKVOR_SEND_EXE, {"--port", "2", "--decimal-separator", ".", curve});
        EXPECT_EQ(send.status, r.line.ends_with("03") ? 0 : 9) << r.name << ": " << send.out;
        ASSERT_TRUE(PumpUntil([&] {
            return sim.Output().ends_with("\n") && sim.Output().find(r.line) != std::string::npos;
        })) << r.name
            << ": " << sim.Output();
        std::vector<std::string> lines;
        std::istringstream out(sim.Output());
        for (std::string line; std::getline(out, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), 2U) << r.name << ": " << sim.Output();
        EXPECT_NE(lines[0].find("Ctrl+C ends."), std::string::npos) << r.name;
        EXPECT_EQ(lines[1], r.line) << r.name;
        EXPECT_EQ(WEXITSTATUS(sim.Stop()), 0) << r.name;
    }
}

} // namespace
