// sekvor-sim: a simulated ignition control unit on a pseudo-terminal, so a
// transfer can be tried without hardware. It links the pty as COMn in the
// port folder, answers each frame the way the unit does, and prints what it
// received.

#include "characteristic/advance_table.h"
#include "characteristic/transfer_frame.h"
#include "ports/port_names.h"
#include "ports/sim_link.h"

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
    bool hex = false;
};

constexpr const char* Usage =
    "Usage: sekvor-sim [--port N] [--answer auto|1|2|3|silent|junk] [--delay MS] [--quiet] [--hex]\n"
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
    "  --quiet       print one line per frame and its answer, not the decoded\n"
    "                frame\n"
    "  --hex         print each frame also as one line 'hex' and its bytes in\n"
    "                hex digits, as sekvor-frame prints a frame\n";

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

// By hand, unlike sekvor-send and sekvor-frame: the simulator links no Qt
// at all (only the Qt-free serial and characteristic code), and its few
// options do not warrant taking Qt Core in for QCommandLineParser.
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
        } else if (a == "--hex") {
            o.hex = true;
        } else if (a == "--port" && hasValue) {
            const std::optional<int> port = WholeNumber(argv[++i]);
            if (!port || !sekvor::Listed(*port)) {
                exitCode = Fail("--port takes " + sekvor::ListedNumbers() + ", not '" + argv[i] + "'");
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
        const double delayUs = sekvor::DelayMicrosecondsOfCount(count);
        const double degrees = sekvor::DegreesBelowTopOfCount(count, rpm);
        std::printf("%6d  %04X  %5u  %10.1f  %8.3f\n", rpm, count, count, delayUs, degrees);
    }
    std::printf("checksum %02X\n", static_cast<unsigned char>(frame.back()));
}

// The pty both ends of which we hold: the master plays the unit, the slave
// stays open so the pty lives on while Sekvor closes and reopens the port.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string name;
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
};

std::optional<std::string> OpenPty(Pty& pty)
{
    if (::openpty(&pty.master, &pty.slave, nullptr, nullptr, nullptr) != 0)
        return std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    // Raw on both sides: no echo, no line editing, every byte as it is.
    termios t{};
    ::tcgetattr(pty.slave, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ::tcsetattr(pty.slave, TCSANOW, &t);
    const char* name = ::ttyname(pty.slave);
    if (name == nullptr)
        return std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
    pty.name = name;
    return std::nullopt;
}

// The ending signals are blocked but while we wait: a signal that came
// between looking at stopSignal and starting to wait would otherwise wait
// out the whole delay.
sigset_t waitMask;

void InstallSignalHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(sig, &sa, nullptr);
        sigaddset(&ending, sig);
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::sigprocmask(SIG_BLOCK, &ending, &waitMask);
}

// poll() that a signal ends; -1 with EINTR then.
int WaitFor(pollfd* fds, nfds_t n, int ms)
{
    const timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    return ::ppoll(fds, n, &ts, &waitMask);
}

std::string AnswerFor(const Options& opt, const std::string& frame)
{
    switch (opt.answer) {
    case Answer::Auto: return FrameIsGood(frame) ? "\x03" : "\x01";
    case Answer::Fixed: return std::string(1, static_cast<char>(opt.fixed));
    case Answer::Junk: return std::string("\x00\xFF\x7E", 3);
    case Answer::Silent: break;
    }
    return {};
}

// Waits ms milliseconds, or less when a signal asks us to end (a plain
// sleep would restart after it and keep Ctrl+C waiting for the delay).
bool SleepUnlessStopped(int ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (stopSignal == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return true;
        WaitFor(nullptr, 0, static_cast<int>(left)); // a signal cuts it short
    }
    return false;
}

void PrintHex(const std::string& frame)
{
    std::printf("hex ");
    for (const char c : frame)
        std::printf("%02X", static_cast<unsigned char>(c));
    std::printf("\n");
}

void AnswerFrame(const Options& opt, int master, const std::string& frame, int number)
{
    // Quiet, a frame and its answer share one line: "frame 1: 93 bytes,
    // checksum ok: answered 03". Its first half is out before the answer.
    if (opt.quiet) {
        if (opt.hex)
            PrintHex(frame);
        std::printf("frame %d: %zu bytes, %s: ", number, frame.size(), FrameIsGood(frame) ? "checksum ok" : "bad");
    } else {
        PrintFrame(frame, number);
        if (opt.hex)
            PrintHex(frame);
    }
    std::fflush(stdout); // the frame is on record before its answer is on the line
    const std::string reply = AnswerFor(opt, frame);
    if (reply.empty()) {
        std::printf("no answer\n");
    } else {
        if (!SleepUnlessStopped(opt.delayMs)) {
            std::printf("ended before answering\n");
            std::fflush(stdout);
            return; // a signal ends the run; the unit says nothing more
        }
        if (::write(master, reply.data(), reply.size()) < 0)
            std::fprintf(stderr, "sekvor-sim: write: %s\n", std::strerror(errno));
        std::printf("answered");
        for (unsigned char c : reply)
            std::printf(" %02X", c);
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Reads frames until a signal ends the run. A frame is complete at 93 bytes
// or after FrameSilenceMs of quiet.
int ServeFrames(const Options& opt, int master)
{
    std::string pending;
    int frames = 0;
    while (stopSignal == 0) {
        pollfd p{master, POLLIN, 0};
        const int n = WaitFor(&p, 1, pending.empty() ? 500 : FrameSilenceMs);
        if (n < 0 && errno != EINTR)
            return Fail(std::string("poll: ") + std::strerror(errno));
        bool complete = false;
        if (n > 0 && (p.revents & POLLIN)) {
            char buf[512];
            const ssize_t got = ::read(master, buf, sizeof buf);
            if (got < 0 && errno != EINTR && errno != EAGAIN)
                return Fail(std::string("read: ") + std::strerror(errno));
            if (got > 0)
                pending.append(buf, static_cast<std::size_t>(got));
            complete = pending.size() >= sekvor::TransferFrameSize;
        } else if (n == 0 && !pending.empty()) {
            complete = true; // silence ends a short frame
        }
        while (complete) {
            const std::string one = pending.substr(0, std::min(pending.size(), sekvor::TransferFrameSize));
            pending.erase(0, one.size());
            AnswerFrame(opt, master, one, ++frames);
            complete = pending.size() >= sekvor::TransferFrameSize;
        }
    }
    return 0;
}

const char* Describe(const Options& opt, std::string& buffer)
{
    switch (opt.answer) {
    case Answer::Auto: return "3 to good frames, 1 to bad ones";
    case Answer::Silent: return "nothing";
    case Answer::Junk: return "junk";
    case Answer::Fixed: break;
    }
    buffer = std::string("always ") + char('0' + opt.fixed);
    return buffer.c_str();
}

} // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    const std::optional<Options> parsed = Parse(argc, argv, exitCode);
    if (!parsed)
        return exitCode;
    const Options& opt = *parsed;

    Pty pty;
    if (const auto failure = OpenPty(pty))
        return Fail(*failure);
    sekvor::sim_link::Claim claim; // COMn, ours for as long as the process lives
    if (const auto failure = claim.Take(sekvor::PortResolver::DefaultPortFolder(), opt.port, pty.name))
        return Fail(*failure);
    InstallSignalHandlers();

    std::string buffer;
    std::printf("sekvor-sim: COM%d -> %s (%s); answering %s. Ctrl+C ends.\n", opt.port, pty.name.c_str(),
                claim.Link().c_str(), Describe(opt, buffer));
    std::fflush(stdout);
    return ServeFrames(opt, pty.master);
}
