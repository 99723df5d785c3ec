#include "port_assign.h"

#include "base/system_message.h"
#include "port_discovery.h"
#include "sim_link.h"
#include "sysfs.h"
#include "system_console.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sekvor {

namespace {

std::string Link(const PortResolver& resolver, int portNum)
{
    return resolver.PortFolder() + "/" + PortResolver::LinkName(portNum);
}

void CheckNumber(const PortResolver& resolver, int portNum)
{
    if (!Listed(portNum))
        throw AssignError::NotListed(portNum);
    if (resolver.PortFolder().empty())
        throw AssignError("there is no folder for port assignments: neither XDG_CONFIG_HOME nor HOME names one",
                          "Není složka pro přiřazení portů: není nastaveno XDG_CONFIG_HOME ani HOME.");
}

// What stands in the way of changing COMn's assignment, if anything.
void CheckOurs(const PortResolver& resolver, int portNum)
{
    const std::string link = Link(resolver, portNum);
    struct stat st {};
    if (::lstat(link.c_str(), &st) != 0)
        return;
    const std::string com = PortResolver::LinkName(portNum);
    if (!S_ISLNK(st.st_mode))
        throw AssignError(link + " is not a link of Sekvor's; move it away first to change " + com,
                          link + " není odkaz Sekvoru. Chcete-li změnit " + com + ", nejprve ho odstraňte.");
    // A killed simulator's link resolves to nothing and may go.
    if (resolver.SimulatorRunning(portNum))
        throw AssignError(com + " belongs to a sekvor-sim that is running; end it first",
                          com + " patří běžícímu sekvor-sim. Nejprve ho ukončete.");
}

// The device numbers Linux gives what looks like a terminal but is none
// of a unit's: pseudo-terminal slaves are 136-143 (the simulator's and the
// tests'), 5:0-2 are /dev/tty, /dev/console and /dev/ptmx, 4:0-63 the
// virtual consoles.
constexpr unsigned PtySlaveFirst = 136;
constexpr unsigned PtySlaveLast = 143;
constexpr unsigned TtyAuxMajor = 5;
constexpr unsigned VirtualConsoleMajor = 4;
constexpr unsigned VirtualConsoles = 64;

[[noreturn]] void NotASerialPort(const std::string& device, const std::string& why, const std::string& czech)
{
    throw AssignError(device + " is not a serial port (" + why + ")", device + " není sériový port (" + czech + ").");
}

// Only a serial port may become COMn: a tty a serial driver serves, or a
// pseudo-terminal's slave (sekvor-sim's, a test's), and never the system
// console. Anything else would swallow the frame (/dev/null), answer from
// the wrong place (/dev/tty, a console) or make a new unread pty at each
// open (/dev/ptmx). Looked at, never opened.
void CheckSerialPort(const PortResolver& resolver, const std::string& device, const struct stat& st)
{
    const fs::path named = fs::absolute(device).lexically_normal();
    const std::string proc = resolver.System() ? resolver.System()->proc : std::string("/proc");
    for (const std::string& own : {proc, std::string("/dev/fd"), std::string("/proc")}) {
        if (named.string().rfind(own + "/", 0) == 0)
            NotASerialPort(device, "it names a file of whichever program opens it",
                           "jmenuje soubor programu, který ho otevře");
    }
    if (!S_ISCHR(st.st_mode))
        throw AssignError(device + " is not a serial device", device + " není sériové zařízení.");
    // Before the rules for ptys and drivers: the console may be a UART
    // the kernel found, or even a pty.
    if (const std::optional<std::string> console = ConsoleOf(resolver.System().value_or(SystemTree{}), device))
        throw AssignError(
            device + " is the system console (" + *console + "): the kernel writes on it and a login may run there",
            device + " je systémová konzole (" + *console + "): píše na ni jádro a může na ní běžet přihlášení.");
    const unsigned kind = ::major(st.st_rdev);
    const unsigned number = ::minor(st.st_rdev);
    if (kind >= PtySlaveFirst && kind <= PtySlaveLast)
        return;
    if (kind == TtyAuxMajor && number == 0)
        NotASerialPort(device, "it is the terminal of whichever program opens it",
                       "je terminálem programu, který ho otevře");
    if (kind == TtyAuxMajor && number == 1)
        NotASerialPort(device, "it is the system console", "je to systémová konzole");
    if (kind == TtyAuxMajor && number == 2)
        NotASerialPort(device, "it makes a new pseudo-terminal at each open",
                       "při každém otevření vytvoří nový pseudoterminál");
    if (kind == VirtualConsoleMajor && number < VirtualConsoles)
        NotASerialPort(device, "it is a virtual console", "je to virtuální konzole");
    const std::string sys = resolver.System() ? resolver.System()->sys : std::string("/sys");
    const std::string name = fs::path(CanonicalPath(device)).filename().string();
    const std::string entry = sys + "/class/tty/" + name;
    std::error_code ec;
    if (name.empty() || !fs::is_symlink(entry + "/device/driver", ec))
        NotASerialPort(device, "no serial driver serves it", "neobsluhuje ho žádný ovladač sériového portu");
    const std::string type = ReadSystemLine(entry + "/type");
    if (name.rfind("ttyS", 0) == 0 && (type.empty() || type == "0"))
        NotASerialPort(device, "the kernel found no UART behind it", "jádro za ním nenašlo žádný UART");
}

[[noreturn]] void FolderError(const std::string& what, const std::string& czech, int err)
{
    throw AssignError(what + ": " + SystemMessage(err), czech + ": " + SystemMessage(err));
}

// The name the link is to hold: the device's /dev/serial/by-id name, or
// else the device by its absolute name, since a link's relative target is
// read from the port folder, not from where the command ran. A name in
// the port folder itself (COMn given for COMn) is followed to its end, or
// the link would lead to itself.
std::string StableName(const PortResolver& resolver, const std::string& device)
{
    const std::string node = CanonicalPath(device);
    std::error_code ec;
    const fs::path absolute = fs::absolute(device, ec).lexically_normal();
    fs::path folder = fs::absolute(resolver.PortFolder(), ec).lexically_normal();
    if (!folder.has_filename())
        folder = folder.parent_path(); // "…/ports/" names the same folder
    // The folder may be a link itself (ports -> /elsewhere): compare where
    // both really are.
    std::error_code parentError;
    std::error_code folderError;
    const bool inPortFolder =
        fs::weakly_canonical(absolute.parent_path(), parentError) == fs::weakly_canonical(folder, folderError);
    std::string named = ec || parentError || folderError || inPortFolder ? node : absolute.string();
    if (!resolver.System())
        return named;
    std::string best;
    for (const fs::path& e : FolderEntries(resolver.System()->dev + "/serial/by-id")) {
        const std::string name = e.string();
        if (CanonicalPath(name) == node && (best.empty() || name < best))
            best = name;
    }
    return best.empty() ? named : best;
}

} // namespace

