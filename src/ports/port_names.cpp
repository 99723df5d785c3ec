/*
 * Sets up where a PortResolver looks for ports and works out the default port folder.
 */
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
    // An empty config folder stays empty instead of becoming "/ports"; Resolve on Linux then skips
    // the links.
    return config.empty() ? config : config + "/ports";
}

} // namespace sekvor
