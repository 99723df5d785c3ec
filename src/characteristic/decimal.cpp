#include "decimal.h"

#include <charconv>
#include <optional>
#include <string>
#include <system_error>

namespace sekvor {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The parts of a text that follows the grammar.
struct Parts {
    bool negative = false;
    std::string_view intDigits;
    std::string_view fracDigits;
    bool expNegative = false;
    std::string_view expDigits;
};

// Reads the text by the grammar in decimal.h; nothing when it does not
// follow it.
class Scanner {
public:
    Scanner(std::string_view text, std::string_view separator) : text_(text), separator_(separator) {}

    std::optional<Parts> Scan()
    {
        Parts p;
        SkipBlanks();
        p.negative = Sign();
        p.intDigits = Digits();
        bool hasSeparator = false;
        if (NextSeparator()) {
            hasSeparator = true;
            p.fracDigits = Digits();
        }
        if (p.intDigits.empty() && p.fracDigits.empty() && !hasSeparator)
            return std::nullopt;
        if (Next('e') || Next('E')) {
            p.expNegative = Sign();
            p.expDigits = Digits();
            if (p.expDigits.empty())
                return std::nullopt;
        }
        SkipBlanks();
        if (pos_ != text_.size())
            return std::nullopt;
        return p;
    }

private:
    void SkipBlanks()
    {
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
    }

    bool Next(char c)
    {
        if (pos_ >= text_.size() || text_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }

    bool NextSeparator()
    {
        if (separator_.empty() || text_.substr(pos_, separator_.size()) != separator_)
            return false;
        pos_ += separator_.size();
        return true;
    }

    // True for a minus; a plus or nothing reads as positive.
    bool Sign() { return !Next('+') && Next('-'); }

    std::string_view Digits()
    {
        const std::size_t begin = pos_;
        while (pos_ < text_.size() && IsDigit(text_[pos_]))
            ++pos_;
        return text_.substr(begin, pos_ - begin);
    }

    std::string_view text_;
    std::string_view separator_;
    std::size_t pos_ = 0;
};

// from_chars speaks only the C notation, so it is handed a normalised copy;
// it never looks at the process locale.
std::string CNotation(const Parts& p)
{
    std::string normal;
    normal.reserve(p.intDigits.size() + p.fracDigits.size() + p.expDigits.size() + 4);
    if (p.negative)
        normal += '-';
    normal += p.intDigits.empty() ? std::string_view("0") : p.intDigits;
    if (!p.fracDigits.empty()) {
        normal += '.';
        normal += p.fracDigits;
    }
    if (!p.expDigits.empty()) {
        normal += 'e';
        if (p.expNegative)
            normal += '-';
        normal += p.expDigits;
    }
    return normal;
}

// A number from_chars found out of range is too large or too small. Its
// decimal order of magnitude tells which: the count of significant integer
// digits, or minus the count of leading fraction zeros, plus the exponent.
DecimalResult OutOfRange(const Parts& p)
{
    long long order = 0;
    const std::size_t firstInt = p.intDigits.find_first_not_of('0');
    if (firstInt != std::string_view::npos) {
        order = static_cast<long long>(p.intDigits.size() - firstInt);
    } else {
        const std::size_t firstFrac = p.fracDigits.find_first_not_of('0');
        order = -static_cast<long long>(firstFrac);
    }
    constexpr long long Saturate = 1'000'000'000LL;
    long long exponent = 0;
    for (char c : p.expDigits) {
        exponent = exponent * 10 + (c - '0');
        if (exponent > Saturate) {
            exponent = Saturate;
            break;
        }
    }
    order += p.expNegative ? -exponent : exponent;
    if (order > 0)
        return {DecimalStatus::Overflow, 0.0};
    return {DecimalStatus::Ok, p.negative ? -0.0 : 0.0};
}

// The one character the bytes spell, or nothing. By hand: this layer uses
// no Qt, and one character is all there is to decode.
std::optional<char32_t> CodePoint(std::string_view bytes)
{
    if (bytes.empty())
        return std::nullopt;
    const auto lead = static_cast<unsigned char>(bytes.front());
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        length = 1;
        c = lead;
    } else if ((lead & 0xE0U) == 0xC0U) {
        length = 2;
        c = lead & 0x1FU;
    } else if ((lead & 0xF0U) == 0xE0U) {
        length = 3;
        c = lead & 0x0FU;
    } else if ((lead & 0xF8U) == 0xF0U) {
        length = 4;
        c = lead & 0x07U;
    } else {
        return std::nullopt; // a continuation byte, or no UTF-8 at all
    }
    if (bytes.size() != length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0U) != 0x80U)
            return std::nullopt;
        c = (c << 6U) | (next & 0x3FU);
    }
    constexpr char32_t Shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < Shortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    return c;
}

} // namespace

DecimalResult ParseDecimal(std::string_view text, std::string_view separator) noexcept
{
    const std::optional<Parts> parts = Scanner(text, separator).Scan();
    if (!parts)
        return {};
    const std::string normal = CNotation(*parts);
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (ec == std::errc() && ptr == normal.data() + normal.size())
        return {DecimalStatus::Ok, value};
    if (ec != std::errc::result_out_of_range)
        return {}; // cannot happen for the normalised form; stay on the safe side
    return OutOfRange(*parts);
}

bool OneCharacter(std::string_view bytes) noexcept
{
    return CodePoint(bytes).has_value();
}

bool UsableDecimalSeparator(std::string_view separator) noexcept
{
    const std::optional<char32_t> c = CodePoint(separator);
    if (!c)
        return false;
    // Printable ASCII, or a character beyond the C1 controls.
    if (*c <= 0x20 || (*c >= 0x7F && *c < 0xA0))
        return false;
    if (*c >= '0' && *c <= '9')
        return false;
    return *c != '+' && *c != '-' && *c != 'e' && *c != 'E';
}

double ConvertDecimal(std::string_view text, std::string_view separator)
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
