#pragma once

#include "advance_table.h"
#include "transfer_frame.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sekvor {

// What a timing light should show at an engine speed once the unit holds a
// frame: the unit cannot be read back, so the strobe is the only check of
// what it stored, and the values to hold it against come from what it was
// sent, not from what was typed.
struct ExpectedAdvance {
    int rpm = 0;
    double degrees = 0.0;
    // The count the frame carries for this speed, when it carries one; the
    // degrees are then worked back from it (a whole tick, so they may lie a
    // few hundredths away from the table's value).
    std::optional<std::uint16_t> count;
};

inline constexpr int LowestCheckSpeed = 800;
inline constexpr int HighestCheckSpeed = 7000;

// The check speeds a workshop uses unless it chooses others.
inline constexpr std::array<int, 9> DefaultCheckSpeeds{1000, 1500, 2000, 2500, 3000, 3500, 4000, 5000, 6000};

// The advance a count stands for at `rpm`, on a curve whose largest
// advance is maxAdvance: the inverse of TimerCountFor.
double AdvanceOfCount(std::uint16_t count, int rpm, double maxAdvance);

// The largest Advance of a table whose counts have been computed (the top
// every count lies below).
double TopOfTable(const AdvanceTable& table);

// The 16-bit count the frame carries for `rpm`, if it carries that speed.
std::optional<std::uint16_t> FrameCountAt(const TransferFrame& frame, int rpm);

// The expected advance at `rpm`: from the frame's count where the frame
// carries the speed, otherwise from the table (between two of its 50 rpm
// entries on the straight line that joins them). Nothing outside 800 ...
// 7000 rpm, where the unit has no table.
std::optional<ExpectedAdvance> ExpectedAdvanceAt(const AdvanceTable& table, const TransferFrame& frame, int rpm);

} // namespace sekvor
