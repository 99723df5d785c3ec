#include "port_names.h"

// COMn on Linux: the port folder's links, then the device nodes.

#include "sim_link.h"
#include "sysfs.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sekvor {

namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

bool PortResolver::SimulatorRunning(int portNum) const
{
    return sim_link::Running(portFolder_, portNum);
}

bool PortResolver::SimulatorServes(int portNum, const std::string& device) const
{
    return sim_link::Serves(portFolder_, portNum, device);
}

bool PortResolver::LeftBySimulator(int portNum) const
{
    return sim_link::LeftBehind(portFolder_, portNum);
}

std::optional<int> PortResolver::TiedToEndedSimulator(int portNum) const
{
    return sim_link::TiedToEnded(portFolder_, portNum);
}

bool PortResolver::UartPresent(int index) const
{
    if (!system_)
        return false;
    // /sys/class/tty/ttySn/type is 0 (PORT_UNKNOWN) for a node without a UART.
    const std::string type = ReadSystemLine(system_->sys + "/class/tty/ttyS" + std::to_string(index) + "/type");
    return !type.empty() && type != "0";
}

std::optional<std::string> PortResolver::Resolve(int portNum) const
{
    if (portNum < 1)
        return std::nullopt;
    if (!portFolder_.empty()) {
        const std::string link = portFolder_ + "/" + LinkName(portNum);
        struct stat st {};
        // A dangling link still names the port; opening it then says it is
        // gone. One a killed simulator left leads nowhere, nor one to the
        // pty of a simulator that has ended: the pty may be somebody's
        // terminal by now.
        if (::lstat(link.c_str(), &st) == 0)
            return LeftBySimulator(portNum) || TiedToEndedSimulator(portNum) ? std::nullopt : std::optional(link);
    }
    if (!system_)
        return std::nullopt;
    const std::string index = std::to_string(portNum - 1);
    for (const char* name : {"/ttyUSB", "/ttyACM"}) {
        const std::string path = system_->dev + name + index;
        if (Exists(path))
            return path;
    }
    const std::string legacy = system_->dev + "/ttyS" + index;
    if (Exists(legacy) && UartPresent(portNum - 1))
        return legacy;
    return std::nullopt;
}

} // namespace sekvor
