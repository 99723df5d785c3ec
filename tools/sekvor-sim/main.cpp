// sekvor-sim: a simulated ignition control unit on a pseudo-terminal, so a
// transfer can be tried without hardware. It links the pty as COMn in the
// port folder, answers each frame the way the unit does, and prints what it
// received.

#include "characteristic/transfer_frame.h"
#include "serial/port_names.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int FrameSilenceMs = 100; // a shorter frame is complete after this much quiet

enum class Answer { Auto, Fixed, Silent, Junk };

struct Options {
    int port = 2;
    Answer answer = Answer::Auto;
    unsigned char fixed = 3;
    int delayMs = 0;
    bool quiet = false;
};

constexpr const char* Usage = "Usage: sekvor-sim [--port N] [--answer auto|1|2|3|silent|junk] [--delay MS] [--quiet]\n"
                              "\n"
                              "Simulates the ignition control unit on a pseudo-terminal and links it as\n"
                              "COMN in the Sekvor port folder (~/.config/sekvor/ports, default COM2), so\n"
                              "that Sekvor's port N talks to it. The link is removed on exit (Ctrl+C).\n"
                              "\n"
                              "  --port N      the port number to take, 1 to 4 (default 2)\n"
                              "  --answer A    auto: 3 for a good 93-byte frame, 1 otherwise (default);\n"
                              "                1, 2 or 3: always that byte; silent: never answer;\n"
                              "                junk: answer bytes that are no reply\n"
                              "  --delay MS    wait MS milliseconds before answering\n"
                              "  --quiet       print only the ready line, not the frames\n";

volatile std::sig_atomic_t stopSignal = 0;
void OnSignal(int sig)
{
    stopSignal = sig;
}

int Fail(const std::string& why)
{
    std::cerr << "sekvor-sim: " << why << "\n";
    return 1;
}

// A whole decimal number and nothing else: "2x", "abc" and "1e3" are no
// numbers, where atoi would have read them as 2, 0 and 1.
std::optional<int> WholeNumber(std::string_view text)
{
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<Options> Parse(int argc, char** argv, int& exitCode)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::cout << Usage;
            exitCode = 0;
            return std::nullopt;
        }
        if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--port" && hasValue) {
            const std::optional<int> port = WholeNumber(argv[++i]);
            if (!port || *port < 1 || *port > 4) {
                exitCode = Fail(std::string("--port takes 1 to 4, not '") + argv[i] + "'");
                return std::nullopt;
            }
            o.port = *port;
        } else if (a == "--delay" && hasValue) {
            const std::optional<int> delay = WholeNumber(argv[++i]);
            if (!delay || *delay < 0 || *delay > 60000) {
                exitCode = Fail(std::string("--delay takes a whole number of milliseconds, 0 to 60000, not '") +
                                argv[i] + "'");
                return std::nullopt;
            }
            o.delayMs = *delay;
        } else if (a == "--answer" && hasValue) {
            const std::string v = argv[++i];
            if (v == "auto") {
                o.answer = Answer::Auto;
            } else if (v == "silent") {
                o.answer = Answer::Silent;
            } else if (v == "junk") {
                o.answer = Answer::Junk;
            } else if (v == "1" || v == "2" || v == "3") {
                o.answer = Answer::Fixed;
                o.fixed = static_cast<unsigned char>(v[0] - '0');
            } else {
                exitCode = Fail("--answer takes auto, 1, 2, 3, silent or junk");
                return std::nullopt;
            }
        } else {
            exitCode = Fail("bad argument '" + a + "' (try --help)");
            return std::nullopt;
        }
    }
    return o;
}

bool FrameIsGood(const std::string& frame)
{
    return frame.size() == sekvor::TransferFrameSize &&
           sekvor::XorChecksum(frame, 1) == static_cast<unsigned char>(frame.back());
}

void PrintFrame(const std::string& frame, int number)
{
    std::printf("frame %d: %zu bytes, %s\n", number, frame.size(),
                FrameIsGood(frame) ? "checksum ok" : "not a valid frame");
    if (frame.size() != sekvor::TransferFrameSize) {
        for (std::size_t i = 0; i < frame.size(); ++i)
            std::printf("%02X%s", static_cast<unsigned char>(frame[i]), (i % 32 == 31) ? "\n" : " ");
        std::printf("\n");
        return;
    }
    std::printf("   rpm  count  value   delay [us]  below top [deg]\n");
    for (std::size_t k = 0; k < sekvor::FrameSpeeds.size(); ++k) {
        const int rpm = sekvor::FrameSpeeds[k] * 10;
        const unsigned count =
            static_cast<unsigned char>(frame[2 * k]) * 256u + static_cast<unsigned char>(frame[2 * k + 1]);
        // The count is 65535 less the periods of a 921.6 kHz clock for the
        // angle by which this speed's advance lies below the curve's top.
        const double delayUs = (65535.0 - count) / 0.9216;
        const double degrees = delayUs / (2778.0 * 60.0 / rpm);
        std::printf("%6d  %04X  %5u  %10.1f  %8.3f\n", rpm, count, count, delayUs, degrees);
    }
    std::printf("checksum %02X\n", static_cast<unsigned char>(frame.back()));
}

