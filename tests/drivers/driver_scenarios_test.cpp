// Our serial layer on the kernel's own drivers, inside the QEMU guest that
// scripts/test-drivers boots: ftdi_sio behind QEMU's FTDI adapter
// (/dev/ttyUSB0) and the 8250 driver behind its PCI 16550. The host plays
// the unit at the far end and pulls the devices out when asked (RigControl).
// Every scenario runs on both devices; where the drivers differ from a
// pseudo-terminal (a 0-byte read at unplug, modem and counter ioctls that
// work, a node that stays or comes back under another name) is what these
// tests are for.

#include "characteristic/advance_table.h"
#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"
#include "child_process.h"
#include "curves.h"
#include "event_pump.h"
#include "guest_devices.h"
#include "serial/backend_posix.h"
#include "serial/comm_error.h"
#include "serial/va_comm.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace sekvor;
using namespace sekvor::test;
using sekvor::rig::Exists;
using sekvor::rig::NodeOf;
using sekvor::rig::Rig;
using sekvor::rig::RigControl;
using sekvor::rig::WaitFor;

namespace fs = std::filesystem;

namespace {

static_assert(rig::FrameBytes == TransferFrameSize);

const std::string ReadError = "Read error (5), Input/output error";
const std::string WriteError = "Write error (5), Input/output error";

std::string SendExe()
{
    const char* exe = std::getenv("SEKVOR_SEND");
    return exe != nullptr ? exe : "/usr/bin/sekvor-send";
}

// Runs the event loop for a while with nothing of its own to do, so that
// any work in it is the component's.
void IdleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double CpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string WindowFrame()
{
    AdvanceTable table{};
    const auto frame = PrepareTransferFrame(table, test::WorkedExample(), '.');
    return std::string(frame->begin(), frame->end());
}

std::string AllByteValues()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += static_cast<char>(i);
    return s;
}

// The component as the window holds it, on COM2, recording what it reports.
struct Component {
    VaComm comm;
    std::vector<std::string> errors;
    std::string received;

    explicit Component(const std::string& ports) : comm(PortResolver(ports, false), &OpenPosixDevice)
    {
        comm.SetPortNum(2);
        comm.OnException = [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                errors.push_back(x.what());
            }
        };
        comm.OnData = [this](int) { received += comm.ReadAvailable(); };
    }

    // Its error, or empty.
    std::string Try(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const EVaCommError& e) {
            return e.what();
        }
        return {};
    }
};

// sekvor-send on COM2 with folders of its own; /dev and /sys reach nothing
// unless the test says so.
class SendRun {
public:
    SendRun(const std::string& home, std::vector<std::string> args, bool realSystem = false)
        : process_(SendExe(), std::move(args), Env(home, realSystem), home + "/send.out")
    {}

