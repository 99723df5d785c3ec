// sekvor-send as a process against a unit played on a pseudo-terminal:
// one exit status per outcome, the window's frame byte for byte, a port
// held by another program, Ctrl+C while waiting, and the restore point.

#include "characteristic/transfer_frame.h"
#include "child_process.h"
#include "curves.h"
#include "event_pump.h"
#include "fake_system.h"
#include "open_watch.h"
#include "ports/sim_link.h"
#include "pty_device.h"
#include "send_run.h"
#include "serial/backend_posix.h"
#include "serial/va_comm.h"
#include "sim_process.h"
#include "temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

TEST_F(SendTool, OneExitStatusPerAnswer)
{
    const struct {
        const char* name;
        std::string answer; // empty: silence
        int status;
        std::string says;
    } rows[] = {
        {"stored", "\x03", 0, "úspěšně uložena"},   {"transfer error", "\x01", 6, "chybě přenosu"},
        {"no EEPROM", "\x02", 7, "EEPROM"},         {"other answer", "\x7E\x03", 8, "7E"},
        {"silence", "", 9, "Zařízení neodpovidá!"},
    };
    for (const auto& r : rows) {
        PtyDevice unit(Ports(), 2);
        ASSERT_TRUE(unit.Ok());
        SendRun run(Home(), {Curve(WorkedExampleText)});
        // The window's frame, byte for byte.
        EXPECT_EQ(unit.Read(TransferFrameSize, 5000), WorkedFrame()) << r.name;
        if (!r.answer.empty())
            unit.Write(r.answer);
        EXPECT_EQ(run.Wait(), r.status) << r.name << ": " << run.Output();
        EXPECT_NE(run.Output().find(r.says), std::string::npos) << r.name << ": " << run.Output();
    }
}

TEST_F(SendTool, RefusesBeforeSendingAnything)
{
    PtyDevice unit(Ports(), 2);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string says;
    } rows[] = {
        {"missing file", {Home() + "/missing.txt"}, 1, "No such file"},
        {"not a number", {Curve("x\n1\n1\n1\n1\n1\n1\n1\n1\n1", "bad.txt")}, 2, "Chybně zadaná hodnota!"},
        {"out of range", {Curve("1\n1\n1\n1\n35.1\n1\n1\n1\n1\n1", "range.txt")}, 3, "<0,35>"},
        {"beyond double", {Curve("1\n1\n1\n1\n1E400\n1\n1\n1\n1\n1", "huge.txt")}, 4, "floating-point"},
        {"no such port", {"--port", "3", Curve(WorkedExampleText)}, 5, "Invalid port number (COM3)"},
        {"bad port", {"--port", "2x", Curve(WorkedExampleText)}, 64, "--port takes 1 to 4"},
        {"taken separator", {"--decimal-separator", "e", Curve(WorkedExampleText)}, 64, "cannot be the decimal"},
        {"no file", {}, 64, "expected exactly one FILE"},
    };
    for (const auto& r : rows) {
        SendRun run(Home(), r.args);
        EXPECT_EQ(run.Wait(), r.status) << r.name << ": " << run.Output();
        EXPECT_NE(run.Output().find(r.says), std::string::npos) << r.name << ": " << run.Output();
    }
    EXPECT_EQ(unit.Read(1, 100), "");
}

TEST_F(SendTool, ALateAnswerToAnEarlierRunAnswersNothingNow)
{
    PtyDevice unit(Ports(), 2);
    MakeRaw(unit);
    SendRun first(Home(), {Curve(WorkedExampleText)});
    ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize);
    EXPECT_EQ(first.Wait(), 9) << first.Output();
    unit.Write("\x03"); // stored, but too late for the first run

    SendRun second(Home(), {Curve("1\n1\n1\n1\n1\n1\n1\n1\n1\n1", "other.txt")});
    ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize);
    unit.Write("\x01"); // the unit rejects this one
    EXPECT_EQ(second.Wait(), 6) << second.Output();
    EXPECT_FALSE(std::filesystem::exists(History()) &&
                 std::any_of(std::filesystem::directory_iterator(History()), {},
                             [](const auto& e) { return e.path().extension() == ".txt"; }));
}

