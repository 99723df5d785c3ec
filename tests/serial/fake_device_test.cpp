// What a pseudo-terminal cannot show: modem lines, breaks, line errors and
// the order of the handlers within one batch, on a scripted device.

#include "event_pump.h"
#include "serial/comm_error.h"
#include "serial/va_comm.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

// The device's state, shared by the test and the device the component opens.
struct Script {
    std::mutex m;
    std::condition_variable cv;
    ModemLines lines;
    LineCounters counters;
    std::string input;
    std::size_t outputQueued = 0;
    bool wake = false; // the test has changed something
    bool readableWithoutData = false;
    bool interrupted = false;
    bool failQueue = false;
    bool failLines = false;
    bool hungUp = false; // seen only by a look (zero wait), after a failed query
    // A device on its way out (>= 0): looks see the hang-up only after this
    // many, and the port's own calls find it hung up.
    int looksBeforeHangUp = -1;
    bool waiting = false; // the watcher sits in Wait with nothing to wake it

    bool Idle()
    {
        std::lock_guard lock(m);
        return waiting && !wake && !interrupted;
    }

    // Lets the watcher finish what it is doing, then changes the state in
    // one step and wakes it once, so that everything changed lands in one
    // batch however slowly the watcher runs (ThreadSanitizer).
    template <class F>
    void Change(F&& f, bool watcherRuns = true)
    {
        if (watcherRuns) {
            EXPECT_TRUE(PumpUntil([this] { return Idle(); }));
        }
        {
            std::lock_guard lock(m);
            f(*this);
            wake = true;
        }
        cv.notify_all();
    }
};

class ScriptedDevice final : public SerialDevice {
public:
    explicit ScriptedDevice(std::shared_ptr<Script> s) : s_(std::move(s)) {}

    void Apply(const LineSettings&) override {}
    std::size_t Write(const std::string& bytes, int) override { return bytes.size(); }
    std::string Read(std::size_t max) override
    {
        std::lock_guard lock(s_->m);
        std::string out = s_->input.substr(0, max);
        s_->input.erase(0, out.size());
        return out;
    }
    void Discard() override
    {
        std::lock_guard lock(s_->m);
        if (s_->hungUp || s_->looksBeforeHangUp >= 0)
            throw EVaCommError::System(comm_text::ClearingBuffers, EIO);
    }
    std::optional<ModemLines> GetModemLines() override
    {
        std::lock_guard lock(s_->m);
        if (s_->failLines)
            throw EVaCommError::System(comm_text::ReadingModemState, EIO);
        return s_->lines;
    }
    std::size_t InputQueued() override
    {
        std::lock_guard lock(s_->m);
        if (s_->failQueue)
            throw EVaCommError::System(comm_text::RetrievingStatistics, EIO);
        return s_->input.size();
    }
    std::size_t OutputQueued() override
    {
        std::lock_guard lock(s_->m);
        return s_->outputQueued;
    }
    std::optional<LineCounters> GetCounters() override
    {
        std::lock_guard lock(s_->m);
        return s_->counters;
    }
    // Wakes only when the test says so: sampling time-outs are ignored (a
    // zero one is a look and returns at once), so a batch holds exactly
    // what one Change made.
    Wake Wait(bool wantReadable, int timeoutMs, int* err) override
    {
        std::unique_lock lock(s_->m);
        if (timeoutMs == 0 && s_->looksBeforeHangUp >= 0 && s_->looksBeforeHangUp-- == 0)
            s_->hungUp = true;
        if (timeoutMs == 0 && s_->hungUp) {
            *err = EIO;
            return Wake::Hangup;
        }
        if (timeoutMs == 0 && !s_->wake && !s_->interrupted)
            return Wake::Timeout; // a mere look
        s_->waiting = true;
        s_->cv.wait(lock, [&] { return s_->wake || s_->interrupted; });
        s_->waiting = false;
        if (s_->interrupted) {
            s_->interrupted = false;
            return Wake::Interrupted;
        }
        s_->wake = false;
        if (wantReadable && (!s_->input.empty() || std::exchange(s_->readableWithoutData, false)))
            return Wake::Readable;
        return Wake::Timeout;
    }
    void Interrupt() override
    {
        {
            std::lock_guard lock(s_->m);
            s_->interrupted = true;
        }
        s_->cv.notify_all();
    }

private:
    std::shared_ptr<Script> s_;
};

