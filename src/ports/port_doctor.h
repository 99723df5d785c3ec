#pragma once

#include "port_discovery.h"
#include "port_names.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sekvor {

// Why a port cannot be used, and what the user does about it. Found by
// reading what the system says (/dev, /sys, /proc, /etc, /run/udev and the
// udev rules; the registry on Windows): nothing is opened to find out.
struct Finding {
    enum class Kind {
        NoDevice,        // nothing is COMn
        DanglingLink,    // COMn's link leads to something that is not there
        LeftBySimulator, // the link a killed sekvor-sim left
        NoAccess,        // the user may not read and write the device
        NewLogin,        // in the device's group, but not since the last login
        InUse,           // a program holds the device open
        InUseUnseen,     // the open failed, yet no program we may see holds it
        TooManyFiles,    // the open failed: this program may open no more files
        NotADevice,      // the open failed: COMn leads to a folder or other non-device
        Refused,         // the open failed for another reason the system names
        Brltty,          // brltty takes the adapter for a braille display
        ModemManager,    // ModemManager probes the device as a modem
        Renumbered,      // the adapter came back under a higher number
        Console,         // the system console is on this UART
        NotPresent,      // Windows: no such port now
        AboveFour,       // Windows: the adapter is on COM5 or higher
    };
    Kind kind;
    std::string english; // one line, cause and remedy, for the command line
    std::string czech;   // the same for the window
};

enum class Language { English, Czech };

// No entry of the port list is chosen.
Finding NothingChosen();

inline const std::string& TextOf(const Finding& f, Language language)
{
    return language == Language::Czech ? f.czech : f.english;
}

// Whom the diagnosis is for: the real user of this process, unless a test
// says otherwise (a test runs as root, for whom every access succeeds).
struct Identity {
    unsigned uid = 0;
    unsigned gid = 0;
    std::vector<unsigned> groups; // this process's, from its login
    unsigned pid = 0;             // never "in use by" ourselves
    // Whether the user may read and write the device: access(R_OK|W_OK),
    // which also honours the ACLs that udev's uaccess grants.
    std::function<bool(const std::string& path)> mayUse;

    static Identity OfThisProcess();
};

// What the diagnosis reads of the system once per survey (/etc/group, the
// rule files, the daemons' settings), whatever the number of ports.
struct DoctorFacts;

// Reads what the system says once, then answers for each port and device.
class PortDoctor {
public:
    PortDoctor(const PortResolver& resolver, const PortSurvey& survey, Identity who = Identity::OfThisProcess());

    // openFailed: the caller's open of COMn has just failed with "Can't open
    // device", which tells what reading alone cannot (a holder we may not see);
    // openError is the system's error number of that failure (errno, or the
    // Windows error), 0 when unknown. The advice follows it: a full table of
    // open files is no other program's fault.
    std::vector<Finding> ForPort(int portNum, bool openFailed = false, int openError = 0) const;
    std::vector<Finding> ForDevice(const FoundDevice& device) const;

    // A process that holds a device open, as /proc shows it.
    struct Holder {
        unsigned pid;
        std::string program;
    };

private:
    void ReadProcesses();
    std::vector<Finding> ForNode(const std::string& node, const FoundDevice* found, bool openFailed,
                                 int openError = 0) const;
    void AddBrltty(std::vector<Finding>& out, const std::string& usbId) const;

    // What the diagnosis reads of the system; Windows needs less of it.
    [[maybe_unused]] const PortResolver& resolver_;
    const PortSurvey& survey_;
    Identity who_;
    std::map<std::string, std::vector<Holder>> holders_; // by device node
    std::shared_ptr<const DoctorFacts> facts_;           // none on Windows
    std::string modemManagerCommand_;                    // its command line, NUL-separated
    [[maybe_unused]] bool brltty_ = false;
    [[maybe_unused]] bool modemManager_ = false;
};

// "COM3: no device" in the language asked for (the window speaks Czech;
// sekvor-send --list-ports English).
std::string DescribePort(const PortAssignment& port, Language language);

// What COM1 ... COM4 are, with what stands in each one's way, and every
// serial device no number reaches with how to make it one: the lines
// sekvor-send --list-ports prints (in English) and the port list shows.
std::vector<std::string> ReportPorts(const PortSurvey& survey, const PortDoctor& doctor, Language language);

// The USB-serial bridges whose adapters people program units with (FTDI,
// WCH CH340/CH341, Prolific PL2303, Silicon Labs CP210x), as "vvvv:pppp".
// The .deb's udev rule names the same.
bool SerialBridge(const std::string& usbId);

} // namespace sekvor
