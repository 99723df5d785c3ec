/*
 * Turns a raw data range into axis limits on round steps, and writes numbers as text for the
 * labels. NiceScale picks the step and moves both limits onto multiples of it, which is what lets
 * Ticks walk the range in a whole number of steps. FormatNumber shares no state with them and
 * takes its separators from the caller.
 */
#include "chart_scale.h"

#include <charconv>
#include <cmath>

namespace sekvor {

std::vector<double> AxisScale::Ticks() const
{
    std::vector<double> ticks;
    // Rounded, since a quotient such as 6.9999999 cut to 6 would lose the last tick.
    const int count = static_cast<int>(std::llround((max - min) / step));
    for (int i = 0; i <= count; ++i)
        ticks.push_back(min + i * step); // not repeated addition: no drift
    return ticks;
}

AxisScale NiceScale(double dataMin, double dataMax, int targetTicks)
{
    if (!std::isfinite(dataMin) || !std::isfinite(dataMax) || targetTicks < 1)
        return {};
    if (dataMax < dataMin)
        std::swap(dataMin, dataMax);
    if (dataMax == dataMin) {
        if (dataMin == 0.0) {
            dataMax = 1.0;
        } else {
            // fabs keeps the padding positive below zero: -50 becomes -55 to -45.
            const double pad = std::fabs(dataMin) * 0.1;
            dataMin -= pad;
            dataMax += pad;
        }
    }
    // For 0 to 34 and 7 intervals, rough is 4.86 and magnitude 1, so the step is 5 and the axis
    // runs from 0 to 35.
    const double rough = (dataMax - dataMin) / targetTicks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double residual = rough / magnitude;
    const double step = (residual <= 1.0 ? 1.0 : residual <= 2.0 ? 2.0 : residual <= 5.0 ? 5.0 : 10.0) * magnitude;
    AxisScale s;
    s.step = step;
    // A hair of tolerance, so 34.0000000001 does not open a whole new step.
    s.min = std::floor(dataMin / step + 1e-9) * step;
    s.max = std::ceil(dataMax / step - 1e-9) * step;
    return s;
}

std::string FormatNumber(double value, int maxDecimals, std::string_view groupSeparator,
                         std::string_view decimalSeparator)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value < 0 ? "-INF" : "INF");
    // to_chars, unlike printf, never looks at the process locale.
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, maxDecimals);
    std::string digits(buf, res.ptr);
    std::string fraction;
    if (const auto dot = digits.find('.'); dot != std::string::npos) {
        fraction = digits.substr(dot + 1);
        digits.resize(dot);
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    std::string out;
    // -0.001 at two decimals has become a bare 0 by now and must not print as -0.
    const bool negative = value < 0 && (digits != "0" || !fraction.empty());
    if (negative)
        out += '-';
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // 1234567 gets its separators at i = 1 and i = 4, where 6 and 3 digits are left.
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += groupSeparator;
        out += digits[i];
    }
    if (!fraction.empty()) {
        out += decimalSeparator;
        out += fraction;
    }
    return out;
}

} // namespace sekvor
