#include "chart_scale.h"

#include "files/locale_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sekvor {

namespace {

constexpr double Largest = std::numeric_limits<double>::max();

double Clamped(double v)
{
    return std::isfinite(v) ? v : (v < 0 ? -Largest : Largest);
}

} // namespace

std::vector<double> AxisScale::Ticks() const
{
    std::vector<double> ticks;
    if (!(step > 0) || !std::isfinite(step))
        return ticks;
    // Multiples of the step within the range: the ends are ticks unless
    // they were pinned to the double range. Not repeated addition: no drift.
    const double first = std::ceil(min / step - 1e-9);
    const double last = std::floor(max / step + 1e-9);
    for (double k = first; k <= last && ticks.size() < 1000; ++k)
        ticks.push_back(Clamped(k * step));
    return ticks;
}

double AxisScale::Fraction(double v) const
{
    // Halved first: max - min overflows for ends near the double range.
    const double span = max / 2 - min / 2;
    return span > 0 ? (v / 2 - min / 2) / span : 0.0;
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
            const double pad = std::fabs(dataMin) * 0.1;
            dataMin = Clamped(dataMin - pad);
            dataMax = Clamped(dataMax + pad);
        }
    }
    // A span too small for a double's exponent is widened as a flat line at
    // 0 is; halved, so that a span from -DBL_MAX to DBL_MAX does not overflow.
    if (dataMax / 2 - dataMin / 2 < std::numeric_limits<double>::min())
        dataMax = dataMin + 1.0;
    const double rough = std::min((dataMax / 2 - dataMin / 2) / targetTicks * 2, Largest);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double residual = rough / magnitude;
    double step = (residual <= 1.0 ? 1.0 : residual <= 2.0 ? 2.0 : residual <= 5.0 ? 5.0 : 10.0) * magnitude;
    if (!std::isfinite(step))
        step = magnitude;
    AxisScale s;
    s.step = step;
    // A hair of tolerance, so 34.0000000001 does not open a whole new step.
    s.min = Clamped(std::floor(dataMin / step + 1e-9) * step);
    s.max = Clamped(std::ceil(dataMax / step - 1e-9) * step);
    return s;
}

std::string FormatNumber(double value, int maxDecimals, std::string_view groupSeparator,
                         std::string_view decimalSeparator)
{
    return FormatDecimal(value, {decimalSeparator, 0, maxDecimals, groupSeparator}).toStdString();
}

} // namespace sekvor
