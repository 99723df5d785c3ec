// The Windows backend on a scripted fake of the Win32 communications calls:
// the branches Wine cannot show (WaitCommEvent working, modem lines, a
// device that goes away) and the ones it shows (WaitCommEvent refused,
// no modem lines), both under the component's own contract.

#include "event_pump.h"
#include "serial/comm_error.h"
#include "serial/va_comm.h"
#include "serial/win32_comm_api.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

namespace sekvor {
namespace {

using test::PumpUntil;

const HANDLE FakeHandle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x5e4));

class FakeComm final : public Win32CommApi {
public:
    // --- the script ---
    bool waitCommWorks = true;  // false: fails at once with 995, as Wine does
    bool modemLinesWork = true; // false: ERROR_NOT_SUPPORTED, as a pty under Wine
    DWORD openError = 0;        // Open fails with it
    DWORD setStateError = 0;    // SetCommState fails with it

    // The unit sends bytes; a waiting read takes the first.
    void Arrive(const std::string& bytes)
    {
        std::lock_guard lock(m_);
        input_ += bytes;
        if (read_.ov != nullptr)
            CompleteRead();
    }

    // The driver reports an event (and what the lines or errors are now).
    void Raise(DWORD event, DWORD modemStatus, DWORD errors = 0)
    {
        std::lock_guard lock(m_);
        modem_ = modemStatus;
        errors_ |= errors;
        if (commOv_ != nullptr) {
            *commMask_ = event;
            Finish(commOv_, 0, 0);
            commOv_ = nullptr;
        }
    }

    // What a vanished USB adapter answers from now on.
    void Vanish()
    {
        std::lock_guard lock(m_);
        vanished_ = true;
        if (read_.ov != nullptr) {
            Finish(read_.ov, 0, ERROR_ACCESS_DENIED);
            read_.ov = nullptr;
        }
    }

    int CommWaits()
    {
        std::lock_guard lock(m_);
        return commWaits_;
    }
    std::string Written()
    {
        std::lock_guard lock(m_);
        return written_;
    }
    bool Closed()
    {
        std::lock_guard lock(m_);
        return closed_;
    }
    DCB State()
    {
        std::lock_guard lock(m_);
        return dcb_;
    }

    // --- the calls ---
    HANDLE Open(const std::wstring& name) override
    {
        std::lock_guard lock(m_);
        opened_ = name;
        if (openError != 0) {
            Fail(openError);
            return INVALID_HANDLE_VALUE;
        }
        closed_ = false;
        return FakeHandle;
    }
    BOOL Close(HANDLE) override
    {
        std::lock_guard lock(m_);
        closed_ = true;
        return TRUE;
    }
    BOOL SetupComm(HANDLE, DWORD, DWORD) override { return TRUE; }
    BOOL GetCommState(HANDLE, DCB* dcb) override
    {
        std::lock_guard lock(m_);
        *dcb = dcb_;
        return TRUE;
    }
    BOOL SetCommState(HANDLE, DCB* dcb) override
    {
        std::lock_guard lock(m_);
        if (setStateError != 0)
            return Fail(setStateError);
        dcb_ = *dcb;
        return TRUE;
    }
    BOOL SetCommTimeouts(HANDLE, COMMTIMEOUTS*) override { return TRUE; }
    BOOL SetCommMask(HANDLE, DWORD) override { return TRUE; }
    BOOL WaitCommEvent(HANDLE, DWORD* mask, OVERLAPPED* ov) override
    {
        std::lock_guard lock(m_);
        ++commWaits_;
        if (!waitCommWorks)
            return Fail(ERROR_OPERATION_ABORTED);
        ::ResetEvent(ov->hEvent);
        commOv_ = ov;
        commMask_ = mask;
        return Fail(ERROR_IO_PENDING);
    }
    BOOL ClearCommError(HANDLE, DWORD* errors, COMSTAT* stat) override
    {
        std::lock_guard lock(m_);
        if (vanished_)
            return Fail(ERROR_ACCESS_DENIED);
        *errors = std::exchange(errors_, 0);
        *stat = COMSTAT{};
        stat->cbInQue = static_cast<DWORD>(input_.size());
        return TRUE;
    }
    BOOL GetCommModemStatus(HANDLE, DWORD* status) override
    {
        std::lock_guard lock(m_);
        if (!modemLinesWork)
            return Fail(ERROR_NOT_SUPPORTED);
        *status = modem_;
        return TRUE;
    }
    BOOL EscapeCommFunction(HANDLE, DWORD) override { return TRUE; }
    BOOL PurgeComm(HANDLE, DWORD flags) override
    {
        std::lock_guard lock(m_);
        if (flags & PURGE_RXCLEAR)
            input_.clear();
        return TRUE;
    }
    BOOL WriteFile(HANDLE, const void* data, DWORD size, OVERLAPPED* ov) override
    {
        std::lock_guard lock(m_);
        written_.append(static_cast<const char*>(data), size);
        Finish(ov, size, 0);
        return TRUE;
    }
    BOOL ReadFile(HANDLE, void* data, DWORD size, OVERLAPPED* ov) override
    {
        std::lock_guard lock(m_);
        if (vanished_)
            return Fail(ERROR_ACCESS_DENIED);
        read_ = {ov, static_cast<char*>(data), size};
        if (!input_.empty()) {
            CompleteRead();
            return TRUE;
        }
        ::ResetEvent(ov->hEvent);
        return Fail(ERROR_IO_PENDING);
    }
    BOOL GetOverlappedResult(HANDLE, OVERLAPPED* ov, DWORD* done, BOOL wait) override
    {
        if (wait)
            ::WaitForSingleObject(ov->hEvent, INFINITE);
        std::lock_guard lock(m_);
        const auto r = results_.find(ov);
        if (r == results_.end())
            return Fail(ERROR_IO_INCOMPLETE);
        *done = r->second.done;
        const DWORD error = r->second.error;
        results_.erase(r);
        return error == 0 ? TRUE : Fail(error);
    }
    BOOL CancelIoEx(HANDLE, OVERLAPPED* ov) override
    {
        std::lock_guard lock(m_);
        if (read_.ov != nullptr && (ov == nullptr || ov == read_.ov)) {
            Finish(read_.ov, 0, ERROR_OPERATION_ABORTED);
            read_.ov = nullptr;
        }
        if (commOv_ != nullptr && (ov == nullptr || ov == commOv_)) {
            Finish(commOv_, 0, ERROR_OPERATION_ABORTED);
            commOv_ = nullptr;
        }
        return TRUE;
    }
    DWORD GetLastError() override { return lastError_; }

private:
    struct Result {
        DWORD done;
        DWORD error;
    };
    struct PendingRead {
        OVERLAPPED* ov = nullptr;
        char* data = nullptr;
        DWORD size = 0;
    };

