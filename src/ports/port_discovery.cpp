/*
 * Turns a finished port survey into text and commands for the user, and works out which devices no
 * port reaches and which COM number is free. Text that comes from devices and links goes through
 * Printable before it is shown, with Utf8At deciding which bytes form real characters; a device
 * path inside a command goes through ShellQuote instead. The survey is only read, and its devices
 * must stay where they are, because the ports refer to them by address.
 */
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
    // With an error code the call reports a missing target or a link loop instead of throwing.
    std::error_code ec;
    const fs::path c = fs::canonical(path, ec);
    return ec ? path : c.string();
}

std::vector<const FoundDevice*> PortSurvey::Unassigned() const
{
    std::vector<const FoundDevice*> out;
    for (const FoundDevice& d : devices) {
        // Matched by address, not by path: found points into this same devices vector. A null
        // found matches no device.
        const bool reached =
            std::any_of(ports.begin(), ports.end(), [&](const PortAssignment& p) { return p.found == &d; });
        if (!reached)
            out.push_back(&d);
    }
    return out;
}

namespace {

// The length of the UTF-8 sequence at text[at] and its code point, or 0
// when the bytes there are no well-formed UTF-8.
std::size_t Utf8At(const std::string& text, std::size_t at, char32_t& code)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // C0 and C1 could only begin overlong two-byte forms, and F5 and above lie past U+10FFFF, so
    // none of them counts as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u)
            return 0;
        // Each continuation byte adds six bits: E2 80 94 goes from 0x2 to 0x80 to 0x2014, the dash
        // DescribePort prints.
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

} // namespace

std::string Printable(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        char escaped[12];
        if (c >= 0x20 && c < 0x7F) {
            out += text[at++];
            continue;
        }
        char32_t code = 0;
        const std::size_t length = c < 0x80 ? 0 : Utf8At(text, at, code);
        if (length == 0) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
            // Only one byte is consumed, so a good character right after a broken sequence is
            // still recognised.
            ++at;
            continue;
        }
        const bool control = code <= 0x9F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        if (control) {
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(code));
            out += escaped;
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

std::string DescribePort(const PortAssignment& port)
{
    const std::string com = PortResolver::LinkName(port.portNum) + ": ";
    // The stale cases come first: such a port has no resolved value, so the plain "no device"
    // below would hide where the link led.
    if (!port.staleLink.empty() && port.simulatorPort != 0)
        return Printable(com + "no device (" + port.staleLink + " was assigned to " + port.staleTarget +
                         ", the pty of the sekvor-sim on COM" + std::to_string(port.simulatorPort) +
                         ", which has ended; it may be another program's terminal by now)");
    if (!port.staleLink.empty())
        return Printable(com + "no device (" + port.staleLink + " was left by a sekvor-sim that has ended; it led to " +
                         port.staleTarget + ", which may be another program's terminal by now)");
    if (!port.resolved)
        return com + "no device";
    if (!port.present)
        return Printable(com + port.device + " (not present)");
    std::string text = com + port.device;
    if (port.found != nullptr && !port.found->description.empty())
        text += " \u2014 " + port.found->description;
    return Printable(text);
}

std::string HowToAssign(const std::string& device, int portNum)
{
    return "sekvor-send --assign " + std::to_string(portNum) + " " + ShellQuote(device);
}

std::string ShellQuote(const std::string& text)
{
    const auto plain = [](unsigned char c) { return std::isalnum(c) || std::strchr("-_./:+,=@%", c) != nullptr; };
    // An empty text must not leave here: it would vanish from the command line, while the quoted
    // form '' keeps it as a word.
    if (!text.empty() && std::all_of(text.begin(), text.end(), plain))
        return text;
    const bool control = std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    if (!control) {
        // A single quote cannot stand inside single quotes, so it closes them, adds an escaped
        // quote and opens them again: it's becomes 'it'\''s'.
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
        // A dangling link counts as taken, since resolved is set even though its device is absent.
        if (!p.resolved)
            return p.portNum;
    }
    return 1;
}

} // namespace sekvor
