#include "port_doctor.h"

// The port diagnosis on Linux: who may use a device (its node, /etc/group),
// and the two daemons that take USB-serial adapters away (brltty,
// ModemManager); who holds it is read in port_holders_posix.cpp.

#include "port_daemons.h"
#include "sysfs.h"
#include "system_console.h"

#include "base/system_message.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sekvor {

namespace {

struct Entry {
    std::string name;
    unsigned id = 0;
    unsigned gid = 0;                 // passwd: the primary group
    std::vector<std::string> members; // group: the member list
};

// /etc/passwd or /etc/group: name:x:id:... An odd line is passed over.
std::vector<Entry> ReadTable(const std::string& path, bool passwd)
{
    std::vector<Entry> out;
    std::istringstream in(ReadSystemFile(path, TextFileCap).value_or(std::string()));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ':');)
            f.push_back(field);
        if (f.size() < 3)
            continue;
        Entry e;
        e.name = f[0];
        e.id = static_cast<unsigned>(std::strtoul(f[2].c_str(), nullptr, 10));
        if (passwd && f.size() > 3)
            e.gid = static_cast<unsigned>(std::strtoul(f[3].c_str(), nullptr, 10));
        if (!passwd && f.size() > 3) {
            std::istringstream members(f[3]);
            for (std::string m; std::getline(members, m, ',');)
                e.members.push_back(m);
        }
        out.push_back(std::move(e));
    }
    return out;
}

const Entry* ById(const std::vector<Entry>& table, unsigned id)
{
    const auto it = std::find_if(table.begin(), table.end(), [&](const Entry& e) { return e.id == id; });
    return it == table.end() ? nullptr : &*it;
}

// Whether a login of this user gets the group: it is the user's primary
// group in passwd, or the user is in the member list of any line of
// /etc/group with its gid. A gid may have several names and a name several
// lines; the login (getgrouplist) counts every one of them.
bool Listed(const std::vector<Entry>& groups, const Entry* me, unsigned gid)
{
    if (me == nullptr)
        return false;
    if (me->gid == gid)
        return true;
    return std::any_of(groups.begin(), groups.end(), [&](const Entry& g) {
        return g.id == gid && std::count(g.members.begin(), g.members.end(), me->name) > 0;
    });
}

std::string ModeText(unsigned mode)
{
    std::string text = "crw-rw-rw-";
    for (int bit = 0; bit < 9; ++bit) {
        if ((mode & (1u << (8 - bit))) == 0)
            text[static_cast<std::size_t>(bit) + 1] = '-';
    }
    return text;
}

} // namespace

struct DoctorFacts {
    std::vector<Entry> groups;
    std::vector<Entry> users;
    std::set<std::string> consoles;                  // the system console's names (system_console.h)
    std::set<std::string> nodes;                     // the names of the serial nodes in /dev
    bool brltty = false;                             // running, or starting with the system
    std::map<std::string, std::string> brlttyClaims; // read only when it is
    std::string modemManagerPolicy;                  // read only when it runs
};

