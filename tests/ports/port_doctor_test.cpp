// What stands in a port's way, read from a fake system: each finding with
// the state that causes it and the state that does not. The user is a fake
// one too (uid 1000, "jan"), whose access follows the node's mode bits, as
// access() would for a user without root's privileges.

#include "fake_system.h"
#include "ports/port_doctor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sys/stat.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

// Builds a fake device tree, runs the port doctor over it and checks the kind and the wording of
// its findings. Most cases are rows of one table: a shared test sets up a healthy COM1, lets the
// row change the tree or the user, then surveys the ports and asks about one of them. The plain
// tests below it cover error numbers, the printed list, escaping, port descriptions and the
// shipped udev rule. In each test of the doctor the tree is complete before the survey is taken,
// and a test that changes the tree later takes a new one.
constexpr unsigned Jan = 1000;

// One case of the table. Without an error number to pass on, a row can only say that an open
// failed; the reasons for a failure have a test of their own below.
struct Row {
    const char* name;
    // Runs after the shared setup, so it can override the mode, the group files and the identity
    // as well as add devices.
    std::function<void(FakeSystem&, Identity&)> plant;
    int port;        // 0: ask about the first device no COM number reaches
    bool openFailed; // the caller's open has just failed
    Finding::Kind kind;
    std::string says; // in the English text; empty: no finding of that kind
};

// Mode bits against the fake user, as access() decides without root.
Identity Jan_(const FakeSystem&)
{
    Identity who;
    who.uid = Jan;
    who.gid = Jan;
    who.groups = {Jan};
    who.pid = 1;
    who.mayUse = [&who = who](const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return false;
        // The bits for others are the starting point. As in the kernel, one class alone decides:
        // an owner is judged by the owner bits even if the group's would allow more. With 0660 a
        // group member gets 6 and a stranger 0; with 0666 the stranger gets 6 too.
        unsigned bits = st.st_mode & 07;
        if (st.st_uid == who.uid)
            bits = (st.st_mode >> 6) & 07;
        else if (st.st_gid == who.gid || std::count(who.groups.begin(), who.groups.end(), st.st_gid) > 0)
            bits = (st.st_mode >> 3) & 07;
        // Both read and write are needed, so a node that can only be read counts as one the user
        // may not use.
        return (bits & 06) == 06;
    };
    return who;
}

// The adapter's node belongs to the group "dialout" (the node's own gid,
// whatever user runs the test) with the given mode.
void Dialout(FakeSystem& fs, unsigned mode, const std::string& members)
{
    // The gid is taken from the node itself, since a test without root cannot give the file to a
    // group of its choice. The group file then calls that gid "dialout".
    struct stat st {};
    ::stat(fs.Path("dev/ttyUSB0").c_str(), &st);
    ::chmod(fs.Path("dev/ttyUSB0").c_str(), mode);
    // The primary group of jan is 1000 here, so only the member list below can put him in dialout
    // as far as the files go.
    fs.Text("etc/passwd", "root:x:0:0::/root:/bin/sh\njan:x:1000:1000::/home/jan:/bin/bash");
    // The members follow the last colon as a comma-separated list; an empty string makes a group
    // with no listed member.
    fs.Text("etc/group", "jan:x:1000:\ndialout:x:" + std::to_string(st.st_gid) + ":" + members);
}

// Gives the process a name and an empty fd folder, so it runs but holds nothing open. A test that
// wants a holder adds a link below fd. No cmdline is written, so a row that needs options has to
// add it.
void Process(FakeSystem& fs, int pid, const std::string& program)
{
    fs.Text("proc/" + std::to_string(pid) + "/comm", program);
    std::filesystem::create_directories(fs.Path("proc/" + std::to_string(pid) + "/fd"));
}

