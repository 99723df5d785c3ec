#include "app_paths.h"

#include <cstdlib>

namespace sekvor {

namespace {

// An XDG variable is used only when it holds an absolute path; otherwise
// the default below the home folder, as the XDG base directory rules say.
std::string XdgFolder(const char* variable, const char* underHome)
{
    const char* set = std::getenv(variable);
    if (set != nullptr && set[0] == '/')
        return set;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/" + underHome;
}

} // namespace

std::string ConfigFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", ".config") + "/sekvor";
}

std::string DataFolder()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share") + "/sekvor";
}

std::optional<std::string> FormerSettingsFile()
{
    return std::nullopt;
}

} // namespace sekvor
