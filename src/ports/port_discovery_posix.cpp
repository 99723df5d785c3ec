#include "port_discovery.h"

// Where Linux says which serial devices it has: /dev and sysfs. Every file
// is read through ReadSystemLine, so a tree with FIFOs, devices or huge
// files where attributes should be (a test's, or a stranger's) can neither
// hang nor exhaust us.

#include "sysfs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>

namespace fs = std::filesystem;

namespace sekvor {

namespace {

// What sysfs says about /dev/<name>: USB adapters have a manufacturer and a
// product a few levels above the tty's device; UARTs have a port type.
void Describe(const SystemTree& system, const std::string& name, FoundDevice& d)
{
    const fs::path tty = fs::path(system.sys) / "class/tty" / name;
    if (name.rfind("ttyS", 0) == 0)
        d.description = "UART";
    d.numbers = ReadSystemLine((tty / "dev").string());
    std::error_code ec;
    const fs::path device = fs::canonical(tty / "device", ec);
    if (ec)
        return;
    const fs::path driver = fs::canonical(device / "driver", ec);
    if (!ec)
        d.driver = driver.filename().string();
    fs::path dir = device;
    for (int up = 0; up < 4 && !dir.empty() && dir != dir.root_path(); ++up, dir = dir.parent_path()) {
        const std::string product = ReadSystemLine((dir / "product").string());
        if (product.empty())
            continue;
        const std::string vendorId = ReadSystemLine((dir / "idVendor").string());
        const std::string productId = ReadSystemLine((dir / "idProduct").string());
        if (!vendorId.empty() && !productId.empty())
            d.usbId.append(vendorId).append(":").append(productId);
        const std::string maker = ReadSystemLine((dir / "manufacturer").string());
        // "FTDI" + "FT232R USB UART"; a product that names its maker stays as it is.
        d.description = product;
        if (!maker.empty() && product.rfind(maker, 0) != 0)
            d.description.insert(0, maker + " ");
        return;
    }
}

bool SerialNodeName(const std::string& name)
{
    if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0)
        return true;
    return name.rfind("ttyS", 0) == 0 && name.size() > 4 &&
           std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Stable names survive re-plugging: worth showing, and worth linking to.
// One pass over /dev/serial/by-id, each link resolved once; the first name
// in sorted order wins where several lead to one device.
std::unordered_map<std::string, std::string> StableNames(const SystemTree& system)
{
    std::vector<std::string> names;
    for (const fs::path& e : FolderEntries(fs::path(system.dev) / "serial/by-id"))
        names.push_back(e.string());
    std::sort(names.begin(), names.end());
    std::unordered_map<std::string, std::string> byNode;
    for (const std::string& name : names)
        byNode.emplace(CanonicalPath(name), name);
    return byNode;
}

std::vector<FoundDevice> FindDevices(const SystemTree& system)
{
    std::vector<FoundDevice> devices;
    for (const fs::path& e : FolderEntries(system.dev)) {
        const std::string name = e.filename().string();
        if (!SerialNodeName(name))
            continue;
        if (name.rfind("ttyS", 0) == 0) {
            const std::string type = ReadSystemLine((fs::path(system.sys) / "class/tty" / name / "type").string());
            if (type.empty() || type == "0")
                continue; // a node without a UART behind it
        }
        FoundDevice d;
        d.path = e.string();
        d.node = CanonicalPath(d.path);
        Describe(system, name, d);
        devices.push_back(std::move(d));
    }
    const auto stable = StableNames(system);
    for (FoundDevice& d : devices) {
        if (const auto it = stable.find(d.node); it != stable.end())
            d.stableName = it->second;
    }
    std::sort(devices.begin(), devices.end(),
              [](const FoundDevice& a, const FoundDevice& b) { return a.path < b.path; });
    return devices;
}

PortAssignment Assignment(const PortResolver& resolver, int n)
{
    PortAssignment p;
    p.portNum = n;
    p.resolved = resolver.Resolve(n);
    std::error_code ec;
    if (!p.resolved) {
        const std::optional<int> tied = resolver.TiedToEndedSimulator(n);
        if (resolver.LeftBySimulator(n) || tied) {
            p.simulatorPort = tied.value_or(0);
            p.staleLink = resolver.PortFolder() + "/" + PortResolver::LinkName(n);
            p.staleTarget = fs::read_symlink(p.staleLink, ec).string();
        }
        return p;
    }
    if (fs::is_symlink(*p.resolved, ec)) {
        p.link = *p.resolved;
        const fs::path target = fs::read_symlink(*p.resolved, ec);
        p.device = target.is_absolute() ? target.string()
                                        : (fs::path(*p.resolved).parent_path() / target).lexically_normal().string();
    } else {
        p.device = *p.resolved;
    }
    p.present = fs::exists(*p.resolved, ec);
    return p;
}

} // namespace

PortSurvey SurveyPorts(const PortResolver& resolver)
{
    PortSurvey survey;
    if (resolver.System())
        survey.devices = FindDevices(*resolver.System());
    for (int n = 1; n <= PortsListed; ++n)
        survey.ports.push_back(Assignment(resolver, n));
    // Pointers into devices only once it no longer grows.
    for (PortAssignment& p : survey.ports) {
        if (!p.present)
            continue;
        const std::string node = CanonicalPath(p.device);
        for (const FoundDevice& d : survey.devices) {
            if (d.node == node)
                p.found = &d;
        }
    }
    return survey;
}

} // namespace sekvor
