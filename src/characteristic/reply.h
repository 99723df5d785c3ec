#pragma once

#include <string_view>

namespace sekvor {

// What the user is to be told after a reply byte, a tick or nothing at all.
enum class ReplyMessage { None, TransferError, NoEeprom, Stored, Timeout };

// The unit's one-byte answers; every other first byte shows nothing.
enum ReplyCode : unsigned char { ReplyTransferError = 1, ReplyNoEeprom = 2, ReplyStored = 3 };

inline constexpr int ReplyTimeoutTicks = 6;

// The message for the bytes of one data event.
// Kept: the first byte decides and the rest are ignored, and a first byte
// other than 1, 2 or 3 shows nothing, as the unit's users know it.
ReplyMessage ReplyMessageFor(std::string_view bytes);

// The Czech text of a message box; empty for ReplyMessage::None. UTF-8.
std::string_view ReplyMessageText(ReplyMessage message);

// Message texts of the transfer command's own checks. UTF-8.
inline constexpr std::string_view ConversionErrorText = "Chybně zadaná hodnota! Zkuste změnit des.oddělovač.";
inline constexpr std::string_view RangeErrorText = "Zadaný sekvor není v požadovaném intervalu <0,35>!";

// The wait for the unit's answer after a frame has been written.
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