TEST_F(SendTool, EveryOutcomeIsLoggedAsItHappened)
{
    const std::string spare = Home() + "/adapter";
    const struct {
        const char* name;
        int status;
        std::string says;
        std::string outcome;
    } rows[] = {
        // The device goes while the unit thinks (an adapter pulled out); the
        // log names the device node, not the link that now leads nowhere.
        {"vanished", 5, "Read error (5), Input/output error", "port error (Read error (5), Input/output error)"},
        // Output suspended: the frame cannot leave within the write time-out.
        {"write timed out", 5, "Write error (11), Resource temporarily unavailable",
         "port error (Write error (11), Resource temporarily unavailable)"},
        {"Ctrl+C", 130, "", "interrupted"},
    };
    for (const auto& r : rows) {
        std::filesystem::remove_all(History());
        auto unit = std::make_unique<PtyDevice>(Ports(), 2);
        char pts[64] = {};
        ASSERT_GT(::readlink((Ports() + "/COM2").c_str(), pts, sizeof pts - 1), 0);
        // COM2 -> adapter -> /dev/pts/N: the middle link plays the device node.
        std::filesystem::remove(spare);
        std::filesystem::create_symlink(pts, spare);
        std::filesystem::remove(Ports() + "/COM2");
        std::filesystem::create_symlink(spare, Ports() + "/COM2");
        if (std::string(r.name) == "write timed out") {
            const int fd = ::open(pts, O_RDWR | O_NOCTTY);
            ::tcflow(fd, TCOOFF);
            ::close(fd);
        }
        SendRun run(Home(), {Curve(WorkedExampleText)});
        if (std::string(r.name) == "vanished") {
            ASSERT_EQ(unit->Read(TransferFrameSize, 5000).size(), TransferFrameSize);
            std::filesystem::remove(spare);
            unit->Vanish();
        } else if (std::string(r.name) == "Ctrl+C") {
            ASSERT_EQ(unit->Read(TransferFrameSize, 5000).size(), TransferFrameSize);
            run.Signal(SIGINT);
        }
        EXPECT_EQ(run.Wait(), r.status) << r.name << ": " << run.Output();
        EXPECT_NE(run.Output().find(r.says), std::string::npos) << r.name << ": " << run.Output();
        const std::vector<std::string> log = Lines(History() + "/transfers.log");
        ASSERT_EQ(log.size(), 1u) << r.name;
        EXPECT_NE(log[0].find(std::string(" | COM2 | ") + pts + " | " + r.outcome), std::string::npos)
            << r.name << ": " << log[0];
    }
}

