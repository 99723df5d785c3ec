#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sekvor {

// The ten typed advances, in degrees, for 1000, 1500, 2000, 2500, 3000,
// 3500, 4000, 5000, 6000 and 7000 rpm, in this order, as the user typed them.
constexpr int BreakpointCount = 10;
using AdvanceBreakpoints = std::array<std::string, BreakpointCount>;
inline constexpr std::array<int, BreakpointCount> BreakpointSpeeds{1000, 1500, 2000, 2500, 3000,
                                                                   3500, 4000, 5000, 6000, 7000};

struct AdvancePoint {
    double Advance = 0.0;    // degrees
    double TimerCount = 0.0; // not yet made whole
};

// One entry per 50 rpm, from 7000 rpm (entry 0) down to 800 rpm (entry 124).
constexpr int AdvanceTableSize = 125;
using AdvanceTable = std::array<AdvancePoint, AdvanceTableSize>;

constexpr int SpeedOfEntry(int index)
{
    return 7000 - 50 * index;
}

inline constexpr double MinAllowedAdvance = 0.0;
inline constexpr double MaxAllowedAdvance = 35.0;

// Fills every Advance from the texts by linear interpolation between the
// breakpoints, 800 rpm being fixed at 0. Texts are converted from 7000 rpm
// down; the first that does not convert throws ConversionError, a value
// whose arithmetic leaves the double range throws ArithmeticError.
// The separator is one character as ParseDecimal takes it.
void BuildAdvanceTable(AdvanceTable& table, const AdvanceBreakpoints& texts, std::string_view separator);
inline void BuildAdvanceTable(AdvanceTable& table, const AdvanceBreakpoints& texts, char separator)
{
    BuildAdvanceTable(table, texts, std::string_view(&separator, 1));
}

// True when every Advance lies in 0 ... 35 inclusive; the largest Advance
// (scanned from 0) is stored in maxAdvance on success.
bool CheckAdvanceRange(const AdvanceTable& table, double& maxAdvance);

// Sets every TimerCount from its Advance and maxAdvance.
void ComputeTimerCounts(AdvanceTable& table, double maxAdvance);

// The unit's timer, both ways. A count is 65535 less the ticks of the
// unit's 921.6 kHz clock for the time the crank needs, at `rpm`, to turn by
// the angle this speed's advance lies below the curve's largest one.
double TimerCountFor(double degreesBelowTop, int rpm);
// The time a count stands for, in microseconds, and the angle at `rpm`.
double DelayMicrosecondsOfCount(double count);
double DegreesBelowTopOfCount(double count, int rpm);

} // namespace sekvor
