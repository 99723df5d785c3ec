/*
 * Builds the port survey from the registry's serial port list and the resolver's answers.
 * FindDevices collects and sorts the devices first; SurveyPorts then resolves each COM number,
 * decides whether it is present, and last ties it to its device by comparing names. That tie is a
 * pointer into the device vector, so the vector must not change afterwards.
 */
#include "port_discovery.h"

// Where Windows says which serial ports it has: the registry's list of
// serial devices (HARDWARE\DEVICEMAP\SERIALCOMM, which USB adapters join
// when plugged in) and the DOS device names. Nothing is opened.

#include "base/wide_text.h"
#include "port_names_windows.h"

#include <algorithm>
#include <windows.h>

namespace sekvor {

namespace {

std::vector<FoundDevice> FindDevices()
{
    std::vector<FoundDevice> devices;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return devices;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        wchar_t data[64];
        // The name size counts characters and the data size counts bytes. The call overwrites
        // both, so they are set anew for each value.
        DWORD nameSize = 256;
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        const LONG r =
            ::RegEnumValueW(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;
        FoundDevice d;
        // The stored size may include the terminating NUL, or the NUL may be absent: 10 bytes for
        // COM3 make 5 characters, and wcsnlen stops at 4.
        const std::wstring com(data, wcsnlen(data, dataSize / sizeof(wchar_t)));
        d.path = "\\\\.\\" + Utf8FromWide(com);
        d.node = d.path;
        d.description = Utf8FromWide(std::wstring(name, nameSize)); // \Device\VCP0 (FTDI), \Device\USBSER000 (CDC)
        devices.push_back(std::move(d));
    }
    ::RegCloseKey(key);
    // The order is that of text, so COM10 comes before COM2.
    std::sort(devices.begin(), devices.end(),
              [](const FoundDevice& a, const FoundDevice& b) { return a.path < b.path; });
    return devices;
}

} // namespace

PortSurvey SurveyPorts(const PortResolver& resolver)
{
    PortSurvey survey;
    // Only whether a system tree is set matters here. Without one the device list stays empty, but
    // the ports are still resolved below.
    if (resolver.System())
        survey.devices = FindDevices();
    for (int n = 1; n <= PortsListed; ++n) {
        PortAssignment p;
        p.portNum = n;
        p.resolved = resolver.Resolve(n);
        if (p.resolved) {
            p.device = *p.resolved;
            const std::string assignment = AssignmentFile(resolver.PortFolder(), n);
            if (!resolver.PortFolder().empty() && ReadAssignment(assignment))
                p.link = assignment;
            const std::optional<std::string> com = ComName(p.device);
            // A port missing from the registry list can still be present by its DOS device name;
            // found then stays null.
            p.present = std::any_of(survey.devices.begin(), survey.devices.end(),
                                    [&](const FoundDevice& d) { return d.path == p.device; }) ||
                        (com && ComPortPresent(*com));
        }
        survey.ports.push_back(std::move(p));
    }
    for (PortAssignment& p : survey.ports) {
        for (const FoundDevice& d : survey.devices) {
            if (p.present && d.node == p.device)
                p.found = &d;
        }
    }
    return survey;
}

} // namespace sekvor
