// The transfer session on its own, against a unit played on a
// pseudo-terminal: what each way a wait can go says to the user and leaves
// in the transfer history.

#include "curves.h"
#include "event_pump.h"
#include "files/transfer_history.h"
#include "pty_device.h"
#include "serial/backend_posix.h"
#include "serial/va_comm.h"
#include "temp_dir.h"
#include "transfer/transfer_session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

const AdvanceBreakpoints Curve = WorkedExample();

// One step of a script: bytes from the unit, readiness ticks, the port
// closed, the program ending, or a data event whose byte another program
// read first.
struct Step {
    enum { Answer, Ticks, Close, End, EmptyEvent } what;
    std::string bytes = {};
    int ticks = 0;
};

struct Row {
    const char* name;
    std::vector<Step> steps;
    std::vector<ReplyMessage> shown; // the messages, in order
    std::vector<std::string> log;    // the outcomes, in order
    int restorePoints;
};

class Session : public testing::TestWithParam<Row> {
protected:
    std::string Ports() const { return dir_.Path() + "/ports"; }
    QString History() const { return QString::fromStdString(dir_.Path()) + "/history"; }

    std::vector<std::string> Outcomes() const
    {
        QFile f(History() + "/transfers.log");
        std::vector<std::string> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('|');
            if (fields.size() >= 4)
                out.push_back(fields[3].trimmed().toStdString());
        }
        return out;
    }

    TempDir dir_;
};

TEST_P(Session, ShowsAndRecordsWhatHappened)
{
    const Row& r = GetParam();
    PtyDevice unit(Ports(), 2);
    ASSERT_TRUE(unit.Ok());
    VaComm comm(PortResolver(Ports(), false), &OpenPosixDevice);
    TransferHistory history(History());
    std::vector<ReplyMessage> shown;
    {
        TransferSession session(comm, history);
        int dataEvents = 0;
        comm.OnData = [&](int) {
            ++dataEvents;
            const ReplyMessage m = session.DataEvent();
            if (m != ReplyMessage::None)
                shown.push_back(m);
        };
        const auto tick = [&] {
            if (session.Tick() == ReplyMessage::Timeout)
                shown.push_back(ReplyMessage::Timeout);
        };
        comm.OpenPort();
        const auto frame = PrepareTransferFrame(*std::make_unique<AdvanceTable>(), Curve, '.');
        ASSERT_TRUE(session.Send(*frame, Curve));
        ASSERT_EQ(unit.Read(TransferFrameSize).size(), TransferFrameSize);
        for (const Step& step : r.steps) {
            switch (step.what) {
            case Step::Answer: {
                const int before = dataEvents;
                unit.Write(step.bytes);
                ASSERT_TRUE(PumpUntil([&] { return dataEvents > before; }));
                break;
            }
            case Step::Ticks:
                for (int i = 0; i < step.ticks; ++i)
                    tick();
                break;
            case Step::Close: comm.ClosePort(); break;
            case Step::End: session.Finish(); break;
            case Step::EmptyEvent: session.DataEvent(); break;
            }
            ASSERT_TRUE(PumpQueued()); // the records that follow a message
        }
    }
    EXPECT_EQ(shown, r.shown);
    EXPECT_EQ(Outcomes(), r.log);
    EXPECT_EQ(QDir(History()).entryList({QStringLiteral("*.txt")}, QDir::Files).size(), r.restorePoints);
}

using M = ReplyMessage;
const Step Silence{Step::Ticks, {}, ReplyTimeoutTicks};

