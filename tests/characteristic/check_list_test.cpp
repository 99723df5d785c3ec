#include "characteristic/check_list.h"
#include "curves.h"

#include <gtest/gtest.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

struct Sent {
    AdvanceTable table{};
    TransferFrame frame{};
};

Sent Send(const AdvanceBreakpoints& texts)
{
    Sent s;
    s.frame = *PrepareTransferFrame(s.table, texts, '.');
    return s;
}

// The worked example, by hand from its frame (WorkedFrameHex): the top is
// 34 degrees, and a count c at n rpm lies (65535 - c) / 0.9216 us below it,
// of which one degree takes 2778 * 60 / n us; so the advance is
// 34 - (65535 - c) * n / 153612.288. Where the frame carries no such speed,
// the table's entry holds the typed breakpoint itself.
struct HandRow {
    int rpm;
    std::optional<std::uint16_t> count;
    double degrees;
};
const HandRow WorkedByHand[] = {
    {1000, 0xF198, 34 - 3687.0 * 1000 / 153612.288}, // 9.99801...
    {1500, 0xF865, 34 - 1946.0 * 1500 / 153612.288}, // 14.99761...
    {2000, 0xFBCC, 34 - 1075.0 * 2000 / 153612.288}, // 20.00372...
    {2500, 0xFD99, 34 - 614.0 * 2500 / 153612.288},  // 24.00730...
    {3000, 0xFE99, 34 - 358.0 * 3000 / 153612.288},  // 27.00837...
    {3500, std::nullopt, 29},                        // 3500 is not sent
    {4000, std::nullopt, 30},
    {5000, 0xFFC2, 34 - 61.0 * 5000 / 153612.288}, // 32.01448...
    {6000, std::nullopt, 33},
    {7000, 0xFFFF, 34},
    {800, 0xE67E, 34 - 6529.0 * 800 / 153612.288}, // -0.00248...: a tick below 0
};

TEST(CheckList, TheWorkedExampleGivesTheValuesWorkedBackByHand)
{
    const Sent s = Send(WorkedExample());
    for (const HandRow& row : WorkedByHand) {
        SCOPED_TRACE(row.rpm);
        const std::optional<ExpectedAdvance> e = ExpectedAdvanceAt(s.table, s.frame, row.rpm);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->rpm, row.rpm);
        EXPECT_EQ(e->count, row.count);
        EXPECT_NEAR(e->degrees, row.degrees, 1e-9);
    }
}

// The count is a whole tick: the value worked back from it is what the
// unit does, and may differ from the typed breakpoint by hundredths.
TEST(CheckList, AFrameSpeedComesFromItsRoundedCountNotFromTheTable)
{
    const Sent s = Send(WorkedExample());
    const ExpectedAdvance e = *ExpectedAdvanceAt(s.table, s.frame, 2000);
    EXPECT_EQ(s.table[100].Advance, 20.0);
    EXPECT_GT(e.degrees - 20.0, 0.003);
    EXPECT_LT(e.degrees - 20.0, 0.005);
}

TEST(CheckList, EveryFrameSpeedIsTheInverseOfItsCount)
{
    const Sent s = Send({"3.3", "7.1", "12.9", "18", "22.2", "26.6", "31", "35", "28", "19.5"});
    const double top = TopOfTable(s.table);
    EXPECT_EQ(top, 35.0);
    for (int tens : FrameSpeeds) {
        const int rpm = tens * 10;
        SCOPED_TRACE(rpm);
        const AdvancePoint& point = s.table[TableIndexOfFrameSpeed(tens)];
        const ExpectedAdvance e = *ExpectedAdvanceAt(s.table, s.frame, rpm);
        ASSERT_EQ(e.count, RoundTimerCount(point.TimerCount));
        // Back through the count formula, the advance gives its own count.
        EXPECT_EQ(RoundTimerCount(TimerCountFor(top - e.degrees, rpm)), *e.count);
        // Half a tick is at most 0.54 us, under 0.03 degrees at 7000 rpm.
        EXPECT_NEAR(e.degrees, point.Advance, 0.03);
    }
}

TEST(CheckList, ASpeedBetweenTableEntriesLiesOnTheLineBetweenThem)
{
    const Sent s = Send(WorkedExample());
    // 3525 rpm: halfway from 3500 (29) to 3550 (29 + (30 - 29) / 10).
    EXPECT_NEAR(ExpectedAdvanceAt(s.table, s.frame, 3525)->degrees, 29.05, 1e-12);
    EXPECT_FALSE(ExpectedAdvanceAt(s.table, s.frame, 3525)->count.has_value());
    // 825 rpm: between 850 (2.5) and 800 (0).
    EXPECT_NEAR(ExpectedAdvanceAt(s.table, s.frame, 825)->degrees, 1.25, 1e-12);
}

TEST(CheckList, TheUnitHasNoTableOutside800To7000Rpm)
{
    const Sent s = Send(WorkedExample());
    for (int rpm : {0, 799, 7001, 8000, -1000})
        EXPECT_FALSE(ExpectedAdvanceAt(s.table, s.frame, rpm).has_value()) << rpm;
    EXPECT_TRUE(ExpectedAdvanceAt(s.table, s.frame, 800).has_value());
    EXPECT_TRUE(ExpectedAdvanceAt(s.table, s.frame, 7000).has_value());
}

} // namespace
