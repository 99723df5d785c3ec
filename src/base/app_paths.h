#pragma once

#include <optional>
#include <string>

namespace sekvor {

// Where Sekvor keeps its files, per user. On Linux both follow the XDG base
// directories (XDG_CONFIG_HOME, XDG_DATA_HOME), which tests point at
// temporary folders; on Windows they are %APPDATA%\sekvor and
// %LOCALAPPDATA%\sekvor. Each is empty when the environment names no
// folder of the user's (no HOME and no XDG variable): then nothing is kept.

// <config>/sekvor: the settings file Param.txt and the port folder.
std::string ConfigFolder();

// <data>/sekvor: what the program records on its own (restore points).
std::string DataFolder();

// A settings file an older program left where Sekvor no longer writes; read
// at start-up while <config>/Param.txt does not exist yet. Nothing on Linux.
std::optional<std::string> FormerSettingsFile();

} // namespace sekvor
