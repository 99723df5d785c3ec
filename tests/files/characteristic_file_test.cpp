/*
 * Pins the exact bytes of two small text formats, the ten-line curve file and the two-line
 * settings file, working on strings in memory rather than on disk. Most tests walk a table of rows
 * and stream the row's name or text into a non-fatal check, so one run reports each row that
 * fails. Output of the format functions is also fed back to the parse functions, which holds the
 * two directions together: a change to one side alone shows up here.
 */
#include "curves.h"
#include "files/characteristic_file.h"
#include "files/text_lines.h"

#include <gtest/gtest.h>

#include <limits>

#include <optional>

#include <string>
#include <vector>

using namespace sekvor;

namespace {

// CR LF counts as one line end, a lone CR or LF as one each. A line end closes a line and opens no
// new one: "a\r\nb\r\n" gives two lines, "\r\n" gives one empty line and "" gives none.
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
    // PrintToString escapes control characters, so a failing row shows its CRs and LFs instead of
    // breaking the message.
    for (const auto& r : rows)
        EXPECT_EQ(SplitLines(r.text), r.lines) << testing::PrintToString(r.text);
}

TEST(CharacteristicFile, WritesNineCrLfPairsAndNoFinalLineEnd)
{
    const AdvanceBreakpoints texts = test::WorkedExample();
    const std::string& golden = test::WorkedExampleFile;
    // Both modes can match the same bytes only while the worked example has no empty field.
    EXPECT_EQ(FormatCharacteristicFile(texts, EmptyField::Keep), golden);
    EXPECT_EQ(FormatCharacteristicFile(texts, EmptyField::WriteZero), golden);
    EXPECT_EQ(ParseCharacteristicFile(golden), texts);
}

TEST(CharacteristicFile, EmptyFieldsAreZeroOnlyWhenAsked)
{
    const AdvanceBreakpoints texts{"", "1,5", "", "", "", "", "", "", "", ""};
    // Nine pairs separate ten fields, so the empty tenth leaves nothing after the last pair.
    EXPECT_EQ(FormatCharacteristicFile(texts, EmptyField::Keep), "\r\n1,5\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(FormatCharacteristicFile(texts, EmptyField::WriteZero),
              "0\r\n1,5\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0");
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
        {"trailing line end",
         "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"long line kept whole",
         "123456789012 blanks kept ",
         {"123456789012 blanks kept ", "", "", "", "", "", "", "", "", ""}},
        // Windows-1250 bytes pass through untouched.
        {"8-bit text", "10,5\r\n\xE8\xE1rka", {"10,5", "\xE8\xE1rka", "", "", "", "", "", "", "", ""}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ParseCharacteristicFile(r.content), r.texts) << r.name;
}

} // namespace

#include "files/settings_file.h"

namespace {

// The parser applies no list range: 7 and -1 come through as read, so the user of the index has to
// check it. Numbers too big for an int are clamped to its limits.
TEST(SettingsFile, ReadsTheLastFileAndThePortEntry)
{
    const struct {
        const char* name;
        std::string content;
        std::string lastFileName;
        std::optional<int> portIndex;
    } rows[] = {
        {"as written", "/home/jan/curve.txt\r\n3", "/home/jan/curve.txt", 3},
        {"first entry", "x\r\n0", "x", 0},
        {"one line", "/a/b.txt", "/a/b.txt", std::nullopt},
        {"empty line 2", "/a/b.txt\r\n", "/a/b.txt", std::nullopt},
        {"empty line 1", "\r\n2", "", 2},
        {"blanks kept", "  /home/jan/my curves/two words and more blanks 123456.txt \n1",
         "  /home/jan/my curves/two words and more blanks 123456.txt ", 1},
        {"outside the list", "x\r\n7", "x", 7},
        {"none selected", "x\r\n-1", "x", -1},
        {"plus sign", "x\r\n+2", "x", 2},
        {"not a number", "x\r\nabc", "x", std::nullopt},
        {"number and text", "x\r\n2a", "x", std::nullopt},
        {"blank around", "x\r\n 2", "x", std::nullopt},
        // Still a whole number outside 0 to 3: no entry, not the default one.
        {"beyond int", "x\r\n99999999999", "x", std::numeric_limits<int>::max()},
        {"below int", "x\r\n-99999999999", "x", std::numeric_limits<int>::min()},
        {"empty file", "", "", std::nullopt},
        {"8-bit name", "C:\\Dokumenty\\k\xF8ivka.txt\r\n1", "C:\\Dokumenty\\k\xF8ivka.txt", 1},
    };
    for (const auto& r : rows) {
        const SettingsFile s = ParseSettingsFile(r.content);
        EXPECT_EQ(s.lastFileName, r.lastFileName) << r.name;
        EXPECT_EQ(s.portIndex, r.portIndex) << r.name;
    }
}

TEST(SettingsFile, WritesOneCrLfPair)
{
    EXPECT_EQ(FormatSettingsFile("/home/jan/curve.txt", 3), "/home/jan/curve.txt\r\n3");
    EXPECT_EQ(FormatSettingsFile("x", -1), "x\r\n-1");
    const SettingsFile back = ParseSettingsFile(FormatSettingsFile("/a b/c.txt", 0));
    EXPECT_EQ(back.lastFileName, "/a b/c.txt");
    // Comparing the optional with 0 also fails when it is empty.
    EXPECT_EQ(back.portIndex, 0);
}

} // namespace
