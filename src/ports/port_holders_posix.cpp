#include "port_doctor.h"

// Who holds a device open, as /proc shows it (/proc/<pid>/fd), and which of
// the daemons that take adapters away run (/proc/<pid>/comm).

#include "sysfs.h"

#include <climits>
#include <dirent.h>
#include <filesystem>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sekvor {

namespace {

// Each descriptor's target in a /proc/<pid>/fd folder, one readlinkat each:
// a busy machine has hundreds of thousands of descriptors, and
// std::filesystem spends a path and an lstat more on every one.
template <class Visit>
void ForEachTarget(const std::string& folder, Visit visit)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return; // another user's process, or one that has ended
    char target[PATH_MAX];
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const ssize_t n = ::readlinkat(::dirfd(dir), e->d_name, target, sizeof target);
        if (n > 0)
            visit(std::string_view(target, static_cast<std::size_t>(n)));
    }
    ::closedir(dir);
}

} // namespace

void PortDoctor::ReadProcesses()
{
    const SystemTree& system = *resolver_.System();
    // The nodes worth asking about: a process's other files are none of ours.
    std::map<std::string, std::string, std::less<>> wanted; // node -> itself
    for (const FoundDevice& d : survey_.devices)
        wanted.emplace(d.node, d.node);
    for (const PortAssignment& p : survey_.ports) {
        if (p.present)
            wanted.emplace(CanonicalPath(p.device), "");
    }
    struct Process {
        unsigned pid;
        std::string program;
        std::string fds;
    };
    std::vector<Process> processes;
    for (const fs::path& e : FolderEntries(system.proc)) {
        const std::string name = e.filename().string();
        // Process numbers go to 2^22; a longer name is no process.
        if (!AllDigits(name) || name.size() > 9)
            continue;
        const auto pid = static_cast<unsigned>(std::stoul(name));
        std::string program = ReadSystemLine((e / "comm").string());
        brltty_ = brltty_ || program == "brltty";
        if (program == "ModemManager" && !modemManager_) {
            modemManager_ = true;
            modemManagerCommand_ = ReadSystemFile((e / "cmdline").string()).value_or(std::string());
        }
        // Never ourselves; nor sekvor-sim, which keeps its pty's slave open
        // only so that the pty lives on between the opens of its user, and
        // takes no lock: it never stands in the way.
        if (pid != who_.pid && program != "sekvor-sim")
            processes.push_back({pid, std::move(program), (e / "fd").string()});
    }
    // One system call per descriptor, hundreds of thousands on a busy
    // machine: two threads share them. Another user's process has no fd
    // folder for us: nothing listed.
    std::vector<std::pair<std::string, Holder>> seen[2];
    const auto scan = [&](std::size_t half) {
        for (std::size_t i = half; i < processes.size(); i += 2) {
            ForEachTarget(processes[i].fds, [&](std::string_view target) {
                if (const auto node = wanted.find(target); node != wanted.end())
                    seen[half].push_back({node->first, {processes[i].pid, processes[i].program}});
            });
        }
    };
    std::thread other(scan, 1);
    scan(0);
    other.join();
    for (const auto& half : seen) {
        for (const auto& found : half) {
            auto& list = holders_[found.first];
            const Holder& holder = found.second;
            if (std::none_of(list.begin(), list.end(), [&](const Holder& h) { return h.pid == holder.pid; }))
                list.push_back(holder);
        }
    }
}

} // namespace sekvor
