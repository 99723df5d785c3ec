#pragma once

#include <stdexcept>
#include <string_view>

namespace sekvor {

// A field text that is not a number in the user's notation. The command that
// needed the value shows the conversion error box for it.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A number that converts but whose arithmetic leaves the 64-bit float range
// (typed as 1E400, say).
// Kept: it is not the user's notation that is wrong, so the application
// drops it without a word, as the original program did.
class ArithmeticError : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

enum class DecimalStatus { Ok, Invalid, Overflow };

struct DecimalResult {
    DecimalStatus status = DecimalStatus::Invalid;
    double value = 0.0;
};

// Reads a decimal number written as the user's regional settings write it:
//   [blanks] [+|-] digits-with-at-most-one-separator [(E|e) [+|-] digits] [blanks]
// Blanks are the space character only. The mantissa needs one digit or the
// separator; the separator alone reads 0. Nothing else is accepted: no
// thousands separator, no tabs, no "inf"/"nan", no hex.
// The separator is one character as the text's bytes spell it: one byte,
// or the bytes of one UTF-8 character ("·" is C2 B7), matched whole (half
// of it is no separator); an empty one matches nothing.
// The value is the 64-bit float nearest to the text; a value beyond the
// double range reports Overflow, one too small for it reads as (signed) 0.
DecimalResult ParseDecimal(std::string_view text, std::string_view separator) noexcept;
inline DecimalResult ParseDecimal(std::string_view text, char separator) noexcept
{
    return ParseDecimal(text, std::string_view(&separator, 1));
}

// Whether the bytes are one character: one ASCII byte, or one well-formed
// UTF-8 sequence (shortest form, no surrogate).
bool OneCharacter(std::string_view bytes) noexcept;

// Whether a character can serve as the decimal separator: one the grammar
// already gives a meaning (a digit, a sign, E or e, a blank) would make
// texts such as "1e1" ambiguous, and a control character cannot be typed
// into a field. A single byte must be printable ASCII: alone, a byte above
// it is no whole UTF-8 character.
bool UsableDecimalSeparator(std::string_view separator) noexcept;
inline bool UsableDecimalSeparator(char separator) noexcept
{
    return UsableDecimalSeparator(std::string_view(&separator, 1));
}

// ParseDecimal for callers that let failures travel as exceptions:
// ConversionError for a text that is not a number, ArithmeticError for one
// beyond the double range.
double ConvertDecimal(std::string_view text, std::string_view separator);
inline double ConvertDecimal(std::string_view text, char separator)
{
    return ConvertDecimal(text, std::string_view(&separator, 1));
}

} // namespace sekvor
