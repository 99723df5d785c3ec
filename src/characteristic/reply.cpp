#include "reply.h"

namespace sekvor {

std::string_view ReplyMessageText(ReplyMessage message)
{
    switch (message) {
    case ReplyMessage::TransferError: return "Došlo k chybě přenosu dat! Zkuste přenést data znovu.";
    case ReplyMessage::NoEeprom: return "Nebyla nalezena paměť EEPROM!";
    case ReplyMessage::Stored: return "Nová charakterstika sekvoru byla úspěšně uložena do paměti.";
    case ReplyMessage::Timeout: return "Zařízení neodpovidá!";
    case ReplyMessage::None: break;
    }
    return {};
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
    switch (static_cast<unsigned char>(bytes.front())) {
    case ReplyTransferError: return ReplyMessage::TransferError;
    case ReplyNoEeprom: return ReplyMessage::NoEeprom;
    case ReplyStored: return ReplyMessage::Stored;
    default: return ReplyMessage::None;
    }
}

ReplyMessage ReplyWait::ReplyTimeoutStep()
{
    if (!awaitingReply_)
        return ReplyMessage::None;
    if (replyCountdown_ < 2) {
        awaitingReply_ = false;
        return ReplyMessage::Timeout;
    }
    --replyCountdown_;
    return ReplyMessage::None;
}

} // namespace sekvor