struct LinkGuard {
    fs::path link;
    fs::path target;
    ~LinkGuard()
    {
        std::error_code ec;
        // Remove it only while it is still ours.
        if (!link.empty() && fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == target)
            fs::remove(link, ec);
    }
};

} // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    const std::optional<Options> parsed = Parse(argc, argv, exitCode);
    if (!parsed)
        return exitCode;
    const Options& opt = *parsed;

    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return Fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    // Raw on both sides: no echo, no line editing, every byte as it is.
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ::tcsetattr(slave, TCSANOW, &t);
    // Holding the slave open keeps the pty alive while Sekvor closes and
    // reopens the port; otherwise our reads would fail between opens.
    const char* ptsName = ::ttyname(slave);
    if (ptsName == nullptr)
        return Fail(std::string("cannot name the pseudo-terminal: ") + std::strerror(errno));
    const std::string pts = ptsName;

    const fs::path folder = sekvor::PortResolver::DefaultPortFolder();
    const fs::path link = folder / sekvor::PortResolver::LinkName(opt.port);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return Fail("cannot create the port folder " + folder.string() + ": " + ec.message());
    // One simulator per port: the lock lives as long as this process, so a
    // link left by a killed one can be told from one still in use.
    const fs::path lockPath = folder / ("." + sekvor::PortResolver::LinkName(opt.port) + ".sim-lock");
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return Fail("cannot create " + lockPath.string() + ": " + std::strerror(errno));
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0)
        return Fail(errno == EWOULDBLOCK ? "another sekvor-sim already simulates COM" + std::to_string(opt.port) +
                                               "; end it first, or choose another --port"
                                         : lockPath.string() + ": " + std::strerror(errno));
    if (fs::is_symlink(link, ec)) {
        // A link left by a sim that was killed points to a pty that is gone
        // or no longer ours; anything else belongs to the user.
        const fs::path old = fs::read_symlink(link, ec);
        if (old.string().rfind("/dev/pts/", 0) != 0)
            return Fail(link.string() + " already points to " + old.string() + "; remove it to simulate COM" +
                        std::to_string(opt.port));
        fs::remove(link, ec);
    } else if (fs::exists(link, ec)) {
        return Fail(link.string() + " exists and is not a link");
    }
    fs::create_symlink(pts, link, ec);
    if (ec)
        return Fail("cannot create " + link.string() + ": " + ec.message());
    LinkGuard guard{link, pts};

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    std::printf("sekvor-sim: COM%d -> %s (%s); answering %s. Ctrl+C ends.\n", opt.port, pts.c_str(), link.c_str(),
                opt.answer == Answer::Auto     ? "3 to good frames, 1 to bad ones"
                : opt.answer == Answer::Silent ? "nothing"
                : opt.answer == Answer::Junk   ? "junk"
                                               : (std::string("always ") + char('0' + opt.fixed)).c_str());
    std::fflush(stdout);

    std::string frame;
    int frames = 0;
    while (stopSignal == 0) {
        pollfd p{master, POLLIN, 0};
        const int n = ::poll(&p, 1, frame.empty() ? 500 : FrameSilenceMs);
        if (n < 0 && errno != EINTR)
            return Fail(std::string("poll: ") + std::strerror(errno));
        bool complete = false;
        if (n > 0 && (p.revents & POLLIN)) {
            char buf[512];
            const ssize_t got = ::read(master, buf, sizeof buf);
            if (got < 0 && errno != EINTR && errno != EAGAIN)
                return Fail(std::string("read: ") + std::strerror(errno));
            if (got > 0)
                frame.append(buf, static_cast<std::size_t>(got));
            complete = frame.size() >= sekvor::TransferFrameSize;
        } else if (n == 0 && !frame.empty()) {
            complete = true; // silence ends a short frame
        }
        while (complete) {
            const std::string one = frame.substr(0, std::min(frame.size(), sekvor::TransferFrameSize));
            frame.erase(0, one.size());
            ++frames;
            if (opt.quiet)
                std::printf("frame %d: %zu bytes, %s\n", frames, one.size(), FrameIsGood(one) ? "checksum ok" : "bad");
            else
                PrintFrame(one, frames);
            std::fflush(stdout); // the frame is on record before its answer is on the line
            std::string reply;
            switch (opt.answer) {
            case Answer::Auto: reply = FrameIsGood(one) ? "\x03" : "\x01"; break;
            case Answer::Fixed: reply = std::string(1, static_cast<char>(opt.fixed)); break;
            case Answer::Junk: reply = std::string("\x00\xFF\x7E", 3); break;
            case Answer::Silent: break;
            }
            if (opt.delayMs > 0 && !reply.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(opt.delayMs));
            if (!reply.empty()) {
                if (::write(master, reply.data(), reply.size()) < 0)
                    std::fprintf(stderr, "sekvor-sim: write: %s\n", std::strerror(errno));
                std::printf("answered");
                for (unsigned char c : reply)
                    std::printf(" %02X", c);
                std::printf("\n");
            } else {
                std::printf("no answer\n");
            }
            std::fflush(stdout);
            complete = frame.size() >= sekvor::TransferFrameSize;
        }
    }
    ::close(master);
    ::close(slave);
    return 0;
}