bool Assigned(const PortResolver& resolver, int portNum)
{
    if (!Listed(portNum) || resolver.PortFolder().empty())
        return false;
    struct stat st {};
    if (::lstat(Link(resolver, portNum).c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    try {
        CheckOurs(resolver, portNum);
        return true;
    } catch (const AssignError&) {
        return false;
    }
}

std::string AssignPort(const PortResolver& resolver, int portNum, const std::string& device)
{
    CheckNumber(resolver, portNum);
    struct stat st {};
    if (device.empty() || ::stat(device.c_str(), &st) != 0)
        throw AssignError("no such device: " + device, "Zařízení " + device + " neexistuje.");
    CheckSerialPort(resolver, device, st);
    CheckOurs(resolver, portNum);
    std::string target = StableName(resolver, device);
    // A running simulator's pty: the assignment holds only while that
    // simulator runs.
    const std::optional<int> simulator = sim_link::HolderOf(resolver.PortFolder(), device);
    std::error_code ec;
    fs::create_directories(resolver.PortFolder(), ec);
    if (ec)
        throw AssignError::CannotMakeFolder(resolver.PortFolder(), SystemMessage(ec.value()));
    // A new link under a name of its own, renamed over the old one: COMn
    // is never missing or half made, whoever looks meanwhile.
    const std::string temporary = Link(resolver, portNum) + ".new-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0)
        throw AssignError::CannotWriteFolder(resolver.PortFolder(), SystemMessage(errno));
    // A killed simulator's lock file would disown the new link when the
    // device is the pty it had (the next pty may get its name).
    sim_link::ForgetEnded(resolver.PortFolder(), portNum);
    if (::rename(temporary.c_str(), Link(resolver, portNum).c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        throw AssignError::CannotWriteFolder(resolver.PortFolder(), SystemMessage(err));
    }
    // Tied once it is in place (the tie names the link as it is there).
    // Until then the old tie names the old link, not this one; an
    // assignment that cannot be tied is none.
    if (simulator) {
        if (const int err = sim_link::Tie(resolver.PortFolder(), portNum, *simulator)) {
            ::unlink(Link(resolver, portNum).c_str());
            sim_link::Untie(resolver.PortFolder(), portNum);
            throw AssignError::CannotWriteFolder(resolver.PortFolder(), SystemMessage(err));
        }
    } else {
        sim_link::Untie(resolver.PortFolder(), portNum);
    }
    return target;
}

void UnassignPort(const PortResolver& resolver, int portNum)
{
    CheckNumber(resolver, portNum);
    const std::string com = PortResolver::LinkName(portNum);
    struct stat st {};
    if (::lstat(Link(resolver, portNum).c_str(), &st) != 0)
        throw AssignError(com + " has no assignment", com + " nemá žádné přiřazení.");
    CheckOurs(resolver, portNum);
    if (::unlink(Link(resolver, portNum).c_str()) != 0)
        FolderError("cannot remove " + Link(resolver, portNum), "Nelze odstranit " + Link(resolver, portNum), errno);
    sim_link::ForgetEnded(resolver.PortFolder(), portNum);
    sim_link::Untie(resolver.PortFolder(), portNum);
}

} // namespace sekvor
