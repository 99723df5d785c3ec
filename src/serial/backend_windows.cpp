// The Windows side of the serial component: the Win32 communications API,
// which the component's contract follows almost word for word.
//
// Received bytes never depend on WaitCommEvent: Wait keeps one overlapped
// ReadFile of one byte outstanding, which works on every driver and under
// Wine. Line and modem events come from WaitCommEvent where the driver
// supports it; where it fails (Wine answers 995 at once) the watcher's 50 ms
// sampling of ClearCommError and GetCommModemStatus covers them, as the
// POSIX backend samples its counters. A device that refuses the modem calls
// is a device without modem lines.

#include "comm_error.h"
#include "system_device.h"
#include "win32_comm_api.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace sekvor {

EVaCommError EVaCommError::NotOpen(const char* what)
{
    return System(what, ERROR_INVALID_HANDLE);
}

EVaCommError EVaCommError::WriteTimedOut()
{
    return System(comm_text::WriteError, ERROR_TIMEOUT);
}

namespace {

class SystemApi final : public Win32CommApi {
public:
    HANDLE Open(const std::wstring& name) override
    {
        return ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    }
    BOOL Close(HANDLE h) override { return ::CloseHandle(h); }
    BOOL SetupComm(HANDLE h, DWORD in, DWORD out) override { return ::SetupComm(h, in, out); }
    BOOL GetCommState(HANDLE h, DCB* dcb) override { return ::GetCommState(h, dcb); }
    BOOL SetCommState(HANDLE h, DCB* dcb) override { return ::SetCommState(h, dcb); }
    BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) override { return ::SetCommTimeouts(h, t); }
    BOOL SetCommMask(HANDLE h, DWORD mask) override { return ::SetCommMask(h, mask); }
    BOOL WaitCommEvent(HANDLE h, DWORD* mask, OVERLAPPED* ov) override { return ::WaitCommEvent(h, mask, ov); }
    BOOL ClearCommError(HANDLE h, DWORD* errors, COMSTAT* stat) override { return ::ClearCommError(h, errors, stat); }
    BOOL GetCommModemStatus(HANDLE h, DWORD* status) override { return ::GetCommModemStatus(h, status); }
    BOOL EscapeCommFunction(HANDLE h, DWORD function) override { return ::EscapeCommFunction(h, function); }
    BOOL PurgeComm(HANDLE h, DWORD flags) override { return ::PurgeComm(h, flags); }
    BOOL WriteFile(HANDLE h, const void* data, DWORD size, OVERLAPPED* ov) override
    {
        return ::WriteFile(h, data, size, nullptr, ov);
    }
    BOOL ReadFile(HANDLE h, void* data, DWORD size, OVERLAPPED* ov) override
    {
        return ::ReadFile(h, data, size, nullptr, ov);
    }
    BOOL GetOverlappedResult(HANDLE h, OVERLAPPED* ov, DWORD* done, BOOL wait) override
    {
        return ::GetOverlappedResult(h, ov, done, wait);
    }
    BOOL CancelIoEx(HANDLE h, OVERLAPPED* ov) override { return ::CancelIoEx(h, ov); }
    DWORD GetLastError() override { return ::GetLastError(); }
};

// Drivers without modem lines or without WaitCommEvent answer with these;
// that is "not there", not a failure.
bool NotSupported(DWORD err)
{
    return err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION || err == ERROR_INVALID_PARAMETER ||
           err == ERROR_OPERATION_ABORTED;
}

DWORD ToBaud(Baudrate b)
{
    switch (b) {
    case Baudrate::br110: return CBR_110;
    case Baudrate::br300: return CBR_300;
    case Baudrate::br600: return CBR_600;
    case Baudrate::br1200: return CBR_1200;
    case Baudrate::br2400: return CBR_2400;
    case Baudrate::br4800: return CBR_4800;
    case Baudrate::br9600: return CBR_9600;
    case Baudrate::br19200: return CBR_19200;
    case Baudrate::br38400: return CBR_38400;
    case Baudrate::br57600: return CBR_57600;
    case Baudrate::br115200: return CBR_115200;
    }
    return CBR_9600;
}

BYTE ToByteSize(Databits d)
{
    switch (d) {
    case Databits::db5: return 5;
    case Databits::db6: return 6;
    case Databits::db7: return 7;
    case Databits::db8: return 8;
    }
    return 8;
}

BYTE ToParity(Parity p)
{
    switch (p) {
    case Parity::paNone: return NOPARITY;
    case Parity::paOdd: return ODDPARITY;
    case Parity::paEven: return EVENPARITY;
    case Parity::paMark: return MARKPARITY;
    case Parity::paSpace: return SPACEPARITY;
    }
    return NOPARITY;
}

