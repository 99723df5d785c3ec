// The diagnosis against the files Debian 12 really ships: its brltty,
// modemmanager and udev packages, fetched with apt-get download and
// unpacked by the test setup, are installed into a fake system (a link for
// each of their files) and the adapter, processes and user are added by
// hand. What a package does not hold (a running process, an enabled unit)
// is written as systemd and the kernel would have it.

#include "fake_system.h"
#include "ports/port_doctor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

using namespace sekvor;
using namespace sekvor::test;
namespace fs = std::filesystem;

namespace {

const fs::path Packages = SEKVOR_DEBIAN_PACKAGES;

std::string FileText(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of "Key=" in a systemd unit of a package.
std::string UnitValue(const std::string& package, const std::string& unit, const std::string& key)
{
    std::istringstream in(FileText(Packages / package / "lib/systemd/system" / unit));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

// The group udev's own rules give a serial node, from KERNEL=="a|b|..."
// patterns as udev matches them (shell globs).
std::string UdevGroupOf(const std::string& name)
{
    std::istringstream in(FileText(Packages / "udev/lib/udev/rules.d/50-udev-default.rules"));
    std::string group;
    for (std::string line; std::getline(in, line);) {
        const std::size_t kernel = line.find("KERNEL==\"");
        const std::size_t assign = line.find("GROUP=\"");
        if (line.empty() || line[0] == '#' || kernel == std::string::npos || assign == std::string::npos)
            continue;
        const std::size_t start = kernel + 9;
        std::istringstream patterns(line.substr(start, line.find('"', start) - start));
        for (std::string pattern; std::getline(patterns, pattern, '|');) {
            if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
                group = line.substr(assign + 7, line.find('"', assign + 7) - assign - 7);
        }
    }
    return group;
}

// Every file of the package, as a link into the unpacked tree.
void Install(const FakeSystem& fs, const std::string& package)
{
    const fs::path from = Packages / package;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(from)) {
        const fs::path to = fs.Root() / fs::relative(e.path(), from);
        if (fs::symlink_status(to).type() != fs::file_type::not_found)
            continue; // a file two packages ship, or a folder made already
        if (e.is_symlink())
            fs::copy_symlink(e.path(), to); // the package's own links, as they are
        else if (e.is_directory())
            fs::create_directories(to);
        else
            fs::create_symlink(e.path(), to);
    }
}

// A process as /proc shows it, with its command line.
void Process(const FakeSystem& fs, int pid, const std::string& program, const std::string& commandLine)
{
    const std::string proc = "proc/" + std::to_string(pid);
    fs.Text(proc + "/comm", program);
    std::string nul = commandLine;
    std::replace(nul.begin(), nul.end(), ' ', '\0');
    fs.Text(proc + "/cmdline", nul + '\0', false);
    fs::create_directories(fs.Path(proc + "/fd"));
}

// A CDC-ACM board whose control interface says which protocol it speaks
// (1: AT commands, 0: none).
void AcmBoard(const FakeSystem& fs, const std::string& protocol)
{
    fs.UsbAdapter("ttyACM0", "1-4", "Arduino (www.arduino.cc)", "Uno", "2341:0043", "cdc_acm", "166:0");
    const std::string iface = "sys/devices/pci0000:00/usb1/1-4/1-4:1.0/";
    fs.Text(iface + "bInterfaceClass", "02");
    fs.Text(iface + "bInterfaceSubClass", "02");
    fs.Text(iface + "bInterfaceProtocol", protocol);
}

void ModemManagerRuns(const FakeSystem& fs)
{
    Install(fs, "modemmanager");
    Process(fs, 88, "ModemManager", UnitValue("modemmanager", "ModemManager.service", "ExecStart"));
}

// An adapter brltty took: sysfs lists it, /dev has no node for it.
void TakenAdapter(const FakeSystem& fs, const std::string& usbId)
{
    fs.UsbAdapter("ttyUSB0", "1-3", "", "USB Serial", usbId, "ch341", "188:0");
    fs::remove(fs.Path("dev/ttyUSB0"));
}

struct Row {
    const char* name;
    std::function<void(const FakeSystem&)> plant;
    int port; // 0: the first device no COM number reaches
    Finding::Kind kind;
    std::string says;    // in the English text; empty: no finding of that kind
    std::string notSays; // never in it
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

class DebianDoctor : public testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        if (!fs::exists(Packages / ".complete"))
            GTEST_SKIP() << "Debian's brltty, modemmanager and udev are not unpacked in " << Packages
                         << ": apt-get download failed in the test setup debian_packages (its output says why)";
    }
};

TEST_P(DebianDoctor, ReadsWhatThePackagesShip)
{
    const Row& r = GetParam();
    const FakeSystem fs;
    Install(fs, "udev");
    r.plant(fs);
    Identity who;
    who.uid = 1000;
    who.gid = 1000;
    who.groups = {1000};
    who.pid = 1;
    who.mayUse = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 06) == 06;
    };
    const PortResolver resolver = fs.Resolver();
    const PortSurvey survey = SurveyPorts(resolver);
    const PortDoctor doctor(resolver, survey, who);
    std::vector<Finding> found;
    if (r.port > 0) {
        found = doctor.ForPort(r.port);
    } else {
        ASSERT_FALSE(survey.Unassigned().empty());
        found = doctor.ForDevice(*survey.Unassigned().front());
    }
    std::string all;
    for (const Finding& f : found)
        all += f.english + "\n";
    const auto it = std::find_if(found.begin(), found.end(), [&](const Finding& f) { return f.kind == r.kind; });
    if (r.says.empty()) {
        EXPECT_EQ(it, found.end()) << all;
        return;
    }
    ASSERT_NE(it, found.end()) << all;
    EXPECT_NE(it->english.find(r.says), std::string::npos) << it->english;
    if (!r.notSays.empty()) {
        EXPECT_EQ(it->english.find(r.notSays), std::string::npos) << it->english;
    }
    EXPECT_FALSE(it->czech.empty());
}

