#pragma once

#include "characteristic/advance_table.h"
#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace sekvor {

class TransferHistory;
class VaComm;

// The unit's line settings, 9600 baud 8N1, for every program that talks to it.
void UseUnitLine(VaComm& comm);

// How the session times the wait for an answer; the session alone says
// when silence is silence.
enum class AnswerClock {
    // The window's: its readiness tick, which runs from the window's start,
    // calls Tick(), and the sixth tick after the write without a data event
    // is silence (2.5 to 3 s). Any data event ends the wait, also one whose
    // bytes another program took, and every byte is an answer.
    WindowTicks,
    // sekvor-send's: the wait starts once the frame's last byte has left
    // the port and lasts ReplyTimeoutMs on a monotonic clock, never less.
    // Only a byte ends it; bytes that came before the frame had left, or
    // before any frame, answer nothing (they are an earlier frame's late
    // answer). Decided is emitted once with the outcome.
    FromTheWrite,
};

// One transfer, from the frame to its outcome, the same for the window and
// for sekvor-send: the frame goes out in one write and the wait begins; the
// first data event answers it; silence, a failing port or the end of the
// program cuts it short.
//
// The callers only show or print: each call says what to tell the user,
// and the session records the outcome in the transfer history once that
// has been shown (from the event loop, or at the latest in Flush), so that
// recording never delays a message.
//
// Kept for the window: as the unit's users know it, nothing ties a reply to
// a frame: any data event ends the wait, a frame sent while waiting
// restarts the count, and closing the port during the wait still ends in
// the time-out.
class TransferSession : public QObject {
    Q_OBJECT

public:
    TransferSession(VaComm& comm, TransferHistory& history, AnswerClock clock = AnswerClock::WindowTicks,
                    QObject* parent = nullptr);
    ~TransferSession() override; // records what is still to be recorded

    TransferSession(const TransferSession&) = delete;
    TransferSession& operator=(const TransferSession&) = delete;

    // Writes the frame built from fileTexts (their file bytes) in one write
    // and starts the wait. True when every byte went out within the write
    // time-out; otherwise the frame is recorded as a port error. A write the
    // system refuses throws EVaCommError, and is recorded the same way.
    bool Send(const TransferFrame& frame, const AdvanceBreakpoints& fileTexts);

    // The data event: takes every byte waiting (ReplyText) and says which
    // message they call for. With WindowTicks it ends the wait first.
    ReplyMessage DataEvent();
    const std::string& ReplyText() const { return replyText_; }

    // The end of the window's readiness tick: Timeout on the sixth tick
    // after a frame without an answer, once. Nothing with FromTheWrite.
    ReplyMessage Tick();

    // Whether the answer to the frame may belong to an earlier one (see
    // TransferHistory): a "stored" is then no proof that this curve is.
    bool AnswerUncertain() const;

    // An error of the port reached the application. A serial error while a
    // frame waits makes its outcome a port error; other errors are none of
    // the transfer's business.
    void PortFailed(const std::exception_ptr& error);

    // The program ends: a frame still waiting is recorded as interrupted.
    void Finish();

    // Records now what waits for the event loop.
    void Flush();

    const ReplyWait& Wait() const { return wait_; }

signals:
    // FromTheWrite: the wait is over, with the message for the answer
    // (ReplyText holds its bytes) or Timeout; once per frame.
    void Decided(sekvor::ReplyMessage message);

private:
    void Later(std::function<void()> record);
    void BoundReached();
    void Decide(ReplyMessage message);

    VaComm& comm_;
    TransferHistory& history_;
    const AnswerClock clock_;
    ReplyWait wait_;
    std::string replyText_;
    std::vector<std::function<void()>> records_; // in the order they happened
    // FromTheWrite: the frame waits while undecided; the timer only wakes
    // the check, the deadline decides.
    bool frameSent_ = false;
    bool undecided_ = false;
    QDeadlineTimer deadline_;
    QTimer bound_;
};

} // namespace sekvor
