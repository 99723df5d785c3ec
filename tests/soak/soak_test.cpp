// The program under bad input and faults: a flood of random bytes, a
// device that keeps vanishing and coming back, a unit that vanishes
// mid-frame, and a kill during saving. Prints its figures.

#include "characteristic/reply.h"
#include "event_pump.h"
#include "files/characteristic_file.h"
#include "process_counts.h"
#include "pty_device.h"
#include "temp_dir.h"
#include "window_harness.h"
#include "window_test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

using namespace sekvor;
using namespace sekvor::test;

namespace {

double CpuSeconds()
{
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// CPU share of this process over a quiet second: a watcher spinning on a
// hang-up would show as ~100 %.
double IdleCpuShare()
{
    const double before = CpuSeconds();
    PumpFor(1000);
    return (CpuSeconds() - before) * 100.0;
}

} // namespace

class SoakTest : public QObject {
    Q_OBJECT

private slots:
    void aFloodOfRandomBytesKeepsTheProgramResponsive()
    {
        WindowHarness h;
        PtyDevice unit(h.Ports(), 2);
        h.Click("ButtonOpen");
        const long rssBefore = StatusKiB("VmRSS");

        // The tick runs as in the program; the longest gap between two
        // ticks says whether the event loop kept up.
        QTimer tick;
        int ticks = 0;
        qint64 longestGap = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
            ++ticks;
            h.W().Timer1Timer();
        });
        tick.start(50);

        constexpr std::size_t Total = 1 << 20;
        std::size_t sent = 0;
        int writes = 0;
        std::mt19937 random(12345);
        std::thread flood([&] {
            std::string chunk;
            while (sent < Total) {
                chunk.resize(std::min<std::size_t>(4096, Total - sent));
                for (char& c : chunk)
                    c = static_cast<char>(random());
                while (!unit.Write(chunk))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1)); // pty full: wait for the reader
                sent += chunk.size();
                ++writes;
            }
        });
        QElapsedTimer took;
        took.start();
        const bool done = PumpUntil([&] { return sent >= Total; }, 60000);
        flood.join();
        PumpFor(300);
        QVERIFY(done);
        const long rssAfter = StatusKiB("VmRSS");
        qInfo("flood: 1 MiB in %lld ms, %d writes, %zu boxes, %d ticks, longest tick gap %lld ms, RSS %ld -> %ld KiB",
              took.elapsed(), writes, h.boxes.size(), ticks, longestGap, rssBefore, rssAfter);
        QVERIFY(ticks > 0);
        QVERIFY2(longestGap < 2000, "the event loop stalled");
        QVERIFY(h.boxes.size() <= static_cast<std::size_t>(writes)); // at most one per data event
        QVERIFY2(rssAfter - rssBefore < 64 * 1024, "memory grew with the flood");
        QVERIFY(h.W().Comm().Active());
        const double cpu = IdleCpuShare();
        qInfo("flood: CPU over the quiet second after it: %.1f %%", cpu);
        QVERIFY(cpu < 50.0);
    }

    void aDeviceThatVanishesAHundredTimes()
    {
        WindowHarness h;
        {
            PtyDevice warmup(h.Ports(), 2); // first open starts what stays (Qt's own threads)
            h.Click("ButtonOpen");
            h.Click("ButtonClose");
        }
        const int fds = OpenFdCount();
        const int threads = ThreadCount();
        const long rssBefore = StatusKiB("VmRSS");
        for (int cycle = 0; cycle < 100; ++cycle) {
            PtyDevice unit(h.Ports(), 2);
            h.Click("ButtonOpen");
            QVERIFY(h.W().Comm().Active());
            unit.Vanish();
            QVERIFY(PumpUntil([&] { return h.boxes.size() == static_cast<std::size_t>(cycle + 1); }));
            h.Click("ButtonClose");
            QVERIFY(!h.W().Comm().Active());
        }
        // Every watcher has ended and every descriptor is closed, or this
        // times out and the counts below say which is left.
        PumpUntil([&] { return OpenFdCount() == fds && ThreadCount() == threads; });
        qInfo("vanish x100: fds %d -> %d, threads %d -> %d, RSS %ld -> %ld KiB", fds, OpenFdCount(), threads,
              ThreadCount(), rssBefore, StatusKiB("VmRSS"));
        QCOMPARE(OpenFdCount(), fds);
        QCOMPARE(ThreadCount(), threads);
        QCOMPARE(h.boxes.size(), std::size_t{100});
        for (const ShownBox& b : h.boxes)
            QCOMPARE(b.text, QStringLiteral("Read error (5), Input/output error"));
        const double cpu = IdleCpuShare();
        qInfo("vanish x100: CPU over the quiet second after: %.1f %%", cpu);
        QVERIFY(cpu < 50.0);
    }

    void theUnitVanishesMidFrame()
    {
        WindowHarness h;
        auto unit = std::make_unique<PtyDevice>(h.Ports(), 2);
        h.SetWorkedExample();
        h.Click("ButtonOpen");
        h.W().Timer1Timer();
        h.Click("btnPrenos");
        QCOMPARE(unit->Read(40).size(), std::size_t{40});
        unit->Vanish();
        QVERIFY(PumpUntil([&] { return !h.boxes.empty(); }));
        for (int i = 0; i < ReplyTimeoutTicks; ++i)
            h.W().Timer1Timer();
        const QStringList expected{"Read error (5), Input/output error",
                                   QString::fromUtf8(ReplyMessageText(ReplyMessage::Timeout))};
        QStringList shown;
        for (const ShownBox& b : h.boxes)
            shown << b.text;
        QCOMPARE(shown, expected);
        h.Click("ButtonClose");
        unit.reset(); // its link goes before the new device's comes
        unit = std::make_unique<PtyDevice>(h.Ports(), 2);
        h.Click("ButtonOpen");
        QVERIFY(h.W().Comm().Active());
    }

    void aKillDuringSavingLeavesTheOldFileOrTheNew()
    {
        TempDir dir;
        const std::string file = dir.Path() + "/curve.txt";
        const AdvanceBreakpoints a{std::string(200000, 'a'), "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        const AdvanceBreakpoints b{"10", "15", "20", "24", "27", "29", "30", "32", "33", std::string(300000, 'b')};
        const std::string fileA = FormatCharacteristicFile(a, EmptyField::Keep);
        const std::string fileB = FormatCharacteristicFile(b, EmptyField::Keep);
        std::mt19937 random(4711);
        int seenA = 0;
        int seenB = 0;
        for (int round = 0; round < 40; ++round) {
            pid_t pid = 0;
            std::string exe = SEKVOR_SAVE_LOOP_EXE;
            std::string arg = file;
            char* argv[] = {exe.data(), arg.data(), nullptr};
            QCOMPARE(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
            // The first kill comes after the first save is whole: on a busy
            // machine one save (with its fsync) can take longer than the
            // whole random window.
            for (int waited = 0; round == 0 && waited < 10000 && !std::ifstream(file); waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::microseconds(20000 + random() % 30000));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            std::ifstream in(file, std::ios::binary);
            if (!in)
                continue; // killed before the first save finished: no file yet
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            QVERIFY2(content == fileA || content == fileB,
                     qPrintable(QString("round %1: %2 bytes, neither file").arg(round).arg(content.size())));
            (content == fileA ? seenA : seenB)++;
        }
        qInfo("kill -9 during save x40: old/new whole every time (%d times A, %d times B)", seenA, seenB);
        QVERIFY(seenA + seenB > 0);
    }
};

SEKVOR_WINDOW_TEST_MAIN(SoakTest)

#include "soak_test.moc"
