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
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

const AdvanceBreakpoints Curve = WorkedExample();

// One step of a script: bytes from the unit, readiness ticks, the port
// closed, the program ending, a data event whose byte another program read
// first, or the end of sekvor-send's own bound on the wait.
struct Step {
    enum { Answer, Ticks, Close, End, EmptyEvent, Expire } what;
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
            case Step::Expire:
                session.Expire();
                shown.push_back(ReplyMessage::Timeout); // what sekvor-send then prints
                break;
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
        // Kept: closing the port does not end the wait.
        Row{"ClosedWhileWaiting", {{Step::Close}, Silence}, {M::Timeout}, {"no answer"}, 0},
        // The wait is over without a byte: only the caller's bound ends it.
        Row{"AnswerReadByAnotherProgram",
            {{Step::EmptyEvent}, Silence, {Step::Expire}},
            {M::Timeout},
            {"no answer"},
            0},
        Row{"EndedWhileWaiting", {{Step::Ticks, {}, 2}, {Step::End}}, {}, {"interrupted"}, 0}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

} // namespace
