/*
 * Answers questions about a finished PortSurvey: which devices no port reaches, how a port reads
 * as text and which number to offer next. Devices and ports are matched by canonical path, so a
 * port that goes through a link still counts as reaching the device.
 */
#include "port_discovery.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace sekvor {

// The path with every link resolved, or the path itself when it leads
// nowhere (a dangling link).
std::string CanonicalPath(const std::string& path)
{
    std::error_code ec;
    const fs::path c = fs::canonical(path, ec);
    return ec ? path : c.string();
}

std::vector<const FoundDevice*> PortSurvey::Unassigned() const
{
    std::vector<const FoundDevice*> out;
    for (const FoundDevice& d : devices) {
        const bool reached = std::any_of(ports.begin(), ports.end(), [&](const PortAssignment& p) {
            return p.present && CanonicalPath(p.device) == CanonicalPath(d.path);
        });
        // The pointer leads into the survey's own devices, so the result must not outlive the
        // survey or a change to that list.
        if (!reached)
            out.push_back(&d);
    }
    return out;
}

std::string DescribePort(const PortAssignment& port)
{
    const std::string com = PortResolver::LinkName(port.portNum) + ": ";
    if (!port.resolved)
        return com + "no device";
    if (!port.present)
        return com + port.device + " (not present)";
    std::string text = com + port.device;
    if (port.found != nullptr && !port.found->description.empty())
        text += " \u2014 " + port.found->description;
    return text;
}

int FreePortNumber(const PortSurvey& survey)
{
    for (const PortAssignment& p : survey.ports) {
        if (!p.resolved)
            return p.portNum;
    }
    // Reached when every surveyed number resolves, so the 1 returned here can already be taken.
    return 1;
}

} // namespace sekvor
