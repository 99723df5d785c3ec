// What each COM number is, and which serial devices the system has, read
// from a fake /dev and /sys tree: no test looks at the real ones.

#include "open_watch.h"
#include "ports/port_discovery.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdlib.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace sekvor;

namespace {

// Builds a small system tree in a temporary folder. The test framework makes a new fixture for
// each test, so a test may change the tree freely before it calls SurveyPorts.
class PortDiscovery : public testing::Test {
protected:
    void SetUp() override
    {
        // An FTDI adapter on USB, a CDC-ACM device, a UART the kernel found
        // (ttyS0) and a ttyS node without one (ttyS1).
        Node("dev/ttyUSB0");
        Node("dev/ttyACM0");
        Node("dev/ttyS0");
        Node("dev/ttyS1");
        // The target is relative and so stays inside the fake tree; an absolute /dev/ttyUSB0 would
        // lead to the real one.
        Link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "../../ttyUSB0");
        // The USB words lie two folders above the one the tty's device link leads to, so the
        // survey has to climb to find them. For the ACM device below it is one folder.
        const std::string usb = "sys/devices/pci0000:00/usb1/1-1";
        Text(usb + "/manufacturer", "FTDI");
        Text(usb + "/product", "FT232R USB UART");
        Node(usb + "/1-1:1.0/ttyUSB0/uevent");
        // Six steps up from the ttyUSB0 folder reach sys. The last part of the target, ftdi_sio,
        // is the driver name the survey reports.
        Link(usb + "/1-1:1.0/ttyUSB0/driver", "../../../../../../bus/usb-serial/drivers/ftdi_sio");
        fs::create_directories(Root() + "/sys/bus/usb-serial/drivers/ftdi_sio");
        Link("sys/class/tty/ttyUSB0/device", "../../../devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0");
        const std::string acm = "sys/devices/pci0000:00/usb1/1-2";
        // No manufacturer file here: the description must then be the product alone.
        Text(acm + "/product", "Arduino Uno");
        Node(acm + "/1-2:1.0/uevent");
        Link("sys/class/tty/ttyACM0/device", "../../../devices/pci0000:00/usb1/1-2/1-2:1.0");
        Text("sys/class/tty/ttyS0/type", "4");
        // Type 0 is what marks a ttyS node without a UART; the survey must leave it out although
        // its node exists.
        Text("sys/class/tty/ttyS1/type", "0");
        fs::create_directories(Ports());
    }

    std::string Root() const { return dir_.Path(); }
    std::string Ports() const { return Root() + "/ports"; }
    // Made anew from the folders at each call, with both the port links and the system tree below
    // the temporary root.
    PortResolver Resolver() const { return PortResolver(Ports(), SystemTree::Below(Root())); }

    // An empty regular file stands for the device node, as creating real ones needs privileges.
    // The survey therefore has to go by names and sysfs, not by the file type.
    void Node(const std::string& rel)
    {
        fs::create_directories(fs::path(Root() + "/" + rel).parent_path());
        std::ofstream(Root() + "/" + rel) << "";
    }
    // Ends the text with a newline as sysfs does; the expected descriptions have none, so the
    // reader must strip it.
    void Text(const std::string& rel, const std::string& text)
    {
        fs::create_directories(fs::path(Root() + "/" + rel).parent_path());
        std::ofstream(Root() + "/" + rel) << text << "\n";
    }
    // The target is stored as given and need not exist yet. A relative one is resolved from the
    // folder of the link, not from the root.
    void Link(const std::string& rel, const std::string& target)
    {
        fs::create_directories(fs::path(Root() + "/" + rel).parent_path());
        fs::create_symlink(target, Root() + "/" + rel);
    }

    test::TempDir dir_;
};

TEST_F(PortDiscovery, FindsAdaptersAndUartsWithWhatSysfsSays)
{
    const PortSurvey s = SurveyPorts(Resolver());
    // The devices come sorted by path, which the indexes below rely on.
    ASSERT_EQ(s.devices.size(), 3u); // ttyS1 has no UART behind it
    EXPECT_EQ(s.devices[0].path, Root() + "/dev/ttyACM0");
    EXPECT_EQ(s.devices[0].description, "Arduino Uno");
    EXPECT_EQ(s.devices[1].path, Root() + "/dev/ttyS0");
    EXPECT_EQ(s.devices[1].description, "UART");
    EXPECT_EQ(s.devices[2].path, Root() + "/dev/ttyUSB0");
    EXPECT_EQ(s.devices[2].description, "FTDI FT232R USB UART");
    EXPECT_EQ(s.devices[2].driver, "ftdi_sio");
    EXPECT_EQ(s.devices[2].stableName, Root() + "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0");
}

