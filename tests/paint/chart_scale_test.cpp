/*
 * Checks the numbers behind a chart's axes without drawing anything. FormatNumber makes the label
 * texts; NiceScale widens a data range to round ends and a step, from which Ticks lists the marks
 * and Fraction gives a value's place on the axis. Ordinary ranges are compared with fixed results,
 * while those at the limits of double are held only to general rules: finite numbers, ends that
 * enclose the data and a bounded count of ticks.
 */
#include "paint/chart_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using sekvor::FormatNumber;
using sekvor::NiceScale;

namespace {

TEST(ChartLabels, FollowTheNumberPatternsInBothNotations)
{
    // A no-break space takes two bytes in UTF-8, so the separators are passed as strings, not as
    // single characters.
    const std::string nbsp = "\xC2\xA0"; // the Czech thousands separator
    // The decimals are an upper limit: 2.50 with three gives 2.5. Rounding comes before grouping,
    // so 999.999 with two becomes 1,000, and before the sign, so -0.0001 becomes a plain 0.
    const struct {
        double value;
        int decimals;
        const char* czech;
        const char* english;
    } rows[] = {
        {1000, 2, "1#000", "1,000"},
        {7000, 2, "7#000", "7,000"},
        {0, 2, "0", "0"},
        {12.5, 3, "12;5", "12.5"},
        {0.125, 3, "0;125", "0.125"},
        {2.50, 3, "2;5", "2.5"},
        {35, 3, "35", "35"},
        {-5, 3, "-5", "-5"},
        {-0.0001, 3, "0", "0"},
        {0.2 + 0.1, 3, "0;3", "0.3"},
        {1234567.891, 2, "1#234#567;89", "1,234,567.89"},
        {999.999, 2, "1#000", "1,000"},
        {1.5e20, 2, "1;5E+20", "1.5E+20"},
        {-1.7976931348623157e308, 3, "-1;79769313486232E+308", "-1.79769313486232E+308"},
    };
    for (const auto& r : rows) {
        std::string czech = r.czech;
        std::string expected;
        // In the Czech column '#' stands for the no-break space and ';' for the decimal comma,
        // which keeps the table readable.
        for (char c : czech)
            expected += c == '#' ? nbsp : c == ';' ? std::string(",") : std::string(1, c);
        EXPECT_EQ(FormatNumber(r.value, r.decimals, nbsp, ","), expected) << r.value;
        EXPECT_EQ(FormatNumber(r.value, r.decimals, ",", "."), r.english) << r.value;
    }
}

TEST(ChartScale, RoundsTheDataRangeOutwardsToReadableTicks)
{
    // The target guides the step but is no exact count: 0 to 34 with target 6 gives step 10 and
    // the five ticks 0 to 40. A flat range is widened, 20 to 18 and 22, and swapped ends give the
    // same scale as ordered ones.
    const struct {
        const char* name;
        double min;
        double max;
        int target;
        double scaleMin;
        double scaleMax;
        double step;
    } rows[] = {
        {"speed axis", 0, 7000, 7, 0, 7000, 1000},
        {"rising curve", 0, 34, 6, 0, 40, 10},
        {"full range", 0, 35, 6, 0, 40, 10},
        {"ten zeros", 0, 0, 6, 0, 1, 0.2},
        {"negative values", -5, 20, 6, -5, 20, 5},
        {"below zero only", -12, 0, 6, -12, 0, 2},
        {"flat away from zero", 20, 20, 6, 18, 22, 1},
        {"small values", 0, 0.3, 6, 0, 0.3, 0.05},
        {"swapped", 34, 0, 6, 0, 40, 10},
    };
    for (const auto& r : rows) {
        const auto s = NiceScale(r.min, r.max, r.target);
        EXPECT_NEAR(s.min, r.scaleMin, 1e-12) << r.name;
        EXPECT_NEAR(s.max, r.scaleMax, 1e-12) << r.name;
        EXPECT_NEAR(s.step, r.step, 1e-12) << r.name;
        const auto ticks = s.Ticks();
        // Stops the test here, since front() and back() need at least one tick.
        ASSERT_FALSE(ticks.empty()) << r.name;
        EXPECT_NEAR(ticks.front(), s.min, 1e-12) << r.name;
        EXPECT_NEAR(ticks.back(), s.max, 1e-9) << r.name;
        EXPECT_LE(ticks.size(), 12u) << r.name;
    }
}

// Any finite data gives finite ends and ticks, and positions between 0 and 1.
TEST(ChartScale, ScalesDataUpToTheDoubleRange)
{
    constexpr double big = std::numeric_limits<double>::max();
    // At the top, 1e308 minus -1e308 overflows to infinity, and a flat range at the maximum has no
    // room above it. At the bottom, 4.9e-324 is the smallest positive double, and a sixth of it
    // rounds to zero, which could be no step.
    const struct {
        double min;
        double max;
    } rows[] = {{-1e308, 1e308}, {-big, big}, {0, big}, {big, big}, {-big, -big}, {4.9e-324, 4.9e-324}, {0, 1e-320}};
    for (const auto& r : rows) {
        const auto s = NiceScale(r.min, r.max, 6);
        ASSERT_TRUE(std::isfinite(s.min) && std::isfinite(s.max) && std::isfinite(s.step)) << r.min << " " << r.max;
        // No tolerance here: an end that rounding moved inside the data would push a point off the
        // axis.
        EXPECT_LE(s.min, r.min);
        EXPECT_GE(s.max, r.max);
        const auto ticks = s.Ticks();
        EXPECT_GE(ticks.size(), 2u) << r.min << " " << r.max;
        EXPECT_LE(ticks.size(), 12u) << r.min << " " << r.max;
        for (double t : ticks)
            EXPECT_TRUE(std::isfinite(t));
        for (double v : {r.min, r.max}) {
            const double f = s.Fraction(v);
            // Written as two comparisons so that a NaN fails as well.
            EXPECT_TRUE(f >= 0.0 && f <= 1.0) << v << " at " << f;
        }
    }
}

} // namespace
