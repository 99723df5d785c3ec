#include "advance_table.h"

#include "decimal.h"

#include <cmath>

namespace sekvor {

namespace {

struct Segment {
    int upperField; // index into AdvanceBreakpoints
    int lowerField; // -1: the fixed 800 rpm / 0 degree point
    int divisor;    // 50 rpm steps between the two breakpoints
    int firstEntry;
    int entryCount;
};

// Segments 1 to 9 stop one step short of their lower breakpoint, whose
// entry opens the next segment; the last one also fills 800 rpm.
constexpr std::array<Segment, 10> Segments{{
    {9, 8, 20, 0, 20},   // 7000 -> 6000
    {8, 7, 20, 20, 20},  // 6000 -> 5000
    {7, 6, 20, 40, 20},  // 5000 -> 4000
    {6, 5, 10, 60, 10},  // 4000 -> 3500
    {5, 4, 10, 70, 10},  // 3500 -> 3000
    {4, 3, 10, 80, 10},  // 3000 -> 2500
    {3, 2, 10, 90, 10},  // 2500 -> 2000
    {2, 1, 10, 100, 10}, // 2000 -> 1500
    {1, 0, 10, 110, 10}, // 1500 -> 1000
    {0, -1, 4, 120, 4},  // 1000 -> 800, whose entry 124 is set apart
}};

// The original ran with the FPU's overflow trap on: a result beyond the
// double range ended the command. Reproduce that on every stored value.
double Checked(double v)
{
    if (!std::isfinite(v))
        throw ArithmeticError("floating point overflow");
    return v;
}

} // namespace

void BuildAdvanceTable(AdvanceTable& table, const AdvanceBreakpoints& texts, std::string_view separator)
{
    for (const Segment& seg : Segments) {
        const double hi = ConvertDecimal(texts[seg.upperField], separator);
        const double lo = seg.lowerField < 0 ? 0.0 : ConvertDecimal(texts[seg.lowerField], separator);
        // Repeated subtraction, not hi - k*step: the device was programmed
        // with exactly these roundings and the frames must not change.
        const double step = Checked(Checked(hi - lo) / seg.divisor);
        double value = hi;
        for (int k = 0; k < seg.entryCount; ++k) {
            table[seg.firstEntry + k].Advance = value;
            value = Checked(value - step);
        }
    }
    table[AdvanceTableSize - 1].Advance = 0.0;
}

bool CheckAdvanceRange(const AdvanceTable& table, double& maxAdvance)
{
    double largest = 0.0;
    double smallest = 255.0; // Kept: the old scan's start; no curve reaches it
    for (const AdvancePoint& p : table) {
        if (p.Advance > largest)
            largest = p.Advance;
        if (p.Advance < smallest)
            smallest = p.Advance;
    }
    if (largest > MaxAllowedAdvance || smallest < MinAllowedAdvance)
        return false;
    maxAdvance = largest;
    return true;
}

namespace {

// Kept: 2778 is 10^6/360 rounded up, as the unit's firmware was built
// around it; T*H is then roughly the time in microseconds the crank needs
// for the angle. 0.9216 turns microseconds into ticks of 921.6 kHz.
constexpr double MicrosecondsPerDegreeAtOneRevPerSecond = 2778;
constexpr double TicksPerMicrosecond = 0.9216;
constexpr double TimerTop = 65535;

} // namespace

double TimerCountFor(double degreesBelowTop, int rpm)
{
    // Kept: the order of the operations is the old program's; the counts
    // are byte-exact only this way.
    const double h = degreesBelowTop * MicrosecondsPerDegreeAtOneRevPerSecond;
    const double t = 60.0 / rpm;
    return TimerTop - t * h * TicksPerMicrosecond;
}

double DelayMicrosecondsOfCount(double count)
{
    return (TimerTop - count) / TicksPerMicrosecond;
}

double DegreesBelowTopOfCount(double count, int rpm)
{
    return DelayMicrosecondsOfCount(count) / (MicrosecondsPerDegreeAtOneRevPerSecond * 60.0 / rpm);
}

void ComputeTimerCounts(AdvanceTable& table, double maxAdvance)
{
    for (int i = 0; i < AdvanceTableSize; ++i)
        table[i].TimerCount = TimerCountFor(maxAdvance - table[i].Advance, SpeedOfEntry(i));
}

} // namespace sekvor
