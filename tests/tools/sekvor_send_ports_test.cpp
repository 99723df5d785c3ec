// Where COMn may lead: never to a terminal that has become another
// program's, never to the system console.

#include "curves.h"
#include "event_pump.h"
#include "ports/sim_link.h"
#include "pty_device.h"
#include "send_run.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

std::string LinkTarget(const std::string& link)
{
    std::error_code ec;
    return std::filesystem::read_symlink(link, ec).string();
}

// A simulator's pty assigned to COM3 holds while that simulator runs. Once
// it has ended, however it ended, the pty may be the next terminal's (a
// shell would take the frame for typed input): COM3 is no device, says
// why, and nothing is opened. A link made by hand to the same pty stays
// the user's, and a later simulator on the same number is another one.
TEST_F(SendTool, ASimulatorsPtyAssignedElsewhereLeadsNowhereOnceItEnds)
{
    const struct {
        const char* name;
        int signal;
    } rows[] = {{"ended", SIGTERM}, {"killed", SIGKILL}};
    for (const auto& r : rows) {
        auto sim = std::make_unique<Sim>(SEKVOR_SIM_EXE, Home(), std::vector<std::string>{"--port", "2"});
        ASSERT_TRUE(PumpUntil([&] { return sim->Ready(); })) << r.name;
        const std::string pts = LinkTarget(Ports() + "/COM2");
        ASSERT_FALSE(pts.empty()) << r.name;
        // A tie that cannot be written (a folder in its place) makes no
        // assignment.
        const std::string tie = Ports() + "/" + sim_link::TieName(3);
        std::filesystem::create_directory(tie);
        SendRun untied(Home(), {"--assign", "3", pts});
        EXPECT_EQ(untied.Wait(), 11) << r.name << ": " << untied.Output();
        EXPECT_NE(untied.Output().find("cannot write in the port folder"), std::string::npos) << untied.Output();
        EXPECT_FALSE(std::filesystem::is_symlink(Ports() + "/COM3")) << r.name;
        std::filesystem::remove(tie);

        SendRun assign(Home(), {"--assign", "3", pts});
        ASSERT_EQ(assign.Wait(), 0) << r.name << ": " << assign.Output();
        std::filesystem::create_symlink(pts, Ports() + "/COM4"); // by hand
        {
            SendRun send(Home(), {"--port", "3", Curve(WorkedExampleText)});
            EXPECT_EQ(send.Wait(), 0) << r.name << ": the simulator runs: " << send.Output();
        }
        ::kill(sim->Pid(), r.signal);
        sim->WaitForExit();
        sim.reset();

        // Other programs' terminals; the first that gets the pty's name is
        // the one a frame must never reach.
        std::vector<std::unique_ptr<PtyDevice>> terminals;
        PtyDevice* heir = nullptr;
        for (int i = 1; i <= 16 && heir == nullptr; ++i) {
            terminals.push_back(std::make_unique<PtyDevice>(Home() + "/terminals", i));
            if (LinkTarget(Home() + "/terminals/COM" + std::to_string(i)) == pts)
                heir = terminals.back().get();
        }

        SendRun send(Home(), {"--port", "3", Curve(WorkedExampleText)});
        EXPECT_EQ(send.Wait(), 5) << r.name << ": " << send.Output();
        const std::string out = send.Output();
        const std::size_t message = out.find("Invalid port number (COM3)");
        EXPECT_NE(message, std::string::npos) << r.name << ": " << out;
        EXPECT_NE(out.find("start sekvor-sim --port 2 again and assign its pty anew", message), std::string::npos)
            << r.name << ": " << out;
        if (heir != nullptr) {
            EXPECT_EQ(heir->Read(1, 300), "") << r.name << ": typed into the terminal that has " << pts;
        }

        SendRun list(Home(), {"--list-ports"});
        EXPECT_EQ(list.Wait(), 0) << r.name << ": " << list.Output();
        const std::string ports = list.Output();
        EXPECT_NE(ports.find("COM3: no device (" + Ports() + "/COM3 was assigned to " + pts +
                             ", the pty of the sekvor-sim on COM2, which has ended"),
                  std::string::npos)
            << r.name << ": " << ports;
        EXPECT_EQ(ports.find("COM4: no device"), std::string::npos) << r.name << ": " << ports;
        EXPECT_NE(ports.find("COM4: " + pts), std::string::npos) << r.name << ": " << ports;

        // A new simulator on COM2, perhaps with the very same pty name.
        Sim later(SEKVOR_SIM_EXE, Home(), {"--port", "2"});
        ASSERT_TRUE(PumpUntil([&] { return later.Ready(); })) << r.name << ": " << later.Output();
        SendRun again(Home(), {"--port", "3", Curve(WorkedExampleText)});
        EXPECT_EQ(again.Wait(), 5) << r.name << ": " << again.Output();
        EXPECT_NE(again.Output().find("Invalid port number (COM3)"), std::string::npos) << r.name;

        // Made again by hand, even to the same pty, COM3 is the user's.
        std::filesystem::remove(Ports() + "/COM3");
        std::filesystem::create_symlink(pts, Ports() + "/COM3");
        SendRun relinked(Home(), {"--list-ports"});
        EXPECT_EQ(relinked.Wait(), 0) << r.name << ": " << relinked.Output();
        EXPECT_NE(relinked.Output().find("COM3: " + pts), std::string::npos) << r.name << ": " << relinked.Output();

        SendRun unassign(Home(), {"--unassign", "3"});
        EXPECT_EQ(unassign.Wait(), 0) << r.name << ": " << unassign.Output();
        std::filesystem::remove(Ports() + "/COM4");
    }
}

