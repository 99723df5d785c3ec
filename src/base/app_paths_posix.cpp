#include "app_paths.h"

#include <cstdlib>

namespace sekvor {

namespace {

// An XDG variable is used only when it holds an absolute path; otherwise
// the default below the home folder, as the XDG base directory rules say.
// Neither (a service started with an empty environment): no folder at all,
// rather than one below / that nobody chose.
std::string XdgFolder(const char* variable, const char* underHome)
{
    const char* set = std::getenv(variable);
    if (set != nullptr && set[0] == '/')
        return set;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    return std::string(home) + "/" + underHome;
}

std::string Below(const std::string& folder)
{
    return folder.empty() ? folder : folder + "/sekvor";
}

} // namespace

std::string ConfigFolder()
{
    return Below(XdgFolder("XDG_CONFIG_HOME", ".config"));
}

std::string DataFolder()
{
    return Below(XdgFolder("XDG_DATA_HOME", ".local/share"));
}

std::vector<std::string> FormerSettingsFiles()
{
    return {};
}

} // namespace sekvor
