// Every way a user is in the group of a node the doctor looks at: the
// primary group in /etc/passwd, a member list in /etc/group (under the
// group's name or another name with its gid, on any of several lines), and
// the groups the process itself holds. The same for the groups that give
// sudo. The fake user is "jan" (uid 1000) on a fake system, as in
// port_doctor_test.cpp.

#include "fake_system.h"
#include "ports/port_doctor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

constexpr unsigned Jan = 1000;

// Where jan stands, in the files and in the process. "G" in a text stands
// for the node's gid (whatever user runs the test), "S" for sudo's.
struct GroupRow {
    const char* name;
    const char* passwd;   // jan's line
    const char* group;    // /etc/group
    bool processHasG;     // a supplementary group of the process
    bool processPrimaryG; // the process's own gid
    const char* says;     // the access finding, in English; empty: none
};

std::string WithIds(std::string text, unsigned g)
{
    for (const auto& [mark, id] : {std::pair{std::string("G"), g}, std::pair{std::string("S"), 27u}}) {
        for (std::size_t at; (at = text.find(":" + mark)) != std::string::npos;)
            text.replace(at + 1, 1, std::to_string(id));
    }
    return text;
}

void PrintTo(const GroupRow& row, std::ostream* out)
{
    *out << row.name;
}

class DoctorGroups : public testing::TestWithParam<GroupRow> {};

TEST_P(DoctorGroups, EveryRouteIntoTheGroupCounts)
{
    const GroupRow& r = GetParam();
    FakeSystem fs;
    fs.UsbAdapter("ttyUSB0", "1-1", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:0");
    fs.Link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "../../ttyUSB0");
    const std::string node = fs.Path("dev/ttyUSB0");
    ::chmod(node.c_str(), 0660);
    struct stat st {};
    ASSERT_EQ(::stat(node.c_str(), &st), 0);
    const unsigned g = st.st_gid;
    ASSERT_NE(g, Jan);
    ASSERT_NE(g, 27u);
    fs.Text("etc/passwd", "root:x:0:0::/root:/bin/sh\n" + WithIds(r.passwd, g) + "\n");
    fs.Text("etc/group", "jan:x:1000:\n" + WithIds(r.group, g) + "\n");
    Identity who;
    who.uid = Jan;
    who.gid = r.processPrimaryG ? g : Jan;
    who.groups = {Jan};
    if (r.processHasG)
        who.groups.push_back(g);
    who.pid = 1;
    // As access() decides without root: the node's group bits for a
    // process that holds its gid, else none (the owner is not jan).
    who.mayUse = [g, &who](const std::string&) {
        return who.gid == g || std::count(who.groups.begin(), who.groups.end(), g) > 0;
    };
    const PortResolver resolver = fs.Resolver();
    const PortSurvey survey = SurveyPorts(resolver);
    const std::vector<Finding> found = PortDoctor(resolver, survey, who).ForPort(1, false);
    std::string all;
    for (const Finding& f : found)
        all += f.english + "\n";
    const auto access = std::find_if(found.begin(), found.end(), [](const Finding& f) {
        return f.kind == Finding::Kind::NoAccess || f.kind == Finding::Kind::NewLogin;
    });
    if (*r.says == '\0') {
        EXPECT_EQ(access, found.end()) << all;
        return;
    }
    ASSERT_NE(access, found.end()) << all;
    EXPECT_NE(access->english.find(r.says), std::string::npos) << access->english;
}

constexpr const char* Janx = "jan:x:1000:1000::/home/jan:/bin/bash";
constexpr const char* NewLogin = "after you logged in; log out and in again";
constexpr const char* NotIn = "you are not in the group dialout; sudo usermod -aG dialout $USER (without sudo";
constexpr const char* NotInWithSudo = "you are not in the group dialout; sudo usermod -aG dialout $USER, then log";

