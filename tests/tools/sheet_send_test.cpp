// sekvor-send --sheet: the sheet after a transfer, whatever its outcome,
// against the simulated unit.

#include "characteristic/transfer_frame.h"
#include "child_process.h"
#include "curves.h"
#include "send_run.h"
#include "shell_run.h"
#include "sim_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sekvor::test;
using sekvor::TransferFrameSize;

namespace {

std::string PdfText(const std::string& pdf)
{
    return Shell("pdftotext -layout '" + pdf + "' -").out;
}

TEST(SendSheet, TheSheetShowsTheOutcomeWhateverItIs)
{
    const struct {
        const char* answer;
        int status;
        const char* outcome;
    } rows[] = {
        {"3", 0, "Nová charakterstika sekvoru byla úspěšně uložena do paměti."},
        {"1", 6, "Došlo k chybě přenosu dat! Zkuste přenést data znovu."},
        {"silent", 9, "Zařízení neodpovidá!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        TempDir home;
        std::filesystem::create_directories(home.Path() + "/sekvor/ports");
        std::filesystem::create_directories(home.Path() + "/no-system");
        const std::string curve = home.Path() + "/curve.txt";
        std::ofstream(curve, std::ios::binary) << WorkedExampleFile;
        Sim sim(SEKVOR_SIM_EXE, home.Path(), {"--quiet", "--answer", row.answer});
        for (int waited = 0; !sim.Ready() && waited < 10'000; waited += 10)
            ::usleep(10'000);
        ASSERT_TRUE(sim.Ready()) << sim.Output();
        const std::string pdf = home.Path() + "/list.pdf";
        ChildProcess send(SEKVOR_SEND_EXE, {"--sheet", pdf, "--note", "Jawa 350, pan Šťastný", curve},
                          {"XDG_CONFIG_HOME=" + home.Path(), "XDG_DATA_HOME=" + home.Path() + "/data",
                           "SEKVOR_SYSTEM_ROOT=" + home.Path() + "/no-system", "LC_ALL=C"},
                          home.Path() + "/send.out");
        const int status = send.WaitStatus();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), row.status) << send.Output();
        const std::string text = PdfText(pdf);
        EXPECT_NE(text.find(row.outcome), std::string::npos) << text;
        EXPECT_NE(text.find("Port:"), std::string::npos);
        EXPECT_NE(text.find("COM2, adaptér /dev/pts/"), std::string::npos) << text;
        EXPECT_NE(text.find("Jawa 350, pan Šťastný"), std::string::npos);
        EXPECT_NE(text.find("(XOR): D1"), std::string::npos);
        EXPECT_EQ(text.find("neodesláno"), std::string::npos) << "a transfer is no draft";
    }
}

// The transfer happened; a sheet that cannot be written says so with 10,
// and the unit's answer is still printed.
TEST(SendSheet, ASheetThatCannotBeWrittenEndsWith10AfterTheAnswer)
{
    TempDir home;
    std::filesystem::create_directories(home.Path() + "/sekvor/ports");
    std::filesystem::create_directories(home.Path() + "/no-system");
    const std::string curve = home.Path() + "/curve.txt";
    std::ofstream(curve, std::ios::binary) << WorkedExampleFile;
    Sim sim(SEKVOR_SIM_EXE, home.Path(), {"--quiet"});
    for (int waited = 0; !sim.Ready() && waited < 10'000; waited += 10)
        ::usleep(10'000);
    ASSERT_TRUE(sim.Ready()) << sim.Output();
    ChildProcess send(SEKVOR_SEND_EXE, {"--sheet", home.Path() + "/missing/list.pdf", curve},
                      {"XDG_CONFIG_HOME=" + home.Path(), "XDG_DATA_HOME=" + home.Path() + "/data",
                       "SEKVOR_SYSTEM_ROOT=" + home.Path() + "/no-system", "LC_ALL=C"},
                      home.Path() + "/send.out");
    const int status = send.WaitStatus();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 10);
    EXPECT_NE(send.Output().find("úspěšně uložena"), std::string::npos) << send.Output();
    EXPECT_NE(send.Output().find("the sheet cannot be written"), std::string::npos) << send.Output();
}

// A transfer time as the sheet prints one.
bool ShowsATime(const std::string& text)
{
    return std::regex_search(text, std::regex(R"(\d{1,2}\. \d{1,2}\. \d{4}, \d\d:\d\d:\d\d)"));
}

std::string PtsOf(const std::string& link)
{
    std::error_code ec;
    return std::filesystem::read_symlink(link, ec).string();
}

// Nothing left for the unit (no device, a port another program holds, a
// signal in the quiet moment before the write): the sheet is the draft,
// "neodesláno" and why, with no transfer time and no "not known whether
// the unit stored it". A port that fails after the write is another thing:
// the frame left, the time stands and the outcome is unknown.
TEST_F(SendTool, ASheetSaysWhetherTheFrameLeft)
{
    const struct {
        const char* name;
        int port;
        int status;
        const char* says; // after "neodesláno: ", or in the outcome once sent
        bool left;
    } rows[] = {
        {"no device", 3, 5, "neodesláno: ", false},
        {"held by another program", 2, 5, "neodesláno: ", false},
        {"SIGTERM in the quiet moment", 2, 143, "neodesláno: ukončeno signálem SIGTERM před odesláním", false},
        {"the port fails after the write", 2, 5, "Chyba portu po odeslání: zda jednotka křivku uložila, není známo",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(History());
        PtyDevice unit(Ports(), 2);
        MakeRaw(unit);
        const std::string pts = PtsOf(Ports() + "/COM2");
        const std::string name = row.name;
        int holder = -1;
        if (name == "held by another program") {
            holder = ::open(pts.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        const std::string pdf = Home() + "/list.pdf";
        std::filesystem::remove(pdf);
        SendRun run(Home(), {"--port", std::to_string(row.port), "--sheet", pdf, Curve(WorkedExampleText)});
        if (name == "SIGTERM in the quiet moment") {
            ASSERT_TRUE(run.Opens(pts, 5000)) << run.Output();
            run.Signal(SIGTERM); // within the 300 ms before the write
        }
        if (row.left) {
            ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize);
            unit.Vanish();
        }
        EXPECT_EQ(run.Wait(), row.status) << run.Output();
        if (holder >= 0)
            ::close(holder);
        if (!row.left) {
            EXPECT_EQ(unit.Read(1, 100), "") << "nothing went out";
        }
        const std::string text = PdfText(pdf);
        EXPECT_NE(text.find(row.says), std::string::npos) << text;
        EXPECT_EQ(text.find("COM" + std::to_string(row.port)) != std::string::npos, true) << text;
        EXPECT_EQ(ShowsATime(text), row.left) << text;
        EXPECT_EQ(text.find("není známo") != std::string::npos, row.left) << text;
        EXPECT_EQ(text.find("neodesláno") != std::string::npos, !row.left) << text;
    }
}

// sekvor-send's sheet of a transfer says what the window's sheet of its
// record says: the adapter by the name the log gives it, not its device
// node, and "uncertain" in the log's Czech words.
TEST_F(SendTool, TheSheetOfATransferSaysWhatItsRecordSays)
{
    PtyDevice unit(Ports(), 2);
    MakeRaw(unit);
    const std::string pts = PtsOf(Ports() + "/COM2");
    // The adapter as udev names it, in the test's system tree.
    const std::string root = Home() + "/no-system";
    std::filesystem::create_directories(root + "/dev/serial/by-id");
    std::filesystem::create_symlink(pts, root + "/dev/ttyUSB0");
    std::filesystem::create_symlink("../../ttyUSB0",
                                    root + "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0");
    SendRun first(Home(), {Curve(WorkedExampleText)});
    ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize);
    EXPECT_EQ(first.Wait(), 9) << first.Output();
    const std::string pdf = Home() + "/list.pdf";
    SendRun second(Home(), {"--sheet", pdf, Curve(WorkedExampleText)});
    ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize);
    unit.Write("\x03");
    EXPECT_EQ(second.Wait(), 12) << second.Output();
    const std::vector<std::string> log = Lines(History() + "/transfers.log");
    ASSERT_EQ(log.size(), 2u);
    const std::size_t at = log[1].find(" | adapter=");
    ASSERT_NE(at, std::string::npos) << log[1];
    const std::string adapter = log[1].substr(at + 11, log[1].find(" |", at + 11) - at - 11);
    EXPECT_EQ(adapter.find("/dev/"), std::string::npos) << "a named adapter: " << adapter;
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("adaptér " + adapter), std::string::npos) << text;
    EXPECT_EQ(text.find(pts), std::string::npos) << text;
    // (The line may break after any word.)
    EXPECT_NE(text.find("(nejisté: rámec z " + log[0].substr(0, 19)), std::string::npos) << text;
    EXPECT_NE(text.find("zůstal"), std::string::npos) << text;
}

// A transfer to sekvor-sim is marked as simulated in the log and on the
// sheet; one to anything else is not.
TEST_F(SendTool, ATransferToTheSimulatorIsMarkedSimulated)
{
    for (const bool simulator : {false, true}) {
        SCOPED_TRACE(simulator ? "sekvor-sim" : "a pty of the test's");
        std::filesystem::remove_all(History());
        std::optional<Sim> sim;
        std::optional<PtyDevice> unit;
        if (simulator) {
            sim.emplace(SEKVOR_SIM_EXE, Home(), std::vector<std::string>{"--quiet"});
            for (int waited = 0; !sim->Ready() && waited < 10'000; waited += 10)
                ::usleep(10'000);
            ASSERT_TRUE(sim->Ready()) << sim->Output();
        } else {
            unit.emplace(Ports(), 2);
            MakeRaw(*unit);
        }
        const std::string pdf = Home() + "/list.pdf";
        SendRun run(Home(), {"--sheet", pdf, Curve(WorkedExampleText)});
        if (unit) {
            ASSERT_EQ(unit->Read(TransferFrameSize, 5000).size(), TransferFrameSize);
            unit->Write("\x03");
        }
        EXPECT_EQ(run.Wait(), 0) << run.Output();
        const std::vector<std::string> log = Lines(History() + "/transfers.log");
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].find(" | sim=1") != std::string::npos, simulator) << log[0];
        const std::string text = PdfText(pdf);
        EXPECT_EQ(text.find("SIMULACE") != std::string::npos, simulator) << text;
    }
}

} // namespace
