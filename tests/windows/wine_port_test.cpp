// The Win32 backend on a real port under Wine: COM2, which the runner maps
// to a pseudo-terminal where sekvor-sim answers. A frame goes out, the
// answer comes back, the port closes, and the line events take the way the
// runner expects: WaitCommEvent refused (Wine's own answer on a
// pseudo-terminal), or waiting (with the modem-line shim preloaded), which
// closing must end.

#include "event_pump.h"
#include "serial/va_comm.h"
#include "serial/win32_comm_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace sekvor {
namespace {

// The system's calls, with what WaitCommEvent answered.
class RecordingApi final : public Win32CommApi {
public:
    std::vector<DWORD> WaitCommAnswers()
    {
        std::lock_guard lock(m_);
        return waitComm_;
    }

    HANDLE Open(const std::wstring& name) override { return api_.Open(name); }
    BOOL Close(HANDLE h) override { return api_.Close(h); }
    BOOL SetupComm(HANDLE h, DWORD in, DWORD out) override { return api_.SetupComm(h, in, out); }
    BOOL GetCommState(HANDLE h, DCB* dcb) override { return api_.GetCommState(h, dcb); }
    BOOL SetCommState(HANDLE h, DCB* dcb) override { return api_.SetCommState(h, dcb); }
    BOOL GetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) override { return api_.GetCommTimeouts(h, t); }
    BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) override { return api_.SetCommTimeouts(h, t); }
    BOOL SetCommMask(HANDLE h, DWORD mask) override { return api_.SetCommMask(h, mask); }
    BOOL WaitCommEvent(HANDLE h, DWORD* mask, OVERLAPPED* ov) override
    {
        const BOOL ok = api_.WaitCommEvent(h, mask, ov);
        const DWORD error = ok ? 0 : ::GetLastError();
        {
            std::lock_guard lock(m_);
            waitComm_.push_back(error);
        }
        ::SetLastError(error);
        return ok;
    }
    BOOL ClearCommError(HANDLE h, DWORD* errors, COMSTAT* stat) override
    {
        return api_.ClearCommError(h, errors, stat);
    }
    BOOL GetCommModemStatus(HANDLE h, DWORD* status) override { return api_.GetCommModemStatus(h, status); }
    BOOL EscapeCommFunction(HANDLE h, DWORD function) override { return api_.EscapeCommFunction(h, function); }
    BOOL PurgeComm(HANDLE h, DWORD flags) override { return api_.PurgeComm(h, flags); }
    BOOL WriteFile(HANDLE h, const void* data, DWORD size, OVERLAPPED* ov) override
    {
        return api_.WriteFile(h, data, size, ov);
    }
    BOOL ReadFile(HANDLE h, void* data, DWORD size, OVERLAPPED* ov) override
    {
        return api_.ReadFile(h, data, size, ov);
    }
    BOOL GetOverlappedResult(HANDLE h, OVERLAPPED* ov, DWORD* done, BOOL wait) override
    {
        return api_.GetOverlappedResult(h, ov, done, wait);
    }
    BOOL CancelIoEx(HANDLE h, OVERLAPPED* ov) override { return api_.CancelIoEx(h, ov); }
    DWORD GetLastError() override { return api_.GetLastError(); }

private:
    Win32CommApi& api_ = SystemCommApi();
    std::mutex m_;
    std::vector<DWORD> waitComm_;
};

TEST(WinePort, AFrameGoesOutTheAnswerComesBackAndLineEventsTakeTheExpectedWay)
{
    const char* expected = std::getenv("SEKVOR_EXPECT_WAITCOMMEVENT"); // "waits" or "refused"
    ASSERT_NE(expected, nullptr) << "scripts/test-windows says which way to expect";
    RecordingApi api;
    VaComm comm(PortResolver("unused", true), [&](const std::string& path, int n, const LineSettings& s) {
        return OpenWin32Device(api, path, n, s);
    });
    std::string received;
    std::string failure;
    comm.OnData = [&](int) { received += comm.ReadAvailable(); };
    comm.OnException = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            failure = x.what();
        }
    };
    comm.SetPortNum(2);
    comm.OpenPort();
    // 93 zero bytes: their XOR byte, the last, is zero too, so the
    // simulated unit takes it as a good frame and answers 03.
    EXPECT_TRUE(comm.SendString(std::string(93, '\0')));
    ASSERT_TRUE(test::PumpUntil([&] { return !received.empty() || !failure.empty(); }, 10000));
    EXPECT_EQ(received, "\x03");
    EXPECT_EQ(failure, "");
    test::PumpFor(200); // the watcher waits at least once more

    const std::vector<DWORD> answers = api.WaitCommAnswers();
    ASSERT_FALSE(answers.empty());
    if (std::string(expected) == "waits") {
        EXPECT_EQ(answers.front(), static_cast<DWORD>(ERROR_IO_PENDING));
    } else {
        // Wine 8 answers 50 (not supported) at once on a pseudo-terminal.
        EXPECT_EQ(answers.front(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
        EXPECT_EQ(answers.size(), 1u); // refused once, then sampled
    }
    comm.ClosePort(); // cancels a waiting WaitCommEvent
}

} // namespace
} // namespace sekvor
