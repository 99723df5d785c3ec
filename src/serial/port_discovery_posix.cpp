/*
 * Lists the serial devices found in a system tree and works out which numbered port leads to which
 * of them. SurveyPorts first has FindDevices pick the device nodes by name, describe them from
 * sysfs and add their stable names. It then resolves the port numbers one by one, and joins ports
 * and devices by canonical path at the end. A USB adapter without readable sysfs entries is still
 * listed, just without a description.
 */
#include "port_discovery.h"

// Where Linux says which serial devices it has: /dev and sysfs.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace sekvor {

namespace {

std::string ReadLine(const fs::path& file)
{
    // A file that cannot be opened leaves the line empty, which the callers treat like a missing
    // attribute.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return line;
}

// What sysfs says about /dev/<name>: USB adapters have a manufacturer and a
// product a few levels above the tty's device; UARTs have a port type.
void Describe(const SystemTree& system, const std::string& name, FoundDevice& d)
{
    const fs::path tty = fs::path(system.sys) / "class/tty" / name;
    // Set before the sysfs lookups, so it remains when one of them returns early; a product name
    // found later replaces it.
    if (name.rfind("ttyS", 0) == 0)
        d.description = "UART";
    std::error_code ec;
    const fs::path device = fs::canonical(tty / "device", ec);
    if (ec)
        return;
    const fs::path driver = fs::canonical(device / "driver", ec);
    if (!ec)
        d.driver = driver.filename().string();
    fs::path dir = device;
    // Looks at the device's own directory and at most three parents. For a device ending in
    // 1-2/1-2:1.0/ttyUSB0, the product file in 1-2 is found on the third look.
    for (int up = 0; up < 4 && !dir.empty() && dir != dir.root_path(); ++up, dir = dir.parent_path()) {
        const std::string product = ReadLine(dir / "product");
        if (product.empty())
            continue;
        const std::string maker = ReadLine(dir / "manufacturer");
        // "FTDI" + "FT232R USB UART"; a product that names its maker stays as it is.
        d.description = product;
        if (!maker.empty() && product.rfind(maker, 0) != 0)
            d.description.insert(0, maker + " ");
        return;
    }
}

std::vector<FoundDevice> FindDevices(const SystemTree& system)
{
    std::vector<FoundDevice> devices;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(system.dev, ec)) {
        const std::string name = e.path().filename().string();
        const bool usb = name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
        // The length test is needed because all_of is true for an empty range, which would let a
        // bare "ttyS" through. ttyS0 passes, ttySL0 does not.
        const bool uart = name.rfind("ttyS", 0) == 0 && name.size() > 4 &&
                          std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!usb && !uart)
            continue;
        if (uart) {
            const std::string type = ReadLine(fs::path(system.sys) / "class/tty" / name / "type");
            if (type.empty() || type == "0")
                continue; // a node without a UART behind it
        }
        FoundDevice d;
        d.path = e.path().string();
        Describe(system, name, d);
        devices.push_back(std::move(d));
    }
    // Stable names survive re-plugging: worth showing, and worth linking to.
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(system.dev) / "serial/by-id", ec)) {
        const std::string target = CanonicalPath(e.path().string());
        for (FoundDevice& d : devices) {
            // When several links lead to the same device, the first one met is kept.
            if (CanonicalPath(d.path) == target && d.stableName.empty())
                d.stableName = e.path().string();
        }
    }
    // Directory iteration has no defined order, so sorting keeps the list steady between surveys.
    // The paths compare as text: ttyS10 comes before ttyS2.
    std::sort(devices.begin(), devices.end(),
              [](const FoundDevice& a, const FoundDevice& b) { return a.path < b.path; });
    return devices;
}

} // namespace

PortSurvey SurveyPorts(const PortResolver& resolver)
{
    PortSurvey survey;
    // Without a system tree the device list stays empty, and no port is matched to a device below.
    if (resolver.System())
        survey.devices = FindDevices(*resolver.System());
    for (int n = 1; n <= PortsListed; ++n) {
        PortAssignment p;
        p.portNum = n;
        p.resolved = resolver.Resolve(n);
        if (p.resolved) {
            std::error_code ec;
            if (fs::is_symlink(*p.resolved, ec)) {
                p.link = *p.resolved;
                // Follows one link only, so the device shown is the name the link was given, not
                // the end of a chain.
                const fs::path target = fs::read_symlink(*p.resolved, ec);
                // A relative target counts from the link's folder: /a/ports/com1 pointing to
                // ../tty/ttyS0 gives /a/tty/ttyS0.
                p.device = target.is_absolute()
                               ? target.string()
                               : (fs::path(*p.resolved).parent_path() / target).lexically_normal().string();
            } else {
                p.device = *p.resolved;
            }
            // exists follows links, so a dangling link stays resolved but is not present, which
            // DescribePort shows as "(not present)".
            p.present = fs::exists(*p.resolved, ec);
        }
        survey.ports.push_back(std::move(p));
    }
    // Pointers into devices only once it no longer grows.
    for (PortAssignment& p : survey.ports) {
        for (const FoundDevice& d : survey.devices) {
            if (p.present && CanonicalPath(p.device) == CanonicalPath(d.path))
                p.found = &d;
        }
    }
    return survey;
}

std::string HowToAssign(const PortResolver& resolver, const std::string& device, int portNum)
{
    // Only builds the command text; nothing is run here. With -f an existing link of that number
    // is replaced.
    return "mkdir -p " + resolver.PortFolder() + " && ln -sf " + device + " " + resolver.PortFolder() + "/" +
           PortResolver::LinkName(portNum);
}

} // namespace sekvor
