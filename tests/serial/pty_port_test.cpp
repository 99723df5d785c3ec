// The serial component against a real pseudo-terminal: the test holds the
// master end and plays the device.

#include "event_pump.h"
#include "process_counts.h"
#include "pty_device.h"
#include "serial/backend_posix.h"
#include "serial/comm_error.h"
#include "serial/va_comm.h"
#include "temp_dir.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

class PtyPort : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.Path().empty());
        ports_ = dir_.Path() + "/ports";
        ASSERT_EQ(::mkdir(ports_.c_str(), 0700), 0);
        OpenDevice();
        comm_ = MakeComm();
    }

    void TearDown() override
    {
        comm_.reset();
        CloseDevice();
    }

    // A new pty linked as COM2, as an adapter that is plugged in.
    void OpenDevice()
    {
        device_ = std::make_unique<PtyDevice>(ports_, 2);
        ASSERT_TRUE(device_->Ok());
    }

    void CloseDevice() { device_.reset(); }

    void Link(int port, const std::string& target)
    {
        const std::string link = ports_ + "/COM" + std::to_string(port);
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    }

    std::unique_ptr<VaComm> MakeComm()
    {
        auto comm = std::make_unique<VaComm>(PortResolver(ports_, false), &OpenPosixDevice);
        comm->OnException = [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const EVaCommError& x) {
                reported_.push_back(x.what());
                failures_.push_back(x.Failure());
            } catch (const std::exception& x) {
                reported_.push_back(x.what());
            }
        };
        return comm;
    }

    std::string ReadMaster(std::size_t n) { return device_->Read(n); }

    void WriteMaster(const std::string& bytes) { ASSERT_TRUE(device_->Write(bytes)); }

    static std::string ErrorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const EVaCommError& e) {
            return e.what();
        }
        return "(no error)";
    }

    // What went wrong and the system's number for it, as those who give
    // advice see it.
    static std::pair<CommFailure, int> FailureOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const EVaCommError& e) {
            return {e.Failure(), e.SystemError()};
        }
        return {CommFailure::Other, -1};
    }

    TempDir dir_;
    std::string ports_;
    std::unique_ptr<PtyDevice> device_;
    std::unique_ptr<VaComm> comm_;
    std::vector<std::string> reported_;
    std::vector<CommFailure> failures_;
};

std::string AllByteValues()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += static_cast<char>(i);
    return s;
}

