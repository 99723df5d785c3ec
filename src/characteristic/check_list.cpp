/*
 * ExpectedAdvanceAt tries the frame first and turns a count it finds back into degrees below the
 * table's top; other speeds are interpolated in the table. Table and frame must therefore come
 * from the same curve, or the counts are measured from the wrong top.
 */
#include "check_list.h"

#include <algorithm>

namespace sekvor {

double AdvanceOfCount(std::uint16_t count, int rpm, double maxAdvance)
{
    return maxAdvance - DegreesBelowTopOfCount(count, rpm);
}

double TopOfTable(const AdvanceTable& table)
{
    double top = 0.0; // as the range check scans: from 0
    for (const AdvancePoint& p : table)
        top = std::max(top, p.Advance);
    return top;
}

std::optional<std::uint16_t> FrameCountAt(const TransferFrame& frame, int rpm)
{
    if (rpm % 10 != 0)
        return std::nullopt;
    for (std::size_t k = 0; k < FrameSpeeds.size(); ++k) {
        if (FrameSpeeds[k] * 10 == rpm)
            return static_cast<std::uint16_t>(frame[2 * k] << 8 | frame[2 * k + 1]);
    }
    return std::nullopt;
}

std::optional<ExpectedAdvance> ExpectedAdvanceAt(const AdvanceTable& table, const TransferFrame& frame, int rpm)
{
    if (rpm < LowestCheckSpeed || rpm > HighestCheckSpeed)
        return std::nullopt;
    ExpectedAdvance e;
    e.rpm = rpm;
    e.count = FrameCountAt(frame, rpm);
    if (e.count) {
        e.degrees = AdvanceOfCount(*e.count, rpm, TopOfTable(table));
        return e;
    }
    // Entry i is 7000 - 50 i rpm: the one at or above rpm, and the next.
    const int upper = (HighestCheckSpeed - rpm) / 50;
    // At 800 rpm upper is already the last entry, 124; the clamp keeps lower inside the table.
    const int lower = std::min(upper + 1, AdvanceTableSize - 1);
    // For 1020 rpm, upper is 119 (1050 rpm), so the fraction is 30 / 50 = 0.6 of the way to entry
    // 120.
    const double fraction = static_cast<double>(SpeedOfEntry(upper) - rpm) / 50.0;
    e.degrees = table[upper].Advance + (table[lower].Advance - table[upper].Advance) * fraction;
    return e;
}

} // namespace sekvor
