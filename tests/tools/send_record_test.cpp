// What sekvor-send records and says about an earlier frame, as processes:
// instants across a daylight-saving change, a line dated in the future, a
// run that got no answer, and a log whose last line was torn.

#include "characteristic/transfer_frame.h"
#include "pty_device.h"
#include "send_run.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace sekvor;
using namespace sekvor::test;

namespace {

class SendRecord : public SendTool {
protected:
    std::string Device() const { return std::filesystem::canonical(Ports() + "/COM2").string(); }

    void WriteLog(const std::string& lines) const
    {
        std::filesystem::create_directories(History());
        std::ofstream(History() + "/transfers.log", std::ios::binary) << lines;
    }

    std::string NoAnswerAt(const QString& time) const
    {
        return time.toStdString() + " | COM2 | " + Device() + " | no answer |  | id=e\n";
    }

    // One run in the zone, the unit answering `answer` (nothing: silent).
    int Run(PtyDevice& unit, const char* zone, const char* answer, std::string* output = nullptr)
    {
        SendRun run(Home(), {Curve(WorkedExampleText)}, {"", {}, std::string("export TZ=") + zone});
        EXPECT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize) << run.Output();
        if (answer != nullptr)
            unit.Write(answer);
        const int status = run.Wait();
        if (output != nullptr)
            *output = run.Output();
        return status;
    }
};

// Wall time at an offset, without the offset, as the older lines have it.
QString OlderLineTime(const QDateTime& at, int offsetSecs)
{
    return at.toOffsetFromUtc(offsetSecs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Spring: a silent frame in winter time, then five seconds later (summer
// time by the clock, an hour later on the wall) a "stored" that may be its
// answer.
TEST_F(SendRecord, ADaylightSavingChangeDoesNotHideAnEarlierFrame)
{
    PtyDevice unit(Ports(), 2);
    MakeRaw(unit);
    EXPECT_EQ(Run(unit, "CET-1", nullptr), 9);
    std::string output;
    EXPECT_EQ(Run(unit, "CEST-2", "\x03", &output), 12) << output;
    const std::vector<std::string> log = Lines(History() + "/transfers.log");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].substr(19, 7), "+01:00 ") << log[0];
    EXPECT_EQ(log[1].substr(19, 7), "+02:00 ") << log[1];
    EXPECT_NE(log[1].find("stored (uncertain: the frame of " + log[0].substr(0, 25) + " had no answer)"),
              std::string::npos)
        << log[1];
}

// Lines that only look recent to a wall clock decide nothing: one written
// in summer time without an offset is read an hour ahead after autumn's
// change, and one dated 2099 is no frame of this clock's past.
TEST_F(SendRecord, OnlyAFrameOfTheLastMinuteMakesAnAnswerUncertain)
{
    PtyDevice unit(Ports(), 2);
    MakeRaw(unit);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct {
        const char* name;
        QString time;
        int status;
    } rows[] = {
        {"10 s ago", QDateTime(now.addSecs(-10)).toOffsetFromUtc(3600).toString(Qt::ISODate).replace('T', ' '), 12},
        {"90 s ago, an older line in summer time", OlderLineTime(now.addSecs(-90), 7200), 0},
        {"in 2099", QStringLiteral("2099-01-01 00:00:00"), 0},
        {"an hour ahead", QDateTime(now.addSecs(3600)).toOffsetFromUtc(3600).toString(Qt::ISODate).replace('T', ' '),
         0},
    };
    for (const auto& r : rows) {
        WriteLog(NoAnswerAt(r.time));
        std::string output;
        EXPECT_EQ(Run(unit, "CET-1", "\x03", &output), r.status) << r.name << ": " << output;
    }
}

// Silence answers nothing, so a run that got no answer never says that its
// answer may be an earlier frame's.
TEST_F(SendRecord, ARunWithoutAnAnswerClaimsNoEarlierFramesAnswer)
{
    PtyDevice unit(Ports(), 2);
    MakeRaw(unit);
    WriteLog(NoAnswerAt(OlderLineTime(QDateTime::currentDateTimeUtc().addSecs(-5), 3600)));
    std::string output;
    EXPECT_EQ(Run(unit, "CET-1", nullptr, &output), 9) << output;
    EXPECT_EQ(output.find("may be that one's"), std::string::npos) << output;
}

// A log whose last line a crash tore: the stored transfer is a line of its
// own, found by the history.
TEST_F(SendRecord, AStoredTransferIsNeverGluedToATornLine)
{
    PtyDevice unit(Ports(), 2);
    MakeRaw(unit);
    WriteLog("2026-12-16 14:03:27+01:00 | COM2 | " + Device() + " | transfer error |  | id=a\n" +
             "2026-12-16 14:03:29+01:00 | COM2 | /dev/tty");
    EXPECT_EQ(Run(unit, "CET-1", "\x03"), 0);
    const std::vector<std::string> log = Lines(History() + "/transfers.log");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "2026-12-16 14:03:29+01:00 | COM2 | /dev/tty");
    EXPECT_NE(log[2].find(" | COM2 | " + Device() + " | stored | "), std::string::npos) << log[2];
    EXPECT_EQ(log[2].find("/dev/tty2"), std::string::npos) << log[2];
}

} // namespace