    BOOL Fail(DWORD error)
    {
        lastError_ = error;
        return FALSE;
    }
    void Finish(OVERLAPPED* ov, DWORD done, DWORD error)
    {
        results_[ov] = {done, error};
        ::SetEvent(ov->hEvent);
    }
    void CompleteRead()
    {
        const DWORD n = std::min<DWORD>(read_.size, static_cast<DWORD>(input_.size()));
        input_.copy(read_.data, n);
        input_.erase(0, n);
        Finish(read_.ov, n, 0);
        read_.ov = nullptr;
    }

    std::mutex m_;
    std::string input_;
    std::string written_;
    std::wstring opened_;
    DCB dcb_{};
    DWORD modem_ = 0;
    DWORD errors_ = 0;
    bool vanished_ = false;
    bool closed_ = true;
    int commWaits_ = 0;
    PendingRead read_;
    OVERLAPPED* commOv_ = nullptr;
    DWORD* commMask_ = nullptr;
    std::map<OVERLAPPED*, Result> results_;
    static thread_local DWORD lastError_;
};

thread_local DWORD FakeComm::lastError_ = 0;

// The component on COM2 of the fake, with what its events said.
struct Port {
    FakeComm fake;
    VaComm comm{PortResolver("unused", false), [this](const std::string& path, int n, const LineSettings& s) {
                    return OpenWin32Device(fake, path, n, s);
                }};
    std::string received;
    std::uint32_t errors = 0;
    int cts = 0;
    int breaks = 0;
    std::string failure;

    Port()
    {
        comm.OnData = [this](int) { received += comm.ReadAvailable(); };
        comm.OnError = [this](std::uint32_t e) { errors |= e; };
        comm.OnCts = [this] { ++cts; };
        comm.OnBreak = [this] { ++breaks; };
        comm.OnException = [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                failure = x.what();
            }
        };
    }
};

TEST(Win32Backend, OpensTheNamedPortAt9600_8N1AndWritesTheBytesAsTheyAre)
{
    Port p;
    p.comm.SetPortNum(2);
    p.comm.OpenPort();
    const DCB dcb = p.fake.State();
    EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(CBR_9600));
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_FALSE(dcb.fAbortOnError);
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));

    const std::string frame("\x00\xff\x11\x13\r\n", 6);
    EXPECT_TRUE(p.comm.SendString(frame));
    EXPECT_EQ(p.fake.Written(), frame);
    p.comm.ClosePort();
    EXPECT_TRUE(p.fake.Closed());
}

