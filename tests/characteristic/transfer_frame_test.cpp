/*
 * Checks the path from breakpoint texts to the 93-byte transfer frame: 46 timer counts of two
 * bytes each, then an XOR checksum. Whole frames are compared as hex with worked examples, and
 * smaller tests pin down the rounding, byte order, table lookup and checksum on their own. Bad
 * input must end without a frame, either as an empty result or as an exception.
 */
#include "characteristic/decimal.h"
#include "characteristic/transfer_frame.h"
#include "curves.h"

#include <gtest/gtest.h>

#include <string>

using namespace sekvor;
using namespace sekvor::test;

namespace {

std::string Hex(const TransferFrame& frame)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : frame) {
        // The high half goes first, so 0xE5 reads as "E5".
        s += Digits[b >> 4];
        s += Digits[b & 0xF];
    }
    return s;
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

struct FrameCase {
    const char* name;
    AdvanceBreakpoints texts;
    std::string hex;
};

void PrintTo(const FrameCase& r, std::ostream* os)
{
    *os << r.name;
}

class WorkedFrames : public testing::TestWithParam<FrameCase> {};

TEST_P(WorkedFrames, MatchByteForByte)
{
    AdvanceTable table{};
    const auto frame = PrepareTransferFrame(table, GetParam().texts, '.');
    // Fatal, since the next line dereferences the optional.
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(Hex(*frame), GetParam().hex);
}

// An even number of FF bytes cancels under XOR, which gives the flat zero curve its checksum 00.
// At 35, the 86 leading FF bytes cancel too, and FA^78^F4^54^E5^BE leaves 79.
INSTANTIATE_TEST_SUITE_P(Examples, WorkedFrames,
                         testing::Values(FrameCase{"AllZero", Flat("0"), Repeat("FF", 92) + "00"},
                                         FrameCase{"AllThirtyFive", Flat("35"),
                                                   Repeat("FFFF", 43) + "FA78F454E5BE"
                                                                        "79"},
                                         FrameCase{"RisingCurve", WorkedExample(), WorkedFrameHex}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TransferFrame, OutOfRangeCurveGivesNoFrame)
{
    AdvanceTable table{};
    AdvanceBreakpoints texts = Flat("10");
    // Just above 35, which the AllThirtyFive example accepts; one such field is enough to refuse
    // the whole curve.
    texts[FieldOf(3000)] = "35.1";
    EXPECT_FALSE(PrepareTransferFrame(table, texts, '.').has_value());
}

TEST(TransferFrame, ArithmeticFailureNeverProducesAFrame)
{
    AdvanceTable table{};
    AdvanceBreakpoints texts = Flat("10");
    // Beyond the range of a double, so this throws instead of returning an empty result like the
    // out-of-range curve.
    texts[FieldOf(2500)] = "1E400";
    EXPECT_THROW(PrepareTransferFrame(table, texts, '.'), ArithmeticError);
}

TEST(TransferFrame, CountsRoundHalvesUpward)
{
    // 65000.5 must give 65001, where rounding halves to even would give 65000. 65534.5 reaches
    // 65535, the largest value 16 bits hold.
    const struct {
        double timerCount;
        std::uint16_t count;
    } rows[] = {{65000.5, 65001}, {65000.4999, 65000}, {65000.0, 65000}, {58814.4624, 58814},
                {65534.5, 65535}, {65535.0, 65535},    {65279.5, 65280}};
    for (const auto& r : rows)
        EXPECT_EQ(RoundTimerCount(r.timerCount), r.count) << r.timerCount;
}

TEST(TransferFrame, CountsTravelHighByteFirstAndZeroBytesStay)
{
    AdvanceTable table{};
    for (AdvancePoint& p : table)
        p.TimerCount = 65535;
    table[TableIndexOfFrameSpeed(560)].TimerCount = 65280;  // FF 00
    // The half rounds up to 58815, which is E5BF; cutting it off would send E5BE.
    table[TableIndexOfFrameSpeed(80)].TimerCount = 58814.5; // E5BF
    const TransferFrame frame = BuildTransferFrame(table);
    EXPECT_EQ(frame[2], 0xFF);
    EXPECT_EQ(frame[3], 0x00);
    EXPECT_EQ(frame[90], 0xE5);
    EXPECT_EQ(frame[91], 0xBF);
    EXPECT_EQ(frame[92], 0xFF ^ 0xE5 ^ 0xBF); // 88 of the 92 bytes cancel out
}

TEST(TransferFrame, FrameSpeedsMapToWholeTableEntries)
{
    // The index is (700 - speed) / 5, so 560 gives 140 / 5 = 28.
    EXPECT_EQ(TableIndexOfFrameSpeed(700), 0);
    EXPECT_EQ(TableIndexOfFrameSpeed(560), 28);
    EXPECT_EQ(TableIndexOfFrameSpeed(255), 89);
    EXPECT_EQ(TableIndexOfFrameSpeed(95), 121);
    EXPECT_EQ(TableIndexOfFrameSpeed(80), 124);
    // A speed off the 5-step grid would have no table entry of its own.
    for (int speed : FrameSpeeds)
        EXPECT_EQ((700 - speed) % 5, 0) << speed;
}

TEST(XorChecksum, CoversTheBytesBeforeThoseLeftOut)
{
    const struct {
        std::string data;
        std::size_t leaveOut;
        std::uint8_t sum;
    } rows[] = {
        {"", 0, 0x00},
        {"\x12", 0, 0x12},
        {"\x12\x34", 0, 0x26},
        {"\x12\x34\x56", 1, 0x26},
        {"\x12\x34", 2, 0x00},
        {"\x12\x34", 5, 0x00},
        // The counter is 8 bits: 256 bytes cover none, 257 cover one.
        {std::string(256, '\x01'), 0, 0x00},
        {std::string(257, '\x01'), 0, 0x01},
        {std::string(255, '\x01'), 0, 0x01},
    };
    for (const auto& r : rows)
        EXPECT_EQ(XorChecksum(r.data, r.leaveOut), r.sum) << r.data.size() << "/" << r.leaveOut;
}

} // namespace