TEST_F(SendTool, TenAtOnceKeepEveryRestorePoint)
{
    // Ten units on one shared history, answering in the same second: every
    // stored curve gets a file of its own, and each line names its own.
    constexpr int Units = 10;
    constexpr int Rounds = 5;
    const std::string data = Home() + "/shared-data";
    std::vector<std::unique_ptr<TempDir>> homes;
    std::vector<std::unique_ptr<PtyDevice>> units;
    std::map<std::string, std::string> curveOf; // the unit's device -> the curve sent to it
    std::vector<std::string> devices;
    for (int u = 0; u < Units; ++u) {
        homes.push_back(std::make_unique<TempDir>());
        std::filesystem::create_directories(homes.back()->Path() + "/sekvor/ports");
        units.push_back(std::make_unique<PtyDevice>(homes.back()->Path() + "/sekvor/ports", 2));
        ASSERT_TRUE(units.back()->Ok());
        char pts[64] = {};
        ASSERT_GT(::readlink((homes.back()->Path() + "/sekvor/ports/COM2").c_str(), pts, sizeof pts - 1), 0);
        curveOf[pts] = std::to_string(u + 1) + "\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34";
        devices.push_back(pts); // in the order of the homes, which the map does not keep
    }
    for (int round = 0; round < Rounds; ++round) {
        std::vector<std::unique_ptr<SendRun>> runs;
        for (std::size_t u = 0; u < homes.size(); ++u) {
            const std::string file = homes[u]->Path() + "/curve.txt";
            std::ofstream(file, std::ios::binary) << curveOf[devices[u]];
            runs.push_back(
                std::make_unique<SendRun>(homes[u]->Path(), std::vector<std::string>{file}, SendSetup{data, {}, {}}));
        }
        // Each unit answers as soon as its frame is whole: a slow start of
        // one process must not eat into another's wait.
        std::vector<std::string> frames(units.size());
        for (int spins = 0; spins < 3000; ++spins) {
            bool all = true;
            for (std::size_t i = 0; i < units.size(); ++i) {
                if (frames[i].size() == TransferFrameSize)
                    continue;
                frames[i] += units[i]->Read(TransferFrameSize - frames[i].size(), 10);
                if (frames[i].size() == TransferFrameSize)
                    units[i]->Write("\x03");
                all = all && frames[i].size() == TransferFrameSize;
            }
            if (all)
                break;
        }
        for (auto& run : runs)
            EXPECT_EQ(run->Wait(), 0) << run->Output();
    }
    const std::string history = data + "/sekvor/history";
    const std::vector<std::string> log = Lines(history + "/transfers.log");
    ASSERT_EQ(log.size(), std::size_t{Units * Rounds});
    std::set<std::string> named;
    for (const std::string& line : log) {
        // time | COM2 | device | stored | restore point
        std::vector<std::string> fields;
        for (std::size_t at = 0, bar; at != std::string::npos; at = bar == std::string::npos ? bar : bar + 3) {
            bar = line.find(" | ", at);
            fields.push_back(line.substr(at, bar - at));
        }
        ASSERT_GE(fields.size(), 5u) << line; // the five documented ones first
        EXPECT_EQ(ReadFile(history + "/" + fields[4]), curveOf[fields[2]]) << line;
        named.insert(fields[4]);
    }
    EXPECT_EQ(named.size(), std::size_t{Units * Rounds});
}

TEST_F(SendTool, AnOutputThatCannotBeWrittenIsNoSuccess)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
        ChildProcess::Stdout stdoutTo;
        bool reachesTheUnit;
        std::string says;
    } rows[] = {
        {"full disk", {"CURVE"}, {ChildProcess::Stdout::File, "/dev/full"}, true, "No space left on device"},
        {"closed", {"CURVE"}, {ChildProcess::Stdout::Closed, ""}, false, "standard output is closed"},
        {"list, full disk",
         {"--list-ports"},
         {ChildProcess::Stdout::File, "/dev/full"},
         false,
         "No space left on device"},
    };
    for (const auto& r : rows) {
        std::filesystem::remove_all(History());
        PtyDevice unit(Ports(), 2);
        std::vector<std::string> args = r.args;
        if (args.front() == "CURVE")
            args.front() = Curve(WorkedExampleText);
        SendRun run(Home(), args, {"", r.stdoutTo, ""});
        if (r.reachesTheUnit) {
            ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize) << r.name;
            unit.Write("\x03");
        }
        EXPECT_EQ(run.Wait(), 10) << r.name << ": " << run.Output();
        EXPECT_NE(run.Output().find(r.says), std::string::npos) << r.name << ": " << run.Output();
        if (r.reachesTheUnit) // what the unit said is on record all the same
            EXPECT_NE(ReadFile(History() + "/transfers.log").find(" | stored | "), std::string::npos) << r.name;
        else
            EXPECT_EQ(unit.Read(1, 100), "") << r.name;
    }
}

