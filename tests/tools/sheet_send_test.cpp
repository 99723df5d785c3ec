// sekvor-send --sheet: the sheet after a transfer, whatever its outcome,
// against the simulated unit.

#include "child_process.h"
#include "curves.h"
#include "shell_run.h"
#include "sim_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace sekvor::test;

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

} // namespace
