// The decimal conversion against two independent judges: a regular
// expression of the grammar for acceptance, and std::from_chars on a
// C-notation copy for the value.
//
// Input: first byte picks the separator (even: ',', odd: '.'), the rest is
// the field text.

#include "characteristic/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

namespace {

bool GrammarAccepts(const std::string& text, char sep)
{
    static const std::regex comma("^ *[+-]?([0-9]+(,[0-9]*)?|,[0-9]*)([eE][+-]?[0-9]+)? *$");
    static const std::regex point("^ *[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]*)([eE][+-]?[0-9]+)? *$");
    return std::regex_match(text, sep == ',' ? comma : point);
}

// The same text in the notation from_chars reads: no blanks, no plus, a
// point, and a lone separator written as 0.
std::string CNotation(const std::string& text, char sep)
{
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '+')
            continue;
        out += c == sep ? '.' : c;
    }
    const std::size_t mantissaStart = (!out.empty() && out[0] == '-') ? 1 : 0;
    const std::size_t e = out.find_first_of("eE");
    const std::string mantissa =
        out.substr(mantissaStart, e == std::string::npos ? std::string::npos : e - mantissaStart);
    if (mantissa == ".")
        out.replace(mantissaStart, 1, "0");
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 256)
        return 0;
    const char sep = (data[0] & 1) ? '.' : ',';
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (text.find('\0') != std::string::npos && GrammarAccepts(text, sep))
        std::abort(); // the regex must never accept a NUL

    const sekvor::DecimalResult r = sekvor::ParseDecimal(text, sep);
    const bool accepted = r.status != sekvor::DecimalStatus::Invalid;
    if (accepted != GrammarAccepts(text, sep))
        std::abort();
    if (!accepted)
        return 0;

    const std::string c = CNotation(text, sep);
    double expected = 0;
    const auto [ptr, ec] = std::from_chars(c.data(), c.data() + c.size(), expected);
    if (ptr != c.data() + c.size())
        std::abort();
    if (ec == std::errc()) {
        if (r.status != sekvor::DecimalStatus::Ok || std::memcmp(&r.value, &expected, sizeof expected) != 0)
            std::abort();
    } else {
        // Out of range: too large is an overflow, too small reads as zero.
        if (r.status == sekvor::DecimalStatus::Ok && r.value != 0.0)
            std::abort();
    }
    return 0;
}
