// sekvor-send's outcomes a script can trust, as a process on ptys: the
// whole wait and not a moment less, an answer that may be an earlier
// frame's, signals ignored at start, a closed pipe on standard output, a
// named pipe as the curve, and a transfer log on a full disk.

#include "event_pump.h"
#include "named_pipe.h"
#include "send_run.h"
#include "serial/backend_posix.h"
#include "serial/va_comm.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

std::vector<std::filesystem::path> RestorePointsIn(const std::string& folder)
{
    std::vector<std::filesystem::path> points;
    if (std::filesystem::exists(folder))
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().extension() == ".txt")
                points.push_back(e.path().filename());
    return points;
}

// The unit gets 3 s from the write, measured on a monotonic clock: an
// answer at 2.9 s is always in time (a coarse timer used to give up early
// in 4 of 10 runs), one at 3.6 s never is.
TEST_F(SendTool, TheUnitGetsTheWholeWaitAndNoMore)
{
    const struct {
        const char* delay;
        int runs;
        int status;
    } rows[] = {{"2900", 10, 0}, {"3600", 1, 9}};
    for (const auto& r : rows) {
        Sim sim(SEKVOR_SIM_EXE, Home(), {"--delay", r.delay});
        ASSERT_TRUE(PumpUntil([&] { return sim.Ready(); })) << sim.Output();
        for (int run = 1; run <= r.runs; ++run) {
            SendRun send(Home(), {Curve(WorkedExampleText)});
            EXPECT_EQ(send.Wait(), r.status) << r.delay << " ms, run " << run << ": " << send.Output();
        }
    }
}

// The unit answers the first frame late, after sekvor-send gave up; the
// answer comes while the next run waits for its own. The protocol cannot
// tell the two apart, so the next run says "stored" only with a status of
// its own, and keeps the curve as an uncertain restore point.
TEST_F(SendTool, AnAnswerThatMayBeAnEarlierFramesIsNeverCertain)
{
    PtyDevice unit(Ports(), 2);
    MakeRaw(unit);
    SendRun first(Home(), {Curve(WorkedExampleText)});
    ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize);
    EXPECT_EQ(first.Wait(), 9) << first.Output();

    SendRun second(Home(), {Curve("1\n1\n1\n1\n1\n1\n1\n1\n1\n1", "other.txt")});
    ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize);
    unit.Write("\x03"); // the first frame's answer, late
    unit.Write("\x01"); // the second frame's: rejected
    EXPECT_EQ(second.Wait(), 12) << second.Output();
    EXPECT_NE(second.Output().find("úspěšně uložena"), std::string::npos) << second.Output();
    EXPECT_NE(second.Output().find("may be that one's"), std::string::npos) << second.Output();
    const std::vector<std::string> log = Lines(History() + "/transfers.log");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find(" | no answer"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find(" | stored (uncertain: the frame of " + log[0].substr(0, log[0].find(" | ")) +
                          " had no answer) | "),
              std::string::npos)
        << log[1];
    const std::vector<std::filesystem::path> points = RestorePointsIn(History());
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NE(points.front().string().find(" (uncertain).txt"), std::string::npos) << points.front();
}

// nohup, or trap '' in a script: the signal stays ignored, and the unit's
// answer decides.
TEST_F(SendTool, ASignalIgnoredAtStartStaysIgnored)
{
    for (const auto& [sig, trap] : {std::pair{SIGINT, "INT"}, {SIGHUP, "HUP"}, {SIGTERM, "TERM"}}) {
        std::filesystem::remove_all(History());
        PtyDevice unit(Ports(), 2);
        SendRun run(Home(), {Curve(WorkedExampleText)}, {"", {}, std::string("trap '' ") + trap});
        ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize) << trap;
        run.Signal(sig);
        EXPECT_FALSE(run.EndsWithin(500)) << trap << ": " << run.Output();
        unit.Write("\x03");
        EXPECT_EQ(run.Wait(), 0) << trap << ": " << run.Output();
        EXPECT_EQ(RestorePointsIn(History()).size(), 1u) << trap;
    }
}

