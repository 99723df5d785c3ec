#include "system_console.h"

// Windows has no system console on a COM port to keep the frame away from.

namespace sekvor {

std::set<std::string> ConsoleNames(const SystemTree&)
{
    return {};
}

std::optional<std::string> ConsoleOf(const SystemTree&, const std::string&)
{
    return std::nullopt;
}

std::optional<std::string> ConsoleBehind(const PortResolver&, int)
{
    return std::nullopt;
}

} // namespace sekvor
