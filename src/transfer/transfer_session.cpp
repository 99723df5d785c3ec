#include "transfer_session.h"

#include "files/transfer_history.h"
#include "serial/comm_error.h"
#include "serial/va_comm.h"

#include <QTimer>

namespace sekvor {

TransferSession::TransferSession(VaComm& comm, TransferHistory& history, QObject* parent)
    : QObject(parent), comm_(comm), history_(history)
{}

TransferSession::~TransferSession()
{
    Flush();
}

bool TransferSession::Send(const TransferFrame& frame, const AdvanceBreakpoints& fileTexts)
{
    bool complete = false;
    try {
        complete = comm_.SendString(std::string(frame.begin(), frame.end()));
    } catch (const EVaCommError& e) {
        // Some bytes may have reached the unit; say what happened.
        Flush();
        history_.FrameWritten(fileTexts, comm_.PortNum(), comm_.DeviceTarget());
        history_.PortFailed(e.what());
        throw;
    }
    // Only now: a reply can never be handled before the wait has begun.
    wait_.FrameWritten();
    // Nothing can change the texts between the frame and this line. The
    // frame before this one, if still waiting, gets its line first.
    Flush();
    history_.FrameWritten(fileTexts, comm_.PortNum(), comm_.DeviceTarget());
    // Bytes left unsent: whatever the unit makes of the rest, this frame
    // did not reach it as sent. (The window still waits, as it always has.)
    if (!complete)
        history_.PortFailed(EVaCommError::WriteTimedOut().what());
    return complete;
}

ReplyMessage TransferSession::DataEvent()
{
    // First, so that a read that fails still leaves no time-out pending.
    wait_.DataEvent();
    replyText_ = comm_.ReadAvailable();
    if (!replyText_.empty())
        Later([this, bytes = replyText_] { history_.Answered(bytes); });
    return ReplyMessageFor(replyText_);
}

ReplyMessage TransferSession::Tick()
{
    const ReplyMessage message = wait_.ReplyTimeoutStep();
    if (message == ReplyMessage::Timeout)
        Later([this] { history_.TimedOut(); });
    return message;
}

void TransferSession::Expire()
{
    wait_.DataEvent(); // and no second time-out after this one
    Later([this] { history_.TimedOut(); });
}

void TransferSession::PortFailed(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EVaCommError& e) {
        Later([this, what = std::string(e.what())] { history_.PortFailed(what); });
    } catch (...) {
        // Not the port's: the transfer goes on as it was.
    }
}

void TransferSession::Finish()
{
    Flush();
    history_.Interrupted();
}

void TransferSession::Later(std::function<void()> record)
{
    records_.push_back(std::move(record));
    if (records_.size() == 1)
        QTimer::singleShot(0, this, [this] { Flush(); });
}

void TransferSession::Flush()
{
    // A record may take a moment (a restore point on a slow disk) but never
    // runs a loop of events, so nothing is added while these run.
    std::vector<std::function<void()>> due;
    due.swap(records_);
    for (const auto& record : due)
        record();
}

} // namespace sekvor
