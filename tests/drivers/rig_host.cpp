// The host's half of the driver rig. It starts QEMU with a guest whose tests
// run our serial layer on the kernel's own drivers, and it is everything
// outside that guest: the control unit at the far end of the FTDI adapter
// and of the 16550 (their chardev sockets), and the hand that pulls them out
// and plugs them back (QMP's device_del and device_add). The guest's tests
// ask for each of these on the control line (rig_protocol.h).
//
// Usage: rig_host --kernel FILE --initrd FILE [--qemu PROGRAM] [--ceiling SECONDS]
//                 [-- PROGRAM ARG...]
// The guest's console goes to standard output. After --: the one test
// program the guest runs, with its arguments, instead of all of them (say,
// a --gtest_filter and a --gtest_repeat while a scenario is looked into). Exit status: 0 when the guest
// reported that every test program passed, 1 when it reported a failure, 2
// when the rig itself failed (QEMU would not start, the guest went silent,
// the ceiling passed).

#include "rig_protocol.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct RigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Errno(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

void WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else if (n < 0 && errno != EINTR) {
            throw RigError(Errno("write"));
        }
    }
}

int ConnectUnix(const std::string& path, Clock::time_point until)
{
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            throw RigError(Errno("socket"));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            return fd;
        ::close(fd);
        // QEMU makes its sockets as it starts; wait for them.
        if (Clock::now() > until)
            throw RigError(Errno("connecting to " + path));
        ::usleep(20000);
    }
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t end = line.find(' ', i);
        if (end != i)
            words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
        if (end == std::string::npos)
            break;
        i = end + 1;
    }
    return words;
}