INSTANTIATE_TEST_SUITE_P(
    Answers, Session,
    testing::Values(
        Row{"Stored", {{Step::Answer, "\x03"}}, {M::Stored}, {"stored"}, 1},
        Row{"TransferError", {{Step::Answer, "\x01"}}, {M::TransferError}, {"transfer error"}, 0},
        Row{"NoEeprom", {{Step::Answer, "\x02"}}, {M::NoEeprom}, {"no EEPROM"}, 0},
        // Junk ends the wait without a word: no time-out follows.
        Row{"Junk", {{Step::Answer, "\x7E"}, Silence}, {}, {"other answer 7E"}, 0},
        // Each data event has its message; the frame has one outcome.
        Row{"SecondStored", {{Step::Answer, "\x03"}, {Step::Answer, "\x03"}}, {M::Stored, M::Stored}, {"stored"}, 1},
        Row{"LateStored",
            {Silence, {Step::Answer, "\x03"}},
            {M::Timeout, M::Stored},
            {"no answer", "stored (late answer)"},
            1},
        // The sixth tick says it once; more ticks say nothing.
        Row{"Silence", {{Step::Ticks, {}, 5}, {Step::Ticks, {}, 1}, Silence}, {M::Timeout}, {"no answer"}, 0},
        // Five ticks are not yet silence: the window's wait is 2.5 to 3 s.
        Row{"FiveTicksAreNotSilence", {{Step::Ticks, {}, 5}, {Step::End}}, {}, {"interrupted"}, 0},
        // The window says "stored" for the 03 of a later data event; the
        // history agrees, but cannot claim the curve is this one's.
        Row{"OtherThenStored",
            {{Step::Answer, std::string(1, '\0')}, {Step::Answer, "\x03"}},
            {M::Stored},
            {"other answer 00", "stored (uncertain: a second answer, after other answer 00)"},
            1},
        Row{"TransferErrorThenStoredTwice",
            {{Step::Answer, "\x01"}, {Step::Answer, "\x03"}, {Step::Answer, "\x03"}},
            {M::TransferError, M::Stored, M::Stored},
            {"transfer error", "stored (uncertain: a second answer, after transfer error)"},
            1},
        // Kept: closing the port does not end the wait.
        Row{"ClosedWhileWaiting", {{Step::Close}, Silence}, {M::Timeout}, {"no answer"}, 0},
        // Kept: the wait is over without a byte, and no time-out follows.
        Row{"AnswerReadByAnotherProgram", {{Step::EmptyEvent}, Silence, {Step::End}}, {}, {"interrupted"}, 0},
        Row{"EndedWhileWaiting", {{Step::Ticks, {}, 2}, {Step::End}}, {}, {"interrupted"}, 0}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// sekvor-send's clock: the session times the wait itself, from the moment
// the frame has left, and only bytes decide; what the log knows of earlier
// frames to the same device makes an answer uncertain.
class FromTheWrite : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(unit_.Ok());
        char pts[64] = {};
        ASSERT_GT(::readlink((Ports() + "/COM2").c_str(), pts, sizeof pts - 1), 0);
        device_ = pts;
        comm_.OnData = [this](int) { session_.DataEvent(); };
        QObject::connect(&session_, &TransferSession::Decided, [this](ReplyMessage m) { decided_.push_back(m); });
    }

    std::string Ports() const { return dir_.Path() + "/ports"; }
    QString History() const { return QString::fromStdString(dir_.Path()) + "/history"; }

    // A line as another run left it, `ago` seconds before now.
    void Logged(int ago, const char* outcome)
    {
        QDir().mkpath(History());
        QFile f(History() + "/transfers.log");
        ASSERT_TRUE(f.open(QIODevice::Append));
        const QString when = QDateTime::currentDateTime().addSecs(-ago).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        f.write((when + " | COM2 | " + QString::fromStdString(device_) + " | " + outcome + "\n").toUtf8());
    }

    std::vector<std::string> Outcomes() const
    {
        QFile f(History() + "/transfers.log");
        std::vector<std::string> out;
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                const QList<QByteArray> fields = line.split('|');
                if (fields.size() >= 4)
                    out.push_back(fields[3].trimmed().toStdString());
            }
        }
        return out;
    }

    QStringList RestorePoints() const { return QDir(History()).entryList({QStringLiteral("*.txt")}, QDir::Files); }

    void Send()
    {
        const auto frame = PrepareTransferFrame(*std::make_unique<AdvanceTable>(), Curve, '.');
        ASSERT_TRUE(session_.Send(*frame, Curve));
        ASSERT_EQ(unit_.Read(TransferFrameSize).size(), TransferFrameSize);
    }

    TempDir dir_;
    PtyDevice unit_{Ports(), 2};
    std::string device_;
    VaComm comm_{PortResolver(Ports(), false), &OpenPosixDevice};
    TransferHistory history_{History()};
    TransferSession session_{comm_, history_, AnswerClock::FromTheWrite};
    std::vector<ReplyMessage> decided_;
};