using K = Finding::Kind;

INSTANTIATE_TEST_SUITE_P(
    Debian12, DebianDoctor,
    testing::Values(
        // brltty: no udev rule (only examples in its doc folder), a
        // service that looks for every display in its drivers' list.
        Row{"BrlttyServiceRunningTakesACh340",
            [](const FakeSystem& fs) {
                Install(fs, "brltty");
                Process(fs, 77, "brltty", UnitValue("brltty", "brltty.service", "ExecStart"));
                TakenAdapter(fs, "1a86:7523");
            },
            1, K::Brltty, "sudo systemctl disable --now brltty, or sudo apt remove brltty", "/etc/udev/rules.d"},
        Row{"BrlttyServiceEnabledNotRunningYet",
            [](const FakeSystem& fs) {
                Install(fs, "brltty");
                // What systemctl enable makes of the unit's [Install] section.
                const std::string wants = UnitValue("brltty", "brltty.service", "WantedBy") + ".wants";
                fs.Link("etc/systemd/system/" + wants + "/brltty.service",
                        fs.Path("lib/systemd/system/brltty.service"));
                TakenAdapter(fs, "1a86:7523");
            },
            1, K::Brltty, "systemctl disable --now brltty", ""},
        Row{"BrlttyInstalledButDisabled",
            [](const FakeSystem& fs) {
                Install(fs, "brltty");
                TakenAdapter(fs, "1a86:7523");
            },
            1, K::Brltty, "", ""},
        Row{"BrlttyHasNoDisplayWithThatChip",
            [](const FakeSystem& fs) {
                Install(fs, "brltty");
                Process(fs, 77, "brltty", UnitValue("brltty", "brltty.service", "ExecStart"));
                TakenAdapter(fs, "067b:2303");
            },
            1, K::Brltty, "", ""},
        // ModemManager: the unit starts it without --filter-policy, so the
        // strict policy is in force.
        Row{"ModemManagerLeavesABoardWithoutAtAlone",
            [](const FakeSystem& fs) {
                ModemManagerRuns(fs);
                AcmBoard(fs, "00");
            },
            1, K::ModemManager, "", ""},
        Row{"ModemManagerProbesAnAtBoard",
            [](const FakeSystem& fs) {
                ModemManagerRuns(fs);
                AcmBoard(fs, "01");
            },
            1, K::ModemManager, "sudo systemctl disable --now ModemManager", "systemctl stop"},
        Row{"ModemManagerLeavesAnFtdiAdapterAlone",
            [](const FakeSystem& fs) {
                ModemManagerRuns(fs);
                fs.UsbAdapter("ttyUSB4", "1-1", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:4");
            },
            0, K::ModemManager, "", ""},
        // udev: the group its rules give ttyUSB nodes, for a user whom a
        // root password left without sudo.
        Row{"NotInUdevsGroupWithoutSudo",
            [](const FakeSystem& fs) {
                fs.UsbAdapter("ttyUSB0", "1-1", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:0");
                struct stat st {};
                ::stat(fs.Path("dev/ttyUSB0").c_str(), &st);
                ::chmod(fs.Path("dev/ttyUSB0").c_str(), 0660); // udev's mode where a rule names a group
                const std::string group = UdevGroupOf("ttyUSB0");
                fs.Text("etc/passwd", "root:x:0:0::/root:/bin/sh\njan:x:1000:1000::/home/jan:/bin/bash");
                fs.Text("etc/group", "sudo:x:27:\njan:x:1000:\n" + group + ":x:" + std::to_string(st.st_gid) + ":");
            },
            1, K::NoAccess, "sudo usermod -aG dialout $USER (without sudo, as root: su - -c \"adduser $USER dialout\")",
            ""}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

} // namespace
