#include "settings_file.h"

#include "text_lines.h"

#include <charconv>
#include <limits>

namespace sekvor {

namespace {

// A whole number as the settings file has always held it: an optional sign
// and digits, nothing else; anything else is none. A whole number beyond int
// is still a number outside 0 ... 3, so it selects no entry: it is pinned to
// the nearest int rather than read as "no number".
std::optional<int> WholeNumber(std::string_view text)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ptr != digits.data() + digits.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range)
        return digits.front() == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    if (ec != std::errc())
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
