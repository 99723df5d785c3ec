/*
 * Runs the frame tool as a separate process and checks its exit status and printed text. Where a
 * shell command line is enough, FrameTool::Write makes a curve file and RunTool takes its quoted
 * path. The pipe tests at the end use ChildProcess instead, to break standard output or to watch
 * the tool while it still runs. The statuses expected here are 0 for success, 1 for a file that
 * cannot be used, 2 to 4 for bad content, 10 for failed output and 64 for wrong usage.
 */
#include "child_process.h"
#include "curves.h"
#include "named_pipe.h"
#include "shell_run.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ToolRun = sekvor::test::ShellRun;

// Runs the tool through the shell with stderr folded into the output, in
// the C locale unless env says otherwise.
ToolRun RunTool(const std::string& args, const std::string& env = "LC_ALL=C")
{
    // Both env and args are left unquoted, so the shell splits them into words: env can hold
    // several -u options and assignments, and callers must quote paths themselves. Passing env
    // replaces LC_ALL=C, it does not add to it.
    return sekvor::test::Shell("env " + env + " '" + SEKVOR_FRAME_EXE + "' " + args);
}

class FrameTool : public testing::Test {
protected:
    // The result carries single quotes for RunTool's shell. Calls that bypass the shell need the
    // bare path and build it from dir_.
    std::string Write(const std::string& name, const std::string& content)
    {
        const std::string path = dir_.Path() + "/" + name;
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the tool starts. Binary mode and std::string keep NUL bytes and line ends as
        // given.
        std::ofstream(path, std::ios::binary) << content;
        return "'" + path + "'";
    }

    // GoogleTest makes a new fixture for each test, so file names cannot clash between tests.
    sekvor::test::TempDir dir_;
};

TEST_F(FrameTool, PrintsTheWorkedExampleFrame)
{
    const ToolRun r = RunTool(Write("rising.txt", sekvor::test::WorkedExampleFile));
    EXPECT_EQ(r.status, 0);
    // The frame is 186 hex digits, 93 bytes, and a line end. Since stderr is folded in, equality
    // also proves that no warning was printed.
    EXPECT_EQ(r.out, "FFFFFFD9FFC2FFA1FF7BFF4DFF0BFE99FE3DFE0AFDD4FDB7FD99FD73FD4CFD23"
                     "FCF8FCCCFC9DFC6CFC39FC04FBCCFB89FB42FAF8FAAAFA57F9FFF9A2F93FF8D6"
                     "F865F7EDF76DF6E2F64EF5ADF4FFF442F373F291F198EF42ECA9E67ED1\n");
}

TEST_F(FrameTool, ExitStatusTellsWhatWentWrong)
{
    // 1E400 is also above 35 but must give 4, not 3, because it exceeds the largest double, about
    // 1.8E308. The junk row passes its length, 5, as its leading NUL would otherwise end the
    // string at once.
    const struct {
        const char* name;
        std::string content;
        std::string options;
        int status;
        std::string says;
    } rows[] = {
        {"comma under C locale", "10,5\n1\n1\n1\n1\n1\n1\n1\n1\n1", "", 2, "Chybně zadaná hodnota!"},
        {"comma when told", "10,5\n1\n1\n1\n1\n1\n1\n1\n1\n1", "--decimal-separator ,", 0, ""},
        {"missing lines", "1\n2\n3", "", 2, "Chybně zadaná hodnota!"},
        {"out of range", "1\n1\n1\n1\n35.1\n1\n1\n1\n1\n1", "", 3, "není v požadovaném intervalu <0,35>!"},
        {"beyond double", "1\n1\n1\n1\n1E400\n1\n1\n1\n1\n1", "", 4, "floating-point range"},
        {"binary junk", std::string("\0\xFF\x01\n\n", 5), "", 2, "Chybně"},
    };
    int n = 0;
    for (const auto& r : rows) {
        const ToolRun run = RunTool(r.options + " " + Write("f" + std::to_string(n++), r.content));
        EXPECT_EQ(run.status, r.status) << r.name << ": " << run.out;
        EXPECT_NE(run.out.find(r.says), std::string::npos) << r.name << ": " << run.out;
    }
}