BYTE ToStopBits(Stopbits s)
{
    switch (s) {
    case Stopbits::sb1: return ONESTOPBIT;
    case Stopbits::sb15: return ONE5STOPBITS;
    case Stopbits::sb2: return TWOSTOPBITS;
    }
    return ONESTOPBIT;
}

// An event object owned here; manual reset unless asked, as overlapped I/O
// wants.
struct Event {
    HANDLE h;
    explicit Event(bool autoReset = false) : h(::CreateEventW(nullptr, autoReset ? FALSE : TRUE, FALSE, nullptr)) {}
    ~Event() { ::CloseHandle(h); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
};

// One overlapped operation: its OVERLAPPED, its event and the bytes the
// driver reads or writes, on the heap. A driver that never finishes an
// operation, even cancelled and with the port closed, is left this memory
// rather than having it freed under it or being waited for forever.
struct Operation {
    Event event;
    OVERLAPPED ov{};
    std::string data;
    DWORD word = 0;
    Operation() { ov.hEvent = event.h; }
    // Whether the operation ended within ms.
    bool Settle(DWORD ms) const { return ::WaitForSingleObject(event.h, ms) == WAIT_OBJECT_0; }
};

// How long a cancelled operation may take to end.
constexpr DWORD SettleMs = 1000;

class Win32Device final : public SerialDevice {
public:
    Win32Device(Win32CommApi& api, HANDLE h, const DCB& original) : api_(api), h_(h), original_(original)
    {
        read_->data.resize(1);
    }

    ~Win32Device() override
    {
        // Changing the event mask ends a waiting WaitCommEvent (Wine does not
        // cancel one); cancelling ends the one-byte read.
        api_.SetCommMask(h_, 0);
        api_.CancelIoEx(h_, nullptr);
        const bool readDone = !readPending_ || read_->Settle(SettleMs);
        const bool commDone = !commPending_ || comm_->Settle(SettleMs);
        // Leave the port as we found it, for the next program.
        api_.SetCommState(h_, &original_);
        api_.Close(h_); // also ends what the driver still holds
        if (!readDone && !read_->Settle(SettleMs))
            read_.release(); // NOLINT(bugprone-unused-return-value): left to the driver
        if (!commDone && !comm_->Settle(SettleMs))
            comm_.release(); // NOLINT(bugprone-unused-return-value): left to the driver
    }

    Win32Device(const Win32Device&) = delete;
    Win32Device& operator=(const Win32Device&) = delete;

    void Apply(const LineSettings& s) override
    {
        DCB dcb = original_;
        dcb.DCBlength = sizeof dcb;
        dcb.BaudRate = ToBaud(s.baudrate);
        dcb.ByteSize = ToByteSize(s.databits);
        dcb.Parity = ToParity(s.parity);
        dcb.StopBits = ToStopBits(s.stopbits);
        // A raw channel: every byte passes unchanged, errors do not stop
        // the driver, and nothing is stripped or replaced.
        dcb.fBinary = TRUE;
        dcb.fParity = s.parity != Parity::paNone;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        dcb.fTXContinueOnXoff = TRUE;
        dcb.fOutxCtsFlow = s.flowControl == FlowControl::fcRtsCts;
        dcb.fOutX = dcb.fInX = s.flowControl == FlowControl::fcXonXoff;
        dcb.fDtrControl = s.dtrControl == DTRControl::dtrEnable ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        dcb.fRtsControl = s.flowControl == FlowControl::fcRtsCts  ? RTS_CONTROL_HANDSHAKE
                          : s.rtsControl == RTSControl::rtsEnable ? RTS_CONTROL_ENABLE
                                                                  : RTS_CONTROL_DISABLE;
        if (!api_.SetCommState(h_, &dcb))
            Fail(comm_text::WritingDcb);
    }

    std::size_t Write(const std::string& bytes, int timeoutMs) override
    {
        if (bytes.empty())
            return 0;
        auto op = std::make_unique<Operation>();
        op->data = bytes;
        if (!api_.WriteFile(h_, op->data.data(), static_cast<DWORD>(op->data.size()), &op->ov) &&
            api_.GetLastError() != ERROR_IO_PENDING)
            Fail(comm_text::WriteError);
        if (!op->Settle(static_cast<DWORD>(timeoutMs))) {
            api_.CancelIoEx(h_, &op->ov); // what went out within the time counts
            if (!op->Settle(SettleMs)) {
                op.release(); // NOLINT(bugprone-unused-return-value): left to the driver
                throw EVaCommError::System(comm_text::WriteError, ERROR_SEM_TIMEOUT);
            }
        }
        DWORD written = 0;
        if (!api_.GetOverlappedResult(h_, &op->ov, &written, FALSE) && api_.GetLastError() != ERROR_OPERATION_ABORTED)
            Fail(comm_text::WriteError);
        return written;
    }

