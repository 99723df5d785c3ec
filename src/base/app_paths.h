#pragma once

#include <string>

namespace sekvor {

// Where Sekvor keeps its files, per user. Both follow the XDG base
// directories (XDG_CONFIG_HOME, XDG_DATA_HOME), which tests point at
// temporary folders.

// <config>/sekvor: the settings file Param.txt and the port folder.
std::string ConfigFolder();

// <data>/sekvor: what the program records on its own (restore points).
std::string DataFolder();

} // namespace sekvor