class ScriptedPort : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.Path().empty());
        const std::string ports = dir_.Path() + "/ports";
        ::mkdir(ports.c_str(), 0700);
        // The resolver wants a name; the scripted opener never touches it.
        ASSERT_EQ(::symlink("/nonexistent", (ports + "/COM2").c_str()), 0);
        comm_ =
            std::make_unique<VaComm>(PortResolver(ports, false), [this](const std::string&, int, const LineSettings&) {
                return std::make_unique<ScriptedDevice>(script_);
            });
        comm_->OnError = [this](std::uint32_t e) { log_.push_back("Error " + std::to_string(e)); };
        comm_->OnData = [this](int n) {
            log_.push_back("Data " + std::to_string(n));
            comm_->ReadAvailable();
        };
        comm_->OnCts = [this] { log_.push_back("Cts"); };
        comm_->OnDsr = [this] { log_.push_back("Dsr"); };
        comm_->OnRing = [this] { log_.push_back("Ring"); };
        comm_->OnRlsd = [this] { log_.push_back("Rlsd"); };
        comm_->OnTxEmpty = [this] { log_.push_back("TxEmpty"); };
        comm_->OnBreak = [this] { log_.push_back("Break"); };
        comm_->OnException = [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                log_.push_back(std::string("Exception ") + x.what());
            }
        };
        comm_->OpenPort();
    }

    void TearDown() override { comm_.reset(); }

    bool LogReaches(std::size_t n)
    {
        return PumpUntil([&] { return log_.size() >= n; });
    }

    TempDir dir_;
    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    std::unique_ptr<VaComm> comm_;
    std::vector<std::string> log_;
};

TEST_F(ScriptedPort, OneBatchRunsItsHandlersInTheFixedOrder)
{
    script_->Change([](Script& s) { s.outputQueued = 10; });
    comm_->SendString(std::string(10, 'x'));
    script_->Change([](Script& s) {
        s.lines = {true, true, true, true};
        s.counters.frame = 1;
        s.counters.overrun = 2;
        s.counters.parity = 1;
        s.counters.brk = 1;
        s.input = "\x03";
        s.outputQueued = 0;
    });
    ASSERT_TRUE(LogReaches(8));
    EXPECT_TRUE(StaysFalse([&] { return log_.size() > 8; }, 50));
    const std::vector<std::string> expected{"Error 30", "Data 1", "Cts", "Dsr", "Ring", "Rlsd", "TxEmpty", "Break"};
    EXPECT_EQ(log_, expected);
}

TEST_F(ScriptedPort, LineErrorsBecomeTheirFlags)
{
    script_->Change([](Script& s) {
        s.counters.frame = 1;
        s.counters.overrun = 1;
        s.counters.parity = 1;
    });
    ASSERT_TRUE(LogReaches(1));
    script_->Change([](Script& s) { s.counters.bufOverrun = 4; });
    ASSERT_TRUE(LogReaches(2));
    EXPECT_EQ(log_, (std::vector<std::string>{"Error 14", "Error 1"}));
}

TEST_F(ScriptedPort, NoDataEventForAnEmptyQueue)
{
    script_->Change([](Script& s) { s.readableWithoutData = true; });
    script_->Change([](Script& s) { s.lines.cts = true; });
    ASSERT_TRUE(LogReaches(1));
    EXPECT_TRUE(StaysFalse([&] { return log_.size() > 1; }, 50));
    EXPECT_EQ(log_, std::vector<std::string>{"Cts"});
}

