#include "transfer_session.h"

#include "files/transfer_history.h"
#include "serial/comm_error.h"
#include "serial/va_comm.h"

#include <algorithm>

namespace sekvor {

void UseUnitLine(VaComm& comm)
{
    comm.SetBaudrate(Baudrate::br9600);
    comm.SetDatabits(Databits::db8);
    comm.SetStopbits(Stopbits::sb1);
    comm.SetParity(Parity::paNone);
}

TransferSession::TransferSession(VaComm& comm, TransferHistory& history, AnswerClock clock, QObject* parent)
    : QObject(parent), comm_(comm), history_(history), clock_(clock)
{
    // Precise: a coarse timer may fire up to 5 % early, and the unit is
    // promised the whole wait. Even so the deadline, not the timer, decides.
    bound_.setTimerType(Qt::PreciseTimer);
    bound_.setSingleShot(true);
    connect(&bound_, &QTimer::timeout, this, [this] { BoundReached(); });
}

TransferSession::~TransferSession()
{
    Flush();
}

bool TransferSession::Send(const TransferFrame& frame, const AdvanceBreakpoints& fileTexts)
{
    bool complete = false;
    try {
        // A byte that came before the last byte of the frame had left
        // cannot be its answer: an earlier frame's, if anything.
        std::string early = clock_ == AnswerClock::FromTheWrite ? comm_.ReadAvailable() : std::string();
        complete = comm_.SendString(std::string(frame.begin(), frame.end()));
        if (clock_ == AnswerClock::FromTheWrite) {
            early += comm_.Drain(VaComm::WriteTimeout);
            history_.EarlierAnswer(comm_.PortNum(), comm_.DeviceTarget(), early);
        }
    } catch (const EVaCommError& e) {
        // Some bytes may have reached the unit; say what happened.
        Flush();
        history_.FrameWritten(fileTexts, comm_.PortNum(), comm_.DeviceTarget());
        history_.PortFailed(e.what());
        throw;
    }
    // Only now: a reply can never be handled before the wait has begun.
    wait_.FrameWritten();
    if (clock_ == AnswerClock::FromTheWrite) {
        frameSent_ = true;
        undecided_ = true;
        deadline_ = QDeadlineTimer(ReplyTimeoutMs, Qt::PreciseTimer);
        bound_.start(ReplyTimeoutMs);
    }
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
    if (clock_ == AnswerClock::FromTheWrite) {
        replyText_ = comm_.ReadAvailable();
        if (!frameSent_) {
            // Before the frame: a late answer to an earlier one.
            history_.EarlierAnswer(comm_.PortNum(), comm_.DeviceTarget(), replyText_);
            replyText_.clear();
            return ReplyMessage::None;
        }
        if (replyText_.empty())
            return ReplyMessage::None; // another program took the bytes: still waiting
        const ReplyMessage message = ReplyMessageFor(replyText_);
        Later([this, bytes = replyText_] { history_.Answered(bytes); }); // late ones too
        if (undecided_)
            Decide(message);
        return message;
    }
    // First, so that a read that fails still leaves no time-out pending.
    wait_.DataEvent();
    replyText_ = comm_.ReadAvailable();
    if (!replyText_.empty())
        Later([this, bytes = replyText_] { history_.Answered(bytes); });
    return ReplyMessageFor(replyText_);
}

ReplyMessage TransferSession::Tick()
{
    if (clock_ != AnswerClock::WindowTicks)
        return ReplyMessage::None;
    const ReplyMessage message = wait_.ReplyTimeoutStep();
    if (message == ReplyMessage::Timeout)
        Later([this] { history_.TimedOut(); });
    return message;
}

void TransferSession::BoundReached()
{
    if (!undecided_)
        return;
    if (!deadline_.hasExpired()) {
        // Early after all: sleep again for what is left.
        bound_.start(static_cast<int>(std::max<qint64>(1, deadline_.remainingTime())));
        return;
    }
    // An answer already queued, whose event has not run yet, came in time.
    DataEvent();
    if (!undecided_)
        return;
    Later([this] { history_.TimedOut(); });
    replyText_.clear();
    Decide(ReplyMessage::Timeout);
}

void TransferSession::Decide(ReplyMessage message)
{
    undecided_ = false;
    bound_.stop();
    wait_.DataEvent();
    emit Decided(message);
}

bool TransferSession::AnswerUncertain() const
{
    return history_.AnswerUncertain();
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
    bound_.stop();
    undecided_ = false;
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
