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
    // Where v lies between min (0) and max (1); safe for ends as far apart
    // as -DBL_MAX and DBL_MAX.
    double Fraction(double v) const;
};

// Rounds the data range outwards to a readable one: the tick step is 1, 2
// or 5 times a power of ten, chosen so that about `targetTicks` intervals
// cover the data, and both ends fall on a tick. An empty range (a flat
// line) is widened to one unit above it, or on both sides when not at 0.
// Any finite data gives finite ends: an end that would round beyond the
// double range stays at the largest double.
AxisScale NiceScale(double dataMin, double dataMax, int targetTicks);

// A number as the patterns "#,##0.##" (maxDecimals 2) and "#,##0.###" (3)
// write it: thousands grouped, at least one digit before the separator, at
// most maxDecimals after it, trailing zeros and a bare separator left out.
// From 1E18 on, as those patterns do, scientific notation with up to 15
// significant digits ("1,5E+20"). FormatDecimal (files/locale_text.h) writes
// it, as every number the user reads.
std::string FormatNumber(double value, int maxDecimals, std::string_view groupSeparator,
                         std::string_view decimalSeparator);

} // namespace sekvor
