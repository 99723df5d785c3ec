#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sekvor {

// What the system says of its devices and processes in small text files
// (/sys, /proc, /run/udev, /etc). Looking must never hang, eat memory or
// open a device, even in a tree a test or a stranger built: only regular
// files are opened, opening never waits, and a file larger than cap is
// none. Nothing when the file cannot be read that way.
inline constexpr std::size_t AttributeCap = 4096;                // what sysfs says of each
inline constexpr std::size_t TextFileCap = std::size_t{1} << 20; // udev rules, /etc/group: tens of KiB
std::optional<std::string> ReadSystemFile(const std::string& path, std::size_t cap = AttributeCap);

// The entries of a folder, as many as could be read: a folder of /proc
// may vanish while it is read (its process ended), which is no error.
std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder);

// A name of /proc's that is a number (a process), or a tty's index.
bool AllDigits(const std::string& s);

// Its first line, without the line end and trailing blanks; empty when
// there is none.
std::string ReadSystemLine(const std::string& path);

} // namespace sekvor
