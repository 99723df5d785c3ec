/*
 * Checks how a reply wait moves between idle and waiting, and which message each step yields. A
 * table runs single events from chosen starting states, and sequence tests then cover what one
 * event cannot show, such as a timeout that is not repeated. The wait tracks frames, ticks and the
 * arrival of data, while ReplyMessageFor judges the received bytes without it, so the tests end
 * the wait with DataEvent and look at the bytes separately. The last tests tie the messages to log
 * words, exit statuses and texts.
 */
#include "characteristic/reply.h"

#include <gtest/gtest.h>

#include <string>

using sekvor::ReplyMessage;
using sekvor::ReplyWait;

namespace {

enum class Event { FrameWritten, Data, Tick };

struct Row {
    const char* name;
    bool awaiting; // state before the event
    // An idle row has to give 0 here: StartIn ignores the countdown unless the row is waiting, and
    // a fresh wait stands at 0.
    int countdown;
    Event event;
    std::string bytes; // for Data
    bool awaitingAfter;
    // Checked even when the wait has ended, since data and a timeout leave the countdown where it
    // was; only the flag tells idle from waiting.
    int countdownAfter;
    ReplyMessage message;
};

// Drives a fresh wait into the row's starting state through its public
// steps: no more of them than a whole wait has, so a wait that stops
// counting early leaves the wrong state (which the test then reports)
// instead of a loop without end.
ReplyWait StartIn(bool awaiting, int countdown)
{
    ReplyWait w;
    if (awaiting) {
        w.FrameWritten();
        // FrameWritten sets the countdown to 6, so a row wanting 3 takes three steps and a row
        // wanting 6 takes none.
        for (int step = 0; step < sekvor::ReplyTimeoutTicks && w.ReplyCountdown() > countdown; ++step)
            w.ReplyTimeoutStep();
    }
    return w;
}

// GoogleTest finds this overload by argument lookup and prints the row's name in a failure instead
// of its raw bytes.
void PrintTo(const Row& r, std::ostream* os)
{
    *os << r.name;
}

class ReplyStates : public testing::TestWithParam<Row> {};

TEST_P(ReplyStates, EventLeadsToStateAndMessage)
{
    const Row& r = GetParam();
    ReplyWait w = StartIn(r.awaiting, r.countdown);
    // Fatal checks, because the outcome of the event means nothing if the starting state was not
    // reached.
    ASSERT_EQ(w.AwaitingReply(), r.awaiting);
    ASSERT_EQ(w.ReplyCountdown(), r.countdown);
    // FrameWritten gives no message, so rows with that event expect None.
    ReplyMessage shown = ReplyMessage::None;
    switch (r.event) {
    case Event::FrameWritten: w.FrameWritten(); break;
    case Event::Data: // as the data event runs it: the wait ends, then the bytes decide
        w.DataEvent();
        shown = sekvor::ReplyMessageFor(r.bytes);
        break;
    case Event::Tick: shown = w.ReplyTimeoutStep(); break;
    }
    EXPECT_EQ(w.AwaitingReply(), r.awaitingAfter);
    EXPECT_EQ(w.ReplyCountdown(), r.countdownAfter);
    EXPECT_EQ(shown, r.message);
}

// The zero byte is built with std::string(1, '\0') because a literal would end at the zero and
// arrive empty, repeating the empty-data row. A tick at 2 leaves 1 and keeps waiting; a tick at 1
// reports the timeout and leaves the countdown at 1. The row names become test names, so they must
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyStates,
    testing::Values(
        Row{"IdleFrameWritten", false, 0, Event::FrameWritten, "", true, 6, ReplyMessage::None},
        Row{"IdleDataStored", false, 0, Event::Data, "\x03", false, 0, ReplyMessage::Stored},
        Row{"IdleTick", false, 0, Event::Tick, "", false, 0, ReplyMessage::None},
        Row{"WaitingFrameWrittenRestarts", true, 3, Event::FrameWritten, "", true, 6, ReplyMessage::None},
        Row{"WaitingDataTransferError", true, 4, Event::Data, "\x01", false, 4, ReplyMessage::TransferError},
        Row{"WaitingDataNoEeprom", true, 6, Event::Data, "\x02", false, 6, ReplyMessage::NoEeprom},
        Row{"WaitingDataStoredFirstByteOnly", true, 6, Event::Data, "\x03\x01", false, 6, ReplyMessage::Stored},
        Row{"WaitingDataZeroShowsNothingButEndsWait", true, 5, Event::Data, std::string(1, '\0'), false, 5,
            ReplyMessage::None},
        Row{"WaitingDataSevenShowsNothing", true, 5, Event::Data, "\x07", false, 5, ReplyMessage::None},
        Row{"WaitingDataEmptyEndsWait", true, 5, Event::Data, "", false, 5, ReplyMessage::None},
        Row{"WaitingTickCountsDown", true, 2, Event::Tick, "", true, 1, ReplyMessage::None},
        Row{"WaitingTickTimesOut", true, 1, Event::Tick, "", false, 1, ReplyMessage::Timeout}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReplyWait, StartsIdleWithCountdownZero)
{
    ReplyWait w;
    EXPECT_FALSE(w.AwaitingReply());
    EXPECT_EQ(w.ReplyCountdown(), 0);
}

TEST(ReplyWait, SilenceIsReportedOnTheSixthTickOnce)
{
    ReplyWait w;
    w.FrameWritten();
    for (int tick = 1; tick <= 5; ++tick)
        EXPECT_EQ(w.ReplyTimeoutStep(), ReplyMessage::None) << tick;
    EXPECT_EQ(w.ReplyTimeoutStep(), ReplyMessage::Timeout);
    // The timeout made the wait idle, so later ticks stay silent until another frame is written.
    for (int tick = 7; tick <= 20; ++tick)
        EXPECT_EQ(w.ReplyTimeoutStep(), ReplyMessage::None) << tick;
}

TEST(ReplyWait, SecondFrameRestartsTheCountdown)
{
    ReplyWait w;
    w.FrameWritten();
    for (int tick = 0; tick < 3; ++tick)
        w.ReplyTimeoutStep();
    // Three ticks have brought the countdown from 6 to 3. Without the restart the timeout would
    // come on the third tick from here, not the sixth.
    w.FrameWritten();
    for (int tick = 1; tick <= 5; ++tick)
        EXPECT_EQ(w.ReplyTimeoutStep(), ReplyMessage::None) << tick;
    EXPECT_EQ(w.ReplyTimeoutStep(), ReplyMessage::Timeout);
}

TEST(ReplyWait, RepliesInSeparateEventsEachShowTheirMessage)
{
    ReplyWait w;
    w.FrameWritten();
    w.DataEvent();
    EXPECT_EQ(sekvor::ReplyMessageFor("\x01"), ReplyMessage::TransferError);
    w.DataEvent();
    EXPECT_EQ(sekvor::ReplyMessageFor("\x03"), ReplyMessage::Stored);
    // Ten ticks outlast a full wait of six, so a wait still running after the data would show its
    // timeout here.
    for (int tick = 0; tick < 10; ++tick)
        EXPECT_EQ(w.ReplyTimeoutStep(), ReplyMessage::None);
}

TEST(ReplyWait, TheWholeWaitIsSixTicksOfHalfASecond)
{
    EXPECT_EQ(sekvor::ReplyTickMs, 500);
    EXPECT_EQ(sekvor::ReplyTimeoutMs, 3000);
}

// What each answer means to the window, the log and sekvor-send, as the
// README and the man page document it.
TEST(ReplyWait, OneMeaningPerAnswer)
{
    const struct {
        std::string bytes; // empty: silence
        ReplyMessage message;
        const char* logWord;
        int exit;
        // Differs from exit for Stored alone, where 0 becomes 12.
        int exitUncertain;
    } rows[] = {
        {"\x01", ReplyMessage::TransferError, "transfer error", 6, 6},
        {"\x02", ReplyMessage::NoEeprom, "no EEPROM", 7, 7},
        {"\x03", ReplyMessage::Stored, "stored", 0, 12},
        {"\x7E", ReplyMessage::None, "other answer", 8, 8},
        {"", ReplyMessage::Timeout, "no answer", 9, 9},
    };
    for (const auto& r : rows) {
        // Silence has no bytes to judge: ReplyMessageFor gives None for an empty string, and
        // Timeout comes from the ticks.
        if (!r.bytes.empty()) {
            EXPECT_EQ(sekvor::ReplyMessageFor(r.bytes), r.message) << r.logWord;
        }
        const sekvor::AnswerMeaning& m = sekvor::MeaningOf(r.message);
        // Confirms that the lookup returned the entry for the message asked, not a neighbouring or
        // default one.
        EXPECT_EQ(m.message, r.message) << r.logWord;
        EXPECT_EQ(sekvor::LogWordOf(m.word), r.logWord);
        EXPECT_EQ(m.exitStatus, r.exit) << r.logWord;
        EXPECT_EQ(m.exitStatusUncertain, r.exitUncertain) << r.logWord;
    }
}

TEST(ReplyWait, MessageTexts)
{
    EXPECT_EQ(sekvor::ReplyMessageText(ReplyMessage::TransferError),
              "Došlo k chybě přenosu dat! Zkuste přenést data znovu.");
    EXPECT_EQ(sekvor::ReplyMessageText(ReplyMessage::NoEeprom), "Nebyla nalezena paměť EEPROM!");
    EXPECT_EQ(sekvor::ReplyMessageText(ReplyMessage::Stored),
              "Nová charakterstika sekvoru byla úspěšně uložena do paměti.");
    EXPECT_EQ(sekvor::ReplyMessageText(ReplyMessage::Timeout), "Zařízení neodpovidá!");
    EXPECT_TRUE(sekvor::ReplyMessageText(ReplyMessage::None).empty());
}

} // namespace
