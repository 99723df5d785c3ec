#pragma once

#include "outcome_words.h"

#include <optional>
#include <string_view>

namespace sekvor {

// What the user is to be told after a reply byte, a tick or nothing at all.
enum class ReplyMessage { None, TransferError, NoEeprom, Stored, Timeout };

// The unit's one-byte answers; every other first byte shows nothing.
enum ReplyCode : unsigned char { ReplyTransferError = 1, ReplyNoEeprom = 2, ReplyStored = 3 };

// The window's readiness tick, which also times the wait for an answer:
// silence is the sixth tick after the write without a data event. The
// whole wait, 3 s, is what sekvor-send gives the unit from the write on.
inline constexpr int ReplyTickMs = 500;
inline constexpr int ReplyTimeoutTicks = 6;
inline constexpr int ReplyTimeoutMs = ReplyTickMs * ReplyTimeoutTicks;

// What each outcome of a frame means, for everyone who says it: the
// window's message box, the word in transfers.log (and the history's Czech
// for it, in OutcomeWords) and sekvor-send's exit status. One row per message; None stands for any first byte that is
// no known answer ("other answer XX" in the log).
struct AnswerMeaning {
    ReplyMessage message;
    std::optional<unsigned char> byte; // the answer that calls for it; none for silence and others
    std::string_view text;             // the message box (Czech, UTF-8); empty: nothing is shown
    OutcomeWord word;                  // transfers.log's outcome
    int exitStatus;                    // sekvor-send's
    // sekvor-send's status when the answer may belong to an earlier frame.
    // Only "stored" differs: 0 must mean that this curve is stored.
    int exitStatusUncertain;
};

inline constexpr AnswerMeaning AnswerMeanings[] = {
    {ReplyMessage::TransferError, ReplyTransferError, "Došlo k chybě přenosu dat! Zkuste přenést data znovu.",
     OutcomeWord::TransferError, 6, 6},
    {ReplyMessage::NoEeprom, ReplyNoEeprom, "Nebyla nalezena paměť EEPROM!", OutcomeWord::NoEeprom, 7, 7},
    {ReplyMessage::Stored, ReplyStored, "Nová charakterstika sekvoru byla úspěšně uložena do paměti.",
     OutcomeWord::Stored, 0, 12},
    {ReplyMessage::None, std::nullopt, "", OutcomeWord::OtherAnswer, 8, 8},
    {ReplyMessage::Timeout, std::nullopt, "Zařízení neodpovidá!", OutcomeWord::NoAnswer, 9, 9},
};

// The row for a message (every message has one).
const AnswerMeaning& MeaningOf(ReplyMessage message);

// The message for the bytes of one data event.
// Kept: the first byte decides and the rest are ignored, and a first byte
// other than 1, 2 or 3 shows nothing, as the unit's users know it.
ReplyMessage ReplyMessageFor(std::string_view bytes);

// The Czech text of a message box; empty for ReplyMessage::None. UTF-8.
inline std::string_view ReplyMessageText(ReplyMessage message)
{
    return MeaningOf(message).text;
}

// The wait for the unit's answer after a frame has been written, counted
// in the window's readiness ticks.
// Kept: it is counted in readiness ticks, not in time, and nothing ties a
// reply to a frame: any data event ends the wait, and closing the port
// during it still ends in the time-out box.
class ReplyWait {
public:
    bool AwaitingReply() const { return awaitingReply_; }
    int ReplyCountdown() const { return replyCountdown_; }

    // Called only once the write has returned, so a reply can never be
    // handled before the wait has begun.
    void FrameWritten();

    // A data event ends the wait first, before anything is read, so a read
    // that fails still leaves no time-out pending.
    void DataEvent() { awaitingReply_ = false; }

    // The end of every readiness tick. The flag is cleared before the
    // message is returned, so ticks running under the open box stay quiet.
    ReplyMessage ReplyTimeoutStep();

private:
    bool awaitingReply_ = false;
    int replyCountdown_ = 0;
};

} // namespace sekvor
