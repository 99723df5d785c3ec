#pragma once

// What the guest's test programs share: the control line to the host, and
// where the guest's two devices are right now.

#include "rig_control.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace sekvor::rig {

inline RigControl& Rig()
{
    const char* node = std::getenv("SEKVOR_RIG_CONTROL");
    static RigControl control(node != nullptr ? node : "/dev/ttyS3");
    return control;
}

// Polls; the ceiling is against a hang.
inline bool WaitFor(const std::function<bool()>& done, int ceilingMs = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceilingMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The node of a device as the guest has it now: the adapter's ttyUSB, or
// the ttyS whose UART sits on the PCI bus. Empty while there is none.
inline std::string NodeOf(std::string_view line)
{
    namespace fs = std::filesystem;
    if (line == UsbLine) {
        for (int n = 0; n < 8; ++n) {
            const std::string node = "/dev/ttyUSB" + std::to_string(n);
            if (Exists(node))
                return node;
        }
        return {};
    }
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/sys/class/tty", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("ttyS", 0) != 0)
            continue;
        std::error_code notThere;
        const std::string device = fs::canonical(e.path() / "device", notThere).string();
        std::ifstream typeFile(e.path() / "type");
        std::string type;
        std::getline(typeFile, type);
        if (!notThere && device.find("/pci0000") != std::string::npos && !type.empty() && type != "0")
            return "/dev/" + name;
    }
    return {};
}

// Plugs the device in (when it is out) and waits for its node.
inline std::string PluggedNode(std::string_view line)
{
    Rig().Plug(line);
    WaitFor([&] { return !NodeOf(line).empty(); });
    return NodeOf(line);
}

} // namespace sekvor::rig
