#pragma once

#include <QString>

#include <string>

namespace sekvor {

struct FoundDevice;
struct PortSurvey;

// What identifies a cable across plugging and port numbers, for the
// history: maker, model and serial number as the system names the USB
// device ("FTDI FT232R USB UART A10K3BZ9", from its /dev/serial/by-id
// name), otherwise the device node itself.
QString AdapterName(const FoundDevice& device);

// The adapter behind `device` (a node, or a link to one) in the survey.
QString AdapterName(const PortSurvey& survey, const std::string& device);

} // namespace sekvor
