#pragma once

// The two daemons that take USB-serial adapters away, as the system's own
// files describe them: which adapters brltty claims and how it starts, and
// which ports ModemManager's filter policy lets it probe. Read once per
// survey; nothing is started or asked over D-Bus.

#include "port_discovery.h"
#include "port_names.h"

#include <map>
#include <string>

namespace sekvor {

// USB IDs ("1a86:7523") brltty claims, each with the udev rule file that
// makes it do so, or with "" where only its drivers' list says so (Debian
// ships the rules as examples and starts brltty as a service, which looks
// for every display in that list). A rule in /etc replaces one of the same
// name in /lib, /usr/lib or /run; a link to /dev/null masks it.
std::map<std::string, std::string> BrlttyClaims(const SystemTree& system);

// brltty.service is enabled: brltty starts with the system even when it is
// not running now.
bool BrlttyServiceEnabled(const SystemTree& system);

// The filter policy ModemManager runs with, in lower case: its command
// line's --filter-policy, else the one its unit file starts it with, else
// the built-in one ("strict" since ModemManager 1.12).
std::string ModemManagerPolicy(const SystemTree& system, const std::string& commandLine);

// Whether ModemManager under that policy probes the device: udev's database
// (ID_MM_DEVICE_IGNORE, ID_MM_DEVICE_PROCESS), the driver, and for cdc_acm
// whether the interface says it speaks AT commands.
bool ModemManagerProbes(const SystemTree& system, const std::string& policy, const FoundDevice& device);

} // namespace sekvor
