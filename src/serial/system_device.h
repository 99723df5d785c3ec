#pragma once

#include "serial_device.h"

#include <memory>
#include <string>

namespace sekvor {

// Opens the port on this system's backend (termios on Linux, the Win32
// communications API on Windows). portNum names the port in the error texts.
std::unique_ptr<SerialDevice> OpenSystemDevice(const std::string& path, int portNum, const LineSettings& settings);

} // namespace sekvor
