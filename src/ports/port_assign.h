#pragma once

#include "port_names.h"

#include <stdexcept>
#include <string>

namespace sekvor {

// Making a device COM1 ... COM4 without a terminal, the Device Manager or
// administrator rights: an assignment in the port folder, which the port
// rules look at first. On Linux it is the link <config>/ports/COMn, to the
// device's /dev/serial/by-id name when it has one (that survives
// re-plugging); on Windows the file %APPDATA%\sekvor\ports\port-COMn.txt
// naming the port ("COM7"). Each is replaced in one step.

// Why an assignment cannot be made, in plain English and in Czech.
class AssignError : public std::runtime_error {
public:
    AssignError(const std::string& english, std::string czech) : std::runtime_error(english), czech_(std::move(czech))
    {}
    const std::string& Czech() const { return czech_; }

    // What both systems' assignment says, once.
    static AssignError NotListed(int portNum);
    static AssignError CannotMakeFolder(const std::string& folder, const std::string& reason);
    static AssignError CannotWriteFolder(const std::string& folder, const std::string& reason);

private:
    std::string czech_;
};

// Makes device COMn and returns what the assignment names (the stable name
// when there is one). Throws AssignError: no such device, COMn held by a
// running sekvor-sim, something in the port folder that is not an
// assignment, a folder that cannot be written.
std::string AssignPort(const PortResolver& resolver, int portNum, const std::string& device);

// Removes the assignment of COMn; throws AssignError when there is none or
// when it is not ours to remove (as above).
void UnassignPort(const PortResolver& resolver, int portNum);

// COMn is an assignment in the port folder that may be removed: not one a
// running simulator holds, nor something else of that name.
bool Assigned(const PortResolver& resolver, int portNum);

} // namespace sekvor
