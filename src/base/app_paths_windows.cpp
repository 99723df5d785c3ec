#include "app_paths.h"

#include <algorithm>
#include <cstdlib>

namespace sekvor {

namespace {

// %APPDATA% roams with the user's profile (settings belong there);
// %LOCALAPPDATA% stays on this machine (restore points of what this
// machine's port sent). Forward slashes: Qt and the C runtime take both, and
// the callers append with '/'.
std::string KnownFolder(const char* variable)
{
    const char* set = std::getenv(variable);
    std::string folder;
    if (set != nullptr && set[0] != '\0') {
        folder = set;
    } else {
        const char* profile = std::getenv("USERPROFILE");
        folder = std::string(profile != nullptr ? profile : "") + "/AppData/Roaming";
    }
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder + "/sekvor";
}

} // namespace

std::string ConfigFolder()
{
    return KnownFolder("APPDATA");
}

std::string DataFolder()
{
    return KnownFolder("LOCALAPPDATA");
}

std::optional<std::string> FormerSettingsFile()
{
    // Where the old tool kept its settings: writable only by an
    // administrator on current Windows, so it is read, never written.
    return std::string("c:/Program files/Param.txt");
}

} // namespace sekvor
