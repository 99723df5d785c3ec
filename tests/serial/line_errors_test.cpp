/*
 * Checks that a mask of line-error flags decodes to one English sentence per known flag, in an
 * order of its own, and that unknown bits add nothing.
 */
#include "serial/line_errors.h"

#include <gtest/gtest.h>

using sekvor::DecodeLineErrors;
using Lines = std::vector<std::string>;

TEST(LineErrors, OneLinePerKnownFlagInFixedOrder)
{
    const struct {
        std::uint32_t mask;
        Lines lines;
    } rows[] = {
        {0x0000, {}},
        {0x0020, {}}, // no such flag
        {0x000E,
         {"The hardware detected a framing error.",
          "A character-buffer overrun has occurred. The next character is lost.",
          "The hardware detected a parity error."}},
        {0x0010, {"The hardware detected a break condition."}},
        {0x0001, {"An input buffer overflow has occurred."}},
        {0x0100, {"Transmit buffer overflow."}},
        {0x8000 | 0x0400 | 0x0010,
         {"The hardware detected a break condition.", "An I/O error occurred during communications with the device.",
          "The requested mode is not supported."}},
    };
    // A failed row prints its mask in hex, and the remaining rows still run.
    for (const auto& r : rows)
        EXPECT_EQ(DecodeLineErrors(r.mask), r.lines) << std::hex << r.mask;
    // With all 32 bits set, only the eleven known flags yield a line.
    EXPECT_EQ(DecodeLineErrors(0xFFFFFFFF).size(), 11u);
    // The order is not numeric: 0x0100 comes last, after the higher 0x0400 and 0x8000.
    EXPECT_EQ(DecodeLineErrors(0xFFFFFFFF).back(), "Transmit buffer overflow.");
}
