/*
 * Takes the breakpoint texts through table, range check and timer counts to the bytes of a frame.
 * The order matters: the counts are computed only for a table that passed the range check, and
 * framing reads them back from that table.
 */
#include "transfer_frame.h"

#include <cmath>

namespace sekvor {

std::uint16_t RoundTimerCount(double timerCount)
{
    // The range check keeps counts in 58814.46 ... 65535; the clamp only keeps
    // a caller that skipped it away from undefined conversions.
    double whole = std::floor(timerCount);
    if (timerCount - whole >= 0.5)
        whole += 1.0;
    // Written as a negation so that NaN, which fails any comparison, also gives 0.
    if (!(whole >= 0.0))
        return 0;
    if (whole > 65535.0)
        return 65535;
    return static_cast<std::uint16_t>(whole);
}

std::uint8_t XorChecksum(std::string_view data, std::size_t leaveOut)
{
    if (leaveOut >= data.size())
        return 0;
    const auto covered = static_cast<std::uint8_t>(data.size() - leaveOut);
    std::uint8_t sum = 0;
    for (std::uint8_t i = 0; i < covered; ++i)
        sum ^= static_cast<std::uint8_t>(data[i]);
    return sum;
}

TransferFrame BuildTransferFrame(const AdvanceTable& table)
{
    TransferFrame frame{};
    std::size_t at = 0;
    for (int speed : FrameSpeeds) {
        // Table rows go down from 700 in steps of 5, so speed 700 reads row 0 and speed 80 row
        // 124.
        const std::uint16_t v = RoundTimerCount(table[TableIndexOfFrameSpeed(speed)].TimerCount);
        frame[at++] = static_cast<std::uint8_t>(v >> 8);
        frame[at++] = static_cast<std::uint8_t>(v & 0xFF);
    }
    // Here at is 92, so the checksum covers the 46 counts and fills the last byte.
    frame[at] = XorChecksum(std::string_view(reinterpret_cast<const char*>(frame.data()), at), 0);
    return frame;
}

std::optional<TransferFrame> PrepareTransferFrame(AdvanceTable& table, const AdvanceBreakpoints& texts,
                                                  std::string_view separator)
{
    BuildAdvanceTable(table, texts, separator);
    double maxAdvance = 0.0;
    if (!CheckAdvanceRange(table, maxAdvance))
        return std::nullopt;
    ComputeTimerCounts(table, maxAdvance);
    return BuildTransferFrame(table);
}

} // namespace sekvor