// However early a signal comes, it ends the run: at once while nothing is
// open, by the clean path once a port is. It never sends a frame after it.
TEST_F(SendTool, AnEarlySignalIsNeverLost)
{
    PtyDevice unit(Ports(), 2);
    MakeRaw(unit);
    const std::string curve = Curve(WorkedExampleText);
    for (int run = 0; run < 40; ++run) {
        SendRun send(Home(), {curve});
        ::usleep(static_cast<useconds_t>(run * 2'000)); // 0 to 78 ms: the start, the read, the open
        send.Signal(SIGINT);
        // A lost signal shows in the status (the run would end with 9 after
        // its wait), so the bound only has to outlast a slow start.
        ASSERT_TRUE(send.EndsWithin(10000)) << "run " << run << ": the signal was lost";
        const int status = send.Wait();
        EXPECT_TRUE(status == -SIGINT || status == 130) << "run " << run << ": " << status << " " << send.Output();
        EXPECT_EQ(unit.Read(1, 0), "") << "run " << run << ": a frame went out after the signal";
    }
}

// `sekvor-send f | true`: the answer is logged and the port closed cleanly;
// the lost message is said on standard error with its own status.
TEST_F(SendTool, AClosedPipeIsAnOutputError)
{
    for (const bool list : {false, true}) {
        std::filesystem::remove_all(History());
        PtyDevice unit(Ports(), 2);
        SendRun run(Home(),
                    list ? std::vector<std::string>{"--list-ports"}
                         : std::vector<std::string>{Curve(WorkedExampleText)},
                    {"", {StdoutTo::BrokenPipe}, ""});
        if (!list) {
            ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize);
            unit.Write("\x03");
        }
        EXPECT_EQ(run.Wait(), 10) << list << ": " << run.Output();
        EXPECT_NE(run.Output().find("Broken pipe"), std::string::npos) << run.Output();
        if (list)
            continue;
        EXPECT_NE(ReadFile(History() + "/transfers.log").find(" | stored | "), std::string::npos);
        VaComm next(PortResolver(Ports(), false), &OpenPosixDevice);
        EXPECT_NO_THROW(next.OpenPort()); // the lock is free
        next.ClosePort();
    }
}

// `(sleep 1; cat curve > f) & sekvor-send f`: it waits for the writer.
TEST_F(SendTool, ANamedPipeWaitsForItsWriter)
{
    PtyDevice unit(Ports(), 2);
    const std::string fifo = Home() + "/curve.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SendRun run(Home(), {fifo});
    EXPECT_FALSE(run.EndsWithin(300)) << run.Output(); // it used to read an empty curve: 2
    ASSERT_TRUE(WriteToNamedPipe(fifo.c_str(), WorkedExampleText)) << "nobody read the pipe: " << run.Output();
    EXPECT_EQ(unit.Read(TransferFrameSize, 5000), WorkedFrame());
    unit.Write("\x03");
    EXPECT_EQ(run.Wait(), 0) << run.Output();
}

// A log line is appended whole or not at all: a write cut short by a
// file-size limit or a full disk is cut back, and the failure reported.
TEST_F(SendTool, ALogLineIsWholeOrAbsent)
{
    std::string earlier; // 13 whole lines of another device, 1001 bytes
    for (int line = 0; line < 13; ++line)
        earlier += "2026-01-01 10:00:00 | COM1 | /dev/ttyUSB9 | stored | 2026-01-01 10-00-00.txt\n";
    struct Row {
        const char* name;
        std::string shellBefore;
        std::string dataHome;
    };
    // 1024 bytes (/bin/sh counts 512-byte blocks): 23 bytes of the new
    // line fit, the rest is refused.
    std::vector<Row> rows{{"a file-size limit", "ulimit -f 2", ""}};
    // A tmpfs of its own, full but for 5 bytes after the log, in a mount
    // namespace of the run's own (root only). The namespace ends with the
    // run, so the run's shell says what the log became.
    const std::string tmpfs = Home() + "/small";
    if (::geteuid() == 0 && std::system("unshare -m true 2>/dev/null") == 0) {
        std::filesystem::create_directories(tmpfs);
        const std::string log = tmpfs + "/sekvor/history/transfers.log";
        rows.push_back({"a full tmpfs",
                        "exec unshare -m --propagation private /bin/sh -c 'mount -t tmpfs -o size=64k tmpfs " + tmpfs +
                            " && mkdir -p " + tmpfs + "/sekvor/history && printf %4090s \"\" | tr \" \" x > " + log +
                            " && echo >> " + log + " && { cat /dev/zero > " + tmpfs +
                            "/filler 2>/dev/null; \"$0\" \"$@\"; s=$?; stat -c \"log size %s\" " + log +
                            "; tail -c 1 " + log + " | od -An -c; exit $s; }' \"$0\" \"$@\"; true",
                        tmpfs});
    }
    for (const Row& r : rows) {
        std::filesystem::remove_all(History());
        std::filesystem::create_directories(History());
        std::ofstream(History() + "/transfers.log", std::ios::binary) << earlier;
        PtyDevice unit(Ports(), 2);
        SendRun run(Home(), {Curve(WorkedExampleText)}, {r.dataHome, {}, r.shellBefore});
        ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize) << r.name << run.Output();
        unit.Write("\x03");
        EXPECT_EQ(run.Wait(), 0) << r.name << ": " << run.Output();
        EXPECT_NE(run.Output().find("the transfer history cannot be written"), std::string::npos)
            << r.name << ": " << run.Output();
        if (r.dataHome.empty()) {
            EXPECT_EQ(ReadFile(History() + "/transfers.log"), earlier) << r.name;
        } else {
            // 4090 bytes and a line end: the log as it was, ending whole.
            const std::size_t size = run.Output().find("log size 4091\n");
            ASSERT_NE(size, std::string::npos) << r.name << ": " << run.Output();
            EXPECT_NE(run.Output().find("\\n\n", size), std::string::npos) << r.name << ": " << run.Output();
        }
    }
}

} // namespace
