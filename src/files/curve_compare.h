#pragma once

#include "characteristic/advance_table.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace sekvor {

// One speed of two curves side by side, as the texts were typed.
struct SpeedChange {
    int rpm = 0;
    QString before;
    QString after;
    std::optional<double> delta; // after - before, when both are numbers
    bool changed = false;        // the texts differ (a number or not)
};

// The ten speeds of `before` against `after`, numbers read with separator.
std::array<SpeedChange, BreakpointCount> CompareCurves(const AdvanceBreakpoints& before,
                                                       const AdvanceBreakpoints& after, std::string_view separator);
inline std::array<SpeedChange, BreakpointCount> CompareCurves(const AdvanceBreakpoints& before,
                                                              const AdvanceBreakpoints& after, char separator)
{
    return CompareCurves(before, after, std::string_view(&separator, 1));
}

// Degrees as a change is shown and compared: rounded to hundredths, with
// the places it needs ("2", "0,5", "0,04"), the given separator. A warning
// compares what it shows, so "5" is never "more than 5".
qint64 DegreesInHundredths(double degrees);
QString DegreesText(double degrees, std::string_view separator);

// "3000 ot/min: 22 → 24,5 (+2,5°)"; the change with the given separator. A
// change too small for hundredths is "(+<0,01°)", never "(+0°)".
QString DescribeChange(const SpeedChange& change, std::string_view separator);

// The lines of the speeds that change, or none.
std::vector<QString> DescribeChanges(const std::array<SpeedChange, BreakpointCount>& changes,
                                     std::string_view separator);
inline std::vector<QString> DescribeChanges(const std::array<SpeedChange, BreakpointCount>& changes, char separator)
{
    return DescribeChanges(changes, std::string_view(&separator, 1));
}

// The largest change in degrees, either way (0 with none).
double LargestChange(const std::array<SpeedChange, BreakpointCount>& changes);

// The ten values for the chart, or nothing when one is no number.
std::optional<std::array<double, BreakpointCount>> CurveValues(const AdvanceBreakpoints& texts,
                                                               std::string_view separator);
inline std::optional<std::array<double, BreakpointCount>> CurveValues(const AdvanceBreakpoints& texts, char separator)
{
    return CurveValues(texts, std::string_view(&separator, 1));
}

} // namespace sekvor
