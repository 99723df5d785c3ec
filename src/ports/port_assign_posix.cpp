#include "port_assign.h"

#include "base/system_message.h"
#include "port_discovery.h"
#include "sysfs.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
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
    if (portNum < 1 || portNum > PortsListed)
        throw AssignError("the port list has COM1 to COM4, not COM" + std::to_string(portNum),
                          "Seznam portů má COM1 až COM4, ne COM" + std::to_string(portNum) + ".");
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
    std::string named = ec || absolute.parent_path() == folder ? node : absolute.string();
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
    if (portNum < 1 || portNum > PortsListed || resolver.PortFolder().empty())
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
    if (!S_ISCHR(st.st_mode))
        throw AssignError(device + " is not a serial device", device + " není sériové zařízení.");
    CheckOurs(resolver, portNum);
    std::string target = StableName(resolver, device);
    std::error_code ec;
    fs::create_directories(resolver.PortFolder(), ec);
    if (ec)
        FolderError("cannot make the port folder " + resolver.PortFolder(),
                    "Nelze vytvořit složku " + resolver.PortFolder(), ec.value());
    // A new link under a name of its own, renamed over the old one: COMn
    // is never missing or half made, whoever looks meanwhile.
    const std::string temporary = Link(resolver, portNum) + ".new-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0)
        FolderError("cannot write in the port folder " + resolver.PortFolder(),
                    "Nelze zapisovat do složky " + resolver.PortFolder(), errno);
    if (::rename(temporary.c_str(), Link(resolver, portNum).c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        FolderError("cannot write in the port folder " + resolver.PortFolder(),
                    "Nelze zapisovat do složky " + resolver.PortFolder(), err);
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
}

} // namespace sekvor