TEST_F(ScriptedPort, RingIsReportedWhenItStarts)
{
    script_->Change([](Script& s) { s.lines.ring = true; });
    ASSERT_TRUE(LogReaches(1));
    script_->Change([](Script& s) { s.lines.ring = false; });
    script_->Change([](Script& s) { s.lines.dsr = true; });
    ASSERT_TRUE(LogReaches(2));
    EXPECT_EQ(log_, (std::vector<std::string>{"Ring", "Dsr"}));
}

TEST_F(ScriptedPort, LineIsOnFollowsTheModemLines)
{
    script_->Change([](Script& s) { s.lines = {true, false, false, true}; });
    EXPECT_TRUE(comm_->LineIsOn(ModemLine::Cts));
    EXPECT_FALSE(comm_->LineIsOn(ModemLine::Dsr));
    EXPECT_FALSE(comm_->LineIsOn(ModemLine::Ring));
    EXPECT_TRUE(comm_->LineIsOn(ModemLine::Rlsd));
    comm_->ClosePort();
    EXPECT_FALSE(comm_->LineIsOn(ModemLine::Cts));
}

TEST_F(ScriptedPort, AThrowingHandlerEndsItsBatchOnly)
{
    comm_->OnError = [](std::uint32_t) { throw EVaCommError("handler failed"); };
    script_->Change([](Script& s) {
        s.counters.frame = 1;
        s.input = "a";
        s.lines.cts = true;
    });
    ASSERT_TRUE(LogReaches(1));
    EXPECT_TRUE(StaysFalse([&] { return log_.size() > 1; }, 50));
    EXPECT_EQ(log_, std::vector<std::string>{"Exception handler failed"});
    script_->Change([](Script& s) { s.input += "b"; });
    ASSERT_TRUE(LogReaches(2));
    EXPECT_EQ(log_.back(), "Data 2");
}

TEST_F(ScriptedPort, UnreadableQueueIsReportedOnceAndEndsTheWatch)
{
    script_->Change([](Script& s) {
        s.failQueue = true;
        s.input = "x";
    });
    ASSERT_TRUE(LogReaches(1));
    script_->Change([](Script& s) { s.lines.cts = true; }, /*watcherRuns=*/false);
    EXPECT_TRUE(StaysFalse([&] { return log_.size() > 1; }, 100));
    EXPECT_EQ(log_, std::vector<std::string>{"Exception Error retrieving statistics (5), Input/output error"});
    EXPECT_NO_THROW(comm_->ClosePort());
}

TEST_F(ScriptedPort, AQueryThatFailsBecauseTheDeviceHungUpReportsTheReadError)
{
    // The watcher was woken by data (or a write's poke) just as the device
    // went: whichever query notices first, the user reads the same text.
    script_->Change([](Script& s) {
        s.input = "x";
        s.failQueue = true;
        s.hungUp = true;
    });
    ASSERT_TRUE(LogReaches(1));
    EXPECT_TRUE(StaysFalse([&] { return log_.size() > 1; }, 50));
    EXPECT_EQ(log_, std::vector<std::string>{"Exception Read error (5), Input/output error"});
    EXPECT_NO_THROW(comm_->ClosePort());
}

TEST_F(ScriptedPort, AQueryThatFailsJustBeforeTheHangUpReportsTheReadError)
{
    // ftdi_sio refuses its modem-status request as soon as the adapter is
    // pulled out; the tty hangs up a moment later. The unplug is reported
    // as every unplug is, and the port still closes.
    script_->Change([](Script& s) {
        s.failLines = true;
        s.looksBeforeHangUp = 2;
    });
    ASSERT_TRUE(LogReaches(1));
    EXPECT_TRUE(StaysFalse([&] { return log_.size() > 1; }, 50));
    EXPECT_EQ(log_, std::vector<std::string>{"Exception Read error (5), Input/output error"});
    EXPECT_NO_THROW(comm_->ClosePort());
}

} // namespace