TEST_F(PortDiscovery, SaysWhatEachNumberIsByThePortRules)
{
    // COM1: a link beats ttyUSB0; COM2: a link that leads nowhere; COM3,
    // COM4: nothing (ttyS2 and ttyS3 do not exist).
    fs::create_symlink(Root() + "/dev/ttyACM0", Ports() + "/COM1");
    // A link in the port folder holds its number even when its target is missing, so COM2 is not
    // free and the first free number is 3.
    fs::create_symlink(Root() + "/dev/ttyUSB9", Ports() + "/COM2");
    const PortSurvey s = SurveyPorts(Resolver());
    ASSERT_EQ(s.ports.size(), 4u);
    EXPECT_EQ(DescribePort(s.ports[0]), "COM1: " + Root() + "/dev/ttyACM0 \u2014 Arduino Uno");
    EXPECT_EQ(DescribePort(s.ports[1]), "COM2: " + Root() + "/dev/ttyUSB9 (not present)");
    EXPECT_EQ(DescribePort(s.ports[2]), "COM3: no device");
    EXPECT_EQ(DescribePort(s.ports[3]), "COM4: no device");
    std::vector<std::string> unreached;
    for (const FoundDevice* d : s.Unassigned())
        unreached.push_back(d->path);
    // The link took COM1 from ttyUSB0, which now has no number, like ttyS0.
    EXPECT_EQ(unreached, (std::vector<std::string>{Root() + "/dev/ttyS0", Root() + "/dev/ttyUSB0"}));
    EXPECT_EQ(FreePortNumber(s), 3);
}

TEST_F(PortDiscovery, WithoutLinksTheDevicesTakeTheirNumbers)
{
    const PortSurvey s = SurveyPorts(Resolver());
    // Both ttyUSB0 and ttyS0 could be COM1; the USB adapter goes first, which leaves ttyS0
    // unassigned.
    EXPECT_EQ(DescribePort(s.ports[0]), "COM1: " + Root() + "/dev/ttyUSB0 \u2014 FTDI FT232R USB UART");
    EXPECT_EQ(DescribePort(s.ports[1]), "COM2: no device"); // ttyS1 has no UART
    EXPECT_EQ(s.Unassigned().size(), 2u);                   // ttyACM0 would be COM1 only without ttyUSB0
    EXPECT_EQ(FreePortNumber(s), 2);
}

TEST_F(PortDiscovery, AHostileTreeNeitherHangsNorExhaustsTheSurvey)
{
    // Where sysfs has small text files, a tree may hold anything: each row
    // would hang the survey (a FIFO without a writer), read it into a
    // gigabyte of memory, or open a terminal, which raises its modem lines.
    // The adapter is still found, without the words.
    const std::string usb = "sys/devices/pci0000:00/usb1/1-1";
    // O_NOCTTY keeps the new terminal from becoming the controlling one of the test. Its other
    // side can be opened only after grantpt and unlockpt; without them an attempt by the survey
    // would fail.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_TRUE(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
    // Copied at once, because ptsname returns a buffer that a later call may overwrite.
    const std::string terminalNode = ::ptsname(terminal);
    const struct {
        const char* name;
        std::function<void(const std::string& file)> plant;
    } rows[] = {
        {"a FIFO", [](const std::string& f) { ::mkfifo(f.c_str(), 0600); }},
        {"a link to /dev/zero", [](const std::string& f) { fs::create_symlink("/dev/zero", f); }},
        {"a sparse gigabyte", [](const std::string& f) { std::ofstream(f).close(), fs::resize_file(f, 1ull << 30); }},
        {"a link to a terminal", [&](const std::string& f) { fs::create_symlink(terminalNode, f); }},
    };
    for (const auto& r : rows) {
        // Two places, read for different reasons: the first gives a description, the second
        // decides whether a device is listed at all.
        for (const std::string& rel : {usb + "/product", std::string("sys/class/tty/ttyS0/type")}) {
            const std::string file = Root() + "/" + rel;
            const std::string saved = Root() + "/saved";
            // The real file steps aside because a FIFO or link cannot be made under a name in use.
            // It is put back after the survey, so each row starts from the same tree.
            fs::rename(file, saved);
            r.plant(file);
            // Must exist before the survey runs, or an opening of the terminal would go unseen.
            const test::OpenWatch watch(terminalNode);
            ASSERT_TRUE(watch.Ok());
            const PortSurvey s = SurveyPorts(Resolver());
            EXPECT_FALSE(watch.Opened()) << r.name << " as " << rel;
            // Removes a planted link itself, not what it points to.
            fs::remove(file);
            fs::rename(saved, file);
            ASSERT_FALSE(s.devices.empty()) << r.name << " as " << rel;
            EXPECT_EQ(s.devices.back().path, Root() + "/dev/ttyUSB0") << r.name << " as " << rel;
            // The manufacturer file can still be read, yet the description is empty: the maker
            // alone is not shown. In the other case ttyS0 drops out and two devices remain.
            if (rel.find("product") != std::string::npos)
                EXPECT_EQ(s.devices.back().description, "") << r.name;
            else // a ttyS node whose type cannot be read counts as no UART
                EXPECT_EQ(s.devices.size(), 2u) << r.name;
        }
    }
    ::close(terminal);
}