TEST_F(SendTool, AHistoryThatCannotBeWrittenNeverStopsTheTransfer)
{
    // Each row breaks the history its own way; the unit stores the curve
    // and sekvor-send says so, at once, whatever became of the record.
    const std::string fifo = History() + "/transfers.log";
    int reader = -1;
    // Blanks around a number are allowed: a restore point over 1 KiB, so
    // that a 1 KiB file-size limit stops it while our output still fits.
    const std::string longCurve = std::string(2000, ' ') + WorkedExampleText;
    // Opening a terminal would raise its modem lines: a log that leads to
    // one is refused before it is opened.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_TRUE(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
    const std::string terminalNode = ::ptsname(terminal);
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::string shellBefore;
        std::string curve;
    } rows[] = {
        {"a FIFO as the log, nobody reading", [&] { ::mkfifo(fifo.c_str(), 0600); }, "", WorkedExampleText},
        {"a FIFO as the log, with a reader",
         [&] {
             ::mkfifo(fifo.c_str(), 0600);
             reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
         },
         "", WorkedExampleText},
        {"a file-size limit", [] {}, "ulimit -f 1", longCurve},
        {"a link to a terminal as the log", [&] { std::filesystem::create_symlink(terminalNode, fifo); }, "",
         WorkedExampleText},
    };
    for (const auto& r : rows) {
        std::filesystem::remove_all(History());
        std::filesystem::create_directories(History());
        r.spoil();
        const OpenWatch watch(terminalNode);
        PtyDevice unit(Ports(), 2);
        SendRun run(Home(), {Curve(r.curve)}, {"", {}, r.shellBefore});
        ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize) << r.name;
        unit.Write("\x03");
        EXPECT_EQ(run.Wait(), 0) << r.name << ": " << run.Output();
        EXPECT_NE(run.Output().find("úspěšně uložena"), std::string::npos) << r.name << ": " << run.Output();
        EXPECT_NE(run.Output().find("the transfer history cannot be written"), std::string::npos)
            << r.name << ": " << run.Output();
        EXPECT_FALSE(watch.Opened()) << r.name;
        if (reader >= 0)
            ::close(std::exchange(reader, -1));
    }
    ::close(terminal);
}

TEST_F(SendTool, NoHomeMeansNoHistory)
{
    PtyDevice unit(Ports(), 2);
    ChildProcess run(SEKVOR_SEND_EXE, {"--port", "2", Curve(WorkedExampleText)},
                     {"XDG_CONFIG_HOME=" + Home(), "SEKVOR_SYSTEM_ROOT=" + Home(), "LC_ALL=C"}, Home() + "/nohome.out");
    ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize);
    unit.Write("\x03");
    const int status = run.WaitStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.Output();
    EXPECT_NE(run.Output().find("no data folder"), std::string::npos) << run.Output();
    EXPECT_FALSE(std::filesystem::exists("/.local/share/sekvor"));
}