// A CDC-ACM board whose control interface says it speaks AT commands, as
// a modem does (protocol 1); a plain board says 0.
void AcmBoard(FakeSystem& fs, const std::string& protocol)
{
    fs.UsbAdapter("ttyACM7", "1-4", "", "Arduino Uno", "2341:0043", "cdc_acm", "166:7");
    // The folder must match the USB position "1-4" given to UsbAdapter above; 1-4:1.0 is that
    // device's first interface in its configuration 1.
    const std::string iface = "sys/devices/pci0000:00/usb1/1-4/1-4:1.0/";
    fs.Text(iface + "bInterfaceClass", "02");
    fs.Text(iface + "bInterfaceSubClass", "02");
    fs.Text(iface + "bInterfaceProtocol", protocol);
}

// One active rule line for the adapter 1a86:7523, written as udev's PRODUCT value with slashes. It
// has no line end, so a row can put a "#" before it or more text around it.
const std::string Brltty = "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\", GOTO=\"brltty_usb_run\"";

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages;
// without it a failure would show the bytes of the struct.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// The plain tests below use the same suite name without a clash, because the rows are registered
// under "Findings/Doctor".
class Doctor : public testing::TestWithParam<Row> {};

TEST_P(Doctor, NamesTheCauseAndTheRemedy)
{
    const Row& r = GetParam();
    FakeSystem fs;
    // This adapter is COM1 in each row. Rows that ask about port 1 change its surroundings; the
    // others add a device or link beside it.
    fs.UsbAdapter("ttyUSB0", "1-1", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:0");
    fs.Link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "../../ttyUSB0");
    Identity who = Jan_(fs);
    // Everyone may use the node by default, so access is no obstacle unless a row calls Dialout
    // again with a tighter mode.
    Dialout(fs, 0666, "");
    r.plant(fs, who);
    // The resolver and survey come after plant, so that they see the tree as the row left it.
    const PortResolver resolver = fs.Resolver();
    const PortSurvey survey = SurveyPorts(resolver);
    const PortDoctor doctor(resolver, survey, who);
    std::vector<Finding> found;
    if (r.port > 0) {
        found = doctor.ForPort(r.port, r.openFailed);
    } else {
        // Calling front() on an empty list would be undefined, so a row with port 0 whose device
        // got a number after all stops here. In the board rows ttyUSB0 is COM1 and ttyACM7 is the
        // device left over.
        ASSERT_FALSE(survey.Unassigned().empty());
        found = doctor.ForDevice(*survey.Unassigned().front());
    }
    // Only the kind under test is looked up. Other findings may stand beside it, and they are
    // collected below for the failure message.
    const auto it = std::find_if(found.begin(), found.end(), [&](const Finding& f) { return f.kind == r.kind; });
    std::string all;
    for (const Finding& f : found)
        all += f.english + "\n";
    // This has to come before the text search: find("") succeeds in any string, so an empty text
    // would prove nothing there.
    if (r.says.empty()) {
        EXPECT_EQ(it, found.end()) << all;
        return;
    }
    ASSERT_NE(it, found.end()) << all;
    EXPECT_NE(it->english.find(r.says), std::string::npos) << it->english;
    // The Czech text only has to exist here; its wording is not compared.
    EXPECT_FALSE(it->czech.empty());
}

using K = Finding::Kind;
// For rows that need only the shared setup. The two that use it differ in openFailed alone, which
// shows that an unseen holder is suspected only after a failed open.
const auto Nothing = [](FakeSystem&, Identity&) {};

