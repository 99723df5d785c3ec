#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sekvor {

// The settings file: line 1 the full name of the characteristic file handled
// last, line 2 the index (0 to 3) of the port list entry; written only by a
// run that opened or saved a file under a chosen name.
struct SettingsFile {
    std::string lastFileName;
    // The index of the list entry to select. Nothing: select the default
    // entry "2" (line 2 missing, empty, or not a whole number). A whole
    // number outside 0 ... 3 selects no entry.
    std::optional<int> portIndex;
};

SettingsFile ParseSettingsFile(std::string_view content);
std::string FormatSettingsFile(const std::string& lastFileName, int portIndex);

} // namespace sekvor