    // The exit status; -1 when it did not end within the ceiling.
    int Wait(int ceilingMs = 30000)
    {
        const bool ended = WaitFor(
            [&] {
                siginfo_t info{};
                return ::waitid(P_PID, static_cast<id_t>(process_.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                       info.si_pid == process_.Pid();
            },
            ceilingMs);
        if (!ended)
            return -1;
        const int status = process_.WaitStatus();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    std::string Output() const { return process_.Output(); }

private:
    static std::vector<std::string> Env(const std::string& home, bool realSystem)
    {
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "LC_ALL=C"};
        if (!realSystem) {
            fs::create_directories(home + "/no-system");
            env.push_back("SEKVOR_SYSTEM_ROOT=" + home + "/no-system");
        }
        return env;
    }

    ChildProcess process_;
};

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// One device of the guest, plugged in and linked as COM2 in a fresh config
// folder; put back as it was after each test.
class DeviceRig : public testing::Test {
protected:
    void Use(std::string_view line)
    {
        line_ = std::string(line);
        Rig().Reset(line_);
        node_ = rig::PluggedNode(line_);
        ASSERT_FALSE(node_.empty()) << line_ << " did not come";
        fs::create_directories(Ports());
        Link(2, node_);
    }

    void TearDown() override
    {
        if (line_.empty())
            return;
        Rig().Reset(line_);
        EXPECT_FALSE(rig::PluggedNode(line_).empty()) << line_ << " did not come back";
    }

    std::string Home() const { return dir_.Path(); }
    std::string Ports() const { return Home() + "/sekvor/ports"; }
    std::string LogFile() const { return Home() + "/data/sekvor/history/transfers.log"; }

    void Link(int port, const std::string& target)
    {
        const std::string link = Ports() + "/COM" + std::to_string(port);
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    }

    std::string Curve()
    {
        const std::string path = Home() + "/curve.txt";
        std::ofstream(path, std::ios::binary) << test::WorkedExampleFile;
        return path;
    }

    // The last line of transfers.log, split at " | ".
    std::vector<std::string> LastLogLine()
    {
        std::ifstream in(LogFile());
        std::string line, last;
        while (std::getline(in, line))
            last = line;
        std::vector<std::string> fields;
        for (std::size_t at = 0; !last.empty();) {
            const std::size_t end = last.find(" | ", at);
            fields.push_back(last.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos)
                break;
            at = end + 3;
        }
        return fields;
    }

    void OpenComponent(Component& c)
    {
        c.comm.SetBaudrate(Baudrate::br9600);
        c.comm.SetDatabits(Databits::db8);
        c.comm.SetStopbits(Stopbits::sb1);
        c.comm.SetParity(Parity::paNone);
        ASSERT_NO_THROW(c.comm.OpenPort());
    }

    // A frame through the component, answered 03: the port works.
    void TransferWorks(const std::string& why)
    {
        Rig().Reset(line_);
        Rig().Answer(line_, "\x03");
        Component c(Ports());
        OpenComponent(c);
        EXPECT_TRUE(c.comm.SendString(WindowFrame())) << why;
        EXPECT_TRUE(PumpUntil([&] { return !c.received.empty(); }, 10000)) << why;
        EXPECT_EQ(c.received, "\x03") << why;
        EXPECT_TRUE(c.errors.empty()) << why;
        EXPECT_NO_THROW(c.comm.ClosePort()) << why;
    }

    TempDir dir_;
    std::string line_;
    std::string node_;
};

class BothDevices : public DeviceRig, public testing::WithParamInterface<std::string_view> {
protected:
    void SetUp() override { Use(GetParam()); }
};

enum class Via { SendTool, Component };

TEST_P(BothDevices, TransfersAFrameAndTakesTheUnitsAnswer)
{
    const struct {
        Via via;
        std::string answer; // empty: silence
        int status;         // sekvor-send's
        const char* outcome;
        ReplyMessage message;
    } rows[] = {
        {Via::SendTool, "\x03", 0, "stored", ReplyMessage::Stored},
        {Via::SendTool, "\x01", 6, "transfer error", ReplyMessage::TransferError},
        {Via::SendTool, "", 9, "no answer", ReplyMessage::Timeout},
        {Via::Component, "\x03", 0, nullptr, ReplyMessage::Stored},
        {Via::Component, "\x01", 0, nullptr, ReplyMessage::TransferError},
        {Via::Component, "", 0, nullptr, ReplyMessage::Timeout},
    };
    for (const auto& r : rows) {
        const std::string name = std::string(r.via == Via::SendTool ? "sekvor-send" : "component") + ", answer " +
                                 (r.answer.empty() ? "none" : rig::Hex(r.answer));
        Rig().Reset(line_);
        Rig().Answer(line_, r.answer);
        if (r.via == Via::SendTool) {
            SendRun run(Home(), {"--port", "2", Curve()});
            EXPECT_EQ(run.Wait(), r.status) << name << ": " << run.Output();
            EXPECT_NE(run.Output().find(ReplyMessageText(r.message)), std::string::npos) << name << run.Output();
            const auto log = LastLogLine();
            ASSERT_GE(log.size(), 4u) << name;
            EXPECT_EQ(log[2], node_) << name;
            EXPECT_EQ(log[3], r.outcome) << name;
        } else {
            Component c(Ports());
            OpenComponent(c);
            EXPECT_TRUE(c.comm.SendString(WindowFrame())) << name;
            if (r.answer.empty()) {
                PumpFor(1000);
                EXPECT_EQ(c.received, "") << name;
            } else {
                EXPECT_TRUE(PumpUntil([&] { return !c.received.empty(); }, 10000)) << name;
                EXPECT_EQ(ReplyMessageFor(c.received), r.message) << name;
            }
            EXPECT_TRUE(c.errors.empty()) << name << ": " << c.errors.front();
            EXPECT_NO_THROW(c.comm.ClosePort()) << name;
        }
        // The window's frame, byte for byte, at the unit.
        EXPECT_EQ(Rig().Received(line_), WindowFrame()) << name;
    }
}

TEST_P(BothDevices, EveryByteValuePassesBothWaysIntact)
{
    Component c(Ports());
    OpenComponent(c);
    Rig().Send(line_, AllByteValues());
    EXPECT_TRUE(PumpUntil([&] { return c.received.size() >= 256; }, 10000)) << c.received.size();
    EXPECT_EQ(c.received, AllByteValues());
    EXPECT_TRUE(c.comm.SendString(AllByteValues()));
    EXPECT_TRUE(WaitFor([&] { return Rig().Received(line_).size() >= 256; }, 10000));
    EXPECT_EQ(Rig().Received(line_), AllByteValues());
    EXPECT_TRUE(c.errors.empty());
    c.comm.ClosePort();
}

TEST_P(BothDevices, ModemLinesAndCountersReadWithoutError)
{
    // Both drivers have them, unlike a pseudo-terminal: the backend's
    // answer is a value, not "none".
    {
        auto device = OpenPosixDevice(node_, 2, LineSettings{});
        std::optional<ModemLines> lines;
        std::optional<LineCounters> counters;
        ASSERT_NO_THROW(lines = device->GetModemLines());
        ASSERT_NO_THROW(counters = device->GetCounters());
        EXPECT_TRUE(lines.has_value());
        EXPECT_TRUE(counters.has_value());
        EXPECT_NO_THROW(device->InputQueued());
        EXPECT_NO_THROW(device->OutputQueued());
        // QEMU holds the lines fixed, so a second look sees the same.
        EXPECT_EQ(device->GetModemLines(), lines);
    }
    // The watcher samples them every 50 ms while the port is open: no error,
    // and lines that do not change give no events.
    Component c(Ports());
    int lineEvents = 0;
    c.comm.OnCts = c.comm.OnDsr = c.comm.OnRing = c.comm.OnRlsd = [&] { ++lineEvents; };
    int lineErrors = 0;
    c.comm.OnError = [&](std::uint32_t) { ++lineErrors; };
    OpenComponent(c);
    for (const ModemLine l : {ModemLine::Cts, ModemLine::Dsr, ModemLine::Ring, ModemLine::Rlsd})
        EXPECT_NO_THROW(c.comm.LineIsOn(l));
    PumpFor(500);
    EXPECT_TRUE(c.errors.empty()) << c.errors.front();
    EXPECT_EQ(lineEvents, 0);
    EXPECT_EQ(lineErrors, 0);
    EXPECT_NO_THROW(c.comm.ClosePort());
}

// The line as another program left it (4800 7E2, hardware flow control)
// becomes the unit's 9600 8N1 while the port is open, and is given back
// when it closes. A pseudo-terminal always says 8 bits and no parity, so
// only a real driver shows these two.
TEST_P(BothDevices, OpensAt9600EightNOneWhateverTheLineWasLeftAt)
{
    const auto look = [&] {
        const int fd = ::open(node_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios t{};
        EXPECT_EQ(::tcgetattr(fd, &t), 0);
        ::close(fd);
        return t;
    };
    {
        const int fd = ::open(node_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(::tcgetattr(fd, &t), 0);
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
        t.c_cflag |= CS7 | PARENB | CSTOPB | CRTSCTS | CLOCAL;
        ::cfsetspeed(&t, B4800);
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
        ::close(fd);
    }
    const termios left = look();
    ASSERT_EQ(left.c_cflag & CSIZE, static_cast<tcflag_t>(CS7)) << "the driver keeps no settings between opens";
    Component c(Ports());
    OpenComponent(c);
    const termios open = look();
    EXPECT_EQ(::cfgetospeed(&open), B9600);
    EXPECT_EQ(::cfgetispeed(&open), B9600);
    EXPECT_EQ(open.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(open.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NO_THROW(c.comm.ClosePort());
    const termios after = look();
    EXPECT_EQ(after.c_cflag, left.c_cflag);
    EXPECT_EQ(::cfgetospeed(&after), B4800);
}

// What the backend's hang-up handling rests on, unlike a pseudo-terminal
// (whose read fails with EIO): a blocked read() ends with 0 bytes, as if
// the line had simply ended, and poll() says POLLIN with the hang-up, so a
// reader that trusts POLLIN reads nothing for ever.
TEST_P(BothDevices, PulledOutABlockedReadGetsNothingAndPollAHangUp)
{
    const int fd = ::open(node_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
    std::atomic<ssize_t> got{-2};
    std::atomic<short> woke{0};
    std::thread reader([&] {
        char c;
        got = ::read(fd, &c, 1);
    });
    std::thread poller([&] {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, -1);
        woke = p.revents;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // both are blocked
    EXPECT_EQ(got, -2);
    Rig().Pull(line_);
    reader.join();
    poller.join();
    EXPECT_EQ(got, 0);
    EXPECT_EQ(woke, POLLIN | POLLERR | POLLHUP) << std::hex << woke;
    char c = 0;
    EXPECT_EQ(::read(fd, &c, 1), 0);
    errno = 0;
    EXPECT_EQ(::write(fd, "x", 1), -1);
    EXPECT_EQ(errno, EIO);
    int bits = 0;
    EXPECT_EQ(::ioctl(fd, TIOCMGET, &bits), -1);
    EXPECT_EQ(::close(fd), 0);
    if (line_ == rig::UsbLine) {
        EXPECT_TRUE(WaitFor([&] { return !Exists(node_); })) << node_;
    } else {
        // The 16550's node stays: it opens, and every call on it fails.
        EXPECT_TRUE(Exists(node_));
        const int again = ::open(node_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(again, 0);
        errno = 0;
        EXPECT_EQ(::tcgetattr(again, &t), -1);
        EXPECT_EQ(errno, EIO);
        errno = 0;
        EXPECT_EQ(::read(again, &c, 1), -1);
        EXPECT_EQ(errno, EIO);
        errno = 0;
        EXPECT_EQ(::write(again, "x", 1), -1);
        EXPECT_EQ(errno, EIO);
        ::close(again);
    }
}

enum class When { Idle, DuringTheWrite, DuringTheReplyWait };

const char* NameOf(When w)
{
    switch (w) {
    case When::Idle: return "idle";
    case When::DuringTheWrite: return "during the write";
    case When::DuringTheReplyWait: return "during the reply wait";
    }
    return "";
}

// Arms the pull for the moment asked: when the frame's first byte reaches
// the unit, or a while after the whole frame has (the unit stays silent).
void ArmPull(const std::string& line, When when)
{
    Rig().Answer(line, "");
    if (when == When::DuringTheWrite)
        Rig().PullAfter(line, 1, 0);
    else if (when == When::DuringTheReplyWait)
        Rig().PullAfter(line, TransferFrameSize, 300);
}

TEST_P(BothDevices, PulledOutTheComponentReportsOnceStaysIdleClosesAndReopens)
{
    for (const When when : {When::Idle, When::DuringTheWrite, When::DuringTheReplyWait}) {
        const std::string name = NameOf(when);
        Rig().Reset(line_);
        Component c(Ports());
        OpenComponent(c);
        PumpFor(100); // the watcher is sampling the lines
        std::string writeError;
        if (when == When::Idle) {
            Rig().Pull(line_);
        } else {
            ArmPull(line_, when);
            writeError = c.Try([&] { c.comm.SendString(WindowFrame()); });
            Rig().Pulled(line_);
        }
        EXPECT_TRUE(PumpUntil([&] { return !c.errors.empty() || !writeError.empty(); }, 10000)) << name;
        // No busy loop: the port stays open, and the process sleeps.
        const double cpuBefore = CpuSeconds();
        IdleFor(1000);
        const double cpu = CpuSeconds() - cpuBefore;
        std::printf("%s, pulled %s: %.3f s of CPU in the second after the error\n", line_.c_str(), name.c_str(), cpu);
        EXPECT_LT(cpu, 0.1) << name << ": CPU seconds in one second";
        // One error, the write's or the watcher's, and no more in that second.
        std::vector<std::string> all = c.errors;
        if (!writeError.empty())
            all.insert(all.begin(), writeError);
        ASSERT_EQ(all.size(), 1u) << name << ": " << ::testing::PrintToString(all);
        if (when == When::DuringTheWrite)
            EXPECT_TRUE(all[0] == ReadError || all[0] == WriteError) << name << ": " << all[0];
        else
            EXPECT_EQ(all[0], ReadError) << name;
        EXPECT_NO_THROW(c.comm.ClosePort()) << name;
        EXPECT_FALSE(c.comm.Active()) << name;

        // While it is away, opening says so at once.
        const std::string away = c.Try([&] { c.comm.OpenPort(); });
        EXPECT_FALSE(away.empty()) << name;
        if (line_ == rig::UsbLine) {
            EXPECT_EQ(away, "Invalid port number (COM2)") << name;
        }
        c.comm.ClosePort();

        Rig().Plug(line_);
        ASSERT_TRUE(WaitFor([&] { return NodeOf(line_) == node_; })) << name << ": " << NodeOf(line_);
        TransferWorks(name + ", after the replug");
    }
}

TEST_P(BothDevices, PulledOutSekvorSendSaysWhyAndLogsIt)
{
    struct Seen {
        int status = 0;
        std::string out;
        std::vector<std::string> log;
        bool back = false;
    };
    for (const When when : {When::DuringTheWrite, When::DuringTheReplyWait}) {
        const std::string name = NameOf(when);
        const Seen seen = rig::WithoutDroppedRequests([&] {
            Seen s;
            Rig().Reset(line_);
            ArmPull(line_, when);
            SendRun run(Home(), {"--port", "2", Curve()});
            s.status = run.Wait();
            s.out = run.Output();
            Rig().Pulled(line_);
            s.log = LastLogLine();
            fs::remove(LogFile());
            Rig().Plug(line_);
            s.back = WaitFor([&] { return NodeOf(line_) == node_; });
            return s;
        });
        EXPECT_EQ(seen.status, 5) << name << ": " << seen.out;
        const bool failedWrite = seen.out.find(WriteError) != std::string::npos;
        EXPECT_EQ(Count(seen.out, failedWrite ? WriteError : ReadError), 1u) << name << ": " << seen.out;
        if (when == When::DuringTheReplyWait) {
            EXPECT_FALSE(failedWrite) << name << ": " << seen.out;
        }
        if (!failedWrite) {
            // The frame went out: its line says the port failed, and why.
            ASSERT_GE(seen.log.size(), 4u) << name;
            EXPECT_EQ(seen.log[1], "COM2") << name;
            EXPECT_EQ(seen.log[2], node_) << name;
            EXPECT_EQ(seen.log[3], "port error (" + ReadError + ")") << name;
        }
        ASSERT_TRUE(seen.back) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, BothDevices, testing::Values(rig::UsbLine, rig::UartLine),
                         [](const testing::TestParamInfo<std::string_view>& param) {
                             return param.param == rig::UsbLine ? std::string("ftdi_sio") : std::string("uart_8250");
                         });

class Adapter : public DeviceRig {
protected:
    void SetUp() override { Use(rig::UsbLine); }
};

TEST_F(Adapter, ReplugsAsTtyUSB1WhileTheOldPortIsOpen)
{
    ASSERT_EQ(node_, "/dev/ttyUSB0");
    Component c(Ports());
    OpenComponent(c);
    Rig().Pull(line_);
    EXPECT_TRUE(PumpUntil([&] { return !c.errors.empty(); }, 10000));
    Rig().Plug(line_);
    // The old descriptor still holds ttyUSB0's number: the adapter comes back
    // under the next one, and the user's COM2 link leads nowhere.
    ASSERT_TRUE(WaitFor([] { return Exists("/dev/ttyUSB1"); }));
    EXPECT_FALSE(Exists("/dev/ttyUSB0"));
    EXPECT_TRUE(c.comm.Active());
    Component second(Ports());
    EXPECT_EQ(second.Try([&] { second.comm.OpenPort(); }), "Invalid port number (COM2)");

    // What the port list tells the user, with the guest's own /dev and /sys.
    const struct {
        const char* name;
        bool linked; // COM2 -> /dev/ttyUSB0, as the user set it up
        std::vector<std::string> says;
    } rows[] = {
        // The adapter is COM2 now, which the list says and explains; COM1 is
        // the next device in the rules, here the guest's console.
        {"by the naming rules",
         false,
         {"COM2: /dev/ttyUSB1", "came back under a higher number: /dev/ttyUSB0 was taken",
          "By the numbering rules it is COM2 now.", "/dev/ttyS0 is the system's console"}},
        // The user's link leads nowhere now; the list says so and how to
        // point it at the adapter again.
        {"with the user's link",
         true,
         {"COM2: /dev/ttyUSB0 (not present)",
          "which is not there (unplugged?); to use /dev/ttyUSB1: sekvor-send --assign 2 /dev/ttyUSB1",
          "came back under a higher number"}},
    };
    for (const auto& r : rows) {
        TempDir home;
        if (r.linked) {
            fs::create_directories(home.Path() + "/sekvor/ports");
            ASSERT_EQ(::symlink("/dev/ttyUSB0", (home.Path() + "/sekvor/ports/COM2").c_str()), 0);
        }
        SendRun run(home.Path(), {"--list-ports"}, true);
        EXPECT_EQ(run.Wait(), 0) << r.name;
        const std::string out = run.Output();
        for (const std::string& s : r.says)
            EXPECT_NE(out.find(s), std::string::npos) << r.name << ": no '" << s << "' in\n" << out;
        std::printf("--list-ports %s, adapter back as ttyUSB1:\n%s", r.name, out.c_str());
    }

    EXPECT_NO_THROW(c.comm.ClosePort());
    // With nothing holding the old number, the next replug is ttyUSB0 again.
    Rig().Pull(line_);
    Rig().Plug(line_);
    EXPECT_TRUE(WaitFor([] { return Exists("/dev/ttyUSB0"); }));
    EXPECT_FALSE(Exists("/dev/ttyUSB1"));
}

class Uart : public DeviceRig {
protected:
    void SetUp() override { Use(rig::UartLine); }
};

TEST_F(Uart, RemovedItsNodeStaysAndEveryUseSaysSoAtOnce)
{
    Component c(Ports());
    OpenComponent(c);
    Rig().Pull(line_);
    EXPECT_TRUE(PumpUntil([&] { return !c.errors.empty(); }, 10000));
    EXPECT_EQ(c.errors, std::vector<std::string>{ReadError});
    EXPECT_NO_THROW(c.comm.ClosePort());

    // The node stays, with no UART behind it.
    EXPECT_TRUE(Exists(node_));
    EXPECT_EQ(NodeOf(line_), "");
    // Opening gets as far as the line settings, which the system refuses.
    const std::string refused = "Error reading dcb (5), Input/output error";
    Component again(Ports());
    EXPECT_EQ(again.Try([&] { again.comm.OpenPort(); }), refused);
    SendRun run(Home(), {"--port", "2", Curve()});
    EXPECT_EQ(run.Wait(), 5) << run.Output();
    EXPECT_EQ(run.Output(), "sekvor-send: " + refused + "\n");
    EXPECT_EQ(Rig().Received(line_), "");
}

} // namespace

int main(int argc, char** argv)
{
    // VaComm delivers its events through Qt's event loop.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    Rig().Ask("hello");
    return RUN_ALL_TESTS();
}
