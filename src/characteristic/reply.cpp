/*
 * Turns a data event's bytes, or a run of ticks without one, into a ReplyMessage, and finds the
 * AnswerMeanings row that says what it means.
 */
#include "reply.h"

namespace sekvor {

const AnswerMeaning& MeaningOf(ReplyMessage message)
{
    for (const AnswerMeaning& m : AnswerMeanings) {
        if (m.message == message)
            return m;
    }
    return AnswerMeanings[0]; // not reached: every message has its row
}

void ReplyWait::FrameWritten()
{
    awaitingReply_ = true;
    replyCountdown_ = ReplyTimeoutTicks;
}

ReplyMessage ReplyMessageFor(std::string_view bytes)
{
    if (bytes.empty())
        return ReplyMessage::None;
    for (const AnswerMeaning& m : AnswerMeanings) {
        if (m.byte && *m.byte == static_cast<unsigned char>(bytes.front()))
            return m.message;
    }
    return ReplyMessage::None;
}

ReplyMessage ReplyWait::ReplyTimeoutStep()
{
    if (!awaitingReply_)
        return ReplyMessage::None;
    // FrameWritten sets 6, so five ticks count down to 1 and the sixth, finding less than 2,
    // reports the time-out.
    if (replyCountdown_ < 2) {
        awaitingReply_ = false;
        return ReplyMessage::Timeout;
    }
    --replyCountdown_;
    return ReplyMessage::None;
}

} // namespace sekvor