TEST_F(SendTool, AssignsAnAdapterAndSaysWhyWhenItCannot)
{
    // The system root every run gets: an adapter whose node is the pty, with
    // a stable name, as udev makes them.
    PtyDevice unit(Ports(), 9);
    char pts[64] = {};
    ASSERT_GT(::readlink((Ports() + "/COM9").c_str(), pts, sizeof pts - 1), 0);
    const std::string root = Home() + "/no-system";
    std::filesystem::create_directories(root + "/dev/serial/by-id");
    std::filesystem::create_symlink(pts, root + "/dev/ttyUSB0");
    const std::string stable = root + "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0";
    std::filesystem::create_symlink("../../ttyUSB0", stable);
    PtyDevice acm(Ports(), 8); // an adapter without a stable name
    char acmPts[64] = {};
    ASSERT_GT(::readlink((Ports() + "/COM8").c_str(), acmPts, sizeof acmPts - 1), 0);
    std::filesystem::create_symlink(acmPts, root + "/dev/ttyACM0");
    const std::string relative =
        std::filesystem::path(root + "/dev/ttyACM0").lexically_relative(std::filesystem::current_path()).string();
    std::ofstream(Home() + "/plain-file") << "x";
    std::ofstream(Ports() + "/COM4") << "not a link";
    Sim sim(SEKVOR_SIM_EXE, Home(), {"--port", "1"});

    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string says;
        int reaches = 0;           // a port that then sends to
        PtyDevice* unitThere = {}; // this unit
    } rows[] = {
        {"assign", {"--assign", "3", root + "/dev/ttyUSB0"}, 0, "COM3 is now " + stable},
        {"again, to replace it", {"--assign", "3", root + "/dev/ttyUSB0"}, 0, "COM3 is now " + stable, 3, &unit},
        // Read from the port folder, a relative name would lead nowhere.
        {"a relative name", {"--assign", "2", relative}, 0, "COM2 is now " + root + "/dev/ttyACM0", 2, &acm},
        {"the port's own link", {"--assign", "2", Ports() + "/COM2"}, 0, std::string("COM2 is now ") + acmPts, 2, &acm},
        {"no such device", {"--assign", "3", root + "/dev/ttyUSB7"}, 11, "no such device"},
        {"not a device", {"--assign", "3", Home() + "/plain-file"}, 11, "is not a serial device"},
        {"a running simulator's", {"--assign", "1", root + "/dev/ttyUSB0"}, 11, "sekvor-sim that is running"},
        {"not a link", {"--assign", "4", root + "/dev/ttyUSB0"}, 11, "is not a link of Sekvor's"},
        {"number out of range", {"--assign", "5", root + "/dev/ttyUSB0"}, 64, "--assign takes 1 to 4"},
        {"no device given", {"--assign", "2"}, 64, "takes exactly one DEVICE"},
        {"unassign", {"--unassign", "3"}, 0, "COM3 has no assignment now"},
        {"unassign again", {"--unassign", "3"}, 11, "COM3 has no assignment"},
        {"unassign the simulator's", {"--unassign", "1"}, 11, "sekvor-sim that is running"},
    };
    ASSERT_TRUE(PumpUntil([&] { return sim.Ready(); }));
    for (const auto& r : rows) {
        SendRun run(Home(), r.args);
        EXPECT_EQ(run.Wait(), r.status) << r.name << ": " << run.Output();
        EXPECT_NE(run.Output().find(r.says), std::string::npos) << r.name << ": " << run.Output();
        if (r.reaches != 0) {
            SendRun send(Home(), {"--port", std::to_string(r.reaches), Curve(WorkedExampleText)});
            EXPECT_EQ(r.unitThere->Read(TransferFrameSize, 5000), WorkedFrame()) << r.name;
            r.unitThere->Write("\x03");
            EXPECT_EQ(send.Wait(), 0) << send.Output();
        }
    }
    // A folder that cannot be made.
    std::filesystem::remove_all(Ports());
    std::ofstream(Ports()) << "a file where the folder should be";
    SendRun run(Home(), {"--assign", "2", root + "/dev/ttyUSB0"});
    EXPECT_EQ(run.Wait(), 11) << run.Output();
    EXPECT_NE(run.Output().find("cannot make the port folder"), std::string::npos) << run.Output();
}

// The port folder as a killed sekvor-sim leaves it: its lock file, free,
// naming the pty it had, which the next pty may get. An assignment of that
// pty is the user's all the same, and the send reaches it.
TEST_F(SendTool, AnAssignmentOwnsAKilledSimulatorsLockFile)
{
    PtyDevice unit(Ports(), 9);
    MakeRaw(unit);
    char pts[64] = {};
    ASSERT_GT(::readlink((Ports() + "/COM9").c_str(), pts, sizeof pts - 1), 0);
    const std::string lock = Ports() + "/" + sim_link::LockName(2);
    for (const char* how : {"assign", "unassign, then assign"}) {
        std::ofstream(lock) << pts;
        if (std::string(how) != "assign") {
            std::filesystem::create_symlink(pts, Ports() + "/COM2");
            SendRun unassign(Home(), {"--unassign", "2"});
            EXPECT_EQ(unassign.Wait(), 0) << unassign.Output();
            EXPECT_FALSE(std::filesystem::exists(lock)) << how;
            std::ofstream(lock) << pts; // and left once more
        }
        SendRun assign(Home(), {"--assign", "2", pts});
        EXPECT_EQ(assign.Wait(), 0) << how << ": " << assign.Output();
        EXPECT_FALSE(std::filesystem::exists(lock)) << how;
        SendRun send(Home(), {Curve(WorkedExampleText)});
        EXPECT_EQ(unit.Read(TransferFrameSize, 5000), WorkedFrame()) << how << ": " << send.Output();
        unit.Write("\x03");
        EXPECT_EQ(send.Wait(), 0) << how << ": " << send.Output();
        std::filesystem::remove(Ports() + "/COM2");
    }
}