// The system console is never made a COM number, whichever file names it
// and whatever the node is called. A pty plays the console here: this
// machine's own console and its /proc/consoles are never looked at.
TEST_F(SendTool, TheSystemConsoleIsNeverAssigned)
{
    PtyDevice console(Home() + "/ptys", 1);
    ASSERT_TRUE(console.Ok());
    const std::string pts = LinkTarget(Home() + "/ptys/COM1");
    struct stat st {};
    ASSERT_EQ(::stat(pts.c_str(), &st), 0);
    const std::string numbers = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    const std::string root = Home() + "/no-system"; // every run's system root
    const auto write = [&](const std::string& rel, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + rel).parent_path());
        std::ofstream(root + "/" + rel) << text;
    };
    std::filesystem::create_directories(root + "/dev");
    std::filesystem::create_symlink(pts, root + "/dev/ttyS0");
    write("sys/class/tty/ttyS0/type", "4\n");
    write("sys/class/tty/ttyS0/dev", "4:64\n");

    const struct {
        const char* name;
        std::string consoles; // /proc/consoles
        std::string active;   // /sys/class/tty/console/active
        std::string device;
        std::string console; // the name it is refused under; empty: accepted
    } rows[] = {
        {"named in /proc/consoles", "ttyS0                -W- (EC p a)    4:64\n", "", root + "/dev/ttyS0", "ttyS0"},
        {"named as active", "", "tty0 ttyS0\n", root + "/dev/ttyS0", "ttyS0"},
        {"its numbers, under another name", "hvc0                 -W- (EC p  )    " + numbers + "\n", "", pts, "hvc0"},
        {"the console is elsewhere", "tty0                 -WU (EC p  )    4:1\n", "tty0\n", root + "/dev/ttyS0", ""},
    };
    for (const auto& r : rows) {
        write("proc/consoles", r.consoles);
        write("sys/class/tty/console/active", r.active);
        SendRun run(Home(), {"--assign", "3", r.device});
        const std::string out = run.Output();
        if (r.console.empty()) {
            EXPECT_EQ(run.Wait(), 0) << r.name << ": " << out;
            // Made again by hand, even to the same pty, COM3 is the user's.
            std::filesystem::remove(Ports() + "/COM3");
            std::filesystem::create_symlink(pts, Ports() + "/COM3");
            SendRun relinked(Home(), {"--list-ports"});
            EXPECT_EQ(relinked.Wait(), 0) << r.name << ": " << relinked.Output();
            EXPECT_NE(relinked.Output().find("COM3: " + pts), std::string::npos) << r.name << ": " << relinked.Output();

            SendRun unassign(Home(), {"--unassign", "3"});
            EXPECT_EQ(unassign.Wait(), 0) << r.name << ": " << unassign.Output();
            continue;
        }
        EXPECT_EQ(run.Wait(), 11) << r.name << ": " << out;
        EXPECT_NE(run.Output().find(r.device + " is the system console (" + r.console + ")"), std::string::npos)
            << r.name << ": " << run.Output();
        EXPECT_FALSE(std::filesystem::is_symlink(Ports() + "/COM3")) << r.name;
        // COM1 leads to it by the numbering rules: nothing is opened or sent.
        if (r.device != root + "/dev/ttyS0")
            continue;
        SendRun send(Home(), {"--port", "1", Curve(WorkedExampleText)});
        EXPECT_EQ(send.Wait(), 5) << r.name << ": " << send.Output();
        EXPECT_NE(send.Output().find("COM1 leads to the system console (ttyS0)"), std::string::npos)
            << r.name << ": " << send.Output();
        EXPECT_EQ(console.Read(1, 300), "") << r.name << ": the frame went to the console";
    }
}

} // namespace
