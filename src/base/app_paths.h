#pragma once

#include <string>
#include <vector>

namespace sekvor {

// Where Sekvor keeps its files, per user, in UTF-8 with '/' between the
// parts. On Linux both follow the XDG base directories (XDG_CONFIG_HOME,
// XDG_DATA_HOME), which tests point at temporary folders; on Windows they
// are %APPDATA%\sekvor and %LOCALAPPDATA%\sekvor. Each is empty when the
// environment names no folder of the user's (no HOME and no XDG variable;
// on Windows, neither the variable nor the shell knows one): then nothing
// is kept.

// <config>/sekvor: the settings file Param.txt and the port folder.
std::string ConfigFolder();

// <data>/sekvor: what the program records on its own (restore points).
std::string DataFolder();

// Where the old program's settings file may be: at start-up the first of
// them that exists is read, while <config>/Param.txt does not exist yet.
// Never written. Nothing on Linux.
std::vector<std::string> FormerSettingsFiles();

} // namespace sekvor