// Only a serial port becomes COMn: each of these would swallow the frame,
// answer from the wrong place, or make a new unread pty at each open.
TEST_F(SendTool, AnAssignmentTakesOnlyASerialPort)
{
    for (const std::string device :
         {"/dev/null", "/dev/zero", "/dev/urandom", "/dev/tty", "/dev/ptmx", "/dev/console", "/proc/self/fd/0"}) {
        std::error_code ec;
        if (!std::filesystem::exists(device, ec))
            continue; // a container without a console
        SendRun run(Home(), {"--assign", "2", device});
        EXPECT_EQ(run.Wait(), 11) << device << ": " << run.Output();
        EXPECT_NE(run.Output().find(device + " is not a serial port ("), std::string::npos) << run.Output();
        EXPECT_FALSE(std::filesystem::is_symlink(Ports() + "/COM2")) << device;
    }
}

// A port folder that is a link to another folder: COMn named by its real
// path is still the port's own link, followed to its end.
TEST_F(SendTool, AnAssignmentSeesThroughALinkedPortFolder)
{
    const std::string real = Home() + "/real-ports";
    std::filesystem::rename(Ports(), real);
    std::filesystem::create_symlink(real, Ports());
    PtyDevice unit(Ports(), 4);
    MakeRaw(unit);
    char pts[64] = {};
    ASSERT_GT(::readlink((real + "/COM4").c_str(), pts, sizeof pts - 1), 0);
    SendRun assign(Home(), {"--assign", "4", real + "/COM4"});
    EXPECT_EQ(assign.Wait(), 0) << assign.Output();
    EXPECT_NE(assign.Output().find(std::string("COM4 is now ") + pts), std::string::npos) << assign.Output();
    SendRun send(Home(), {"--port", "4", Curve(WorkedExampleText)});
    EXPECT_EQ(unit.Read(TransferFrameSize, 5000), WorkedFrame()) << send.Output();
    unit.Write("\x03");
    EXPECT_EQ(send.Wait(), 0) << send.Output();
}

// As a user without root's privileges (nobody), for what root never meets:
// access rights, and exclusive mode.
class AsNobody : public SendTool {
protected:
    static constexpr unsigned Nobody = 65534;

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to become another user";
        SendTool::SetUp();
        for (const auto& e : std::filesystem::recursive_directory_iterator(Home()))
            ::lchown(e.path().c_str(), Nobody, Nobody);
        ::chown(Home().c_str(), Nobody, Nobody);
    }

    // The unit's pty, with its node owned and moded as given.
    std::string Node(PtyDevice& unit, unsigned owner, unsigned group, unsigned mode)
    {
        char pts[64] = {};
        EXPECT_GT(::readlink((Ports() + "/COM2").c_str(), pts, sizeof pts - 1), 0);
        EXPECT_EQ(::chown(pts, owner, group), 0);
        EXPECT_EQ(::chmod(pts, mode), 0);
        ::lchown((Ports() + "/COM2").c_str(), Nobody, Nobody);
        MakeRaw(unit);
        return pts;
    }

    std::string Curve() { return Own(SendTool::Curve(WorkedExampleText)); }
    std::string Own(const std::string& path)
    {
        ::chown(path.c_str(), Nobody, Nobody);
        return path;
    }
};

TEST_F(AsNobody, EveryRunOpensThePortAgain)
{
    // Exclusive mode left set after the first run kept every later one out
    // while the unit's side held the pty open (0, then 5, 5).
    PtyDevice unit(Ports(), 2);
    Node(unit, Nobody, Nobody, 0600);
    for (int run = 1; run <= 3; ++run) {
        SendRun send(Home(), {Curve()}, {"", {}, "", Nobody});
        ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize) << run << ": " << send.Output();
        unit.Write("\x03");
        EXPECT_EQ(send.Wait(), 0) << run << ": " << send.Output();
    }
}

