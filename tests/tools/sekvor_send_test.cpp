// sekvor-send as a process against a unit played on a pseudo-terminal:
// one exit status per outcome, the window's frame byte for byte, a port
// held by another program, Ctrl+C while waiting, and the restore point.

#include "characteristic/transfer_frame.h"
#include "child_process.h"
#include "pty_device.h"
#include "serial/backend_posix.h"
#include "serial/va_comm.h"
#include "temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

const std::string WorkedExample = "10\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34";

// sekvor-send with a config, data and system folder of the test's own: the
// ports folder holds the pty's link, and /dev and /sys are empty.
class SendRun {
public:
    SendRun(const std::string& home, std::vector<std::string> args)
        : process_(SEKVOR_SEND_EXE, std::move(args),
                   {"XDG_CONFIG_HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                    "SEKVOR_SYSTEM_ROOT=" + MakeFolder(home + "/no-system"), "LC_ALL=C"},
                   home + "/send.out")
    {}

    void Signal(int sig) const { process_.Signal(sig); }

    // The exit status, or -(signal) when a signal ended it.
    int Wait()
    {
        const int status = process_.WaitStatus();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    std::string Output() const { return process_.Output(); }

private:
    static std::string MakeFolder(const std::string& path)
    {
        std::filesystem::create_directories(path);
        return path;
    }

    ChildProcess process_;
};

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

    static std::string WindowFrame()
    {
        AdvanceTable table{};
        const auto frame =
            PrepareTransferFrame(table, {"10", "15", "20", "24", "27", "29", "30", "32", "33", "34"}, '.');
        return std::string(frame->begin(), frame->end());
    }

    TempDir dir_;
};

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
        SendRun run(Home(), {Curve(WorkedExample)});
        // The window's frame, byte for byte.
        EXPECT_EQ(unit.Read(TransferFrameSize, 5000), WindowFrame()) << r.name;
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
        {"no such port", {"--port", "3", Curve(WorkedExample)}, 5, "Invalid port number (COM3)"},
        {"bad port", {"--port", "2x", Curve(WorkedExample)}, 64, "--port takes 1 to 4"},
        {"taken separator", {"--decimal-separator", "e", Curve(WorkedExample)}, 64, "cannot be the decimal"},
        {"no file", {}, 64, "expected exactly one FILE"},
    };
    for (const auto& r : rows) {
        SendRun run(Home(), r.args);
        EXPECT_EQ(run.Wait(), r.status) << r.name << ": " << run.Output();
        EXPECT_NE(run.Output().find(r.says), std::string::npos) << r.name << ": " << run.Output();
    }
    EXPECT_EQ(unit.Read(1, 100), "");
}

TEST_F(SendTool, APortHeldByAnotherProgramIsNotShared)
{
    PtyDevice unit(Ports(), 2);
    VaComm holder(PortResolver(Ports(), false), &OpenPosixDevice);
    holder.OpenPort();
    SendRun run(Home(), {Curve(WorkedExample)});
    EXPECT_EQ(run.Wait(), 5);
    EXPECT_NE(run.Output().find("Can't open device COM2"), std::string::npos) << run.Output();
    holder.ClosePort();
    EXPECT_EQ(unit.Read(1, 100), "");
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
    SendRun run(Home(), {Curve(WorkedExample)});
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

TEST_F(SendTool, AStoredCurveBecomesARestorePointAsTheWindowWritesIt)
{
    PtyDevice unit(Ports(), 2);
    const std::string file = WorkedExample + "\r\n"; // a line end after the last line is of no account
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
    EXPECT_EQ(content.str(), WorkedExample);
    std::ifstream log(History() + "/transfers.log");
    std::string line;
    std::getline(log, line);
    EXPECT_NE(line.find(" | COM2 | /dev/pts/"), std::string::npos) << line;
    EXPECT_NE(line.find(" | stored | " + points.front().filename().string()), std::string::npos) << line;
}

} // namespace

int main(int argc, char** argv)
{
    // VaComm delivers its events through Qt's event loop.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
