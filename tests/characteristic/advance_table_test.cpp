/*
 * Checks how the typed breakpoints become a table of advances from 7000 down to 800 rpm, and how
 * timer counts follow from it. Build makes the three calls in the order they need: the table is
 * filled, its range is checked and its maximum found, and only then are the counts worked out from
 * that maximum. Tests of failing texts call BuildAdvanceTable directly to see which exception
 * comes out. EntryOf turns a speed into its place in the table.
 */
#include "characteristic/advance_table.h"
#include "characteristic/decimal.h"
#include "curves.h"

#include <gtest/gtest.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

// The table falls by 50 rpm per entry: 7000 is entry 0, 1000 is 120 and 800 is 124. Give it
// multiples of 50 only, since the division drops the rest and 6975 would land on entry 0 too.
int EntryOf(int rpm)
{
    return (7000 - rpm) / 50;
}

struct Built {
    AdvanceTable table{};
    bool inRange = false;
    // No accepted curve has a negative maximum, so -1 left here shows that the check did not set
    // it.
    double maxAdvance = -1.0;
};

Built Build(const AdvanceBreakpoints& texts, char sep = '.')
{
    Built b;
    BuildAdvanceTable(b.table, texts, sep);
    b.inRange = CheckAdvanceRange(b.table, b.maxAdvance);
    // A curve out of range gets no counts, so its TimerCount values mean nothing to a test.
    if (b.inRange)
        ComputeTimerCounts(b.table, b.maxAdvance);
    return b;
}

// The window reuses one table for every transfer: nothing of the last
// curve may stay in it, the fixed 0 at 800 rpm included.
TEST(AdvanceTable, ABuildLeavesNothingOfTheCurveBefore)
{
    AdvanceTable table{};
    // 99 degrees cannot come from a flat curve of 20, so any entry still holding it was not
    // written.
    for (AdvancePoint& p : table)
        p = {99.0, 1.0};
    BuildAdvanceTable(table, Flat("20"), '.');
    EXPECT_EQ(table[AdvanceTableSize - 1].Advance, 0.0);
    for (int i = 0; i < AdvanceTableSize - 1; ++i)
        EXPECT_LT(table[i].Advance, 99.0) << i;
}

TEST(AdvanceTable, AllZerosGiveFullCountsEverywhere)
{
    // With a maximum of 0 no entry lies below the top, so none has anything taken off the full
    // count.
    const Built b = Build(Flat("0"));
    ASSERT_TRUE(b.inRange);
    EXPECT_EQ(b.maxAdvance, 0.0);
    for (const AdvancePoint& p : b.table) {
        EXPECT_EQ(p.Advance, 0.0);
        EXPECT_EQ(p.TimerCount, 65535.0);
    }
}

TEST(AdvanceTable, AllAtTheUpperLimit)
{
    const Built b = Build(Flat("35"));
    ASSERT_TRUE(b.inRange);
    EXPECT_EQ(b.maxAdvance, 35.0);
    for (int i = 0; i <= EntryOf(1000); ++i) {
        EXPECT_EQ(b.table[i].Advance, 35.0) << i;
        EXPECT_EQ(b.table[i].TimerCount, 65535.0) << i;
    }
    // Below 1000 rpm the curve falls to 0 at 800 in four equal steps, here 35 / 4 = 8.75. The
    // count is 65535 less 0.9216 for each microsecond below the top: at 950 rpm, 8.75 * 2778 * 60
    // / 950 * 0.9216 = 1414.85, which leaves 64120.15.
    const struct {
        int rpm;
        double advance;
        double count;
    } low[] = {{950, 26.25, 64120.149978}, {900, 17.5, 62548.0944}, {850, 8.75, 60791.091105}, {800, 0, 58814.4624}};
    for (const auto& e : low) {
        // Compared exactly, because quarters of 35 have no rounding error in binary.
        EXPECT_EQ(b.table[EntryOf(e.rpm)].Advance, e.advance) << e.rpm;
        EXPECT_NEAR(b.table[EntryOf(e.rpm)].TimerCount, e.count, 1e-6) << e.rpm;
    }
}

TEST(AdvanceTable, WorkedExampleCurve)
{
    const Built b = Build(WorkedExample());
    ASSERT_TRUE(b.inRange);
    EXPECT_EQ(b.maxAdvance, 34.0);
    const struct {
        int rpm;
        double advance;
        double count;
    } rows[] = {
        {7000, 34, 65535},        {5600, 32.6, 65496.596928}, {4600, 31.2, 65441.496868}, {2000, 20, 64459.713984},
        {1000, 10, 61848.305088}, {950, 7.5, 61250.025650},   {900, 5, 60585.27072},      {800, 0, 59006.47776},
    };
    for (const auto& r : rows) {
        // Entries between breakpoints carry the rounding of repeated steps: 5600 rpm is 33 less
        // eight steps of 0.05, so 32.6 is met only nearly.
        EXPECT_NEAR(b.table[EntryOf(r.rpm)].Advance, r.advance, 1e-12) << r.rpm;
        EXPECT_NEAR(b.table[EntryOf(r.rpm)].TimerCount, r.count, 1e-6) << r.rpm;
    }
    // Every breakpoint is an entry of its own.
    for (int f = 0; f < BreakpointCount; ++f)
        EXPECT_EQ(b.table[EntryOf(BreakpointSpeeds[f])].Advance, std::stod(WorkedExample()[f])) << BreakpointSpeeds[f];
}

