#include "port_names.h"

// COMn on Windows is the system's own \\.\COMn; whether it exists is for
// opening it (or the port survey) to tell.

namespace sekvor {

bool PortResolver::UartPresent(int) const
{
    return false;
}

bool PortResolver::LeftBySimulator(int) const
{
    return false; // the simulator runs on Linux only
}

bool PortResolver::SimulatorRunning(int) const
{
    return false;
}

std::optional<std::string> PortResolver::Resolve(int portNum) const
{
    if (portNum < 1)
        return std::nullopt;
    return "\\\\.\\" + LinkName(portNum);
}

} // namespace sekvor
