#pragma once

// What the guest's test programs share: the control line to the host, and
// where the guest's two devices are right now.

#include "rig_control.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/klog.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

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

// How often ftdi_sio has given up on a modem-status request (5 s). QEMU's
// xHCI drops a transfer the guest queues for a device it has just
// detached, without the error a real controller reports at once, and the
// guest's unplug waits for that request to time out. A pull that meets one
// (the watcher asks every few milliseconds after a write) is reported 5 s
// late, beyond sekvor-send's 3 s wait: such a row is run again.
inline int DroppedStatusRequests()
{
    const int size = ::klogctl(10 /* SYSLOG_ACTION_SIZE_BUFFER */, nullptr, 0);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 1 << 20);
    const int n = ::klogctl(3 /* SYSLOG_ACTION_READ_ALL */, buf.data(), static_cast<int>(buf.size()));
    const std::string log(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
    int count = 0;
    const std::string needle = "failed to get modem status: -110";
    for (std::size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
        ++count;
    return count;
}

// Does what a row does and returns what it saw, again (five times at
// most) while a pull meets a request QEMU dropped; the row is judged on the
// last attempt's result.
template <class Act>
auto WithoutDroppedRequests(Act act) -> decltype(act())
{
    for (int attempt = 1;; ++attempt) {
        const int before = DroppedStatusRequests();
        auto seen = act();
        if (DroppedStatusRequests() == before || attempt == 5)
            return seen;
        std::printf("the pull met a modem-status request QEMU dropped (attempt %d): again\n", attempt);
    }
}

// Plugs the device in (when it is out) and waits for its node.
inline std::string PluggedNode(std::string_view line)
{
    Rig().Plug(line);
    WaitFor([&] { return !NodeOf(line).empty(); });
    return NodeOf(line);
}

} // namespace sekvor::rig
