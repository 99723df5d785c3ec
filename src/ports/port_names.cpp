#include "port_names.h"

#include "base/app_paths.h"

namespace sekvor {

PortResolver::PortResolver(std::string portFolder, std::optional<SystemTree> system)
    : portFolder_(std::move(portFolder)), system_(std::move(system))
{}

PortResolver::PortResolver(std::string portFolder, bool followSystemDevices)
    : PortResolver(std::move(portFolder), followSystemDevices ? std::optional(SystemTree{}) : std::nullopt)
{}

std::string PortResolver::DefaultPortFolder()
{
    const std::string config = ConfigFolder();
    return config.empty() ? config : config + "/ports";
}

std::string PortResolver::SimulatorLockName(int portNum)
{
    // Built piece by piece: MinGW's GCC 12 sees a false overlap in the
    // chained operator+ (-Wrestrict) at -O3.
    std::string name = ".";
    name += LinkName(portNum);
    name += ".sim-lock";
    return name;
}

} // namespace sekvor