    std::string Read(std::size_t max) override
    {
        std::lock_guard lock(m_);
        HarvestRead();
        std::string out = TakeHeld(max);
        // While the watcher's one-byte read is still waiting, the queue is
        // empty: every byte that arrives goes to that read first. Reading
        // past it would hand out later bytes before an earlier one.
        if (out.size() < max && !readPending_) {
            const COMSTAT stat = Status(comm_text::ReadError);
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(max - out.size(), stat.cbInQue));
            if (want > 0) {
                Operation op;
                op.data.resize(want);
                DWORD got = 0;
                // The bytes are queued, so this ends at once.
                if ((!api_.ReadFile(h_, op.data.data(), want, &op.ov) && api_.GetLastError() != ERROR_IO_PENDING) ||
                    !api_.GetOverlappedResult(h_, &op.ov, &got, TRUE))
                    Fail(comm_text::ReadError);
                out.append(op.data, 0, got);
            }
        }
        return out;
    }

    void Discard() override
    {
        std::lock_guard lock(m_);
        if (!api_.PurgeComm(h_, PURGE_RXCLEAR | PURGE_TXCLEAR))
            Fail(comm_text::ClearingBuffers);
        HarvestRead();
        held_.clear();
    }

    std::optional<ModemLines> GetModemLines() override
    {
        DWORD bits = 0;
        if (!api_.GetCommModemStatus(h_, &bits)) {
            if (NotSupported(api_.GetLastError()))
                return std::nullopt;
            Fail(comm_text::ReadingModemState);
        }
        return ModemLines{(bits & MS_CTS_ON) != 0, (bits & MS_DSR_ON) != 0, (bits & MS_RING_ON) != 0,
                          (bits & MS_RLSD_ON) != 0};
    }

    std::size_t InputQueued() override
    {
        std::lock_guard lock(m_);
        HarvestRead();
        const COMSTAT stat = Status(comm_text::RetrievingStatistics);
        return held_.size() + (readPending_ ? 0 : stat.cbInQue);
    }

    std::size_t OutputQueued() override
    {
        std::lock_guard lock(m_);
        return Status(comm_text::RetrievingStatistics).cbOutQue;
    }

    std::optional<LineCounters> GetCounters() override
    {
        std::lock_guard lock(m_);
        Status(comm_text::RetrievingStatistics);
        return counters_;
    }

