#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sekvor {

// An axis range and its labelled ticks, chosen from the data.
struct AxisScale {
    double min = 0.0;
    double max = 1.0;
    double step = 0.2;

    std::vector<double> Ticks() const;
};

// Rounds the data range outwards to a readable one: the tick step is 1, 2
// or 5 times a power of ten, chosen so that about `targetTicks` intervals
// cover the data, and both ends fall on a tick. An empty range (a flat
// line) is widened to one unit above it, or on both sides when not at 0.
AxisScale NiceScale(double dataMin, double dataMax, int targetTicks);

// A number as the patterns "#,##0.##" (maxDecimals 2) and "#,##0.###" (3)
// write it: thousands grouped, at least one digit before the separator, at
// most maxDecimals after it, trailing zeros and a bare separator left out.
std::string FormatNumber(double value, int maxDecimals, std::string_view groupSeparator,
                         std::string_view decimalSeparator);

} // namespace sekvor
