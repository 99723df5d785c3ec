#pragma once

// A fake / for the port survey and the port diagnosis: /dev, /sys, /proc,
// /etc, /run and /usr below a temporary folder, filled by the test. No test
// reads the real ones.

#include "ports/port_names.h"
#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace sekvor::test {

class FakeSystem {
public:
    FakeSystem() { std::filesystem::create_directories(Ports()); }

    std::string Root() const { return dir_.Path(); }
    std::string Ports() const { return Root() + "/ports"; }
    SystemTree Tree() const { return SystemTree::Below(Root()); }
    PortResolver Resolver() const { return PortResolver(Ports(), Tree()); }
    std::string Path(const std::string& rel) const { return Root() + "/" + rel; }

    // An empty file where a device node or an attribute without text is.
    void Node(const std::string& rel) const { Text(rel, "", false); }
    void Text(const std::string& rel, const std::string& text, bool newline = true) const
    {
        std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
        std::ofstream(Path(rel)) << text << (newline ? "\n" : "");
    }
    void Link(const std::string& rel, const std::string& target) const
    {
        std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
        std::filesystem::create_symlink(target, Path(rel));
    }

    // A USB adapter as sysfs describes it: /dev/<name>, its tty class entry,
    // the USB device with maker, product and IDs, the driver, and the
    // node's numbers.
    void UsbAdapter(const std::string& name, const std::string& usbPort, const std::string& maker,
                    const std::string& product, const std::string& usbId, const std::string& driver,
                    const std::string& numbers) const
    {
        Node("dev/" + name);
        const std::string usb = "sys/devices/pci0000:00/usb1/" + usbPort;
        if (!maker.empty())
            Text(usb + "/manufacturer", maker);
        Text(usb + "/product", product);
        Text(usb + "/idVendor", usbId.substr(0, 4));
        Text(usb + "/idProduct", usbId.substr(5));
        const std::string iface = usb + "/" + usbPort + ":1.0";
        Node(iface + "/uevent");
        std::filesystem::create_directories(Path("sys/bus/usb-serial/drivers/" + driver));
        Link(iface + "/driver", "../../../../../bus/usb-serial/drivers/" + driver);
        Link("sys/class/tty/" + name + "/device",
             "../../../devices/pci0000:00/usb1/" + usbPort + "/" + usbPort + ":1.0");
        Text("sys/class/tty/" + name + "/dev", numbers);
        Link("sys/bus/usb/devices/" + usbPort, "../../../devices/pci0000:00/usb1/" + usbPort);
    }

private:
    TempDir dir_;
};

} // namespace sekvor::test
