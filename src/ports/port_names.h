#pragma once

#include <optional>
#include <string>

namespace sekvor {

// The ports the window lists, COM1 ... COM4, as the old program had them.
inline constexpr int PortsListed = 4;
inline bool Listed(int portNum)
{
    return portNum >= 1 && portNum <= PortsListed;
}
// "1 to 4": the numbers the tools take.
inline std::string ListedNumbers()
{
    return "1 to " + std::to_string(PortsListed);
}

// Where the system's device nodes and their descriptions are: / in real
// use, a folder of fake nodes in tests, so that no test can reach a real
// device. Beside /dev and /sys, the port diagnosis reads /proc (who holds a
// device), /etc (group and passwd), /run (udev's database) and /usr (udev
// rules); nothing there is ever written or opened as a device.
struct SystemTree {
    std::string dev = "/dev";
    std::string sys = "/sys";
    std::string proc = "/proc";
    std::string etc = "/etc";
    std::string run = "/run";
    std::string usr = "/usr";

    // The same tree below root ("" is the system's own).
    static SystemTree Below(const std::string& root)
    {
        return {root + "/dev", root + "/sys", root + "/proc", root + "/etc", root + "/run", root + "/usr"};
    }
};

// Sekvor keeps the old port list COM1 ... COM4. On Linux COMn is, first
// match wins:
//   1. the link <config>/ports/COMn (ln -s /dev/ttyUSB0 ~/.config/sekvor/ports/COM1),
//   2. /dev/ttyUSB<n-1>, /dev/ttyACM<n-1>, /dev/ttyS<n-1>.
// A /dev/ttyS node counts only when the kernel found a UART behind it: most
// PCs have four such nodes whether or not there is a port. A link that a
// killed sekvor-sim left behind counts as nothing, and so does an
// assignment of a simulator's pty once that simulator has ended. On Windows COMn is
// \\.\COMn.
class PortResolver {
public:
    // No system tree: only the port folder is looked at.
    PortResolver(std::string portFolder, std::optional<SystemTree> system);
    // followSystemDevices=false looks only in the port folder; tests use it
    // so that no test can ever reach a real device node.
    explicit PortResolver(std::string portFolder, bool followSystemDevices = true);

    // The per-user folder of COMn links: <config>/ports.
    static std::string DefaultPortFolder();
    static std::string LinkName(int portNum) { return "COM" + std::to_string(portNum); }

    const std::string& PortFolder() const { return portFolder_; }
    const std::optional<SystemTree>& System() const { return system_; }

    // The device path for COMn, or nothing when no such port exists.
    std::optional<std::string> Resolve(int portNum) const;

    // Whether the kernel found a UART behind ttyS<index>.
    bool UartPresent(int index) const;

    // The link COMn was made by a sekvor-sim that has ended without
    // removing it (killed): its pty may have gone to another program since,
    // so COMn then resolves to nothing.
    bool LeftBySimulator(int portNum) const;
    // COMn was assigned to a sekvor-sim's pty, and that simulator has
    // ended: its COM number. COMn then resolves to nothing, as above.
    std::optional<int> TiedToEndedSimulator(int portNum) const;
    // A sekvor-sim that runs holds COMn's link (sim_link.h says how).
    bool SimulatorRunning(int portNum) const;
    // `device` (COMn's, or the node it leads to) is that simulator's pty.
    bool SimulatorServes(int portNum, const std::string& device) const;

private:
    std::string portFolder_;
    std::optional<SystemTree> system_;
};

} // namespace sekvor
