/*
 * Pins down which texts count as decimal numbers and how the others fail. ParseDecimal reports a
 * status, while ConvertDecimal returns the value or throws: ConversionError for an invalid text,
 * ArithmeticError for one too large. The tables of the parameterised tests write '#' for the
 * separator, and WithSeparator puts in a comma, a point or a two-byte middle dot before each call.
 * The remaining tests cover which strings may be a separator at all, and that the process locale
 * has no say.
 */
#include "characteristic/decimal.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

using sekvor::ConvertDecimal;
using sekvor::DecimalStatus;
using sekvor::ParseDecimal;

namespace {

struct Accepted {
    const char* text; // '#' stands for the decimal separator under test
    double value;
};

// Puts the whole separator in place of each '#', so one pattern serves separators of one byte and
// of several; all other characters are copied as they are.
std::string WithSeparator(const char* pattern, const std::string& sep)
{
    std::string s;
    for (const char* c = pattern; *c != '\0'; ++c)
        s += *c == '#' ? sep : std::string(1, *c);
    return s;
}

// The separator as the field's bytes spell it: one byte, or one UTF-8
// character of several bytes.
class DecimalBothSeparators : public testing::TestWithParam<std::string> {};

TEST_P(DecimalBothSeparators, AcceptsTheGrammarWithNearestValue)
{
    // A separator alone counts as 0, with or without an exponent. A value too small for a double,
    // such as 1e-400, becomes zero with its sign kept and is no failure. The last two rows are the
    // largest double and the smallest above zero.
    const Accepted cases[] = {
        {"0", 0.0},
        {"12", 12.0},
        {"12#5", 12.5},
        {"  12#5  ", 12.5},
        {"+1", 1.0},
        {"-1", -1.0},
        {"#", 0.0},
        {"#5", 0.5},
        {"5#", 5.0},
        {"1e3", 1000.0},
        {"1E+2", 100.0},
        {"1#5e-1", 0.15},
        {"#e5", 0.0},
        {"  #  ", 0.0},
        {"-#", -0.0},
        {"0#1", 0.1},
        {"34", 34.0},
        {"007", 7.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"1#7976931348623157e308", 1.7976931348623157e308},
        {"4#9e-324", 4.9e-324},
    };
    const std::string& sep = GetParam();
    for (const Accepted& c : cases) {
        const std::string text = WithSeparator(c.text, sep);
        const auto r = ParseDecimal(text, sep);
        ASSERT_EQ(r.status, DecimalStatus::Ok) << '"' << text << '"';
        EXPECT_EQ(r.value, c.value) << '"' << text << '"';
        // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(r.value), std::signbit(c.value)) << '"' << text << '"';
    }
}

TEST_P(DecimalBothSeparators, RejectsEverythingElse)
{
    // Spaces around a number are accepted, but not inside it, and tabs or line ends nowhere. The
    // rows with both a comma and a point fail whichever of them is the separator. The no-break
    // space is a literal apart from its "1", because a hex escape would take in the digit that
    // follows.
    const char* cases[] = {
        "",
        " ",
        "1##5",
        "1#5#",
        "1 000",
        "\t1",
        "1\t",
        "1\n",
        "inf",
        "nan",
        "Infinity",
        "0x10",
        "1e",
        "1e+",
        "e5",
        "+",
        "-",
        "+-1",
        "--1",
        "1 2",
        "1e5#0",
        "1e5e5",
        "1,5.5",
        "1.5,5",
        "+ 1",
        "\xC2\xA0"
        "1",
        "1e 5",
        "#e",
        "١",
        "1_0",
        "1'000",
        "\x00"
        "1",
    };
    const std::string& sep = GetParam();
    for (const char* pattern : cases) {
        const std::string text = WithSeparator(pattern, sep);
        EXPECT_EQ(ParseDecimal(text, sep).status, DecimalStatus::Invalid) << '"' << text << '"';
        EXPECT_THROW(ConvertDecimal(text, sep), sekvor::ConversionError) << '"' << text << '"';
    }
}

TEST_P(DecimalBothSeparators, ValuesBeyondTheDoubleRangeAreArithmeticFailures)
{
    // The value decides, not the look of the text: 99999999e301 is about 1e309, and the row
    // starting with the separator is 1e394 in spite of its zeros. The third exponent does not fit
    // into 64 bits and must still end as an overflow.
    const char* cases[] = {"1E400", "-1E400", "1e99999999999999999999", "1#8e308", "99999999e301", "#000001e400"};
    const std::string& sep = GetParam();
    for (const char* pattern : cases) {
        const std::string text = WithSeparator(pattern, sep);
        EXPECT_EQ(ParseDecimal(text, sep).status, DecimalStatus::Overflow) << text;
        EXPECT_THROW(ConvertDecimal(text, sep), sekvor::ArithmeticError) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(CommaPointAndMiddleDot, DecimalBothSeparators, testing::Values(",", ".", "\xC2\xB7"),
                         [](const testing::TestParamInfo<std::string>& row) {
                             // GoogleTest allows only letters, digits and underscores in such a
                             // name, so the separators are spelled out.
                             return row.param == ","   ? std::string("Comma")
                                    : row.param == "." ? std::string("Point")
                                                       : std::string("MiddleDot");
                         });

TEST(Decimal, ASeparatorIsOneWholeCharacter)
{
    // The two flags ask different things: whether the bytes are exactly one well-formed UTF-8
    // character, and whether that character can also serve as a separator. A digit, "e", a sign, a
    // space or a control character passes the first and fails the second, since a number could not
    // be told from it. The overlong row is a point written in two bytes, which UTF-8 forbids.
    const struct {
        const char* name;
        std::string separator;
        bool oneCharacter;
        bool usable;
    } rows[] = {
        {"point", ".", true, true},
        {"middle dot, two bytes", "\xC2\xB7", true, true},
        {"Arabic decimal separator", "\xD9\xAB", true, true},
        {"four bytes", "\xF0\x9F\x98\x80", true, true},
        {"no-break space", "\xC2\xA0", true, true},
        {"empty", "", false, false},
        {"two characters", "..", false, false},
        {"a character and more", "\xC2\xB7x", false, false},
        {"half a character", "\xC2", false, false},
        {"a lone continuation byte", "\xB7", false, false},
        {"a Latin-1 byte", "\xE9", false, false},
        {"overlong point", "\xC0\xAE", false, false},
        {"surrogate", "\xED\xA0\x80", false, false},
        {"beyond Unicode", "\xF4\x90\x80\x80", false, false},
        {"C1 control", "\xC2\x85", true, false},
        {"digit", "7", true, false},
        {"exponent", "e", true, false},
        {"sign", "-", true, false},
        {"space", " ", true, false},
        {"tab", "\t", true, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(sekvor::OneCharacter(r.separator), r.oneCharacter) << r.name;
        EXPECT_EQ(sekvor::UsableDecimalSeparator(r.separator), r.usable) << r.name;
    }
    // Half of a separator of several bytes is no separator, nor is another.
    for (const std::string& text : {std::string("12\xC2") + "5", std::string("12\xB7") + "5", std::string("12.5")})
        EXPECT_EQ(ParseDecimal(text, "\xC2\xB7").status, DecimalStatus::Invalid) << text;
    // With an empty separator whole numbers still convert, but no fraction can be written.
    EXPECT_EQ(ParseDecimal("12", std::string_view()).value, 12.0);
    EXPECT_EQ(ParseDecimal("1.5", std::string_view()).status, DecimalStatus::Invalid);
}

TEST(Decimal, TheOtherSeparatorIsNotAccepted)
{
    // These calls give the separator as a single char, where the tests above pass a string.
    EXPECT_EQ(ParseDecimal("12.5", ',').status, DecimalStatus::Invalid);
    EXPECT_EQ(ParseDecimal("12,5", '.').status, DecimalStatus::Invalid);
    EXPECT_EQ(ConvertDecimal("12,5", ','), 12.5);
}

TEST(Decimal, IgnoresTheProcessLocale)
{
    // The C library's number parsing follows LC_NUMERIC; ours must not.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale changes nothing, so the test can be skipped here without putting anything
    // back.
    if (std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no comma locale installed";
    // EXPECT and not ASSERT: a failure must not leave the test before the locale is restored
    // below, or later tests in the process would run under the comma locale.
    EXPECT_EQ(ConvertDecimal("12.5", '.'), 12.5);
    EXPECT_EQ(ConvertDecimal("12,5", ','), 12.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