// Takes the complete lines out of a buffer that reads arrive in.
std::vector<std::string> TakeLines(std::string& buffer)
{
    std::vector<std::string> lines;
    std::size_t end;
    while ((end = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// Reads what is there; false at the end of the stream.
bool ReadSome(int fd, std::string& into)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

// QEMU's machine protocol, one JSON object a line. Replies come in the order
// of the commands, so each waits in a queue; events come between them.
class Qmp {
public:
    using Reply = std::function<void(bool ok, const std::string& line)>;

    void Connect(int fd) { fd_ = fd; }
    int Fd() const { return fd_; }

    void Execute(const std::string& json, Reply reply)
    {
        waiting_.push_back(std::move(reply));
        WriteAll(fd_, json + "\n");
    }

    // Hands out the lines that have come; events go to onEvent. False when
    // QEMU has closed the socket.
    bool Readable(const std::function<void(const std::string&)>& onEvent)
    {
        const bool open = ReadSome(fd_, in_);
        for (const std::string& line : TakeLines(in_)) {
            if (line.find("\"QMP\"") != std::string::npos)
                continue; // the greeting
            if (line.find("\"event\"") != std::string::npos) {
                onEvent(line);
                continue;
            }
            if (waiting_.empty())
                continue;
            Reply reply = std::move(waiting_.front());
            waiting_.pop_front();
            reply(line.find("\"return\"") != std::string::npos, line);
        }
        return open;
    }

private:
    int fd_ = -1;
    std::string in_;
    std::deque<Reply> waiting_;
};

// One of the guest's serial devices, and the unit at its far end.
struct Line {
    std::string name;    // as the guest's tests call it
    std::string id;      // QEMU's device id
    std::string addArgs; // device_add's arguments
    std::string socket;
    int fd = -1;

    std::string received; // since the last reset
    std::size_t inFrame = 0;
    std::optional<std::string> answer;

    std::optional<std::size_t> pullAfter; // armed: bytes to wait for
    milliseconds pullDelay{0};
    std::optional<Clock::time_point> pullAt;
    bool present = true;
    bool deleting = false;
};

Line MakeLine(std::string_view name, std::string id, std::string addArgs, std::string socket)
{
    Line l;
    l.name = std::string(name);
    l.id = std::move(id);
    l.addArgs = std::move(addArgs);
    l.socket = std::move(socket);
    return l;
}

class Rig {
public:
    Rig(std::string qemu, std::string kernel, std::string initrd, int ceilingSeconds, std::string guestArgs)
        : qemu_(std::move(qemu)), kernel_(std::move(kernel)), initrd_(std::move(initrd)),
          guestArgs_(std::move(guestArgs)), deadline_(Clock::now() + std::chrono::seconds(ceilingSeconds))
    {
        char pattern[] = "/tmp/sekvor-rig-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw RigError(Errno("mkdtemp"));
        dir_ = pattern;
        lines_.push_back(MakeLine(sekvor::rig::UsbLine, "adapter",
                                  R"({"driver": "usb-serial", "id": "adapter", "bus": "xhci.0", "chardev": "usbline"})",
                                  dir_ + "/usb.sock"));
        lines_.push_back(MakeLine(sekvor::rig::UartLine, "uart",
                                  R"({"driver": "pci-serial", "id": "uart", "chardev": "uartline"})",
                                  dir_ + "/uart.sock"));
    }

    ~Rig()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    int Run()
    {
        Start();
        Loop();
        if (!result_) {
            std::fprintf(stderr, "rig_host: the guest ended without a result\n");
            return 2;
        }
        std::fprintf(stderr, "rig_host: %d test program(s) failed in the guest\n", *result_);
        return *result_ == 0 ? 0 : 1;
    }

private:
    void Start()
    {
        // Nothing of this machine reaches the guest: no default devices, no
        // network, no display; its console is our standard output, and its
        // serial devices end in sockets of our own.
        const std::vector<std::string> args = {
            qemu_,
            "-nodefaults",
            "-no-user-config",
            "-display",
            "none",
            "-machine",
            "pc",
            "-accel",
            "tcg,tb-size=128",
            "-smp",
            "1",
            "-m",
            "512",
            "-no-reboot",
            "-kernel",
            kernel_,
            "-initrd",
            initrd_,
            "-append",
            "console=ttyS0 loglevel=1 panic=-1" + (guestArgs_.empty() ? "" : " -- " + guestArgs_),
            "-chardev",
            "stdio,id=console,signal=off",
            "-device",
            "isa-serial,chardev=console,index=0",
            "-chardev",
            "socket,id=control,path=" + dir_ + "/control.sock,server=on,wait=off",
            "-device",
            "isa-serial,chardev=control,index=3",
            "-chardev",
            "socket,id=qmp,path=" + dir_ + "/qmp.sock,server=on,wait=off",
            "-mon",
            "chardev=qmp,mode=control",
            "-chardev",
            "socket,id=usbline,path=" + lines_[0].socket + ",server=on,wait=off",
            "-chardev",
            "socket,id=uartline,path=" + lines_[1].socket + ",server=on,wait=off",
            "-device",
            "qemu-xhci,id=xhci",
            "-device",
            "usb-serial,id=adapter,bus=xhci.0,chardev=usbline",
            "-device",
            "pci-serial,id=uart,chardev=uartline",
        };
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw RigError(Errno("pipe"));
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        const int spawned = ::posix_spawnp(&pid_, qemu_.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        if (spawned != 0) {
            pid_ = -1;
            throw RigError("cannot start " + qemu_ + ": " + std::strerror(spawned));
        }
        console_ = out[0];
        ::fcntl(console_, F_SETFL, O_NONBLOCK);

        const auto until = Clock::now() + std::chrono::seconds(20);
        qmp_.Connect(ConnectUnix(dir_ + "/qmp.sock", until));
        qmp_.Execute(R"({"execute": "qmp_capabilities"})", [](bool ok, const std::string& line) {
            if (!ok)
                throw RigError("QMP refused us: " + line);
        });
        control_ = ConnectUnix(dir_ + "/control.sock", until);
        // The adapter is attached only while its chardev is connected.
        for (Line& l : lines_)
            l.fd = ConnectUnix(l.socket, until);
    }

    void Loop()
    {
        bool consoleOpen = true;
        std::optional<Clock::time_point> exitBy; // after the result, QEMU gets a moment to power off
        while (consoleOpen && !finished_) {
            const Clock::time_point now = Clock::now();
            if (now > deadline_)
                throw RigError("the guest did not finish in time");
            if (exitBy && now > *exitBy)
                break;
            Clock::time_point wake = exitBy.value_or(deadline_);
            for (const Line& l : lines_)
                if (l.pullAt)
                    wake = std::min(wake, *l.pullAt);
            if (plugRetry_)
                wake = std::min(wake, plugRetry_->at);
            if (pendingUntil_)
                wake = std::min(wake, *pendingUntil_);
            const auto timeout = std::chrono::duration_cast<milliseconds>(wake - now).count() + 1;

            std::vector<pollfd> fds = {{console_, POLLIN, 0}, {qmp_.Fd(), POLLIN, 0}, {control_, POLLIN, 0}};
            for (const Line& l : lines_)
                fds.push_back({l.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(timeout, 0))) < 0 && errno != EINTR)
                throw RigError(Errno("poll"));

            if (fds[0].revents) {
                consoleOpen = ConsoleReadable();
                if (result_ && !exitBy)
                    exitBy = Clock::now() + std::chrono::seconds(10);
            }
            if (fds[1].revents && !qmp_.Readable([this](const std::string& event) { Event(event); }))
                Closed("QMP");
            if (fds[2].revents)
                ControlReadable();
            for (std::size_t i = 0; i < lines_.size(); ++i)
                if (fds[3 + i].revents)
                    UnitReadable(lines_[i]);
            Timers();
        }
    }

    bool ConsoleReadable()
    {
        const bool open = ReadSome(console_, consoleIn_);
        std::fwrite(consoleIn_.data(), 1, consoleIn_.size(), stdout);
        std::fflush(stdout);
        consoleLine_ += consoleIn_;
        consoleIn_.clear();
        for (const std::string& line : TakeLines(consoleLine_)) {
            const std::size_t at = line.find(sekvor::rig::ResultMarker);
            if (at != std::string::npos)
                result_ = std::atoi(line.c_str() + at + sekvor::rig::ResultMarker.size());
        }
        return open;
    }

    void UnitReadable(Line& l)
    {
        std::string bytes;
        if (!ReadSome(l.fd, bytes))
            Closed("the socket of " + l.name);
        l.received += bytes;
        // The unit answers every complete frame, as the real one does.
        l.inFrame += bytes.size();
        while (l.inFrame >= sekvor::rig::FrameBytes) {
            l.inFrame -= sekvor::rig::FrameBytes;
            if (l.answer)
                WriteAll(l.fd, *l.answer);
        }
        Arm(l);
    }

    // QEMU closes its sockets as it exits: the end of the run once the guest
    // has given its result, a failure of the rig before that.
    void Closed(const std::string& what)
    {
        if (!result_)
            throw RigError("QEMU closed " + what);
        finished_ = true;
    }

    void Arm(Line& l)
    {
        if (l.pullAfter && l.received.size() >= *l.pullAfter) {
            l.pullAfter.reset();
            l.pullAt = Clock::now() + l.pullDelay;
        }
    }

    void Timers()
    {
        const Clock::time_point now = Clock::now();
        for (Line& l : lines_) {
            if (l.pullAt && now >= *l.pullAt) {
                l.pullAt.reset();
                Delete(l);
            }
        }
        if (plugRetry_ && now >= plugRetry_->at) {
            Line& l = *plugRetry_->line;
            plugRetry_.reset();
            Add(l);
        }
        if (pendingUntil_ && now >= *pendingUntil_)
            Reply("error the device did not go or come in time");
    }

    void Delete(Line& l)
    {
        l.deleting = true;
        qmp_.Execute(R"({"execute": "device_del", "arguments": {"id": ")" + l.id + R"("}})",
                     [this, &l](bool ok, const std::string& line) {
                         if (!ok) {
                             l.deleting = false;
                             if (pending_ == Pending::Pulled && pendingLine_ == &l)
                                 Reply("error device_del: " + line);
                         }
                     });
    }

    void Add(Line& l)
    {
        qmp_.Execute(R"({"execute": "device_add", "arguments": )" + l.addArgs + "}",
                     [this, &l](bool ok, const std::string& line) {
                         if (ok) {
                             l.present = true;
                             if (pending_ == Pending::Plug && pendingLine_ == &l)
                                 Reply("ok");
                         } else if (line.find("in use") != std::string::npos) {
                             // Right after DEVICE_DELETED the chardev is still
                             // the old device's for a moment.
                             plugRetry_ = PlugRetry{&l, Clock::now() + milliseconds(50)};
                         } else if (pending_ == Pending::Plug && pendingLine_ == &l) {
                             Reply("error device_add: " + line);
                         }
                     });
    }

    void Event(const std::string& event)
    {
        if (event.find("\"DEVICE_DELETED\"") == std::string::npos)
            return;
        for (Line& l : lines_) {
            if (event.find("\"device\": \"" + l.id + "\"") == std::string::npos)
                continue;
            l.present = false;
            l.deleting = false;
            if (pending_ == Pending::Pulled && pendingLine_ == &l)
                Reply("ok");
        }
    }

    void ControlReadable()
    {
        if (!ReadSome(control_, controlIn_))
            Closed("the control socket");
        for (const std::string& request : TakeLines(controlIn_)) {
            try {
                Request(request);
            } catch (const std::logic_error& e) { // a bad request, or a number out of range
                Reply(std::string("error ") + e.what());
            }
        }
    }

    Line& LineNamed(const std::string& name)
    {
        for (Line& l : lines_)
            if (l.name == name)
                return l;
        throw std::invalid_argument("no line " + name);
    }

    void Request(const std::string& request)
    {
        const std::vector<std::string> w = Words(request);
        if (w.empty())
            return; // noise before the guest set the line up
        const std::string& verb = w[0];
        if (verb == "hello") {
            Reply("ok");
            return;
        }
        if (w.size() < 2)
            throw std::invalid_argument("bad request: " + request);
        Line& l = LineNamed(w[1]);
        const auto bytesOf = [&](std::size_t i) {
            if (w.size() <= i)
                throw std::invalid_argument("bad request: " + request);
            const auto bytes = sekvor::rig::FromHex(w[i]);
            if (!bytes)
                throw std::invalid_argument("bad hex: " + w[i]);
            return *bytes;
        };
        if (verb == "reset") {
            l.received.clear();
            l.inFrame = 0;
            l.answer.reset();
            l.pullAfter.reset();
            l.pullAt.reset();
            Reply("ok");
        } else if (verb == "answer") {
            if (w.size() == 3 && w[2] == "-")
                l.answer.reset();
            else
                l.answer = bytesOf(2);
            Reply("ok");
        } else if (verb == "send") {
            WriteAll(l.fd, bytesOf(2));
            Reply("ok");
        } else if (verb == "received") {
            Reply("ok " + sekvor::rig::Hex(l.received));
        } else if (verb == "pull" && w.size() == 4) {
            l.pullAfter = std::stoul(w[2]);
            l.pullDelay = milliseconds(std::stoul(w[3]));
            Arm(l);
            Reply("ok");
        } else if (verb == "pulled") {
            if (!l.present && !l.deleting) {
                Reply("ok");
            } else {
                Wait(Pending::Pulled, l);
            }
        } else if (verb == "plug") {
            if (l.present) {
                Reply("ok");
            } else {
                Wait(Pending::Plug, l);
                Add(l);
            }
        } else {
            throw std::invalid_argument("bad request: " + request);
        }
    }

    enum class Pending { None, Pulled, Plug };

    void Wait(Pending what, Line& l)
    {
        pending_ = what;
        pendingLine_ = &l;
        pendingUntil_ = Clock::now() + std::chrono::seconds(30);
    }

    void Reply(const std::string& text)
    {
        pending_ = Pending::None;
        pendingLine_ = nullptr;
        pendingUntil_.reset();
        WriteAll(control_, text + "\n");
    }

    struct PlugRetry {
        Line* line;
        Clock::time_point at;
    };

    std::string qemu_;
    std::string kernel_;
    std::string initrd_;
    std::string guestArgs_; // the kernel hands what follows -- to /init
    Clock::time_point deadline_;
    std::string dir_;
    pid_t pid_ = -1;
    int console_ = -1;
    std::string consoleIn_;
    std::string consoleLine_;
    Qmp qmp_;
    int control_ = -1;
    std::string controlIn_;
    std::vector<Line> lines_;
    Pending pending_ = Pending::None;
    Line* pendingLine_ = nullptr;
    std::optional<Clock::time_point> pendingUntil_;
    std::optional<PlugRetry> plugRetry_;
    std::optional<int> result_;
    bool finished_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    std::string qemu = "qemu-system-x86_64";
    std::string kernel;
    std::string initrd;
    int ceiling = 600;
    std::string guestArgs;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--") {
            for (++i; i < argc; ++i)
                guestArgs += (guestArgs.empty() ? "" : " ") + std::string(argv[i]);
            break;
        }
        if (i + 1 >= argc) {
            usage = true;
            break;
        }
        const std::string value = argv[++i];
        if (opt == "--qemu")
            qemu = value;
        else if (opt == "--kernel")
            kernel = value;
        else if (opt == "--initrd")
            initrd = value;
        else if (opt == "--ceiling")
            ceiling = std::atoi(value.c_str());
        else
            usage = true;
    }
    if (kernel.empty() || initrd.empty() || usage) {
        std::fprintf(stderr, "Usage: rig_host --kernel FILE --initrd FILE [--qemu PROGRAM] [--ceiling SECONDS]"
                             " [-- PROGRAM ARG...]\n");
        return 64;
    }
    ::signal(SIGPIPE, SIG_IGN);
    try {
        Rig rig(qemu, kernel, initrd, ceiling, guestArgs);
        return rig.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rig_host: %s\n", e.what());
        return 2;
    }
}
