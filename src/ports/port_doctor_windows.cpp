/*
 * Turns the state of a COM port, or a failed open, into findings worded in English and Czech.
 * ForPort starts from a port number, checks it against the survey and hands a present port to
 * ForNode, which judges the error code of the caller's open. ForDevice looks only at the number in
 * a device's path. Nothing here opens a port, so an answer is only as fresh as the survey and the
 * error code passed in.
 */
#include "port_doctor.h"

// The port diagnosis on Windows: a port is there when the system lists it
// (SERIALCOMM, the DOS device names), and a port another program holds
// refuses CreateFile with ERROR_ACCESS_DENIED, which only the caller's
// failed open can tell. Adapters that Windows numbered above 4 are
// reachable by an assignment.

#include "base/system_message.h"

#include <windows.h>

namespace sekvor {

Identity Identity::OfThisProcess()
{
    Identity who;
    who.pid = ::GetCurrentProcessId();
    who.mayUse = [](const std::string&) { return true; };
    return who;
}

PortDoctor::PortDoctor(const PortResolver& resolver, const PortSurvey& survey, Identity who)
    : resolver_(resolver), survey_(survey), who_(std::move(who))
{}

// No holders are gathered here, so ForNode can say that a port is in use but not by which program.
void PortDoctor::ReadProcesses() {}

void PortDoctor::AddBrltty(std::vector<Finding>&, const std::string&) const {}

std::vector<Finding> PortDoctor::ForNode(const std::string& node, const FoundDevice*, bool openFailed,
                                         int openError) const
{
    if (!openFailed)
        return {};
    // A failed open with code 0 also gets past this test and is reported as in use;
    // ERROR_FILE_NOT_FOUND (2), for one, is reported with the system's message and its number.
    if (openError != 0 && openError != ERROR_ACCESS_DENIED && openError != ERROR_SHARING_VIOLATION) {
        return {Finding{Finding::Kind::Refused,
                        "the system refused to open " + node + ": " + SystemMessage(openError) + " (" +
                            std::to_string(openError) + ")",
                        "Systém odmítl otevřít " + node + ": " + SystemMessage(openError) + " (" +
                            std::to_string(openError) + ")."}};
    }
    return {Finding{Finding::Kind::InUse,
                    "another program holds the port (Windows refuses a second user of a COM port): close it "
                    "there first",
                    "Port drží jiný program (Windows nedovolí port sdílet). Nejprve ho v něm zavřete."}};
}

std::vector<Finding> PortDoctor::ForDevice(const FoundDevice& device) const
{
    const std::size_t com = device.path.rfind("COM");
    // atoi gives 0 when no digits follow, the same as for a path without COM, and 0 yields no
    // finding. A path ending in COM12 gives 12, above PortsListed (4); COM3 gives 3 and returns
    // nothing.
    const int number = com == std::string::npos ? 0 : std::atoi(device.path.c_str() + com + 3);
    if (number <= PortsListed)
        return {};
    return {Finding{Finding::Kind::AboveFour,
                    "Windows numbered it COM" + std::to_string(number) +
                        ", which the port list does not reach; assign it to one of COM1 to COM" +
                        std::to_string(PortsListed) +
                        " (no "
                        "administrator needed): " +
                        HowToAssign("COM" + std::to_string(number), FreePortNumber(survey_)),
                    "Windows mu dal číslo COM" + std::to_string(number) +
                        ", které seznam portů nenabízí. Přiřaďte ho pravým tlačítkem na seznamu portů (není "
                        "potřeba správce)."}};
}

std::vector<Finding> PortDoctor::ForPort(int portNum, bool openFailed, int openError) const
{
    // Must come before the lookup below: COM1 is ports[0], so 0 would index outside the list.
    if (portNum < 1 || portNum > static_cast<int>(survey_.ports.size()))
        return {NothingChosen()};
    const PortAssignment& p = survey_.ports[static_cast<std::size_t>(portNum - 1)];
    if (!p.present) {
        return {Finding{Finding::Kind::NotPresent,
                        "Windows has no " + p.device + " now; plug the adapter in, or assign one that is there",
                        "Windows teď " + p.device +
                            " nemá. Připojte adaptér, nebo přiřaďte jiný, který je "
                            "připojený."}};
    }
    return ForNode(p.device, p.found, openFailed, openError);
}

} // namespace sekvor
