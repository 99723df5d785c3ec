#pragma once

#include "port_names.h"

#include <optional>
#include <string>
#include <vector>

namespace sekvor {

// A serial device the system has, as sysfs describes it. Found without
// opening anything.
struct FoundDevice {
    std::string path;        // /dev/ttyUSB0
    std::string node;        // the path with every link resolved, to compare by
    std::string stableName;  // /dev/serial/by-id/usb-FTDI_..., when there is one
    std::string description; // "FTDI FT232R USB UART", "UART 16550A"; may be empty
    std::string driver;      // ftdi_sio, cdc_acm, serial8250; may be empty
    std::string usbId;       // "0403:6001" for a USB adapter
    std::string numbers;     // the node's "major:minor", as sysfs gives it
};

// What COMn is right now by the port rules.
struct PortAssignment {
    int portNum = 0;
    std::optional<std::string> resolved; // what the rules give: a link or a device node
    std::string link;                    // the link in the port folder, when COMn is one
    std::string device;                  // where it leads; empty when nowhere
    bool present = false;                // the device exists (a link may dangle)
    const FoundDevice* found = nullptr;  // its description, when known
    // The link a killed sekvor-sim left, or one to the pty of a simulator
    // that has ended, and where it led: COMn resolves to nothing while it
    // is there.
    std::string staleLink;
    std::string staleTarget;
    int simulatorPort = 0; // the ended simulator's COM number, for the latter
};

struct PortSurvey {
    PortSurvey() = default;
    // The ports point into devices: moving keeps them valid, copying not.
    PortSurvey(PortSurvey&&) = default;
    PortSurvey& operator=(PortSurvey&&) = default;
    PortSurvey(const PortSurvey&) = delete;
    PortSurvey& operator=(const PortSurvey&) = delete;

    std::vector<FoundDevice> devices;  // every serial device found
    std::vector<PortAssignment> ports; // COM1 ... COM4

    // Devices no COM number reaches.
    std::vector<const FoundDevice*> Unassigned() const;
};

// Looks at COM1 ... COM4 and at every serial device in the resolver's system
// tree (none when it has none): USB adapters (ttyUSB, ttyACM, with their
// /dev/serial/by-id names) and UARTs the kernel found (ttyS with a type).
PortSurvey SurveyPorts(const PortResolver& resolver);

// "COM2: /dev/ttyUSB0 — FTDI FT232R USB UART", "COM3: no device".
std::string DescribePort(const PortAssignment& port);

// The path with every link resolved, or the path itself when it leads
// nowhere (a dangling link, a Windows device name).
std::string CanonicalPath(const std::string& path);

// The command that makes a device COMn (sekvor-send --assign), quoted for
// the shell whatever the names hold.
std::string HowToAssign(const std::string& device, int portNum);

// The text as one word of a POSIX shell command: in single quotes when it
// holds anything but letters, digits and -_./:+,=@%, and in $'...' with
// escapes when it holds control characters (a newline would split the
// pasted command).
std::string ShellQuote(const std::string& text);

// The text safe to print on a terminal or show in a window: control
// characters (C0, DEL, C1, the bidirectional overrides) and bytes that are
// no UTF-8 become \xNN or \uNNNN. Device strings (a USB product, maker or
// serial number) are whatever the device says, an escape sequence too.
std::string Printable(const std::string& text);

// A free COM number for a device no number reaches (1 when all are taken).
int FreePortNumber(const PortSurvey& survey);

} // namespace sekvor
