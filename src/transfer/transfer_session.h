#pragma once

#include "characteristic/advance_table.h"
#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"

#include <QObject>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace sekvor {

class TransferHistory;
class VaComm;

// One transfer, from the frame to its outcome, the same for the window and
// for sekvor-send: the frame goes out in one write and the wait begins; the
// first data event answers it; the sixth readiness tick without one is
// silence; a failing port or the end of the program cuts it short.
//
// The callers only show or print: each call says what to tell the user,
// and the session records the outcome in the transfer history once that
// has been shown (from the event loop, or at the latest in Flush), so that
// recording never delays a message.
//
// Kept: as the unit's users know it, nothing ties a reply to a frame: any
// data event ends the wait, a frame sent while waiting restarts the count,
// and closing the port during the wait still ends in the time-out.
class TransferSession : public QObject {
    Q_OBJECT

public:
    TransferSession(VaComm& comm, TransferHistory& history, QObject* parent = nullptr);
    ~TransferSession() override; // records what is still to be recorded

    TransferSession(const TransferSession&) = delete;
    TransferSession& operator=(const TransferSession&) = delete;

    // Writes the frame built from fileTexts (their file bytes) in one write
    // and starts the wait. True when every byte went out within the write
    // time-out; otherwise the frame is recorded as a port error. A write the
    // system refuses throws EVaCommError, and is recorded the same way.
    bool Send(const TransferFrame& frame, const AdvanceBreakpoints& fileTexts);

    // The data event: ends the wait first, then takes every byte waiting
    // (ReplyText) and says which message they call for.
    ReplyMessage DataEvent();
    const std::string& ReplyText() const { return replyText_; }

    // The end of a readiness tick: Timeout on the sixth tick after a frame
    // without an answer, once.
    ReplyMessage Tick();

    // The caller's own bound on the wait has passed (sekvor-send's six
    // ticks after the write): a frame still without an answer is silence,
    // even where a data event that brought no byte (another program read
    // it first) ended the wait without one.
    void Expire();

    // An error of the port reached the application. A serial error while a
    // frame waits makes its outcome a port error; other errors are none of
    // the transfer's business.
    void PortFailed(const std::exception_ptr& error);

    // The program ends: a frame still waiting is recorded as interrupted.
    void Finish();

    // Records now what waits for the event loop.
    void Flush();

    const ReplyWait& Wait() const { return wait_; }

private:
    void Later(std::function<void()> record);

    VaComm& comm_;
    TransferHistory& history_;
    ReplyWait wait_;
    std::string replyText_;
    std::vector<std::function<void()>> records_; // in the order they happened
};

} // namespace sekvor
