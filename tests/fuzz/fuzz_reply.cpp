// The reply wait and the line-error decoding, fed random streams of events:
// frames written, data events with random bytes, ticks, error masks.

#include "characteristic/reply.h"
#include "serial/line_errors.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sekvor::ReplyWait wait;
    std::size_t i = 0;
    int ticksSinceFrame = -1; // -1: no frame since the wait last ended
    while (i < size) {
        // One byte drives each step: the low two bits choose the event, and for a data event the
        // upper six give the length. 13 is event 1 with three bytes.
        const std::uint8_t op = data[i++];
        switch (op % 4) {
        case 0:
            wait.FrameWritten();
            ticksSinceFrame = 0;
            break;
        case 1: {
            // Capped at what is left of the input, so the copy stays inside it; the length may be
            // zero.
            const std::size_t n = std::min<std::size_t>(op >> 2, size - i);
            const std::string bytes(reinterpret_cast<const char*>(data + i), n);
            i += n;
            wait.DataEvent();
            const sekvor::ReplyMessage m = sekvor::ReplyMessageFor(bytes);
            // An empty reply counts as a first byte of 0 and must give no message. Time-out comes
            // from ticks alone, whatever the bytes are.
            const unsigned char first = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
            const bool shows = first >= 1 && first <= 3;
            if ((m != sekvor::ReplyMessage::None) != shows || m == sekvor::ReplyMessage::Timeout)
                std::abort();
            // Data ends the wait even when the bytes are empty or give no message.
            if (wait.AwaitingReply())
                std::abort();
            ticksSinceFrame = -1;
            break;
        }
        case 2: {
            const sekvor::ReplyMessage m = wait.ReplyTimeoutStep();
            // Without a pending frame the count stays at -1, so such ticks must stay silent.
            if (ticksSinceFrame >= 0)
                ++ticksSinceFrame;
            // The time-out comes on the sixth tick after the last frame, once.
            const bool expected = ticksSinceFrame == sekvor::ReplyTimeoutTicks;
            if ((m == sekvor::ReplyMessage::Timeout) != expected ||
                (m != sekvor::ReplyMessage::Timeout && m != sekvor::ReplyMessage::None))
                std::abort();
            if (expected)
                ticksSinceFrame = -1;
            break;
        }
        case 3: {
            std::uint32_t mask = 0;
            // Input that ends early gives a shorter mask, or 0, which must decode to no lines.
            for (int b = 0; b < 4 && i < size; ++b)
                mask = (mask << 8) | data[i++];
            const auto lines = sekvor::DecodeLineErrors(mask);
            // One line for each set bit inside 0x9F1F, none for the others: 0x23 leaves 0x03, so
            // two lines.
            if (lines.size() != static_cast<std::size_t>(std::popcount(mask & 0x9F1Fu)))
                std::abort();
            break;
        }
        }
        if (wait.ReplyCountdown() < 0 || wait.ReplyCountdown() > sekvor::ReplyTimeoutTicks)
            std::abort();
    }
    return 0;
}
