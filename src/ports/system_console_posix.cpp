/*
 * Gathers the console ttys named by /proc/consoles and sysfs, and tells whether a device or COM
 * number leads to one of them. ConsoleBehind resolves the number to a path and passes it to
 * ConsoleOf, which compares it with a list that Consoles builds afresh on each call. Nothing is
 * cached between calls.
 */
#include "system_console.h"

#include "port_discovery.h"
#include "sysfs.h"

#include <algorithm>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace sekvor {

namespace {

struct Console {
    std::string name;
    std::string numbers; // "4:64"; empty when not known
};

// Merges both sources by name: a tty listed twice stays one entry, and its first non-empty numbers
// are kept.
std::vector<Console> Consoles(const SystemTree& system)
{
    std::vector<Console> out;
    const auto add = [&](const std::string& name, const std::string& numbers) {
        // A tty's name; a path (in a tree someone else built) names none.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return;
        const auto it = std::find_if(out.begin(), out.end(), [&](const Console& c) { return c.name == name; });
        if (it == out.end())
            out.push_back({name, numbers});
        else if (it->numbers.empty())
            it->numbers = numbers;
    };
    // "ttyS0                -W- (EC p a)    4:64": the name first, the
    // numbers last.
    std::istringstream proc(ReadSystemFile(system.proc + "/consoles").value_or(std::string()));
    for (std::string line; std::getline(proc, line);) {
        std::istringstream words(line);
        std::string name;
        std::string last;
        words >> name;
        for (std::string word; words >> word;)
            last = word;
        // A last word without a colon is no number pair: a line ending in "a)" stores empty
        // numbers, left for sysfs to fill in below.
        add(name, last.find(':') != std::string::npos ? last : std::string());
    }
    std::istringstream active(ReadSystemLine(system.sys + "/class/tty/console/active"));
    for (std::string name; active >> name;)
        add(name, std::string());
    for (Console& c : out) {
        if (c.numbers.empty())
            c.numbers = ReadSystemLine(system.sys + "/class/tty/" + c.name + "/dev");
    }
    return out;
}

} // namespace

std::set<std::string> ConsoleNames(const SystemTree& system)
{
    std::set<std::string> names;
    for (const Console& c : Consoles(system))
        names.insert(c.name);
    return names;
}

std::optional<std::string> ConsoleOf(const SystemTree& system, const std::string& device)
{
    struct stat st {};
    // stat follows links, so a COMn link is judged by the tty behind it; a path that cannot be
    // looked up is no console.
    if (device.empty() || ::stat(device.c_str(), &st) != 0)
        return std::nullopt;
    const std::string node = CanonicalPath(device);
    const std::string numbers =
        S_ISCHR(st.st_mode) ? std::to_string(::major(st.st_rdev)) + ":" + std::to_string(::minor(st.st_rdev)) : "";
    for (const Console& c : Consoles(system)) {
        // Numbers catch a node reached under another name: major 4, minor 64 gives "4:64". The
        // empty check stops a non-character device from matching a console whose numbers are
        // unknown.
        if (CanonicalPath(system.dev + "/" + c.name) == node || (!numbers.empty() && c.numbers == numbers))
            return c.name;
    }
    return std::nullopt;
}

std::optional<std::string> ConsoleBehind(const PortResolver& resolver, int portNum)
{
    // Without a system tree the resolver looks only in the port folder,
    // and so does this.
    const std::optional<std::string> path = resolver.Resolve(portNum);
    if (!path || !resolver.System())
        return std::nullopt;
    return ConsoleOf(*resolver.System(), *path);
}

} // namespace sekvor