// The lambda at the end makes the row's name part of the test's name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Findings, Doctor,
    testing::Values(
        Row{"NotInTheGroup", [](FakeSystem& fs, Identity&) { Dialout(fs, 0660, ""); }, 1, false, K::NoAccess,
            "you are not in the group dialout; sudo usermod -aG dialout $USER"},
        Row{"AddedSinceTheLogin", [](FakeSystem& fs, Identity&) { Dialout(fs, 0660, "jan"); }, 1, false, K::NewLogin,
            "log out and in again"},
        Row{"AddedSinceTheLoginAmongManyUsers",
            [](FakeSystem& fs, Identity&) {
                Dialout(fs, 0660, "jan");
                std::string users;
                // These lines come to about 7 KB before jan's own, so a reader that stopped after
                // a first block of 4096 bytes would not find him. Their uids run from 2000 to 2199
                // and never meet his.
                for (int i = 0; i < 200; ++i)
                    users += "user" + std::to_string(i) + ":x:" + std::to_string(2000 + i) + ":100::/home/u:/bin/sh\n";
                fs.Text("etc/passwd", users + "jan:x:1000:1000::/home/jan:/bin/bash");
            },
            1, false, K::NewLogin, "log out and in again"},
        Row{"InTheGroupNow",
            [](FakeSystem& fs, Identity& who) {
                Dialout(fs, 0660, "jan");
                struct stat st {};
                ::stat(fs.Path("dev/ttyUSB0").c_str(), &st);
                // The files say the same as in AddedSinceTheLogin; what differs is that the
                // process itself now holds the gid, so no new login is needed.
                who.groups.push_back(st.st_gid);
            },
            1, false, K::NoAccess, ""},
        Row{"OwnerOnly", [](FakeSystem& fs, Identity&) { Dialout(fs, 0600, "jan"); }, 1, false, K::NoAccess,
            "only its owner may use it"},
        // Joining the group would not help: the group may not use it either.
        Row{"OwnerOnlyOutsideTheGroup", [](FakeSystem& fs, Identity&) { Dialout(fs, 0600, ""); }, 1, false, K::NoAccess,
            "only its owner may use it"},
        Row{"NotInTheGroupWithSudo",
            [](FakeSystem& fs, Identity&) {
                Dialout(fs, 0660, "");
                // Opened for appending, so the jan and dialout lines from Dialout stay. Membership
                // in sudo changes the advice: the way through root's password is no longer
                // offered.
                std::ofstream(fs.Path("etc/group"), std::ios::app) << "sudo:x:27:jan\n";
            },
            1, false, K::NoAccess, "sudo usermod -aG dialout $USER, then log out and in again"},
        Row{"NotInTheGroupWithoutSudo", [](FakeSystem& fs, Identity&) { Dialout(fs, 0660, ""); }, 1, false, K::NoAccess,
            "(without sudo, as root: su - -c \"adduser $USER dialout\")"},
        Row{"HeldByAProgram",
            [](FakeSystem& fs, Identity&) {
                Process(fs, 4242, "minicom");
                // An open file appears in /proc as a link from its descriptor number to its path.
                // The target is the node inside the fake tree, which is the path the survey knows.
                fs.Link("proc/4242/fd/3", fs.Path("dev/ttyUSB0"));
            },
            1, false, K::InUse, "in use by minicom (PID 4242)"},
        Row{"HeldByNobodyWeSee", Nothing, 1, true, K::InUseUnseen, "possibly another user's"},
        Row{"NotAskedWithoutAFailedOpen", Nothing, 1, false, K::InUseUnseen, ""},
        Row{"BrlttyTookTheAdapter",
            [](FakeSystem& fs, Identity&) {
                // The row asks about COM2, where no device stands, so the doctor has to connect
                // the empty port with an adapter that has lost its node.
                fs.UsbAdapter("ttyUSB7", "1-3", "", "USB Serial", "1a86:7523", "ch341", "188:7");
                std::filesystem::remove(fs.Path("dev/ttyUSB7")); // taken: no tty any more
                Process(fs, 77, "brltty");
                // The comment line writes the ID in capitals with a colon, the rule in small
                // letters with slashes; only the second is in force.
                fs.Text("usr/lib/udev/rules.d/85-brltty.rules", "# Device: 1A86:7523\n" + Brltty);
            },
            2, false, K::Brltty, "sudo apt remove brltty"},
        Row{"BrlttyRulesAsLongAsDebians",
            [](FakeSystem& fs, Identity&) {
                // Debian's rule file runs to tens of KiB: a
                // commented block for each braille display.
                std::string rules;
                // Each line is 40 bytes, so 24,000 bytes stand before the rule and as many after
                // it. The numbers run from 1000 to 1599, so none of these comments names 7523.
                for (int i = 0; i < 600; ++i)
                    rules += "# Device: 1A86:" + std::to_string(1000 + i) + " (a braille display)\n";
                fs.UsbAdapter("ttyUSB7", "1-3", "", "USB Serial", "1a86:7523", "ch341", "188:7");
                Process(fs, 77, "brltty");
                fs.Text("usr/lib/udev/rules.d/85-brltty.rules", rules + Brltty + "\n" + rules);
            },
            2, false, K::Brltty, "sudo apt remove brltty"},
        // Debian's own udev rules live below /lib, not /usr/lib.
        Row{"BrlttyRuleBelowLib",
            [](FakeSystem& fs, Identity&) {
                fs.UsbAdapter("ttyUSB7", "1-3", "", "USB Serial", "1a86:7523", "ch341", "188:7");
                Process(fs, 77, "brltty");
                fs.Text("lib/udev/rules.d/85-brltty.rules", Brltty);
            },
            2, false, K::Brltty, "mask the rule: sudo ln -s /dev/null /etc/udev/rules.d/85-brltty.rules"},
        Row{"BrlttyRuleCommentedOut",
            [](FakeSystem& fs, Identity&) {
                fs.UsbAdapter("ttyUSB7", "1-3", "", "USB Serial", "1a86:7523", "ch341", "188:7");
                Process(fs, 77, "brltty");
                // The same text as the working rule behind a "#", with brltty running as before: a
                // mere mention of the chip must not count.
                fs.Text("usr/lib/udev/rules.d/85-brltty.rules", "#" + Brltty);
            },
            2, false, K::Brltty, ""},
        Row{"BrlttyRuleMasked",
            [](FakeSystem& fs, Identity&) {
                fs.UsbAdapter("ttyUSB7", "1-3", "", "USB Serial", "1a86:7523", "ch341", "188:7");
                Process(fs, 77, "brltty");
                fs.Text("usr/lib/udev/rules.d/85-brltty.rules", Brltty);
                // For udev a file in /etc replaces one of the same name below /usr/lib, and a link
                // to /dev/null leaves nothing of it. The names must be equal for that.
                fs.Link("etc/udev/rules.d/85-brltty.rules", "/dev/null");
            },
            2, false, K::Brltty, ""},
        Row{"ModemManagerProbes",
            [](FakeSystem& fs, Identity&) {
                AcmBoard(fs, "01");
                Process(fs, 88, "ModemManager");
                // udev keeps a character device's properties in a file named c and its major and
                // minor number, so 166:7 must match the number in AcmBoard. This property has no
                // bearing on ModemManager.
                fs.Text("run/udev/data/c166:7", "E:ID_VENDOR=Arduino");
            },
            0, false, K::ModemManager, "sudo systemctl disable --now ModemManager"},
        Row{"ModemManagerLeavesAPlainBoardAlone",
            [](FakeSystem& fs, Identity&) {
                AcmBoard(fs, "00");
                Process(fs, 88, "ModemManager");
            },
            0, false, K::ModemManager, ""},
        Row{"ModemManagerLeavesOtherDriversAlone", [](FakeSystem& fs, Identity&) { Process(fs, 88, "ModemManager"); },
            1, false, K::ModemManager, ""},
        Row{"ModemManagerToldToProbeIt",
            [](FakeSystem& fs, Identity&) {
                AcmBoard(fs, "00");
                Process(fs, 88, "ModemManager");
                // The board says it speaks no AT commands, as in the row where it is left alone;
                // the udev property alone turns the answer round.
                fs.Text("run/udev/data/c166:7", "E:ID_MM_DEVICE_PROCESS=1");
            },
            0, false, K::ModemManager, "probes"},
        // Policies of older versions probe every port.
        Row{"ModemManagerWithAnOlderPolicy",
            [](FakeSystem& fs, Identity&) {
                Process(fs, 88, "ModemManager");
                // The length is given because the string holds NUL bytes: 22 characters and a NUL,
                // then 23 and a NUL, make 47. Without it the string would end after the program's
                // path and the option would be lost. Change the count with the text.
                fs.Text("proc/88/cmdline", std::string("/usr/sbin/ModemManager\0--filter-policy=DEFAULT\0", 47), false);
            },
            1, false, K::ModemManager, "probes"},
        Row{"ModemManagerAllowlistOnlyFromADropIn",
            [](FakeSystem& fs, Identity&) {
                AcmBoard(fs, "01");
                Process(fs, 88, "ModemManager");
                fs.Text("lib/systemd/system/ModemManager.service", "[Service]\nExecStart=/usr/sbin/ModemManager");
                // In systemd an empty ExecStart= clears the command of the main unit before the
                // next line sets a new one. The process has no cmdline here, so the policy can
                // only be learned from these files. Under the default policy this AT board would
                // be probed.
                fs.Text("etc/systemd/system/ModemManager.service.d/allowlist.conf",
                        "[Service]\nExecStart=\nExecStart=/usr/sbin/ModemManager --filter-policy=ALLOWLIST-ONLY");
            },
            0, false, K::ModemManager, ""},
        Row{"ModemManagerTold",
            [](FakeSystem& fs, Identity&) {
                fs.UsbAdapter("ttyACM7", "1-4", "", "Arduino Uno", "2341:0043", "cdc_acm", "166:7");
                Process(fs, 88, "ModemManager");
                fs.Text("run/udev/data/c166:7", "E:ID_MM_DEVICE_IGNORE=1");
            },
            0, false, K::ModemManager, ""},
        Row{"CameBackHigher",
            [](FakeSystem& fs, Identity&) {
                // ttyUSB0 is COM1 and ttyUSB2 lands on COM3, so COM2 between them is free, and
                // that is the number the advice offers.
                fs.UsbAdapter("ttyUSB2", "1-5", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:2");
            },
            3, false, K::Renumbered, "assign it for good: sekvor-send --assign 2 "},
        // The user chose the device for COM3: its number is no news.
        Row{"AnAssignedPortIsNotRenumbered",
            [](FakeSystem& fs, Identity&) {
                fs.UsbAdapter("ttyUSB2", "1-5", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:2");
                // The same adapter as in CameBackHigher; this link in the ports folder is the only
                // difference.
                fs.Link("ports/COM3", fs.Path("dev/ttyUSB2"));
            },
            3, false, K::Renumbered, ""},
        // Only a tree someone built has such names; they are
        // passed over, not read as numbers.
        Row{"NumbersTooLongToBeReal",
            [](FakeSystem& fs, Identity&) {
                // Both numbers are far beyond an int. A conversion that throws on overflow, as
                // std::stoi does, would end the test with an exception.
                fs.UsbAdapter("ttyUSB99999999999999999999", "1-5", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio",
                              "188:2");
                fs.Text("proc/99999999999999999999999/comm", "minicom");
                fs.Link("proc/99999999999999999999999/fd/3", fs.Path("dev/ttyUSB0"));
            },
            0, false, K::Renumbered, ""},
        Row{"ALinkToNothing", [](FakeSystem& fs, Identity&) { fs.Link("ports/COM3", fs.Path("dev/ttyUSB9")); }, 3,
            false, K::DanglingLink, "which is not there"},
        Row{"NothingButAnAdapterToAssign",
            [](FakeSystem& fs, Identity&) {
                // The adapter is not at COM4, the port asked about, so the answer must report no
                // device there and still offer this one.
                fs.UsbAdapter("ttyUSB5", "1-6", "", "CP2102 USB to UART", "10c4:ea60", "cp210x", "188:5");
            },
            4, false, K::NoDevice, "; to use "},
        Row{"TheConsole",
            [](FakeSystem& fs, Identity&) {
                fs.Node("dev/ttyS2");
                fs.Text("sys/class/tty/ttyS2/type", "4");
                // The active consoles stand in one line with spaces between them. ttyS2 comes
                // second, so looking at the first name alone would miss it.
                fs.Text("sys/class/tty/console/active", "tty0 ttyS2");
            },
            3, false, K::Console, "is the system's console"}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// A failed open is another program's doing only when the system says the
// device is taken; for the rest the error number chooses the advice.
TEST(Doctor, AFailedOpenIsBlamedByItsErrorNumber)
{
    FakeSystem fs;
    fs.UsbAdapter("ttyUSB0", "1-1", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:0");
    // With access open to everyone and no holder in the tree, only the error number is left to
    // tell the rows apart.
    Dialout(fs, 0666, "");
    const PortResolver resolver = fs.Resolver();
    const PortSurvey survey = SurveyPorts(resolver);
    const Identity who = Jan_(fs); // its access check looks at this one
    const PortDoctor doctor(resolver, survey, who);
    const struct {
        int err;
        Finding::Kind kind;
        std::string says;
    } rows[] = {
        {0, Finding::Kind::InUseUnseen, "another program holds it"}, // the caller did not say why
        {EBUSY, Finding::Kind::InUseUnseen, "another program holds it"},
        {EWOULDBLOCK, Finding::Kind::InUseUnseen, "another program holds it"},
        {EMFILE, Finding::Kind::TooManyFiles, "may open no more files"},
        {ENFILE, Finding::Kind::TooManyFiles, "may open no more files"},
        {EISDIR, Finding::Kind::NotADevice, "is no serial device"},
        {EIO, Finding::Kind::Refused, "the system refused to open"},
    };
    for (const auto& r : rows) {
        const std::vector<Finding> found = doctor.ForPort(1, true, r.err);
        std::string all;
        for (const Finding& f : found)
            all += f.english + "\n";
        const auto it = std::find_if(found.begin(), found.end(), [&](const Finding& f) { return f.kind == r.kind; });
        ASSERT_NE(it, found.end()) << r.err << ": " << all;
        EXPECT_NE(it->english.find(r.says), std::string::npos) << it->english;
        EXPECT_FALSE(it->czech.empty());
        const bool blamesAnother = std::any_of(found.begin(), found.end(), [](const Finding& f) {
            return f.kind == Finding::Kind::InUseUnseen || f.kind == Finding::Kind::InUse;
        });
        // Checked in both directions: the busy errors must blame another program, and the rest
        // must not, even in an additional finding.
        EXPECT_EQ(blamesAnother, r.kind == Finding::Kind::InUseUnseen) << r.err << ": " << all;
    }
}

// The unit's own side of a pty (sekvor-sim) holds it open but never in the
// way; a program that does is named alone.
TEST(Doctor, TheSimulatorIsNoHolder)
{
    FakeSystem fs;
    fs.UsbAdapter("ttyUSB0", "1-1", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:0");
    Dialout(fs, 0666, "");
    Process(fs, 4243, "sekvor-sim");
    fs.Link("proc/4243/fd/4", fs.Path("dev/ttyUSB0"));
    const Identity who = Jan_(fs);
    // The second pass adds minicom to the same tree, so the simulator holds the port in both.
    for (const bool withMinicom : {false, true}) {
        if (withMinicom) {
            Process(fs, 4242, "minicom");
            fs.Link("proc/4242/fd/3", fs.Path("dev/ttyUSB0"));
        }
        // Built anew in each pass, because the tree has changed since the last survey.
        const PortResolver resolver = fs.Resolver();
        const PortSurvey survey = SurveyPorts(resolver);
        const PortDoctor doctor(resolver, survey, who);
        std::string all;
        for (const Finding& f : doctor.ForPort(1, withMinicom, withMinicom ? EWOULDBLOCK : 0))
            all += f.english + "\n";
        EXPECT_EQ(all.find("sekvor-sim"), std::string::npos) << all;
        // One comparison covers both passes: without minicom the sentence must be missing, with it
        // it must be there.
        EXPECT_EQ(all.find("in use by minicom (PID 4242)") != std::string::npos, withMinicom) << all;
    }
}

TEST(Doctor, TheListSaysWhatStandsInEachPortsWay)
{
    FakeSystem fs;
    fs.UsbAdapter("ttyUSB0", "1-1", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:0");
    fs.Text("proc/4242/comm", "minicom");
    fs.Link("proc/4242/fd/5", fs.Path("dev/ttyUSB0"));
    fs.UsbAdapter("ttyACM7", "1-2", "", "Arduino Uno", "2341:0043", "cdc_acm", "166:7");
    Identity who = Identity::OfThisProcess();
    // Access is always granted, so that no access finding gets between the port's line and the one
    // about its holder, which are checked by position.
    who.mayUse = [](const std::string&) { return true; };
    const PortResolver resolver = fs.Resolver();
    const PortSurvey survey = SurveyPorts(resolver);
    const std::vector<std::string> lines = ReportPorts(survey, PortDoctor(resolver, survey, who), Language::English);
    // Guards the indexing below; a shorter list ends the test here.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "COM1: " + fs.Path("dev/ttyUSB0") + " \u2014 FTDI FT232R USB UART");
    EXPECT_EQ(lines[1], "    in use by minicom (PID 4242): end it, or close its port, first");
    const auto unreached = std::find(lines.begin(), lines.end(), "Serial devices no COM number reaches:");
    ASSERT_NE(unreached, lines.end());
    EXPECT_EQ(*(unreached + 1), "  " + fs.Path("dev/ttyACM7") + " \u2014 Arduino Uno (cdc_acm)");
    // COM1 is taken by ttyUSB0, so 2 is the lowest number left to offer.
    EXPECT_EQ(lines.back(), "    to use it as COM2: sekvor-send --assign 2 " + fs.Path("dev/ttyACM7"));
}

TEST(Doctor, NothingADeviceOrProgramSaysReachesTheTerminalRaw)
{
    FakeSystem fs;
    // The maker's name holds a sequence that sets a terminal's title and the product's name one
    // that clears the screen. Both strings come from the device.
    fs.UsbAdapter("ttyUSB0", "1-1", "\x1b]0;owned\x07", "UART\x1b[2J", "0403:6001", "ftdi_sio", "188:0");
    fs.Text("proc/4242/comm", "ev\x1b[8mil");
    fs.Link("proc/4242/fd/5", fs.Path("dev/ttyUSB0"));
    // The literal is split because a hex escape takes as many hex digits as follow: joined, the
    // "1" would become part of it. The byte 9B is the one-byte form of ESC [ in 8-bit terminals.
    fs.UsbAdapter("ttyACM7", "1-2", "",
                  "Uno\x9b"
                  "1m",
                  "2341:0043", "cdc_acm", "166:7");
    Identity who = Identity::OfThisProcess();
    who.mayUse = [](const std::string&) { return true; };
    const PortResolver resolver = fs.Resolver();
    const PortSurvey survey = SurveyPorts(resolver);
    const PortDoctor doctor(resolver, survey, who);
    for (const Language language : {Language::English, Language::Czech}) {
        const std::vector<std::string> lines = ReportPorts(survey, doctor, language);
        for (const std::string& line : lines) {
            // 9B is left out of this check because it is a legitimate byte in Czech text: "ě" is
            // C4 9B in UTF-8. The line for ttyACM7 below covers it through its escaped form.
            EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) { return c == '\x1b' || c == '\x07'; }))
                << line;
        }
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "COM1: " + fs.Path("dev/ttyUSB0") + " \u2014 \\x1B]0;owned\\x07 UART\\x1B[2J");
        // The name and PID are looked for without the words around them, since those differ
        // between the two languages.
        EXPECT_NE(lines[1].find("ev\\x1B[8mil (PID 4242)"), std::string::npos) << lines[1];
        EXPECT_NE(std::find(lines.begin(), lines.end(), "  " + fs.Path("dev/ttyACM7") + " \u2014 Uno\\x9B1m (cdc_acm)"),
                  lines.end());
    }
}

// The window speaks Czech from the first line of each port on.
TEST(Doctor, DescribesEachPortInTheWindowsLanguage)
{
    PortAssignment none;
    none.portNum = 3;
    // An assignment whose link is still there while its device is gone; the description must keep
    // the device's name.
    PortAssignment unplugged;
    unplugged.portNum = 2;
    unplugged.resolved = "/home/jan/.config/sekvor/ports/COM2";
    unplugged.link = *unplugged.resolved;
    unplugged.device = "/dev/ttyUSB9";
    PortAssignment stale;
    // Only the stale link and its target are set, with no resolved path, so the port has no device
    // but a reason for it.
    stale.portNum = 2;
    stale.staleLink = "/home/jan/.config/sekvor/ports/COM2";
    stale.staleTarget = "/dev/pts/4";
    PortAssignment tied = stale;
    tied.portNum = 3;
    tied.staleLink = "/home/jan/.config/sekvor/ports/COM3";
    // This number is what changes the sentence: the link is then described as assigned to the pty
    // of the simulator on COM2, not as left behind by one.
    tied.simulatorPort = 2;
    const struct {
        // A reference, so the four assignments above must outlive the table.
        const PortAssignment& port;
        std::string english;
        std::string czech;
    } rows[] = {
        {none, "COM3: no device", "COM3: žádné zařízení"},
        {unplugged, "COM2: /dev/ttyUSB9 (not present)", "COM2: /dev/ttyUSB9 (není připojeno)"},
        {stale,
         "COM2: no device (/home/jan/.config/sekvor/ports/COM2 was left by a sekvor-sim that has ended; it led to "
         "/dev/pts/4, which may be another program's terminal by now)",
         "COM2: žádné zařízení (odkaz /home/jan/.config/sekvor/ports/COM2 zůstal po ukončeném sekvor-sim; vedl na "
         "/dev/pts/4, což teď může být terminál jiného programu)"},
        {tied,
         "COM3: no device (/home/jan/.config/sekvor/ports/COM3 was assigned to /dev/pts/4, the pty of the sekvor-sim "
         "on "
         "COM2, which has ended; it may be another program's terminal by now)",
         "COM3: žádné zařízení (odkaz /home/jan/.config/sekvor/ports/COM3 byl přiřazen k /dev/pts/4, pseudoterminálu "
         "sekvor-sim na COM2, který skončil; teď to může být terminál jiného programu)"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(DescribePort(r.port, Language::English), r.english);
        EXPECT_EQ(DescribePort(r.port), r.english); // what sekvor-send --list-ports prints
        EXPECT_EQ(DescribePort(r.port, Language::Czech), r.czech);
    }
}

TEST(Doctor, ThePackagesUdevRuleNamesTheSameChips)
{
    // What the doctor calls a serial bridge is what the rule lets the
    // desktop's user use and keeps ModemManager off.
    std::ifstream rules(SEKVOR_UDEV_RULES);
    // Without this a missing file would skip the loop and fail only at the count, with a
    // misleading message.
    ASSERT_TRUE(rules);
    int named = 0;
    // Each line that is not empty or a comment is taken for a complete rule. A rule continued on a
    // second line, or a LABEL or GOTO line, would fail the checks below.
    for (std::string line; std::getline(rules, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // Skips the key, the two equal signs and the quote, then takes four characters:
        // ATTRS{idVendor}=="1a86" gives 1a86. A key that is not in the line gives an empty string.
        const auto value = [&](const std::string& key) {
            const std::size_t at = line.find(key + "==\"");
            return at == std::string::npos ? std::string() : line.substr(at + key.size() + 3, 4);
        };
        const std::string id = value("ATTRS{idVendor}") + ":" + value("ATTRS{idProduct}");
        EXPECT_TRUE(SerialBridge(id)) << line;
        EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos) << line;
        EXPECT_NE(line.find("ENV{ID_MM_DEVICE_IGNORE}=\"1\""), std::string::npos) << line;
        ++named;
    }
    // The loop shows that each rule names a known chip; the count guards the other direction,
    // where a chip has no rule. A new chip needs its rule and a new number here.
    EXPECT_EQ(named, 14); // every chip SerialBridge knows
}

} // namespace