namespace {

// Every finding goes out as it is printed: the names in it come from the
// devices and the processes themselves.
Finding Make(Finding::Kind kind, const std::string& english, const std::string& czech)
{
    return Finding{kind, Printable(english), Printable(czech)};
}

// Whether the user may use sudo: Debian gives it to the group sudo (wheel or
// admin elsewhere). A Debian installed with a root password gives the first
// user none of them.
bool MaySudo(const DoctorFacts& facts, const Identity& who)
{
    const Entry* me = ById(facts.users, who.uid);
    for (const char* name : {"sudo", "wheel", "admin"}) {
        for (const Entry& group : facts.groups) {
            if (group.name != name)
                continue;
            if (who.gid == group.id || std::count(who.groups.begin(), who.groups.end(), group.id) > 0)
                return true;
            if (Listed(facts.groups, me, group.id))
                return true;
        }
    }
    return false;
}

// The command that puts the user in the group, as root. Without sudo, su
// asks for root's password; "su -" because Debian's su keeps the user's
// PATH, which lacks /usr/sbin where adduser is.
std::pair<std::string, std::string> HowToJoin(const std::string& group, const DoctorFacts& facts, const Identity& who)
{
    const std::string sudo = "sudo usermod -aG " + group + " $USER";
    if (MaySudo(facts, who))
        return {sudo, sudo};
    const std::string su = "su - -c \"adduser $USER " + group + "\"";
    return {sudo + " (without sudo, as root: " + su + ")", sudo + " (bez sudo jako root: " + su + ")"};
}

// Why the user may not read and write the node, and what gives them the
// right: the group (from the node and /etc/group), a new login, the package.
void AddAccess(std::vector<Finding>& out, const std::string& node, const DoctorFacts& facts, const Identity& who)
{
    struct stat st {};
    ::stat(node.c_str(), &st);
    const auto& groups = facts.groups;
    const auto& users = facts.users;
    const Entry* group = ById(groups, st.st_gid);
    const Entry* owner = ById(users, st.st_uid);
    const Entry* me = ById(users, who.uid);
    const std::string groupName = group ? group->name : std::to_string(st.st_gid);
    const std::string ownerName = owner ? owner->name : std::to_string(st.st_uid);
    const std::string mode = ModeText(st.st_mode & 0777);
    const std::string what = node + " (" + ownerName + ":" + groupName + ", " + mode + ")";
    const bool groupMayUse = (st.st_mode & 060) == 060;
    const bool listed = Listed(groups, me, st.st_gid);
    const bool inProcess = who.gid == st.st_gid || std::count(who.groups.begin(), who.groups.end(), st.st_gid) > 0;
    if (groupMayUse && listed && !inProcess) {
        out.push_back(Make(Finding::Kind::NewLogin,
                           "no access to " + what + ": you were added to the group " + groupName +
                               " after you logged in; log out and in again",
                           "Nemáte přístup k " + what + ": do skupiny " + groupName +
                               " jste byli přidáni až po přihlášení. Odhlaste se a znovu přihlaste."));
    } else if (groupMayUse && !listed) {
        const auto [join, joinCzech] = HowToJoin(groupName, facts, who);
        out.push_back(Make(Finding::Kind::NoAccess,
                           "no access to " + what + ": you are not in the group " + groupName + "; " + join +
                               ", then log out and in again",
                           "Nemáte přístup k " + what + ": nejste ve skupině " + groupName +
                               ". Přidejte se: " + joinCzech + ", pak se odhlaste a znovu přihlaste."));
    } else {
        out.push_back(Make(Finding::Kind::NoAccess,
                           "no access to " + what +
                               ": only its owner may use it; install Sekvor's package (its udev rule "
                               "lets the desktop's user use USB adapters) or ask the administrator",
                           "Nemáte přístup k " + what +
                               ": smí ho používat jen jeho vlastník. Nainstalujte balíček Sekvoru (jeho "
                               "pravidlo udev zpřístupní adaptéry USB přihlášenému uživateli), nebo "
                               "požádejte správce."));
    }
}

// ModemManager probes a device its filter policy lets through, unless udev
// told it to leave the device alone. "disable --now": stop lasts only until
// the next boot.
void AddModemManager(std::vector<Finding>& out, const std::string& node, const FoundDevice& found,
                     const SystemTree& system, const DoctorFacts& facts)
{
    if (!ModemManagerProbes(system, facts.modemManagerPolicy, found))
        return;
    out.push_back(Make(Finding::Kind::ModemManager,
                       "ModemManager probes " + node +
                           " as a modem for some seconds after it appears; wait a moment, install Sekvor's package "
                           "(its udev rule tells ModemManager to leave such adapters alone), or, if you use no mobile "
                           "broadband modem: sudo systemctl disable --now ModemManager",
                       "ModemManager po připojení několik sekund zkouší " + node +
                           " jako modem. Chvíli počkejte, nainstalujte balíček Sekvoru (jeho pravidlo udev to "
                           "ModemManageru zakáže), nebo, nepoužíváte-li mobilní modem: sudo systemctl disable --now "
                           "ModemManager."));
}

void AddConsole(std::vector<Finding>& out, const std::string& node, const DoctorFacts& facts)
{
    if (facts.consoles.count(fs::path(node).filename().string()) != 0) {
        out.push_back(Make(Finding::Kind::Console,
                           node + " is the system's console (the kernel writes on it, a login may run there): "
                                  "choose another port unless the unit really is on this one",
                           node + " je systémová konzole (píše na ni jádro, může na ní běžet přihlášení). "
                                  "Vyberte jiný port, pokud jednotka opravdu není na tomto."));
    }
}

// ttyUSB1 while ttyUSB0 is free: plugged in while that number was taken
// (typically still held open after it was pulled out).
void AddRenumbered(std::vector<Finding>& out, const FoundDevice& found, const SystemTree& system,
                   const DoctorFacts& facts)
{
    const std::string name = fs::path(found.path).filename().string();
    for (const char* family : {"ttyUSB", "ttyACM"}) {
        // The kernel numbers at most 512 of either; a longer name is no adapter.
        if (name.rfind(family, 0) != 0 || !AllDigits(name.substr(6)) || name.size() > 6 + 3)
            continue;
        const int index = std::stoi(name.substr(6));
        for (int lower = 0; lower < index; ++lower) {
            if (facts.nodes.count(family + std::to_string(lower)) != 0)
                continue;
            const std::string gap = system.dev + "/" + family + std::to_string(lower);
            const std::string& stable = found.stableName.empty() ? found.path : found.stableName;
            out.push_back(
                Make(Finding::Kind::Renumbered,
                     found.path + " came back under a higher number: " + gap +
                         " was taken when it was plugged in (still held open after it was pulled out?). Plug it in "
                         "again once no program holds the port, or assign it for good: " +
                         HowToAssign(stable, lower + 1),
                     found.path + " se vrátil pod vyšším číslem: " + gap +
                         " bylo při připojení obsazené (port zůstal otevřený po odpojení?). Připojte ho znovu, až "
                         "port nic nedrží, nebo ho přiřaďte natrvalo pravým tlačítkem na seznamu portů."));
            break;
        }
    }
}

// The open failed though the user may use the node and no holder shows:
// the error number tells another program (exclusive use, its lock) from
// the reasons that are nobody else's doing.
void AddRefusal(std::vector<Finding>& out, const std::string& node, int err)
{
    if (err == 0 || err == EBUSY || err == EWOULDBLOCK) {
        out.push_back(Make(Finding::Kind::InUseUnseen,
                           "another program holds it, possibly another user's (their programs are not "
                           "visible to you): end it first",
                           "Port nejspíš drží program jiného uživatele (jeho programy nevidíte). Nejprve ho "
                           "ukončete."));
    } else if (err == EMFILE || err == ENFILE) {
        out.push_back(Make(Finding::Kind::TooManyFiles,
                           "this program may open no more files (" + SystemMessage(err) +
                               "): raise the limit (ulimit -n) or end programs that hold many files",
                           "Program už nesmí otevřít další soubor (" + SystemMessage(err) +
                               "). Zvyšte limit (ulimit -n), nebo ukončete programy, které drží mnoho souborů."));
    } else if (err == EISDIR || err == ENOTDIR || err == ELOOP || err == ENOTTY) {
        out.push_back(Make(Finding::Kind::NotADevice,
                           node + " is no serial device (" + SystemMessage(err) + "): assign the adapter instead",
                           node + " není sériové zařízení (" + SystemMessage(err) +
                               "). Přiřaďte místo něj adaptér pravým tlačítkem na seznamu portů."));
    } else {
        out.push_back(
            Make(Finding::Kind::Refused,
                 "the system refused to open " + node + ": " + SystemMessage(err) + " (" + std::to_string(err) + ")",
                 "Systém odmítl otevřít " + node + ": " + SystemMessage(err) + " (" + std::to_string(err) + ")."));
    }
}

} // namespace

