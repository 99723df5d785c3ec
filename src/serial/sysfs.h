#pragma once

#include <optional>
#include <string>

namespace sekvor {

// What the system says of its devices and processes in small text files
// (/sys, /proc, /run/udev). Looking must never hang or eat memory, even in a
// tree a test or a stranger built: only regular files are read, opening
// never waits, and only the first few KiB count. Nothing when the file
// cannot be read that way.
std::optional<std::string> ReadSystemFile(const std::string& path);

// Its first line, without the line end and trailing blanks; empty when
// there is none.
std::string ReadSystemLine(const std::string& path);

} // namespace sekvor
