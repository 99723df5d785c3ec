#pragma once

#include "advance_table.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sekvor {

// Speeds in tens of rpm carried by the frame, in frame order.
inline constexpr std::array<int, 46> FrameSpeeds{
    700, 560, 500, 460, 420, 380, 340, 300, 280, 270, 260, 255, 250, 245, 240, 235, 230, 225, 220, 215, 210, 205, 200,
    195, 190, 185, 180, 175, 170, 165, 160, 155, 150, 145, 140, 135, 130, 125, 120, 115, 110, 105, 100, 95,  90,  80};

constexpr int TableIndexOfFrameSpeed(int tensOfRpm)
{
    return (700 - tensOfRpm) / 5;
}

// 46 big-endian 16-bit counts and one XOR byte; no header, length or end.
constexpr std::size_t TransferFrameSize = 2 * FrameSpeeds.size() + 1;
using TransferFrame = std::array<std::uint8_t, TransferFrameSize>;

// A TimerCount made whole: nearest integer, halves upward.
std::uint16_t RoundTimerCount(double timerCount);

// XOR of the bytes of data before the last leaveOut ones.
// Kept: the counter that walks the bytes is 8 bits wide, as in the unit's firmware tools: only
// (length - leaveOut) mod 256 bytes are covered, so it serves 255 at most.
std::uint8_t XorChecksum(std::string_view data, std::size_t leaveOut);

TransferFrame BuildTransferFrame(const AdvanceTable& table);

// The whole way from the ten texts to the frame: build the table, check its
// range, compute the counts, frame them. Returns nothing when the curve
// leaves 0 ... 35 degrees; throws ConversionError or ArithmeticError.
std::optional<TransferFrame> PrepareTransferFrame(AdvanceTable& table, const AdvanceBreakpoints& texts,
                                                  std::string_view separator);
inline std::optional<TransferFrame> PrepareTransferFrame(AdvanceTable& table, const AdvanceBreakpoints& texts,
                                                         char separator)
{
    return PrepareTransferFrame(table, texts, std::string_view(&separator, 1));
}

// What the window and the tools say when PrepareTransferFrame refuses the
// texts: ConversionError, and a curve outside 0 ... 35 degrees. UTF-8.
inline constexpr std::string_view ConversionErrorText = "Chybně zadaná hodnota! Zkuste změnit des.oddělovač.";
inline constexpr std::string_view RangeErrorText = "Zadaný sekvor není v požadovaném intervalu <0,35>!";

} // namespace sekvor