INSTANTIATE_TEST_SUITE_P(
    Routes, DoctorGroups,
    testing::Values(
        // Listed in the files, not yet in the process: a new login gives it.
        GroupRow{"MemberList", Janx, "dialout:x:G:jan", false, false, NewLogin},
        GroupRow{"MemberAmongOthers", Janx, "dialout:x:G:pavel,jan,eva", false, false, NewLogin},
        GroupRow{"PrimaryGroupInPasswd", "jan:x:1000:G::/home/jan:/bin/bash", "dialout:x:G:", false, false, NewLogin},
        GroupRow{"GroupListedTwiceMemberOnTheSecondLine", Janx, "dialout:x:G:\ndialout:x:G:jan", false, false,
                 NewLogin},
        GroupRow{"AnotherNameWithTheGid", Janx, "dialout:x:G:eva\nuucp:x:G:jan", false, false, NewLogin},
        // Not listed anywhere: the remedy is to join.
        GroupRow{"NoMembers", Janx, "dialout:x:G:", false, false, NotIn},
        GroupRow{"ANameThatOnlyBeginsLikeJans", Janx, "dialout:x:G:janek,ja", false, false, NotIn},
        GroupRow{"MemberOfAnotherGid", Janx, "dialout:x:G:\nplugdev:x:46:jan", false, false, NotIn},
        GroupRow{"PrimaryGroupAnotherOne", "jan:x:1000:46::/home/jan:/bin/bash", "dialout:x:G:", false, false, NotIn},
        // The process holds the gid: no access finding at all.
        GroupRow{"ProcessSupplementary", Janx, "dialout:x:G:", true, false, ""},
        GroupRow{"ProcessPrimary", Janx, "dialout:x:G:", false, true, ""},
        // The groups that give sudo, by each route.
        GroupRow{"SudoByMemberList", Janx, "dialout:x:G:\nsudo:x:S:jan", false, false, NotInWithSudo},
        GroupRow{"SudoByPasswd", "jan:x:1000:S::/home/jan:/bin/bash", "dialout:x:G:\nsudo:x:S:", false, false,
                 NotInWithSudo},
        GroupRow{"SudoListedTwice", Janx, "dialout:x:G:\nsudo:x:S:\nsudo:x:S:jan", false, false, NotInWithSudo},
        GroupRow{"SudoListedTwiceWithTwoGids", Janx, "dialout:x:G:\nsudo:x:S:\nsudo:x:28:jan", false, false,
                 NotInWithSudo},
        GroupRow{"SudoUnderAnotherNameWithItsGid", Janx, "dialout:x:G:\nsudo:x:S:\nadm2:x:S:jan", false, false,
                 NotInWithSudo},
        GroupRow{"Wheel", Janx, "dialout:x:G:\nwheel:x:S:jan", false, false, NotInWithSudo},
        GroupRow{"Admin", Janx, "dialout:x:G:\nadmin:x:S:jan", false, false, NotInWithSudo},
        GroupRow{"SudoMemberOfAnotherName", Janx, "dialout:x:G:\nsudo:x:S:\nstaff:x:50:jan", false, false, NotIn}));

// The groups the process holds give sudo too, by its own gid or a
// supplementary one, with no line of the files naming jan.
TEST(DoctorGroups, SudoHeldByTheProcess)
{
    for (const bool primary : {false, true}) {
        SCOPED_TRACE(primary ? "the process's gid" : "a supplementary group");
        FakeSystem fs;
        fs.UsbAdapter("ttyUSB0", "1-1", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:0");
        fs.Link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "../../ttyUSB0");
        const std::string node = fs.Path("dev/ttyUSB0");
        ::chmod(node.c_str(), 0660);
        struct stat st {};
        ASSERT_EQ(::stat(node.c_str(), &st), 0);
        fs.Text("etc/passwd", std::string("root:x:0:0::/root:/bin/sh\n") + Janx + "\n");
        fs.Text("etc/group", "jan:x:1000:\ndialout:x:" + std::to_string(st.st_gid) + ":\nsudo:x:27:\n");
        Identity who;
        who.uid = Jan;
        who.gid = primary ? 27 : Jan;
        who.groups = {Jan};
        if (!primary)
            who.groups.push_back(27);
        who.pid = 1;
        who.mayUse = [](const std::string&) { return false; };
        const PortResolver resolver = fs.Resolver();
        const PortSurvey survey = SurveyPorts(resolver);
        const std::vector<Finding> found = PortDoctor(resolver, survey, who).ForPort(1, false);
        const auto access = std::find_if(found.begin(), found.end(),
                                         [](const Finding& f) { return f.kind == Finding::Kind::NoAccess; });
        ASSERT_NE(access, found.end());
        EXPECT_NE(access->english.find(NotInWithSudo), std::string::npos) << access->english;
    }
}

} // namespace
