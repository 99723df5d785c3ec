#include "port_names_windows.h"
#include "port_names.h"

// COMn on Windows is the port the assignment file <config>/ports/port-COMn.txt
// names ("COM7"), and without one the system's own \\.\COMn. Whether the
// port exists is for opening it (or the port survey) to tell.

#include "base/wide_text.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <windows.h>

namespace sekvor {

std::optional<std::string> ComName(std::string_view text)
{
    if (text.rfind("\\\\.\\", 0) == 0)
        text.remove_prefix(4);
    if (text.size() < 4 || text.size() > 6)
        return std::nullopt;
    std::string name(text);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    if (name.rfind("COM", 0) != 0 || name[3] == '0' ||
        !std::all_of(name.begin() + 3, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    return name;
}

bool ComPortPresent(const std::string& comName)
{
    const std::optional<std::wstring> name = WideFromUtf8(comName);
    wchar_t target[512];
    return name && ::QueryDosDeviceW(name->c_str(), target, 512) != 0;
}

std::optional<std::string> ReadAssignment(const std::string& file)
{
    const std::optional<std::wstring> wide = WideFromUtf8(file);
    if (!wide)
        return std::nullopt;
    std::ifstream in(wide->c_str()); // MinGW's libstdc++ opens wide names
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return ComName(line);
}

std::string AssignmentFile(const std::string& portFolder, int portNum)
{
    return portFolder + "/port-" + PortResolver::LinkName(portNum) + ".txt";
}

bool PortResolver::UartPresent(int) const
{
    return false;
}

bool PortResolver::LeftBySimulator(int) const
{
    return false; // the simulator runs on Linux only
}

std::optional<int> PortResolver::TiedToEndedSimulator(int) const
{
    return std::nullopt;
}

bool PortResolver::SimulatorRunning(int) const
{
    return false;
}

bool PortResolver::SimulatorServes(int, const std::string&) const
{
    return false;
}

std::optional<std::string> PortResolver::Resolve(int portNum) const
{
    if (portNum < 1)
        return std::nullopt;
    if (!portFolder_.empty()) {
        const std::string file = AssignmentFile(portFolder_, portNum);
        const std::optional<std::wstring> wide = WideFromUtf8(file);
        if (wide && ::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) {
            // An assignment: the port it names, there or not (opening says).
            const std::optional<std::string> com = ReadAssignment(file);
            return com ? std::optional("\\\\.\\" + *com) : std::nullopt;
        }
    }
    return "\\\\.\\" + LinkName(portNum);
}

} // namespace sekvor
