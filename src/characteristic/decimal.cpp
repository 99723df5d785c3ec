#include "decimal.h"

#include <charconv>
#include <string>
#include <system_error>

namespace sekvor {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

DecimalResult ParseDecimal(std::string_view text, char separator) noexcept
{
    std::size_t pos = 0;
    const std::size_t end = text.size();
    auto skipBlanks = [&] {
        while (pos < end && text[pos] == ' ')
            ++pos;
    };

    skipBlanks();
    bool negative = false;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }

    const std::size_t intBegin = pos;
    while (pos < end && IsDigit(text[pos]))
        ++pos;
    const std::string_view intDigits = text.substr(intBegin, pos - intBegin);

    bool hasSeparator = false;
    std::string_view fracDigits;
    if (pos < end && text[pos] == separator) {
        hasSeparator = true;
        const std::size_t fracBegin = ++pos;
        while (pos < end && IsDigit(text[pos]))
            ++pos;
        fracDigits = text.substr(fracBegin, pos - fracBegin);
    }
    if (intDigits.empty() && fracDigits.empty() && !hasSeparator)
        return {};

    bool expNegative = false;
    std::string_view expDigits;
    if (pos < end && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
            expNegative = text[pos] == '-';
            ++pos;
        }
        const std::size_t expBegin = pos;
        while (pos < end && IsDigit(text[pos]))
            ++pos;
        expDigits = text.substr(expBegin, pos - expBegin);
        if (expDigits.empty())
            return {};
    }

    skipBlanks();
    if (pos != end)
        return {};

    // from_chars speaks only the C notation, so hand it a normalised copy;
    // it never looks at the process locale.
    std::string normal;
    normal.reserve(text.size() + 4);
    if (negative)
        normal += '-';
    normal += intDigits.empty() ? std::string_view("0") : intDigits;
    if (!fracDigits.empty()) {
        normal += '.';
        normal += fracDigits;
    }
    if (!expDigits.empty()) {
        normal += 'e';
        if (expNegative)
            normal += '-';
        normal += expDigits;
    }

    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (ec == std::errc() && ptr == normal.data() + normal.size())
        return {DecimalStatus::Ok, value};
    if (ec != std::errc::result_out_of_range)
        return {}; // cannot happen for the normalised form; stay on the safe side

    // Out of range means too large or too small. The decimal order of
    // magnitude tells which: the count of significant integer digits, or
    // minus the count of leading fraction zeros, plus the exponent.
    long long order = 0;
    const std::size_t firstInt = intDigits.find_first_not_of('0');
    if (firstInt != std::string_view::npos) {
        order = static_cast<long long>(intDigits.size() - firstInt);
    } else {
        const std::size_t firstFrac = fracDigits.find_first_not_of('0');
        order = -static_cast<long long>(firstFrac);
    }
    constexpr long long saturate = 1'000'000'000LL;
    long long exponent = 0;
    for (char c : expDigits) {
        exponent = exponent * 10 + (c - '0');
        if (exponent > saturate) {
            exponent = saturate;
            break;
        }
    }
    order += expNegative ? -exponent : exponent;
    if (order > 0)
        return {DecimalStatus::Overflow, 0.0};
    return {DecimalStatus::Ok, negative ? -0.0 : 0.0};
}

bool UsableDecimalSeparator(char separator) noexcept
{
    const auto c = static_cast<unsigned char>(separator);
    // Printable ASCII only: a control character or a byte of a multi-byte
    // character cannot be typed as one field character.
    if (c <= 0x20 || c >= 0x7F)
        return false;
    if (c >= '0' && c <= '9')
        return false;
    return c != '+' && c != '-' && c != 'e' && c != 'E';
}

double ConvertDecimal(std::string_view text, char separator)
{
    const DecimalResult r = ParseDecimal(text, separator);
    switch (r.status) {
    case DecimalStatus::Ok: return r.value;
    case DecimalStatus::Overflow: throw ArithmeticError("floating point overflow");
    case DecimalStatus::Invalid: break;
    }
    throw ConversionError("not a decimal number");
}

} // namespace sekvor
