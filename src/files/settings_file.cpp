#include "settings_file.h"

#include "text_lines.h"

#include <charconv>

namespace sekvor {

namespace {

// A whole number as the settings file has always held it: an optional sign
// and digits, nothing else. Anything else, or a number beyond int, is none.
std::optional<int> WholeNumber(std::string_view text)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace

SettingsFile ParseSettingsFile(std::string_view content)
{
    const std::vector<std::string> lines = SplitLines(content);
    SettingsFile s;
    if (!lines.empty())
        s.lastFileName = lines[0];
    if (lines.size() > 1)
        s.portIndex = WholeNumber(lines[1]);
    return s;
}

std::string FormatSettingsFile(const std::string& lastFileName, int portIndex)
{
    return JoinLines({lastFileName, std::to_string(portIndex)});
}

} // namespace sekvor
