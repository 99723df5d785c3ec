#pragma once

#include "serial_device.h"

#include <memory>
#include <string>

namespace sekvor {

// Opens a terminal device for exclusive use with the given line settings.
// portNum names the port in the error texts.
std::unique_ptr<SerialDevice> OpenPosixDevice(const std::string& path, int portNum, const LineSettings& settings);

} // namespace sekvor