TEST_F(PtyPort, OpensARawNineSixHundredEightNOneLine)
{
    // Left by another program at 4800, two stop bits, hardware flow control
    // and a cooked line (a pty keeps these; it forces 8 bits, no parity).
    termios left{};
    ASSERT_EQ(::tcgetattr(device_->MasterFd(), &left), 0);
    left.c_cflag |= CSTOPB | CRTSCTS;
    left.c_lflag |= ICANON | ECHO | ISIG;
    left.c_iflag |= IXON | ICRNL;
    left.c_oflag |= OPOST;
    ::cfsetspeed(&left, B4800);
    ASSERT_EQ(::tcsetattr(device_->MasterFd(), TCSANOW, &left), 0);
    int opened = 0;
    comm_->OnOpen = [&] { ++opened; };
    comm_->OpenPort();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(comm_->Active());

    termios t{};
    ASSERT_EQ(::tcgetattr(device_->MasterFd(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP | INPCK), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(PtyPort, EveryByteValuePassesUnchangedBothWays)
{
    std::string received;
    comm_->OnData = [&](int) { received += comm_->ReadAvailable(); };
    comm_->OpenPort();

    const std::string all = AllByteValues();
    EXPECT_TRUE(comm_->SendString(all));
    EXPECT_EQ(ReadMaster(all.size()), all);

    WriteMaster(all);
    ASSERT_TRUE(PumpUntil([&] { return received.size() >= all.size(); }));
    EXPECT_EQ(received, all);
}

TEST_F(PtyPort, DataEventRunsOnTheOwningThreadWithTheQueuedCount)
{
    std::vector<int> counts;
    std::thread::id ranOn;
    std::string read;
    comm_->OnData = [&](int count) {
        counts.push_back(count);
        ranOn = std::this_thread::get_id();
        read = comm_->ReadAvailable();
    };
    comm_->OpenPort();
    WriteMaster(std::string("\x03\x01", 2));
    ASSERT_TRUE(PumpUntil([&] { return !counts.empty(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(counts.front(), static_cast<int>(read.size()));
    EXPECT_EQ(read.front(), '\x03');
}

TEST_F(PtyPort, TxEmptyOnceAfterEachWrite)
{
    int txEmpty = 0;
    comm_->OnTxEmpty = [&] { ++txEmpty; };
    comm_->OpenPort();
    for (int write = 1; write <= 3; ++write) {
        ASSERT_TRUE(comm_->SendString(std::string(93, '\xFF')));
        ASSERT_TRUE(PumpUntil([&] { return txEmpty == write; })) << write;
        ReadMaster(93);
    }
    EXPECT_TRUE(StaysFalse([&] { return txEmpty > 3; }, 100));
}

TEST_F(PtyPort, OpenFailuresSayWhatIsWrong)
{
    const std::string regular = dir_.Path() + "/not-a-tty";
    ::close(::open(regular.c_str(), O_CREAT | O_WRONLY, 0600));

    const struct {
        const char* name;
        int port;
        std::string linkTo; // empty: no link
        std::string message;
        CommFailure failure;
        int err;
    } rows[] = {
        {"no entry selected", 0, "", "Invalid port number (COM0)", CommFailure::InvalidPort, 0},
        {"nothing linked", 3, "", "Invalid port number (COM3)", CommFailure::InvalidPort, 0},
        {"adapter unplugged", 4, dir_.Path() + "/gone", "Invalid port number (COM4)", CommFailure::InvalidPort, ENOENT},
        {"not a terminal", 1, regular, "Error reading dcb (25), Inappropriate ioctl for device",
         CommFailure::LineSettings, ENOTTY},
        {"cannot be opened", 3, dir_.Path(), "Can't open device COM3", CommFailure::CantOpen, EISDIR},
    };
    for (const auto& r : rows) {
        if (!r.linkTo.empty())
            Link(r.port, r.linkTo);
        auto comm = MakeComm();
        int opened = 0;
        comm->OnOpen = [&] { ++opened; };
        comm->SetPortNum(r.port);
        EXPECT_EQ(ErrorOf([&] { comm->OpenPort(); }), r.message) << r.name;
        EXPECT_EQ(FailureOf([&] { comm->OpenPort(); }), std::pair(r.failure, r.err)) << r.name;
        EXPECT_FALSE(comm->Active()) << r.name;
        EXPECT_EQ(opened, 0) << r.name;
        ::unlink((ports_ + "/COM" + std::to_string(r.port)).c_str());
    }
}

TEST_F(PtyPort, AnOpenPortIsNotSharedAndIsFreeAgainAfterClose)
{
    comm_->OpenPort();
    auto other = MakeComm();
    EXPECT_EQ(ErrorOf([&] { other->OpenPort(); }), "Can't open device COM2");
    // The same words as any refused open, but told apart: another holds it.
    EXPECT_EQ(FailureOf([&] { other->OpenPort(); }).first, CommFailure::Busy);
    comm_->ClosePort();
    EXPECT_NO_THROW(other->OpenPort());
}

TEST_F(PtyPort, ClosingLeavesNoExclusiveModeBehind)
{
    // The unit's side keeps the tty alive between two opens, so exclusive
    // mode left set would refuse every later opener but root.
    char slave[64] = {};
    ASSERT_GT(::readlink((ports_ + "/COM2").c_str(), slave, sizeof slave - 1), 0);
    const auto exclusive = [&] {
        const int fd = ::open(slave, O_RDWR | O_NOCTTY | O_NONBLOCK);
        int on = -1;
        ::ioctl(fd, TIOCGEXCL, &on);
        ::close(fd);
        return on;
    };
    comm_->OpenPort();
    EXPECT_EQ(exclusive(), 1);
    comm_->ClosePort();
    EXPECT_EQ(exclusive(), 0);
}

TEST_F(PtyPort, BytesThatWaitedBeforeTheOpenAnswerNothing)
{
    // The unit answered after the last session gave up and closed; its 03
    // waited in the tty's queue. It must not answer the next frame. Raw
    // between sessions, as sekvor-sim keeps its pty: a cooked one would take
    // 03 for Ctrl+C.
    termios raw{};
    ASSERT_EQ(::tcgetattr(device_->MasterFd(), &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(device_->MasterFd(), TCSANOW, &raw), 0);
    std::string received;
    comm_->OnData = [&](int) { received += comm_->ReadAvailable(); };
    comm_->OpenPort();
    ASSERT_TRUE(comm_->SendString(std::string(93, '\xFF')));
    ReadMaster(93);
    comm_->ClosePort();
    WriteMaster("\x03");
    ASSERT_TRUE(PumpQueued());

    comm_->OpenPort();
    EXPECT_TRUE(StaysFalse([&] { return !received.empty(); }, 300));
    // A late answer while the port stays open is still an answer.
    WriteMaster("\x01");
    ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, "\x01");
}

TEST_F(PtyPort, RefusesWhatNeedsAClosedPort)
{
    comm_->OpenPort();
    EXPECT_EQ(ErrorOf([&] { comm_->OpenPort(); }), "Can't perform this operation when port is open");
    EXPECT_EQ(ErrorOf([&] { comm_->SetPortNum(3); }), "Can't perform this operation when port is open");
    EXPECT_EQ(comm_->PortNum(), 2);
    EXPECT_NO_THROW(comm_->SetPortNum(2));
    comm_->ClosePort();
    EXPECT_NO_THROW(comm_->SetPortNum(3));
    EXPECT_EQ(comm_->PortNum(), 3);
}

TEST_F(PtyPort, ClosedPortAnswersQuietly)
{
    EXPECT_EQ(comm_->ReadAvailable(), "");
    EXPECT_FALSE(comm_->LineIsOn(ModemLine::Cts));
    EXPECT_EQ(ErrorOf([&] { comm_->SendString("x"); }), "Write error (9), Bad file descriptor");
    int closed = 0;
    comm_->OnClose = [&] { ++closed; };
    comm_->ClosePort();
    EXPECT_EQ(closed, 0);
}

TEST_F(PtyPort, APseudoTerminalHasNoModemLines)
{
    comm_->OpenPort();
    for (ModemLine line : {ModemLine::Cts, ModemLine::Dsr, ModemLine::Ring, ModemLine::Rlsd})
        EXPECT_FALSE(comm_->LineIsOn(line));
}

TEST_F(PtyPort, LineSettingsChangedWhileOpenReachTheDevice)
{
    comm_->OpenPort();
    comm_->SetBaudrate(Baudrate::br19200);
    termios t{};
    ASSERT_EQ(::tcgetattr(device_->MasterFd(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), B19200);
}

TEST_F(PtyPort, NoHandlerRunsAfterClose)
{
    int data = 0;
    int closed = 0;
    comm_->OnData = [&](int) { ++data; };
    comm_->OnClose = [&] { ++closed; };
    comm_->OpenPort();
    WriteMaster("\x03");
    comm_->ClosePort(); // the watcher may have handed the batch over already
    comm_->ClosePort();
    EXPECT_TRUE(StaysFalse([&] { return data > 0 || closed > 1; }, 200));
    EXPECT_EQ(data, 0);
    EXPECT_EQ(closed, 1);
}

TEST_F(PtyPort, CloseFromInsideAHandlerEndsTheBatch)
{
    int data = 0;
    int txEmpty = 0;
    comm_->OnData = [&](int) {
        ++data;
        comm_->ClosePort();
    };
    comm_->OnTxEmpty = [&] { ++txEmpty; };
    comm_->OpenPort();
    WriteMaster("\x03");
    ASSERT_TRUE(PumpUntil([&] { return data == 1; }));
    EXPECT_FALSE(comm_->Active());
    WriteMaster("\x03");
    EXPECT_TRUE(StaysFalse([&] { return data > 1 || txEmpty > 0; }, 200));
}

TEST_F(PtyPort, CloseWhileAHandlerWaitsInANestedLoop)
{
    // A message box opened by the data handler runs a nested loop and keeps
    // the watcher waiting; closing the port meanwhile must not hang.
    int data = 0;
    bool closeReturned = false;
    comm_->OnData = [&](int) {
        ++data;
        comm_->ReadAvailable();
        QEventLoop box;
        QTimer::singleShot(50, &box, [&] {
            comm_->ClosePort();
            closeReturned = true;
            box.quit();
        });
        box.exec();
    };
    comm_->OpenPort();
    WriteMaster("\x01");
    ASSERT_TRUE(PumpUntil([&] { return closeReturned; }));
    EXPECT_FALSE(comm_->Active());
    WriteMaster("\x03");
    EXPECT_TRUE(StaysFalse([&] { return data > 1; }, 200));
}

TEST_F(PtyPort, UnreadBytesRaiseNoFurtherEventsUntilMoreArrive)
{
    std::vector<int> counts;
    comm_->OnData = [&](int count) { counts.push_back(count); };
    comm_->OpenPort();
    WriteMaster("ab");
    ASSERT_TRUE(PumpUntil([&] { return counts.size() == 1; }));
    EXPECT_TRUE(StaysFalse([&] { return counts.size() > 1; }, 300));
    WriteMaster("c");
    ASSERT_TRUE(PumpUntil([&] { return counts.size() == 2; }));
    EXPECT_EQ(counts.back(), 3);
    EXPECT_EQ(comm_->ReadAvailable(), "abc");
}

TEST_F(PtyPort, BytesArrivingRightAfterTheHandlerReadAreNews)
{
    // The unit answers 01 and, a moment later, 03: the second byte lands
    // after the first handler has read, before the watcher looks again.
    std::string replies;
    comm_->OnData = [&](int) {
        replies += comm_->ReadAvailable();
        if (replies == "\x01")
            WriteMaster("\x03");
    };
    comm_->OpenPort();
    WriteMaster("\x01");
    ASSERT_TRUE(PumpUntil([&] { return replies.size() == 2; }, 2000)) << replies.size();
    EXPECT_EQ(replies, "\x01\x03");
}

TEST_F(PtyPort, AVanishedDeviceIsReportedOnceAndThePortOpensAgain)
{
    int closed = 0;
    comm_->OnClose = [&] { ++closed; };
    comm_->OpenPort();
    // Counted with the watcher running: sanitizers start threads of their own.
    const int threadsBefore = ThreadCount() - 1;

    device_->Vanish(); // the adapter is pulled out
    ASSERT_TRUE(PumpUntil([&] { return !reported_.empty(); }));
    // The watcher has ended rather than spinning on the hang-up, and what
    // it handed over before has arrived: nothing more can come.
    ASSERT_TRUE(PumpUntil([&] { return ThreadCount() == threadsBefore; }));
    ASSERT_TRUE(PumpQueued());
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_EQ(reported_.front(), "Read error (5), Input/output error");
    EXPECT_EQ(failures_, std::vector{CommFailure::Vanished});

    EXPECT_NO_THROW(comm_->ClosePort());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(reported_.size() == 1);

    CloseDevice();
    OpenDevice(); // plugged in again
    std::string received;
    comm_->OnData = [&](int) { received += comm_->ReadAvailable(); };
    EXPECT_NO_THROW(comm_->OpenPort());
    WriteMaster("\x03");
    ASSERT_TRUE(PumpUntil([&] { return received == "\x03"; }));
}

TEST_F(PtyPort, ADeviceThatVanishedJustBeforeTheCloseClosesQuietly)
{
    // The watcher waits on a batch nobody has handled (no events are
    // pumped), so it cannot have seen the hang-up when "Zavři" comes.
    int closed = 0;
    comm_->OnClose = [&] { ++closed; };
    // The watcher says so (in its own thread) when it has handed a batch
    // over; from then on it waits for the batch to be handled.
    std::mutex m;
    std::condition_variable handedOver;
    bool pending = false;
    QObject::connect(
        comm_.get(), &VaComm::BatchPending, comm_.get(),
        [&] {
            const std::lock_guard<std::mutex> lock(m);
            pending = true;
            handedOver.notify_all();
        },
        Qt::DirectConnection);
    comm_->OpenPort();
    WriteMaster("\x03");
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(handedOver.wait_for(lock, std::chrono::seconds(30), [&] { return pending; }));
    }
    device_->Vanish();
    EXPECT_NO_THROW(comm_->ClosePort());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(reported_.empty());
}

TEST_F(PtyPort, RepeatedOpenAndCloseLeaksNothing)
{
    comm_->OpenPort();
    comm_->ClosePort();
    const int fds = OpenFdCount();
    const int threads = ThreadCount();
    for (int i = 0; i < 50; ++i) {
        comm_->OpenPort();
        comm_->SendString("x");
        comm_->ClosePort();
    }
    EXPECT_EQ(OpenFdCount(), fds);
    EXPECT_EQ(ThreadCount(), threads);
}

} // namespace