TEST_F(AsNobody, NoAccessNamesTheGroupAndTheRemedy)
{
    PtyDevice unit(Ports(), 2);
    const std::string node = Node(unit, 0, 20, 0660);
    const std::string root = Home() + "/no-system";
    std::filesystem::create_directories(root + "/etc");
    std::ofstream(root + "/etc/group") << "root:x:0:\ndialout:x:20:\nnogroup:x:65534:\n";
    std::ofstream(root + "/etc/passwd") << "root:x:0:0::/root:/bin/sh\nnobody:x:65534:65534::/nonexistent:/bin/false\n";
    SendRun send(Home(), {Curve()}, {"", {}, "", Nobody});
    EXPECT_EQ(send.Wait(), 5);
    const std::string out = send.Output();
    EXPECT_NE(out.find("Can't open device COM2"), std::string::npos) << out;
    EXPECT_NE(out.find("no access to " + node +
                       " (root:dialout, crw-rw----): you are not in the group dialout; "
                       "sudo usermod -aG dialout $USER"),
              std::string::npos)
        << out;
    EXPECT_EQ(unit.Read(1, 100), "");
}

TEST_F(SendTool, APortHeldByAnotherProgramIsNotShared)
{
    PtyDevice unit(Ports(), 2);
    VaComm holder(PortResolver(Ports(), false), &OpenPosixDevice);
    holder.OpenPort();
    SendRun run(Home(), {Curve(WorkedExampleText)});
    EXPECT_EQ(run.Wait(), 5);
    // The port's own message first, then what stands in its way. The run's
    // /proc is an empty folder, so the holder is one it cannot see.
    const std::string out = run.Output();
    const std::size_t message = out.find("Can't open device COM2");
    ASSERT_NE(message, std::string::npos) << out;
    EXPECT_NE(out.find("another program holds it, possibly another user's", message), std::string::npos) << out;
    holder.ClosePort();
    EXPECT_EQ(unit.Read(1, 100), "");
}

// `sekvor-send --list-ports` on a terminal: what a device says of itself
// cannot drive the terminal (an OSC sequence in a USB product string would
// set its title, a CSI clear it), and the unit's side of a pty, sekvor-sim
// in the README's try-out, is never named as a program in the way.
TEST_F(SendTool, TheListIsSafeToPrintAndBlamesNoSimulator)
{
    FakeSystem fs;
    fs.UsbAdapter("ttyUSB0", "1-1", "FTDI", "UART\x1b]0;owned\x07\x1b[2J\u202e", "0403:6001", "ftdi_sio", "188:0");
    fs.Text("proc/4243/comm", "sekvor-sim");
    fs.Link("proc/4243/fd/4", fs.Path("dev/ttyUSB0"));
    ChildProcess run(SEKVOR_SEND_EXE, {"--list-ports"},
                     {"XDG_CONFIG_HOME=" + Home(), "SEKVOR_SYSTEM_ROOT=" + fs.Root(), "LC_ALL=C.UTF-8"},
                     Home() + "/list.out");
    const int status = run.WaitStatus();
    const std::string out = run.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("COM1: " + fs.Path("dev/ttyUSB0")), std::string::npos) << out;
    EXPECT_NE(out.find("UART\\x1B]0;owned\\x07\\x1B[2J\\u202E"), std::string::npos) << out;
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](char c) { return c == '\x1b' || c == '\x07'; }), 0) << out;
    EXPECT_EQ(out.find("sekvor-sim"), std::string::npos) << out;
}

// The advice after the port's message follows what went wrong and the
// system's error number, not who might be to blame: no device is no
// holder, and neither is a table of open files that is full.
TEST_F(SendTool, TheAdviceFollowsWhatWentWrong)
{
    PtyDevice unit(Ports(), 2);
    const std::string folder = Home() + "/a-folder";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string shellBefore;
        std::string message;
        std::string advice;
    } rows[] = {
        {"no such port",
         {"--port", "3", Curve(WorkedExampleText)},
         "",
         "Invalid port number (COM3)",
         "nothing is COM3"},
        {"a folder", {"--port", "4", Curve(WorkedExampleText)}, "", "Can't open device COM4", "is no serial device"},
    };
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(folder, Ports() + "/COM4");
    for (const auto& r : rows) {
        SendRun run(Home(), r.args, {"", {}, r.shellBefore});
        EXPECT_EQ(run.Wait(), 5) << r.name << ": " << run.Output();
        const std::string out = run.Output();
        const std::size_t message = out.find(r.message);
        ASSERT_NE(message, std::string::npos) << r.name << ": " << out;
        EXPECT_NE(out.find(r.advice, message), std::string::npos) << r.name << ": " << out;
        EXPECT_EQ(out.find("another program holds it"), std::string::npos) << r.name << ": " << out;
    }
    // Out of descriptors (ulimit -n): which limit makes the port's open the
    // call that fails depends on what the process inherited, so try from
    // the lowest up to the first that lets the frame out.
