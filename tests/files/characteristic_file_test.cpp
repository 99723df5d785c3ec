#include "files/characteristic_file.h"
#include "files/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sekvor;

namespace {

TEST(TextLines, EveryLineEndReadsTheSame)
{
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } rows[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}}, // LF then a lone CR: two line ends
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {" x \t", {" x \t"}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SplitLines(r.text), r.lines) << testing::PrintToString(r.text);
}

TEST(CharacteristicFile, WritesNineCrLfPairsAndNoFinalLineEnd)
{
    const AdvanceBreakpoints texts{"10", "15", "20", "24", "27", "29", "30", "32", "33", "34"};
    const std::string golden = "10\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34";
    EXPECT_EQ(FormatCharacteristicFile(texts, EmptyField::Keep), golden);
    EXPECT_EQ(FormatCharacteristicFile(texts, EmptyField::WriteZero), golden);
    EXPECT_EQ(ParseCharacteristicFile(golden), texts);
}

TEST(CharacteristicFile, EmptyFieldsAreZeroOnlyWhenAsked)
{
    const AdvanceBreakpoints texts{"", "1,5", "", "", "", "", "", "", "", ""};
    EXPECT_EQ(FormatCharacteristicFile(texts, EmptyField::Keep), "\r\n1,5\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(FormatCharacteristicFile(texts, EmptyField::WriteZero), "0\r\n1,5\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0");
    // Saved unchanged, an empty field keeps its place on reading.
    EXPECT_EQ(ParseCharacteristicFile(FormatCharacteristicFile(texts, EmptyField::Keep)), texts);
}

TEST(CharacteristicFile, ReadsShortLongAndForeignFiles)
{
    const struct {
        const char* name;
        std::string content;
        AdvanceBreakpoints texts;
    } rows[] = {
        {"empty", "", {}},
        {"five lines", "1\n2\n3\n4\n5", {"1", "2", "3", "4", "5", "", "", "", "", ""}},
        {"twelve lines", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"trailing line end", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"long line kept whole", "123456789012 blanks kept ", {"123456789012 blanks kept ", "", "", "", "", "", "", "", "", ""}},
        // Windows-1250 bytes pass through untouched.
        {"8-bit text", "10,5\r\n\xE8\xE1rka", {"10,5", "\xE8\xE1rka", "", "", "", "", "", "", "", ""}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ParseCharacteristicFile(r.content), r.texts) << r.name;
}

} // namespace