Identity Identity::OfThisProcess()
{
    Identity who;
    who.uid = ::getuid();
    who.gid = ::getgid();
    who.pid = static_cast<unsigned>(::getpid());
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0 && ::getgroups(n, groups.data()) == n)
        who.groups.assign(groups.begin(), groups.end());
    who.mayUse = [](const std::string& path) { return ::access(path.c_str(), R_OK | W_OK) == 0; };
    return who;
}

PortDoctor::PortDoctor(const PortResolver& resolver, const PortSurvey& survey, Identity who)
    : resolver_(resolver), survey_(survey), who_(std::move(who))
{
    if (!resolver_.System())
        return;
    ReadProcesses();
    const SystemTree& system = *resolver_.System();
    auto facts = std::make_shared<DoctorFacts>();
    facts->groups = ReadTable(system.etc + "/group", false);
    facts->users = ReadTable(system.etc + "/passwd", true);
    facts->consoles = ConsoleNames(system);
    for (const FoundDevice& d : survey_.devices)
        facts->nodes.insert(fs::path(d.path).filename().string());
    facts->brltty = brltty_ || BrlttyServiceEnabled(system);
    if (facts->brltty)
        facts->brlttyClaims = BrlttyClaims(system);
    if (modemManager_)
        facts->modemManagerPolicy = ModemManagerPolicy(system, modemManagerCommand_);
    facts_ = std::move(facts);
}