#ifdef SEKVOR_UNDEFINED_SANITIZER
    GTEST_SKIP() << "the sanitizer's type check misreads every object once descriptors run out";
#endif
    bool openFailed = false;
    for (int limit = 3; limit <= 64 && !openFailed; ++limit) {
        SendRun run(Home(), {Curve(WorkedExampleText)}, {"", {}, "ulimit -n " + std::to_string(limit)});
        const int status = run.Wait();
        const std::string out = run.Output();
        openFailed = out.find("Can't open device COM2") != std::string::npos;
        if (openFailed) {
            EXPECT_NE(out.find("may open no more files"), std::string::npos) << out;
            EXPECT_EQ(out.find("another program holds it"), std::string::npos) << out;
        }
        if (status == 9) // the port opened and the frame went out: no limit left to try
            break;
    }
    EXPECT_TRUE(openFailed);
    unit.Read(TransferFrameSize, 100); // what the runs with more descriptors sent
}

TEST_F(SendTool, CtrlCWhileWaitingClosesThePortCleanly)
{
    PtyDevice unit(Ports(), 2);
    char slave[64] = {};
    ASSERT_GT(::readlink((Ports() + "/COM2").c_str(), slave, sizeof slave - 1), 0);
    const int probe = ::open(slave, O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    termios before{};
    ::tcgetattr(probe, &before);
    SendRun run(Home(), {Curve(WorkedExampleText)});
    ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize);
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 130) << run.Output();
    termios after{};
    ::tcgetattr(probe, &after);
    ::close(probe);
    // Raw 9600 8N1 while it ran, the settings it found once it ended.
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    // The lock is free: another program opens the port at once.
    VaComm next(PortResolver(Ports(), false), &OpenPosixDevice);
    EXPECT_NO_THROW(next.OpenPort());
    next.ClosePort();
}

TEST_F(SendTool, ASignalBeforeTheTransferEndsItWithNothingSent)
{
    // The curve comes from a pipe whose writer is slow (a terminal, or
    // `(cat c.txt; sleep 60) |`): sekvor-send waits in the read, where no
    // port is open and nothing needs a clean end.
    PtyDevice unit(Ports(), 2);
    const std::string fifo = Home() + "/curve.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); // there, writing nothing
    ASSERT_GE(writer, 0);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SendRun run(Home(), {fifo});
        // Into the read (before it, the signal ends it all the same).
        ASSERT_TRUE(run.Opens(fifo, 5000)) << run.Output();
        run.Signal(sig);
        ASSERT_TRUE(run.EndsWithin(5000)) << strsignal(sig) << " left it waiting";
        EXPECT_EQ(run.Wait(), -sig) << run.Output();
        EXPECT_EQ(unit.Read(1, 100), "") << strsignal(sig);
    }
    ::close(writer);
}

TEST_F(SendTool, AStoredCurveBecomesARestorePointAsTheWindowWritesIt)
{
    PtyDevice unit(Ports(), 2);
    const std::string file = WorkedExampleText + "\r\n"; // a line end after the last line is of no account
    SendRun run(Home(), {Curve(file)});
    ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize);
    unit.Write("\x03");
    ASSERT_EQ(run.Wait(), 0) << run.Output();
    std::vector<std::filesystem::path> points;
    for (const auto& e : std::filesystem::directory_iterator(History()))
        if (e.path().extension() == ".txt")
            points.push_back(e.path());
    ASSERT_EQ(points.size(), 1u);
    std::ifstream in(points.front(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), WorkedExampleText);
    std::ifstream log(History() + "/transfers.log");
    std::string line;
    std::getline(log, line);
    EXPECT_NE(line.find(" | COM2 | /dev/pts/"), std::string::npos) << line;
    EXPECT_NE(line.find(" | stored | " + points.front().filename().string()), std::string::npos) << line;
}

} // namespace