// Data never waits for WaitCommEvent: it comes through the one-byte read,
// in order, whether or not the driver supports the event wait.
TEST(Win32Backend, BytesArriveInOrderWithAndWithoutWaitCommEvent)
{
    for (const bool waitComm : {true, false}) {
        SCOPED_TRACE(waitComm ? "WaitCommEvent works" : "WaitCommEvent refused (Wine)");
        Port p;
        p.fake.waitCommWorks = waitComm;
        p.comm.OpenPort();
        p.fake.Arrive("\x03");
        ASSERT_TRUE(PumpUntil([&] { return p.received.size() == 1; }));
        p.fake.Arrive(std::string("\x01\x02\x00\xff", 5));
        ASSERT_TRUE(PumpUntil([&] { return p.received.size() == 6; })) << p.received.size();
        EXPECT_EQ(p.received, std::string("\x03\x01\x02\x00\xff", 6));
        EXPECT_EQ(p.failure, "");
        p.comm.ClosePort();
    }
}

// A real driver: the event wait reports a CTS change and a framing error,
// and is armed again after each.
TEST(Win32Backend, WaitCommEventReportsLineEventsAndIsArmedAgain)
{
    Port p;
    p.comm.OpenPort();
    ASSERT_TRUE(PumpUntil([&] { return p.fake.CommWaits() >= 1; }));
    p.fake.Raise(EV_CTS, MS_CTS_ON);
    ASSERT_TRUE(PumpUntil([&] { return p.cts == 1; }));
    EXPECT_TRUE(p.comm.LineIsOn(ModemLine::Cts));
    ASSERT_TRUE(PumpUntil([&] { return p.fake.CommWaits() >= 2; })); // armed again
    p.fake.Raise(EV_ERR | EV_BREAK, MS_CTS_ON, CE_FRAME | CE_BREAK);
    ASSERT_TRUE(PumpUntil([&] { return p.breaks == 1; }));
    EXPECT_EQ(p.errors, comm_errors::Frame | comm_errors::Break);
    EXPECT_TRUE(PumpUntil([&] { return p.fake.CommWaits() >= 3; }));
    p.comm.ClosePort();
}

// Wine: no event wait and no modem lines. Line errors are still found by
// sampling ClearCommError, and the lines read as off.
TEST(Win32Backend, WithoutWaitCommEventErrorsAreSampledAndLinesReadOff)
{
    Port p;
    p.fake.waitCommWorks = false;
    p.fake.modemLinesWork = false;
    p.comm.OpenPort();
    p.fake.Raise(0, 0, CE_OVERRUN);
    ASSERT_TRUE(PumpUntil([&] { return p.errors != 0; }));
    EXPECT_EQ(p.errors, comm_errors::Overrun);
    EXPECT_FALSE(p.comm.LineIsOn(ModemLine::Cts));
    EXPECT_EQ(p.fake.CommWaits(), 1); // tried once, then left alone
    p.comm.ClosePort();
}

TEST(Win32Backend, AVanishedAdapterIsReportedOnceAndThePortStillCloses)
{
    Port p;
    p.comm.OpenPort();
    p.fake.Vanish();
    ASSERT_TRUE(PumpUntil([&] { return !p.failure.empty(); }));
    EXPECT_EQ(p.failure.rfind("Read error (5), ", 0), 0u) << p.failure;
    test::PumpFor(200);
    p.comm.ClosePort();
    EXPECT_TRUE(p.fake.Closed());
}

TEST(Win32Backend, OpenFailuresGiveTheComponentsTexts)
{
    struct Case {
        DWORD openError;
        DWORD setStateError;
        std::string text;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, 0, "Invalid port number (COM3)"},
        {ERROR_ACCESS_DENIED, 0, "Can't open device COM3"},
        {0, ERROR_INVALID_PARAMETER, "Error writing dcb (87), "},
    };
    for (const Case& c : cases) {
        Port p;
        p.fake.openError = c.openError;
        p.fake.setStateError = c.setStateError;
        p.comm.SetPortNum(3);
        try {
            p.comm.OpenPort();
            ADD_FAILURE() << "opened";
        } catch (const EVaCommError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << e.what();
        }
        EXPECT_FALSE(p.comm.Active());
        EXPECT_TRUE(p.fake.Closed()) << c.text;
    }
}

} // namespace
} // namespace sekvor