void PortDoctor::AddBrltty(std::vector<Finding>& out, const std::string& usbId) const
{
    if (!facts_ || !facts_->brltty || !SerialBridge(usbId))
        return;
    const auto it = facts_->brlttyClaims.find(usbId);
    if (it == facts_->brlttyClaims.end())
        return;
    if (it->second.empty()) {
        // Debian's way: a service that looks for every display its drivers
        // know, some of which are built on these very chips.
        out.push_back(Make(Finding::Kind::Brltty,
                           "brltty (for braille displays) runs or starts with the system and may take USB adapters " +
                               usbId +
                               ", a chip some braille displays are built on: if nobody here uses a braille "
                               "display, sudo systemctl disable --now brltty, or sudo apt remove brltty; then plug "
                               "the adapter in again",
                           "Adaptéry USB " + usbId +
                               " může zabrat brltty (program pro braillské řádky, běží nebo se spouští se "
                               "systémem; některé řádky mají stejný čip). Nepoužívá-li tu nikdo braillský řádek: "
                               "sudo systemctl disable --now brltty, nebo sudo apt remove brltty. Pak adaptér "
                               "připojte znovu."));
        return;
    }
    out.push_back(Make(
        Finding::Kind::Brltty,
        "brltty (for braille displays) takes USB adapters " + usbId + " (" + it->second +
            "): sudo apt remove brltty, or if you need it, mask the rule: sudo ln -s /dev/null /etc/udev/rules.d/" +
            it->second + ", then plug the adapter in again",
        "Adaptéry USB " + usbId + " zabírá brltty (program pro braillské řádky, pravidlo " + it->second +
            "). Odinstalujte ho (sudo apt remove brltty), nebo jeho pravidlo vypněte: sudo ln -s /dev/null "
            "/etc/udev/rules.d/" +
            it->second + " a adaptér připojte znovu."));
}

std::vector<Finding> PortDoctor::ForNode(const std::string& node, const FoundDevice* found, bool openFailed,
                                         int openError) const
{
    std::vector<Finding> out;
    const SystemTree system = resolver_.System().value_or(SystemTree{});
    static const DoctorFacts none;
    const DoctorFacts& facts = facts_ ? *facts_ : none;
    if (!who_.mayUse(node))
        AddAccess(out, node, facts, who_);
    const auto held = holders_.find(node);
    if (held != holders_.end()) {
        for (const Holder& h : held->second) {
            const std::string who = h.program + " (PID " + std::to_string(h.pid) + ")";
            out.push_back(Make(Finding::Kind::InUse, "in use by " + who + ": end it, or close its port, first",
                               "Port drží jiný program: " + who + ". Nejprve ho ukončete nebo v něm port zavřete."));
        }
    } else if (openFailed && who_.mayUse(node)) {
        AddRefusal(out, node, openError);
    }
    if (found != nullptr && modemManager_)
        AddModemManager(out, node, *found, system, facts);
    if (found != nullptr)
        AddBrltty(out, found->usbId);
    AddConsole(out, node, facts);
    if (found != nullptr)
        AddRenumbered(out, *found, system, facts);
    return out;
}

