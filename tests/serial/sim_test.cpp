// The simulated control unit, driven through the serial component as the
// program drives the real unit.

#include "characteristic/transfer_frame.h"
#include "curves.h"
#include "event_pump.h"
#include "serial/backend_posix.h"
#include "serial/comm_error.h"
#include "serial/va_comm.h"
#include "sim_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

// Starts the simulator as a separate process on a temporary config folder and checks its replies,
// printed output, exit status and port link. Tests that exchange data wait until the simulator is
// ready, open the port through its link, send a frame and keep the event loop running so the reply
// can arrive. The refusal tests only wait for the process to end and then read what it said. The
// fixture is built anew for each test, so links and lock files pass between simulators within one
// test but not from test to test.
class SimulatedUnit : public testing::Test {
protected:
    std::string Ports() const { return dir_.Path() + "/sekvor/ports"; }

    // Sends one frame through the component and collects what comes back
    // within the wait.
    std::string Exchange(Sim& sim, const std::string& frame, int waitMs = 600)
    {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a string.
        EXPECT_TRUE(PumpUntil([&] { return sim.Ready(); }));
        // No port number is set, so the component uses its default, COM2, which is also the
        // simulator's port when --port is not given.
        VaComm comm(PortResolver(Ports(), false), &OpenPosixDevice);
        std::string reply;
        comm.OnData = [&](int) { reply += comm.ReadAvailable(); };
        comm.OpenPort();
        comm.SendString(frame);
        // The whole wait is used even when a reply has come, so surplus bytes would show and
        // silence can be told from slowness. It must also outlast the silence that ends a short
        // frame.
        PumpFor(waitMs);
        comm.ClosePort();
        return reply;
    }

    // As a fixture member it outlives the simulators and ports local to a test body, so the folder
    // is removed after them.
    TempDir dir_;
};

TEST_F(SimulatedUnit, AnswersAsTheUnitDoes)
{
    std::string bad = WorkedFrame();
    // One flipped bit keeps the length at 93 bytes, so only the checksum test can reject the
    // frame.
    bad.back() = static_cast<char>(bad.back() ^ 0x01);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string frame;
        // A std::string can hold the zero byte that begins the junk reply; that row gives the
        // length 3, since a plain literal would end at the zero.
        std::string reply;
    } rows[] = {
        {"good frame", {}, WorkedFrame(), "\x03"},
        {"wrong checksum", {}, bad, "\x01"},
        {"short frame after silence", {}, WorkedFrame().substr(0, 50), "\x01"},
        {"fixed answer", {"--answer", "2"}, WorkedFrame(), "\x02"},
        {"junk", {"--answer", "junk"}, WorkedFrame(), std::string("\x00\xFF\x7E", 3)},
        {"silent", {"--answer", "silent"}, WorkedFrame(), ""},
    };
    for (const auto& r : rows) {
        // Declared inside the loop so the previous row's object is gone before the next simulator
        // claims the same port.
        Sim sim(SEKVOR_SIM_EXE, dir_.Path(), r.args);
        EXPECT_EQ(Exchange(sim, r.frame), r.reply) << r.name;
    }
}

TEST_F(SimulatedUnit, PrintsTheFrameDecodedAndRemovesItsLinkOnExit)
{
    Sim sim(SEKVOR_SIM_EXE, dir_.Path(), {"--port", "3"});
    ASSERT_TRUE(PumpUntil([&] { return sim.Ready(); }));
    struct stat st {};
    // lstat looks at the link itself. After the exit, stat would fail on a dangling link too and
    // hide that it was left behind.
    ASSERT_EQ(::lstat((Ports() + "/COM3").c_str(), &st), 0);

    VaComm comm(PortResolver(Ports(), false), &OpenPosixDevice);
    comm.SetPortNum(3);
    comm.OpenPort();
    comm.SendString(WorkedFrame());
    // The answer is reported after the decoded frame, so once this text is there the lines checked
    // below are too.
    ASSERT_TRUE(PumpUntil([&] { return sim.Output().find("answered 03") != std::string::npos; }));
    comm.ClosePort();

    const std::string out = sim.Output();
    EXPECT_NE(out.find("frame 1: 93 bytes, checksum ok"), std::string::npos) << out;
    EXPECT_NE(out.find("  7000  FFFF  65535"), std::string::npos) << out;
    // The same value in hex and decimal: 0xE67E is 59006.
    EXPECT_NE(out.find("   800  E67E  59006"), std::string::npos) << out;
    EXPECT_NE(out.find("checksum D1"), std::string::npos) << out;

    const int status = sim.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(::lstat((Ports() + "/COM3").c_str(), &st), 0);
}