    Wake Wait(bool wantReadable, int timeoutMs, int* err) override
    {
        HANDLE handles[3];
        DWORD count = 0;
        {
            std::lock_guard lock(m_);
            COMSTAT stat{};
            DWORD failure = 0;
            if (!Poll(&stat, &failure)) {
                if (err != nullptr)
                    *err = static_cast<int>(failure);
                return Wake::Hangup;
            }
            HarvestRead();
            if (wantReadable && (!held_.empty() || (!readPending_ && stat.cbInQue > 0)))
                return Wake::Readable;
            handles[count++] = interrupt_.h;
            if (wantReadable) {
                if (!readPending_ && !StartRead(err))
                    return Wake::Hangup;
                if (!held_.empty())
                    return Wake::Readable;
                handles[count++] = read_->event.h;
            }
            if (commWorks_ && (commPending_ || StartCommWait()))
                handles[count++] = comm_->event.h;
        }
        const DWORD r =
            ::WaitForMultipleObjects(count, handles, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        if (r == WAIT_OBJECT_0)
            return Wake::Interrupted;
        std::lock_guard lock(m_);
        if (r >= WAIT_OBJECT_0 + 1 && r < WAIT_OBJECT_0 + count && handles[r - WAIT_OBJECT_0] == comm_->event.h) {
            DWORD ignored = 0;
            commPending_ = false;
            if (!api_.GetOverlappedResult(h_, &comm_->ov, &ignored, FALSE) && NotSupported(api_.GetLastError()))
                commWorks_ = false; // Wine: the watcher's sampling takes over
            return Wake::Timeout;   // the watcher looks at lines and counters after every wake
        }
        if (wantReadable) {
            DWORD failure = 0;
            if (!HarvestRead(&failure)) {
                if (err != nullptr)
                    *err = static_cast<int>(failure);
                return Wake::Hangup;
            }
            if (!held_.empty())
                return Wake::Readable;
        }
        return Wake::Timeout;
    }

    void Interrupt() override { ::SetEvent(interrupt_.h); }

private:
    [[noreturn]] void Fail(const char* what)
    {
        throw EVaCommError::System(what, static_cast<int>(api_.GetLastError()));
    }

    // ClearCommError: the queues, and the line errors since the last call,
    // which it clears; they are added up here, since the watcher compares
    // running totals. Caller holds m_.
    bool Poll(COMSTAT* stat, DWORD* failure)
    {
        DWORD errors = 0;
        if (!api_.ClearCommError(h_, &errors, stat)) {
            *failure = api_.GetLastError();
            return false;
        }
        if (errors & CE_FRAME)
            ++counters_.frame;
        if (errors & CE_OVERRUN)
            ++counters_.overrun;
        if (errors & CE_RXPARITY)
            ++counters_.parity;
        if (errors & CE_BREAK)
            ++counters_.brk;
        if (errors & CE_RXOVER)
            ++counters_.bufOverrun;
        return true;
    }

    COMSTAT Status(const char* what)
    {
        COMSTAT stat{};
        DWORD failure = 0;
        if (!Poll(&stat, &failure))
            throw EVaCommError::System(what, static_cast<int>(failure));
        return stat;
    }

    // Starts the one-byte read that waits for data. Caller holds m_.
    bool StartRead(int* err)
    {
        if (api_.ReadFile(h_, read_->data.data(), 1, &read_->ov) || api_.GetLastError() == ERROR_IO_PENDING) {
            readPending_ = true;
            DWORD failure = 0;
            if (HarvestRead(&failure))
                return true;
            if (err != nullptr)
                *err = static_cast<int>(failure);
            return false;
        }
        if (err != nullptr)
            *err = static_cast<int>(api_.GetLastError());
        return false;
    }

    // Takes the byte of a finished one-byte read into held_. False when the
    // read failed (the device went away). Caller holds m_.
    bool HarvestRead(DWORD* failure = nullptr)
    {
        if (!readPending_ || !read_->Settle(0))
            return true;
        readPending_ = false;
        DWORD got = 0;
        if (!api_.GetOverlappedResult(h_, &read_->ov, &got, FALSE)) {
            const DWORD e = api_.GetLastError();
            if (e == ERROR_OPERATION_ABORTED)
                return true;
            if (failure != nullptr)
                *failure = e;
            return false;
        }
        if (got == 1)
            held_.push_back(read_->data[0]);
        return true;
    }

    std::string TakeHeld(std::size_t max)
    {
        const std::size_t n = std::min(max, held_.size());
        std::string out = held_.substr(0, n);
        held_.erase(0, n);
        return out;
    }

    bool StartCommWait()
    {
        comm_->word = 0;
        if (api_.WaitCommEvent(h_, &comm_->word, &comm_->ov)) {
            ::SetEvent(comm_->event.h); // done at once: report it through the wait
            commPending_ = true;
            return true;
        }
        if (api_.GetLastError() == ERROR_IO_PENDING) {
            commPending_ = true;
            return true;
        }
        commWorks_ = false;
        return false;
    }

    Win32CommApi& api_;
    HANDLE h_;
    DCB original_;
    Event interrupt_{true};

    std::mutex m_;                                                    // the GUI thread reads while the watcher waits
    std::unique_ptr<Operation> read_ = std::make_unique<Operation>(); // the one-byte read
    bool readPending_ = false;
    std::string held_; // bytes taken by the one-byte read, not yet handed out
    LineCounters counters_;

    std::unique_ptr<Operation> comm_ = std::make_unique<Operation>(); // WaitCommEvent
    bool commPending_ = false;
    bool commWorks_ = true;
};

} // namespace

Win32CommApi& SystemCommApi()
{
    static SystemApi api;
    return api;
}

std::unique_ptr<SerialDevice> OpenWin32Device(Win32CommApi& api, const std::string& path, int portNum,
                                              const LineSettings& settings)
{
    const HANDLE h = api.Open(std::wstring(path.begin(), path.end()));
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = api.GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            throw EVaCommError::InvalidPort(portNum);
        throw EVaCommError::CantOpen(portNum);
    }
    const auto fail = [&](const char* what) {
        const auto err = static_cast<int>(api.GetLastError());
        api.Close(h);
        throw EVaCommError::System(what, err);
    };
    DCB original{};
    original.DCBlength = sizeof original;
    if (!api.GetCommState(h, &original))
        fail(comm_text::ReadingDcb);
    if (!api.SetupComm(h, 4096, 4096))
        fail(comm_text::InitializingBuffers);
    // No time-outs of the driver's own: a read waits until its bytes are
    // there (the watcher's one-byte read), and writes are timed here.
    COMMTIMEOUTS timeouts{};
    if (!api.SetCommTimeouts(h, &timeouts))
        fail(comm_text::SettingTimeouts);
    if (!api.SetCommMask(h, EV_ERR | EV_BREAK | EV_CTS | EV_DSR | EV_RING | EV_RLSD))
        fail(comm_text::SettingEventMask);

    auto device = std::make_unique<Win32Device>(api, h, original);
    device->Apply(settings); // on failure the device's destructor restores and closes
    return device;
}

std::unique_ptr<SerialDevice> OpenSystemDevice(const std::string& path, int portNum, const LineSettings& settings)
{
    return OpenWin32Device(SystemCommApi(), path, portNum, settings);
}

} // namespace sekvor