std::vector<Finding> PortDoctor::ForDevice(const FoundDevice& device) const
{
    return ForNode(device.node, &device, false);
}

std::vector<Finding> PortDoctor::ForPort(int portNum, bool openFailed, int openError) const
{
    std::vector<Finding> out;
    if (portNum < 1 || portNum > static_cast<int>(survey_.ports.size())) {
        return {NothingChosen()};
    }
    const PortAssignment& p = survey_.ports[static_cast<std::size_t>(portNum - 1)];
    const std::string com = PortResolver::LinkName(portNum);
    const auto unassigned = survey_.Unassigned();
    const auto bridgesInSysfs = [&] {
        // An adapter brltty took has no tty any more; sysfs still lists it.
        std::vector<std::string> ids;
        if (!resolver_.System())
            return ids;
        for (const fs::path& e : FolderEntries(resolver_.System()->sys + "/bus/usb/devices")) {
            const std::string id =
                ReadSystemLine((e / "idVendor").string()) + ":" + ReadSystemLine((e / "idProduct").string());
            if (SerialBridge(id) && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
        return ids;
    };
    if (!p.staleLink.empty() && p.simulatorPort != 0) {
        const std::string sim = std::to_string(p.simulatorPort);
        out.push_back(Make(Finding::Kind::LeftBySimulator,
                           "start sekvor-sim --port " + sim +
                               " again and assign its pty anew, or remove the "
                               "assignment: sekvor-send --unassign " +
                               std::to_string(portNum),
                           "Přiřazení vedlo na pseudoterminál sekvor-sim, který skončil. Spusťte ho znovu a přiřaďte "
                           "jeho pseudoterminál znovu, nebo přiřazení zrušte pravým tlačítkem na seznamu portů."));
    } else if (!p.staleLink.empty()) {
        out.push_back(Make(Finding::Kind::LeftBySimulator,
                           "start sekvor-sim --port " + std::to_string(portNum) +
                               " again, or remove the assignment: sekvor-send --unassign " + std::to_string(portNum),
                           "Odkaz zůstal po ukončeném sekvor-sim. Spusťte ho znovu, nebo přiřazení zrušte pravým "
                           "tlačítkem na seznamu portů."));
    } else if (!p.resolved || !p.present) {
        std::string en = p.resolved
                             ? "the link " + p.link + " leads to " + p.device + ", which is not there (unplugged?)"
                             : "nothing is " + com;
        std::string cs = p.resolved ? "Odkaz " + p.link + " vede na " + p.device + ", které neexistuje (odpojeno?)."
                                    : "Na " + com + " není žádné zařízení.";
        if (!unassigned.empty()) {
            // An adapter one plugs in, before a UART that is always there.
            const auto usb = std::find_if(unassigned.begin(), unassigned.end(), [](const FoundDevice* d) {
                return !d->usbId.empty() || d->driver == "cdc_acm";
            });
            const FoundDevice& d = usb != unassigned.end() ? **usb : *unassigned.front();
            const std::string& name = d.stableName.empty() ? d.path : d.stableName;
            en += "; to use " + d.path + ": " + HowToAssign(name, portNum);
            cs += " Adaptér " + d.path + " přiřadíte pravým tlačítkem na seznamu portů.";
        } else {
            en += "; plug the adapter in";
            cs += " Připojte adaptér.";
        }
        out.push_back(Make(p.resolved ? Finding::Kind::DanglingLink : Finding::Kind::NoDevice, en, cs));
        for (const std::string& id : bridgesInSysfs())
            AddBrltty(out, id);
    } else {
        const auto more = ForNode(CanonicalPath(p.device), p.found, openFailed, openError);
        for (const Finding& f : more) {
            // Renumbering is news only where the numbering rules chose the device.
            if (f.kind != Finding::Kind::Renumbered) {
                out.push_back(f);
            } else if (p.link.empty()) {
                // Here the numbering rules chose the device: say what they made of it.
                const std::string now = " By the numbering rules it is " + com + " now.";
                out.push_back(Make(f.kind, f.english + now, f.czech + " Podle pravidel číslování je teď " + com + "."));
            }
        }
    }
    return out;
}

} // namespace sekvor
