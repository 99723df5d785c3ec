// The name a cable is known by in the history.

#include "ports/port_discovery.h"
#include "transfer/adapter_name.h"

#include <gtest/gtest.h>

namespace sekvor {
namespace {

// Checks both ways of asking for a cable's name, from one found device and from a survey searched
// by path, and that each falls back to a device path when no stable name helps.
TEST(AdapterName, FromTheStableNameElseTheNode)
{
    struct Case {
        const char* stable;
        const char* name;
    };
    const Case cases[] = {
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3BZ9-if00-port0", "FTDI FT232R USB UART A10K3BZ9"},
        {"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", "1a86 USB Serial"},
        {"/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_7563331313335-if00",
         "Arduino  www.arduino.cc  0043 7563331313335"},
        {"/dev/serial/by-id/usb--if00", "/dev/ttyUSB0"}, // nothing left: the node
        {"", "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        FoundDevice d;
        d.path = "/dev/ttyUSB0";
        d.node = "/dev/ttyUSB0";
        d.stableName = c.stable;
        EXPECT_EQ(AdapterName(d).toStdString(), c.name) << c.stable;
    }
    PortSurvey survey;
    survey.devices.push_back(
        {"/dev/ttyUSB3", "/dev/ttyUSB3", "/dev/serial/by-id/usb-FTDI_X_1-if00-port0", "", "", "", ""});
    EXPECT_EQ(AdapterName(survey, "/dev/ttyUSB3").toStdString(), "FTDI X 1");
    // No device in the survey has this path, so the path comes back unchanged.
    EXPECT_EQ(AdapterName(survey, "/dev/pts/7").toStdString(), "/dev/pts/7");
}

} // namespace
} // namespace sekvor
