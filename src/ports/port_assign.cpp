/*
 * Builds the refusals that the Linux and Windows assignment code have in common, each worded once
 * in English for what() and once in Czech for Czech(); nothing is thrown here, the callers throw
 * what they get back.
 */
#include "port_assign.h"

namespace sekvor {

AssignError AssignError::NotListed(int portNum)
{
    // Taken from PortsListed, so both texts follow that constant if it changes.
    const std::string last = std::to_string(PortsListed);
    return AssignError("the port list has COM1 to COM" + last + ", not COM" + std::to_string(portNum),
                       "Seznam portů má COM1 až COM" + last + ", ne COM" + std::to_string(portNum) + ".");
}

AssignError AssignError::CannotMakeFolder(const std::string& folder, const std::string& reason)
{
    return AssignError("cannot make the port folder " + folder + ": " + reason,
                       "Nelze vytvořit složku " + folder + ": " + reason);
}

AssignError AssignError::CannotWriteFolder(const std::string& folder, const std::string& reason)
{
    return AssignError("cannot write in the port folder " + folder + ": " + reason,
                       "Nelze zapisovat do složky " + folder + ": " + reason);
}

} // namespace sekvor