TEST_F(SimulatedUnit, LeavesALinkOfTheUserAlone)
{
    ASSERT_EQ(std::system(("mkdir -p '" + Ports() + "'").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/ttyUSB7", (Ports() + "/COM2").c_str()), 0);
    Sim sim(SEKVOR_SIM_EXE, dir_.Path(), {});
    const int status = sim.WaitForExit();
    EXPECT_NE(sim.Output().find("remove it"), std::string::npos) << sim.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    // readlink writes no terminating zero; the zeroed buffer and the size less one keep the text
    // terminated.
    char target[64] = {};
    ASSERT_GT(::readlink((Ports() + "/COM2").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/ttyUSB7");
}

TEST_F(SimulatedUnit, RefusesWhatItCannotDoWithAClearReason)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
        // Matched as a part of the output, so a row may give just the telling piece. 1e3 would be
        // 1000, within the range, and is refused for its form alone.
        std::string says;
    } rows[] = {
        {"port with a tail", {"--port", "2x"}, "--port takes 1 to 4, not '2x'"},
        {"port out of range", {"--port", "5"}, "--port takes 1 to 4"},
        {"delay no number", {"--delay", "abc"}, "not 'abc'"},
        {"delay in exponent form", {"--delay", "1e3"}, "not '1e3'"},
        {"negative delay", {"--delay", "-1"}, "0 to 60000"},
    };
    for (const auto& r : rows) {
        Sim sim(SEKVOR_SIM_EXE, dir_.Path(), r.args);
        const int status = sim.WaitForExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << r.name;
        EXPECT_NE(sim.Output().find(r.says), std::string::npos) << r.name << ": " << sim.Output();
    }
}

TEST_F(SimulatedUnit, NamesWhyThePortFolderCannotBeMade)
{
    // A file where the config folder should be: not "No such file".
    std::ofstream(dir_.Path() + "/sekvor") << "a file";
    Sim sim(SEKVOR_SIM_EXE, dir_.Path(), {});
    const int status = sim.WaitForExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(sim.Output().find("cannot create the port folder"), std::string::npos) << sim.Output();
    EXPECT_NE(sim.Output().find("Not a directory"), std::string::npos) << sim.Output();
}

TEST_F(SimulatedUnit, ASecondSimulatorOfTheSamePortIsRefused)
{
    Sim first(SEKVOR_SIM_EXE, dir_.Path(), {});
    // The first must hold the port before the second starts, or either could win it.
    ASSERT_TRUE(PumpUntil([&] { return first.Ready(); }));
    char before[64] = {};
    ASSERT_GT(::readlink((Ports() + "/COM2").c_str(), before, sizeof before - 1), 0);

    Sim second(SEKVOR_SIM_EXE, dir_.Path(), {});
    const int status = second.WaitForExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(second.Output().find("another sekvor-sim already simulates COM2"), std::string::npos) << second.Output();
    char after[64] = {};
    ASSERT_GT(::readlink((Ports() + "/COM2").c_str(), after, sizeof after - 1), 0);
    EXPECT_STREQ(after, before);
    EXPECT_EQ(Exchange(first, WorkedFrame()), "\x03");

    // A simulator killed outright leaves its link, and the next one takes it.
    ::kill(first.Pid(), SIGKILL);
    // kill only sends the signal; waiting makes sure the first is gone before the third tries the
    // port.
    first.WaitForExit();
    Sim third(SEKVOR_SIM_EXE, dir_.Path(), {});
    EXPECT_EQ(Exchange(third, WorkedFrame()), "\x03");
}

TEST_F(SimulatedUnit, AKilledSimulatorsLinkLeadsNowhere)
{
    // Its pty may belong to somebody's new terminal by now: the frame must
    // not go there.
    Sim sim(SEKVOR_SIM_EXE, dir_.Path(), {});
    ASSERT_TRUE(PumpUntil([&] { return sim.Ready(); }));
    // One resolver serves before and after the kill, so its answers must follow the present state
    // of the link and its simulator.
    const PortResolver resolver(Ports(), false);
    EXPECT_FALSE(resolver.LeftBySimulator(2)); // running
    EXPECT_TRUE(resolver.Resolve(2));
    ::kill(sim.Pid(), SIGKILL);
    sim.WaitForExit();

    EXPECT_TRUE(resolver.LeftBySimulator(2));
    EXPECT_FALSE(resolver.Resolve(2));
    VaComm comm(resolver, &OpenPosixDevice);
    try {
        comm.OpenPort();
        ADD_FAILURE() << "opened a dead simulator's pty";
    } catch (const EVaCommError& e) {
        EXPECT_STREQ(e.what(), "Invalid port number (COM2)");
    }

    // Pointed elsewhere by the user since, it is the user's link again,
    // whatever the old lock file says.
    ::unlink((Ports() + "/COM2").c_str());
    ASSERT_EQ(::symlink("/dev/null", (Ports() + "/COM2").c_str()), 0);
    EXPECT_FALSE(resolver.LeftBySimulator(2));
    // The result is the path of the link, not its target /dev/null.
    EXPECT_EQ(resolver.Resolve(2), Ports() + "/COM2");
}

TEST_F(SimulatedUnit, ASignalEndsItDuringTheDelay)
{
    Sim sim(SEKVOR_SIM_EXE, dir_.Path(), {"--delay", "60000"});
    ASSERT_TRUE(PumpUntil([&] { return sim.Ready(); }));
    VaComm comm(PortResolver(Ports(), false), &OpenPosixDevice);
    comm.OnException = [](const std::exception_ptr&) {}; // the unit's end hangs the pty up
    comm.OpenPort();
    comm.SendString(WorkedFrame());
    // The checksum is printed before the delay begins and the answer after it, so the signal falls
    // within the minute.
    ASSERT_TRUE(PumpUntil([&] { return sim.Output().find("checksum D1") != std::string::npos; }));
    ::kill(sim.Pid(), SIGTERM);
    // The ceiling only guards against a hang; the delay is a minute.
    ASSERT_TRUE(PumpUntil([&] { return sim.Ended(); }, 20000));
    const int status = sim.WaitForExit();
    // Exit status 0 means the simulator handled SIGTERM and ended in order; death by the signal
    // itself would fail WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(sim.Output().find("answered"), std::string::npos);
    comm.ClosePort();
}

} // namespace
