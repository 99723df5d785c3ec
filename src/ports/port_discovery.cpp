#include "port_discovery.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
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
        const bool reached =
            std::any_of(ports.begin(), ports.end(), [&](const PortAssignment& p) { return p.found == &d; });
        if (!reached)
            out.push_back(&d);
    }
    return out;
}

std::string DescribePort(const PortAssignment& port)
{
    const std::string com = PortResolver::LinkName(port.portNum) + ": ";
    if (!port.staleLink.empty())
        return com + "no device (" + port.staleLink + " was left by a sekvor-sim that has ended; it led to " +
               port.staleTarget + ", which may be another program's terminal by now)";
    if (!port.resolved)
        return com + "no device";
    if (!port.present)
        return com + port.device + " (not present)";
    std::string text = com + port.device;
    if (port.found != nullptr && !port.found->description.empty())
        text += " \u2014 " + port.found->description;
    return text;
}

std::string HowToAssign(const std::string& device, int portNum)
{
    return "sekvor-send --assign " + std::to_string(portNum) + " " + ShellQuote(device);
}

std::string ShellQuote(const std::string& text)
{
    const auto plain = [](unsigned char c) { return std::isalnum(c) || std::strchr("-_./:+,=@%", c) != nullptr; };
    if (!text.empty() && std::all_of(text.begin(), text.end(), plain))
        return text;
    const bool control = std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    if (!control) {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
    std::string out = "$'";
    for (unsigned char c : text) {
        if (c == '\'' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

int FreePortNumber(const PortSurvey& survey)
{
    for (const PortAssignment& p : survey.ports) {
        if (!p.resolved)
            return p.portNum;
    }
    return 1;
}

} // namespace sekvor
