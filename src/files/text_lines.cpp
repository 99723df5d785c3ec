/*
 * Splits text at any mix of line ends and joins it with CR LF; an empty last line does not survive
 * the round trip, as {"a", ""} becomes "a\r\n" and splits back to {"a"}.
 */
#include "text_lines.h"

namespace sekvor {

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
        // Without this skip, "a\r\nb" would give an empty line between a and b.
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0)
            out += "\r\n";
        out += lines[i];
    }
    return out;
}

} // namespace sekvor