TEST_F(FromTheWrite, SilenceNeverComesBeforeTheWholeWait)
{
    comm_.OpenPort();
    QElapsedTimer since;
    since.start();
    Send();
    // A data event whose bytes another program took ends nothing here.
    session_.DataEvent();
    ASSERT_TRUE(PumpUntil([&] { return !decided_.empty(); }, ReplyTimeoutMs + 2000));
    EXPECT_GE(since.elapsed(), ReplyTimeoutMs);
    EXPECT_EQ(decided_, std::vector<ReplyMessage>{ReplyMessage::Timeout});
    // A late answer is recorded as one, and decides nothing more.
    unit_.Write("\x03");
    PumpFor(150);
    session_.Flush();
    EXPECT_EQ(decided_.size(), 1u);
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{"no answer", "stored (late answer)"}));
}

TEST_F(FromTheWrite, AnAnswerWithinTheWaitDecidesOnce)
{
    comm_.OpenPort();
    Send();
    unit_.Write("\x03");
    ASSERT_TRUE(PumpUntil([&] { return !decided_.empty(); }));
    unit_.Write("\x01");
    PumpFor(100);
    session_.Finish();
    EXPECT_EQ(decided_, std::vector<ReplyMessage>{ReplyMessage::Stored});
    EXPECT_FALSE(session_.AnswerUncertain());
    EXPECT_EQ(Outcomes(), std::vector<std::string>{"stored"});
    EXPECT_EQ(RestorePoints().size(), 1);
}

TEST_F(FromTheWrite, BytesBeforeTheFrameAnswerTheEarlierOne)
{
    Logged(5, "no answer");
    comm_.OpenPort();
    unit_.Write("\x03"); // the earlier frame's answer, before this one is written
    ASSERT_TRUE(PumpUntil([&] { return Outcomes().size() == 2; }));
    Send();
    unit_.Write("\x01");
    ASSERT_TRUE(PumpUntil([&] { return !decided_.empty(); }));
    session_.Finish();
    // The earlier frame has its answer now, so this one's is certain.
    EXPECT_EQ(decided_, std::vector<ReplyMessage>{ReplyMessage::TransferError});
    EXPECT_FALSE(session_.AnswerUncertain());
    EXPECT_EQ(Outcomes(),
              (std::vector<std::string>{"no answer", "stored (late answer, taken by a later run)", "transfer error"}));
    EXPECT_TRUE(RestorePoints().empty());
}

TEST_F(FromTheWrite, AnEarlierFrameWithoutAnswerMakesTheAnswerUncertain)
{
    const struct {
        const char* name;
        int ago;
        const char* earlier;
        bool uncertain;
    } rows[] = {
        {"no answer, 5 s ago", 5, "no answer", true},
        {"interrupted, 50 s ago", 50, "interrupted", true},
        {"a port error", 1, "port error (Read error (5), Input/output error)", true},
        {"no answer, two minutes ago", 120, "no answer", false},
        {"answered", 5, "stored", false},
    };
    for (const auto& r : rows) {
        QDir(History()).removeRecursively();
        decided_.clear();
        Logged(r.ago, r.earlier);
        comm_.OpenPort();
        Send();
        unit_.Write("\x03");
        ASSERT_TRUE(PumpUntil([&] { return !decided_.empty(); })) << r.name;
        EXPECT_EQ(session_.AnswerUncertain(), r.uncertain) << r.name;
        session_.Finish();
        comm_.ClosePort();
        const std::vector<std::string> log = Outcomes();
        ASSERT_EQ(log.size(), 2u) << r.name;
        EXPECT_EQ(log[1].rfind(r.uncertain ? "stored (uncertain: the frame of " : "stored", 0), 0u)
            << r.name << ": " << log[1];
        // Still kept, but named for what it is.
        ASSERT_EQ(RestorePoints().size(), 1) << r.name;
        EXPECT_EQ(RestorePoints().front().contains(QStringLiteral("(uncertain)")), r.uncertain) << r.name;
    }
}

} // namespace
