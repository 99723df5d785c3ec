/*
 * Puts the survey and the doctor's findings into lines for the user, in English or Czech.
 * ReportPorts goes through the ports first, each followed by its findings, then through the
 * devices no port reaches, each with a command that would assign it. The survey must be complete
 * and must outlive the call, because the unassigned devices are pointers into it.
 */
#include "port_doctor.h"

#include <algorithm>
#include <array>

namespace sekvor {

// PortDoctor::ForPort gives this for a number outside the survey. The range in the text follows
// PortsListed.
Finding NothingChosen()
{
    const std::string last = std::to_string(PortsListed);
    return Finding{Finding::Kind::NoDevice, "no entry of the list is chosen: choose 1 to " + last,
                   "V seznamu portů není nic vybráno: vyberte 1 až " + last + "."};
}

bool SerialBridge(const std::string& usbId)
{
    // From the kernel's ftdi_sio, ch341, pl2303 and cp210x ID tables: the
    // chips of nearly every USB-serial cable sold.
    static constexpr std::array<const char*, 14> Known = {
        "0403:6001", "0403:6010", "0403:6011", "0403:6014", "0403:6015", // FTDI FT232R, FT2232, FT4232, FT232H, FT-X
        "1a86:7523", "1a86:5523", "1a86:55d4",                           // WCH CH340, CH341, CH9102
        "067b:2303", "067b:23a3", "067b:23c3", "067b:23d3",              // Prolific PL2303 and its successors
        "10c4:ea60", "10c4:ea70",                                        // Silicon Labs CP210x
    };
    // The comparison is exact, so the hex digits must be lower case, and an empty id matches
    // nothing. The array's size has to equal the number of entries: a spare slot would be a null
    // pointer, which cannot be compared with a std::string.
    return std::find(Known.begin(), Known.end(), usbId) != Known.end();
}

std::string DescribePort(const PortAssignment& port, Language language)
{
    if (language == Language::English)
        return DescribePort(port);
    const std::string com = PortResolver::LinkName(port.portNum) + ": ";
    // The cases keep the order of the English version, so that both languages report the same
    // state for a port.
    if (!port.staleLink.empty() && port.simulatorPort != 0)
        return Printable(com + "žádné zařízení (odkaz " + port.staleLink + " byl přiřazen k " + port.staleTarget +
                         ", pseudoterminálu sekvor-sim na COM" + std::to_string(port.simulatorPort) +
                         ", který skončil; teď to může být terminál jiného programu)");
    if (!port.staleLink.empty())
        return Printable(com + "žádné zařízení (odkaz " + port.staleLink + " zůstal po ukončeném sekvor-sim; vedl na " +
                         port.staleTarget + ", což teď může být terminál jiného programu)");
    if (!port.resolved)
        return com + "žádné zařízení";
    if (!port.present)
        return Printable(com + port.device + " (není připojeno)");
    // With the stale, unresolved and absent cases gone, the English version reaches its last
    // branch, which holds no words to translate.
    return DescribePort(port); // the device and what it says of itself
}

std::vector<std::string> ReportPorts(const PortSurvey& survey, const PortDoctor& doctor, Language language)
{
    std::vector<std::string> lines;
    for (const PortAssignment& p : survey.ports) {
        lines.push_back(DescribePort(p, language));
        // No open has been tried here, so openFailed keeps its default of false.
        for (const Finding& f : doctor.ForPort(p.portNum))
            lines.push_back("    " + TextOf(f, language));
    }
    const auto unassigned = survey.Unassigned();
    if (unassigned.empty())
        return lines;
    lines.emplace_back();
    lines.emplace_back(language == Language::Czech ? "Sériová zařízení, na která nevede žádné číslo COM:"
                                                   : "Serial devices no COM number reaches:");
    // Worked out once, so every device below is offered the same number. The commands are
    // alternatives: with COM1 taken and COM2 free, two devices both get --assign 2.
    const int free = FreePortNumber(survey);
    for (const FoundDevice* d : unassigned) {
        std::string line = "  " + d->path;
        if (!d->description.empty())
            line += " \u2014 " + d->description;
        if (!d->driver.empty())
            line += " (" + d->driver + ")";
        // The description is the device's own text, so the whole line is escaped. The findings are
        // added as they are.
        lines.push_back(Printable(line));
        for (const Finding& f : doctor.ForDevice(*d))
            lines.push_back("    " + TextOf(f, language));
        // The by-id name is preferred because ttyUSB numbers can change when an adapter is plugged
        // in again. A device without one is named by its path.
        const std::string& name = d->stableName.empty() ? d->path : d->stableName;
        const std::string com = "COM" + std::to_string(free);
        lines.push_back(language == Language::Czech
                            ? "    jako " + com + ": pravým tlačítkem na seznamu portů, nebo " + HowToAssign(name, free)
                            : "    to use it as " + com + ": " + HowToAssign(name, free));
    }
    return lines;
}

} // namespace sekvor