TEST_F(FrameTool, TablePrintsAllRowsAtFullPrecision)
{
    const ToolRun r = RunTool("--table " + Write("rising.txt", "10\n15\n20\n24\n27\n29\n30\n32\n33\n34"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 125);
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(r.out.rfind("7000 34 65535\n", 0), 0u);
    // The leading line end ties the match to the start of a row; more digits may follow.
    EXPECT_NE(r.out.find("\n2000 20 64459.713984"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("800 0 59006.47776\n")) << r.out.substr(r.out.size() - 40);
}

TEST_F(FrameTool, UnreadableFileAndBadUsage)
{
    // A missing path fails on opening, while a directory can be opened on Linux and fails on
    // reading. Both must end with 1 and the system's own message.
    ToolRun r = RunTool("'" + dir_.Path() + "/missing.txt'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("No such file or directory"), std::string::npos) << r.out;

    r = RunTool("'" + dir_.Path() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Is a directory"), std::string::npos) << r.out;

    // 64 is EX_USAGE of sysexits.h: no file, an unknown option, an option without its value.
    EXPECT_EQ(RunTool("").status, 64);
    EXPECT_EQ(RunTool("--bogus x").status, 64);
    EXPECT_EQ(RunTool("--decimal-separator").status, 64);
    r = RunTool("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: sekvor-frame"), std::string::npos);
}

// What is no characteristic file ends the tool with status 1 at once, where
// /dev/zero once ran it out of memory; a pipe is still read.
TEST_F(FrameTool, RefusesWhatCannotBeACharacteristicFile)
{
    const std::string big = dir_.Path() + "/big.txt";
    Write("big.txt", "1");
    // truncate grows the one-byte file to 2 MiB, twice the limit, without writing the data.
    // /dev/zero reports size 0, so a check of the reported size alone would miss it.
    ASSERT_EQ(truncate(big.c_str(), 2 * 1024 * 1024), 0);
    for (const std::string& path : {std::string("/dev/zero"), big}) {
        const ToolRun r = RunTool("'" + path + "'");
        EXPECT_EQ(r.status, 1) << path << ": " << r.out;
        EXPECT_NE(r.out.find("larger than 1 MiB"), std::string::npos) << r.out;
    }
    // The shell opens the file as standard input, so a path under /dev is not refused for its name
    // alone.
    const ToolRun piped = RunTool("/dev/stdin < " + Write("rising.txt", "10\n15\n20\n24\n27\n29\n30\n32\n33\n34"));
    EXPECT_EQ(piped.status, 0) << piped.out;
    EXPECT_EQ(piped.out.rfind("FFFFFFD9", 0), 0u) << piped.out;
}

TEST_F(FrameTool, TheDecimalSeparatorFollowsTheWindowsRule)
{
    const std::string comma = Write("comma.txt", "10,5\n15\n20\n24\n27\n29\n30\n32\n33\n34");
    // Qt reads LANG itself, installed C-library locale or not, as the window does.
    EXPECT_EQ(RunTool(comma, "-u LC_ALL -u LC_NUMERIC LANG=cs_CZ.UTF-8").status, 0);
    // LC_ALL and LC_NUMERIC outrank LANG, so both are removed first. The same "10,5" is then a
    // number in Czech and an error in British English.
    EXPECT_EQ(RunTool(comma, "-u LC_ALL -u LC_NUMERIC LANG=en_GB.UTF-8").status, 2);
    // A character that numbers already use would make "1e1" ambiguous.
    for (const char* taken : {"e", "E", "5", "+", "-", "' '"}) {
        // The inner quotes of "' '" make the shell pass one space as the value. Status 64 shows
        // that the option itself was refused; a bad number in the file would give 2.
        const ToolRun r = RunTool(std::string("--decimal-separator ") + taken + " " + comma);
        EXPECT_EQ(r.status, 64) << taken << ": " << r.out;
    }
}

} // namespace

namespace {

using sekvor::test::ChildProcess;

// A reader that went away is a failed output, not a death by SIGPIPE.
TEST_F(FrameTool, AClosedPipeIsAnOutputError)
{
    const std::string file = dir_.Path() + "/curve.txt";
    std::ofstream(file, std::ios::binary) << sekvor::test::WorkedExampleFile;
    for (const std::vector<std::string>& args : {std::vector<std::string>{file}, {"--table", file}}) {
        ChildProcess run(SEKVOR_FRAME_EXE, args, {"LC_ALL=C"}, dir_.Path() + "/frame.out",
                         {ChildProcess::Stdout::BrokenPipe});
        const int status = run.WaitStatus();
        // An unhandled SIGPIPE would kill the tool, and WEXITSTATUS has a meaning only after a
        // normal exit, hence the assertion first.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 10) << run.Output();
        EXPECT_NE(run.Output().find("Broken pipe"), std::string::npos) << run.Output();
    }
}

// A named pipe is read as a filter reads it: the writer may come later.
TEST_F(FrameTool, ANamedPipeWaitsForItsWriter)
{
    const std::string fifo = dir_.Path() + "/curve.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ChildProcess run(SEKVOR_FRAME_EXE, {fifo}, {"LC_ALL=C"}, dir_.Path() + "/frame.out");
    // No writer yet: it waits (it used to read an empty curve and end at once).
    for (int waited = 0; waited < 300 && !run.Ended(); waited += 10)
        ::usleep(10'000);
    // The loop above polls every 10 ms for at least 300 ms and leaves early if the tool ends,
    // which fails here.
    ASSERT_FALSE(run.Ended()) << run.Output();
    ASSERT_TRUE(sekvor::test::WriteToNamedPipe(fifo.c_str(), sekvor::test::WorkedExampleFile)) << run.Output();
    const int status = run.WaitStatus();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << run.Output();
    // substr stops at the end of a shorter output, so a missing frame fails the comparison without
    // throwing.
    EXPECT_EQ(run.Output().substr(0, 8), "FFFFFFD9") << run.Output();
}

} // namespace