TEST(AdvanceTable, InterpolatesByRepeatedSubtraction)
{
    // 33 -> 32 over 20 steps: hi - k*step and repeated subtraction differ in
    // the last bits; the unit has always been sent the latter.
    const Built b = Build(WorkedExample());
    double value = 33.0;
    const double step = (33.0 - 32.0) / 20;
    // Entries 20 to 39; the one at 5000 rpm is left out because it takes its own typed value, not
    // the end of this subtraction.
    for (int i = EntryOf(6000); i < EntryOf(5000); ++i) {
        EXPECT_EQ(b.table[i].Advance, value) << i;
        value -= step;
    }
}

struct RangeCase {
    const char* name;
    int rpm; // field changed from an in-range flat curve of 20
    const char* text;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const RangeCase& r, std::ostream* os)
{
    *os << r.name;
}

class AdvanceRange : public testing::TestWithParam<RangeCase> {};

TEST_P(AdvanceRange, AcceptsExactlyZeroToThirtyFive)
{
    AdvanceBreakpoints texts = Flat("20");
    texts[FieldOf(GetParam().rpm)] = GetParam().text;
    const Built b = Build(texts);
    EXPECT_EQ(b.inRange, GetParam().accepted);
    if (b.inRange) {
        EXPECT_EQ(b.table[AdvanceTableSize - 1].Advance, 0.0);
        for (const AdvancePoint& p : b.table) {
            // The lowest count an accepted curve can have: the full 35 degrees below the top at
            // 800 rpm, where a degree takes longest. It is the last count in AllAtTheUpperLimit.
            EXPECT_GE(p.TimerCount, 58814.4624);
            EXPECT_LE(p.TimerCount, 65535.0);
        }
    }
}

// Each row changes one field of the flat curve. "-0" passes because it compares equal to 0. "0.3"
// at 1000 rpm goes down to 0 in steps of 0.075, where rounding must not leave an entry below zero.
// "1E300" converts and interpolates without overflow, so it is refused by the range check and not
// by an exception.
INSTANTIATE_TEST_SUITE_P(Boundaries, AdvanceRange,
                         testing::Values(RangeCase{"Zero", 4000, "0", true}, RangeCase{"ThirtyFive", 7000, "35", true},
                                         RangeCase{"JustBelowZero", 3000, "-0.1", false},
                                         RangeCase{"JustAboveThirtyFive", 6000, "35.1", false},
                                         // The finest step five typed characters can take.
                                         RangeCase{"HundredthAboveThirtyFive", 7000, "35.01", false},
                                         RangeCase{"HundredthBelowZero", 3000, "-0.01", false},
                                         RangeCase{"NegativeZero", 2000, "-0", true},
                                         RangeCase{"SmallAtThousand", 1000, "0.3", true},
                                         RangeCase{"HugeButFinite", 5000, "1E300", false},
                                         RangeCase{"BelowZeroAtThousand", 1000, "-5", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(AdvanceTable, FallingCurveHasItsMaximumWhereTheLargestEntryIs)
{
    // The peak is at 6000 rpm with 20 on both sides, so the first entry lies 10 degrees below the
    // top and must get less than the full count.
    AdvanceBreakpoints texts = Flat("20");
    texts[FieldOf(6000)] = "30";
    const Built b = Build(texts);
    ASSERT_TRUE(b.inRange);
    EXPECT_EQ(b.maxAdvance, 30.0);
    EXPECT_EQ(b.table[EntryOf(6000)].TimerCount, 65535.0);
    EXPECT_LT(b.table[EntryOf(7000)].TimerCount, 65535.0);
}

TEST(AdvanceTable, ConversionRunsFromSevenThousandDown)
{
    // The first text that fails decides which failure the user gets.
    AdvanceBreakpoints texts = Flat("10");
    texts[FieldOf(7000)] = "abc";
    texts[FieldOf(6000)] = "1E400";
    AdvanceTable table{};
    EXPECT_THROW(BuildAdvanceTable(table, texts, '.'), ConversionError);

    // The same two kinds of failure change places, which shows that the order of the fields
    // decides and not the kind.
    texts[FieldOf(7000)] = "1E400";
    texts[FieldOf(1000)] = "abc";
    EXPECT_THROW(BuildAdvanceTable(table, texts, '.'), ArithmeticError);

    texts = Flat("10");
    texts[FieldOf(1000)] = "";
    EXPECT_THROW(BuildAdvanceTable(table, texts, '.'), ConversionError);

    texts = Flat("10,5");
    EXPECT_THROW(BuildAdvanceTable(table, texts, '.'), ConversionError);
    EXPECT_NO_THROW(BuildAdvanceTable(table, texts, ','));
}

TEST(AdvanceTable, OverflowingInterpolationIsAnArithmeticFailure)
{
    AdvanceBreakpoints texts = Flat("10");
    // Both texts are valid doubles, but their difference of 2E308 is beyond the largest one, about
    // 1.8E308, so the failure arises in the step between them.
    texts[FieldOf(7000)] = "1E308";
    texts[FieldOf(6000)] = "-1E308";
    AdvanceTable table{};
    EXPECT_THROW(BuildAdvanceTable(table, texts, '.'), ArithmeticError);
}

} // namespace