TEST_F(PortDiscovery, ManyAdaptersEachGetTheirOwnStableName)
{
    // The numbers are prefixes of one another, ttyUSB1 of ttyUSB10 and ttyUSB100, so a match by
    // the start of a name would pick wrong links.
    for (int i = 1; i <= 200; ++i) {
        const std::string n = std::to_string(i);
        Node("dev/ttyUSB" + n);
        Link("dev/serial/by-id/usb-FTDI_serial_" + n + "-if00-port0", "../../ttyUSB" + n);
    }
    const PortSurvey s = SurveyPorts(Resolver());
    int matched = 0;
    for (const FoundDevice& d : s.devices) {
        // For ttyACM0 and ttyS0 rfind finds nothing, and npos + 6 wraps round to 5. The path is
        // longer than that, so substr does not throw, and the next line discards the result.
        const std::string index = d.path.substr(d.path.rfind("ttyUSB") + 6);
        if (d.path.find("ttyUSB") == std::string::npos || index == "0")
            continue;
        EXPECT_EQ(d.stableName, Root() + "/dev/serial/by-id/usb-FTDI_serial_" + index + "-if00-port0");
        ++matched;
    }
    // Without this count the test would pass if the survey had found none of the added adapters.
    EXPECT_EQ(matched, 200);
}

TEST(ShellQuote, PastedCommandsKeepEveryNameWhole)
{
    // Plain names stay as they are; others go in single quotes, where $ and ` mean nothing to the
    // shell. A quote inside closes the string, follows escaped and opens it again. A newline needs
    // the $'...' form, so the command stays on one line, and an empty text becomes '' so that the
    // argument does not vanish.
    const struct {
        std::string text;
        std::string quoted;
    } rows[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/home/jan/Moje dokumenty/.config/sekvor/ports", "'/home/jan/Moje dokumenty/.config/sekvor/ports'"},
        {"it's", "'it'\\''s'"},
        {"a$b`c", "'a$b`c'"},
        {"usb-X\nrm -rf ~", "$'usb-X\\x0Arm -rf ~'"},
        {"", "''"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ShellQuote(r.text), r.quoted) << r.text;
}

TEST(Printable, DeviceStringsCannotDriveTheTerminal)
{
    const struct {
        std::string text;
        std::string shown;
    } rows[] = {
        {"FT232R USB UART", "FT232R USB UART"},
        {"P\u0159evodn\u00edk \u2014 CH340", "P\u0159evodn\u00edk \u2014 CH340"}, // Czech and a dash pass
        {"\x1b]0;pwned\x07UART", "\\x1B]0;pwned\\x07UART"},                       // OSC: set the title
        {"\x1b[2J\r\n\t\x7f", "\\x1B[2J\\x0D\\x0A\\x09\\x7F"},
        {"\xc2\x9b"
         "31m",
         "\\u009B31m"}, // C1 CSI, as UTF-8
        {"\x9b"
         "31m\xff",
         "\\x9B31m\\xFF"},                         // bytes no UTF-8 has
        {"abc\u202etxt.exe", "abc\\u202Etxt.exe"}, // right-to-left override
        {"\xe2\x80", "\\xE2\\x80"},                // cut short
        {"\xc0\xaf", "\\xC0\\xAF"},                // overlong '/'
    };
    for (const auto& r : rows)
        EXPECT_EQ(Printable(r.text), r.shown) << r.shown;
}

TEST_F(PortDiscovery, WhatADeviceSaysOfItselfIsShownEscaped)
{
    // Replaces the product text from SetUp. The literal is split after \x07 because the F of the
    // next word would count as a hex digit.
    Text("sys/devices/pci0000:00/usb1/1-1/product", "\x1b]0;owned\x07"
                                                    "FT232R\x1b[2J");
    const PortSurvey s = SurveyPorts(Resolver());
    EXPECT_EQ(DescribePort(s.ports[0]),
              "COM1: " + Root() + "/dev/ttyUSB0 \u2014 FTDI \\x1B]0;owned\\x07FT232R\\x1B[2J");
}

TEST_F(PortDiscovery, APortFolderAloneSeesNoDevices)
{
    // With false in place of a system tree there is no fallback to ttyUSB0: only links in the port
    // folder could give a number its device, and this folder is empty.
    const PortSurvey s = SurveyPorts(PortResolver(Ports(), false));
    EXPECT_TRUE(s.devices.empty());
    EXPECT_EQ(DescribePort(s.ports[0]), "COM1: no device");
}

} // namespace
