#pragma once

#include "port_names.h"

#include <optional>
#include <set>
#include <string>

namespace sekvor {

// The system console: the kernel writes its messages on it and a login may
// run there, so no COM number may lead to it (the frame would be typed into
// a login, and the kernel's messages read as the unit's answer). Linux
// names it in /proc/consoles (each with its node's numbers) and in
// /sys/class/tty/console/active; either is enough. Nothing is opened to
// find out. On Windows there is none of this.

// The console's tty names ("ttyS0", "tty0").
std::set<std::string> ConsoleNames(const SystemTree& system);

// The console's name when device is the system console, by its name in
// the tree's /dev or by its node's numbers.
std::optional<std::string> ConsoleOf(const SystemTree& system, const std::string& device);

// The console's name when COMn leads to the system console now (looked
// for only in the resolver's system tree).
std::optional<std::string> ConsoleBehind(const PortResolver& resolver, int portNum);

} // namespace sekvor
