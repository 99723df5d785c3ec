// The Windows side of the serial component: the Win32 communications API,
// which the component's contract follows almost word for word, used by the
// rules Microsoft documents for it, which Wine does not enforce:
// - a driver holding a line error of the last program refuses every call
//   but ClearCommError while that program's fAbortOnError is on, so
//   ClearCommError comes first and the DCB (fAbortOnError off) right after;
// - a thread that ends with I/O pending has it cancelled by the system,
//   which waits for it: the watcher's waits are ended before it is joined;
// - a DCB is written whole (dcb_windows.cpp).
//
// Received bytes never depend on WaitCommEvent: Wait keeps one overlapped
// ReadFile of one byte outstanding, which works on every driver and under
// Wine. Line and modem events come from WaitCommEvent where the driver
// supports it; where it fails (Wine 8 answers 50 at once on a
// pseudo-terminal) the watcher's 50 ms sampling of ClearCommError and
// GetCommModemStatus covers them, as the POSIX backend samples its
// counters. A driver that refuses the modem calls is a device without modem
// lines, and one that refuses ClearCommError a device without statistics.
//
// One rule for ERROR_OPERATION_ABORTED on a read, at once or on completion:
// the read was aborted (a cancel, a purge), which says nothing about the
// device; the bytes it carried are kept and the read starts again. A device
// that is gone fails ClearCommError or its reads with another error.

#include "comm_error.h"
#include "dcb_windows.h"
#include "overlapped_windows.h"
#include "system_device.h"
#include "win32_comm_api.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace sekvor {

namespace {

// What drivers answer for a call they do not implement.
bool NotImplemented(DWORD err)
{
    return err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION || err == ERROR_INVALID_PARAMETER;
}

// The modem calls and WaitCommEvent: "not there", not a failure.
bool NotSupported(DWORD err)
{
    return NotImplemented(err) || err == ERROR_OPERATION_ABORTED;
}

// The queues asked for, and the events WaitCommEvent reports.
constexpr DWORD InQueueBytes = 4096;
constexpr DWORD OutQueueBytes = 2048;
constexpr DWORD EventMask = EV_ERR | EV_BREAK | EV_CTS | EV_DSR | EV_RING | EV_RLSD;

// The component's read time-out: the longest ReadAvailable waits for bytes
// that are already queued.
constexpr DWORD ReadWaitMs = 1000;
// How long closing waits for the watcher's cancelled waits, all together.
constexpr DWORD CloseSettleMs = 500;
// After a read that was aborted at once, the next try waits this long.
constexpr DWORD RetryReadMs = 50;

SerialDevice::Wake Hangup(int* err, DWORD failure)
{
    if (err != nullptr)
        *err = static_cast<int>(failure);
    return SerialDevice::Wake::Hangup;
}

// The handles one Wait waits on; the interrupt comes first, so that it wins
// when several are set.
struct WaitSet {
    HANDLE handles[3]{};
    DWORD count = 0;
    DWORD comm = 0; // where WaitCommEvent's event is; 0, the interrupt's place: not waited on
    bool retryRead = false;
    DWORD Add(HANDLE h)
    {
        handles[count] = h;
        return count++;
    }
};

class Win32Device final : public SerialDevice {
public:
    Win32Device(Win32CommApi& api, HANDLE h, const DCB& found, bool statistics)
        : api_(api), h_(h), found_(found), statistics_(statistics)
    {
        read_->data.resize(1);
    }

    ~Win32Device() override
    {
        std::lock_guard lock(m_);
        EndPending();
        // EndWaits has waited for them already when the watcher ran.
        const bool settled =
            SettleAll({Pending(read_, readPending_), Pending(comm_, commPending_)}, stopped_ ? 0 : CloseSettleMs);
        // Leave the port as we found it, for the next program. A DCB the
        // driver refuses (an invalid one left by the last program) leaves
        // ours.
        DCB dcb = RestoredDcb(found_);
        api_.SetCommState(h_, &dcb);
        if (timeouts_)
            api_.SetCommTimeouts(h_, &*timeouts_);
        api_.Close(h_); // also ends what the driver still holds, on most drivers
        if (!settled) {
            if (readPending_ && !read_->Settle(0))
                LeaveToDriver(std::move(read_));
            if (commPending_ && !comm_->Settle(0))
                LeaveToDriver(std::move(comm_));
        }
    }

    Win32Device(const Win32Device&) = delete;
    Win32Device& operator=(const Win32Device&) = delete;

    // The rest of opening, DCB first: ClearCommError has been called, and
    // until the DCB turns fAbortOnError off a new line error would make the
    // driver refuse the other calls again.
    void Configure(const LineSettings& s)
    {
        Apply(s);
        COMMTIMEOUTS found{};
        if (api_.GetCommTimeouts(h_, &found))
            timeouts_ = found;
        if (!api_.SetupComm(h_, InQueueBytes, OutQueueBytes))
            Fail(comm_text::InitializingBuffers);
        // No time-outs of the driver's own: a read waits until its bytes are
        // there (the watcher's one-byte read), and every wait is timed here.
        COMMTIMEOUTS none{};
        if (!api_.SetCommTimeouts(h_, &none))
            Fail(comm_text::SettingTimeouts);
        if (!api_.SetCommMask(h_, EventMask))
            Fail(comm_text::SettingEventMask);
    }

    void Apply(const LineSettings& s) override
    {
        DCB dcb = RawDcb(s);
        if (!api_.SetCommState(h_, &dcb))
            Fail(comm_text::WritingDcb);
    }

    std::size_t Write(const std::string& bytes, int timeoutMs) override
    {
        return OverlappedWrite(api_, h_, bytes, static_cast<DWORD>(timeoutMs));
    }

    std::string Read(std::size_t max) override
    {
        std::lock_guard lock(m_);
        HarvestRead();
        std::string out = TakeHeld(max);
        // While the watcher's one-byte read is still waiting, the queue is
        // empty: every byte that arrives goes to that read first. Reading
        // past it would hand out later bytes before an earlier one.
        if (out.size() < max && !readPending_ && statistics_) {
            const COMSTAT stat = Status(comm_text::ReadError);
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(max - out.size(), stat.cbInQue));
            // Queued: a working driver ends the read at once.
            if (want > 0)
                OverlappedRead(api_, h_, want, ReadWaitMs, out);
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
        if (!statistics_)
            return held_.size(); // what the one-byte read took is all we know of
        const COMSTAT stat = Status(comm_text::RetrievingStatistics);
        return held_.size() + (readPending_ ? 0 : stat.cbInQue);
    }

    std::size_t OutputQueued() override
    {
        std::lock_guard lock(m_);
        return statistics_ ? Status(comm_text::RetrievingStatistics).cbOutQue : 0;
    }

    std::optional<LineCounters> GetCounters() override
    {
        std::lock_guard lock(m_);
        if (statistics_)
            Status(comm_text::RetrievingStatistics);
        return counters_;
    }

    Wake Wait(bool wantReadable, int timeoutMs, int* err) override
    {
        WaitSet w;
        {
            std::lock_guard lock(m_);
            if (stopped_)
                return Wake::Interrupted;
            if (const std::optional<Wake> now = Arm(wantReadable, w, err))
                return *now;
        }
        DWORD ms = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        if (w.retryRead)
            ms = std::min(ms, RetryReadMs);
        const DWORD r = ::WaitForMultipleObjects(w.count, w.handles, FALSE, ms);
        if (r == WAIT_OBJECT_0)
            return Wake::Interrupted;
        std::lock_guard lock(m_);
        if (w.comm != 0 && r == WAIT_OBJECT_0 + w.comm) {
            HarvestComm();
            return Wake::Timeout; // the watcher looks at lines and counters after every wake
        }
        DWORD failure = 0;
        if (!HarvestRead(&failure))
            return Hangup(err, failure);
        return wantReadable && !held_.empty() ? Wake::Readable : Wake::Timeout;
    }

    void Interrupt() override { ::SetEvent(interrupt_.Handle()); }

    void EndWaits() override
    {
        const Operation* read = nullptr;
        const Operation* comm = nullptr;
        {
            std::lock_guard lock(m_);
            stopped_ = true; // no Wait starts another operation
            EndPending();
            read = Pending(read_, readPending_);
            comm = Pending(comm_, commPending_);
        }
        Interrupt();
        SettleAll({read, comm}, CloseSettleMs);
    }

private:
    [[noreturn]] void Fail(CommOperation what)
    {
        throw EVaCommError::System(what, static_cast<int>(api_.GetLastError()));
    }

    static const Operation* Pending(const std::unique_ptr<Operation>& op, bool pending)
    {
        return pending ? op.get() : nullptr;
    }

    // Ends the watcher's operations. Changing the event mask ends a waiting
    // WaitCommEvent, which a driver may not cancel (Wine does not).
    // Caller holds m_.
    void EndPending()
    {
        if (commPending_)
            api_.SetCommMask(h_, 0);
        if (readPending_ || commPending_)
            api_.CancelIoEx(h_, nullptr);
    }

    // Under m_: what Wait answers at once, or else the operations it waits
    // for, started where they are not running yet.
    std::optional<Wake> Arm(bool wantReadable, WaitSet& w, int* err)
    {
        COMSTAT stat{};
        DWORD failure = 0;
        if (!Poll(&stat, &failure) || !HarvestRead(&failure))
            return Hangup(err, failure);
        const bool lineNews = commPending_ && comm_->Settle(0);
        if (lineNews)
            HarvestComm();
        if (wantReadable && (!held_.empty() || (!readPending_ && stat.cbInQue > 0)))
            return Wake::Readable;
        if (lineNews)
            return Wake::Timeout; // the watcher looks at the lines after every wake
        w.Add(interrupt_.Handle());
        if (wantReadable) {
            if (!readPending_ && !StartRead(&failure, &w.retryRead))
                return Hangup(err, failure);
            if (!held_.empty())
                return Wake::Readable;
            if (readPending_)
                w.Add(read_->event.Handle());
        }
        if (commWorks_ && (commPending_ || StartCommWait()))
            w.comm = w.Add(comm_->event.Handle());
        return std::nullopt;
    }

    // ClearCommError: the queues, and the line errors since the last call,
    // which it clears; they are added up here, since the watcher compares
    // running totals. Caller holds m_.
    bool Poll(COMSTAT* stat, DWORD* failure)
    {
        if (!statistics_)
            return true;
        DWORD errors = 0;
        if (!api_.ClearCommError(h_, &errors, stat)) {
            *failure = api_.GetLastError();
            return false;
        }
        counters_.frame += (errors & CE_FRAME) != 0;
        counters_.overrun += (errors & CE_OVERRUN) != 0;
        counters_.parity += (errors & CE_RXPARITY) != 0;
        counters_.brk += (errors & CE_BREAK) != 0;
        counters_.bufOverrun += (errors & CE_RXOVER) != 0;
        return true;
    }

    COMSTAT Status(CommOperation what)
    {
        COMSTAT stat{};
        DWORD failure = 0;
        if (!Poll(&stat, &failure))
            throw EVaCommError::System(what, static_cast<int>(failure));
        return stat;
    }

    // Starts the one-byte read that waits for data. An abort at once is no
    // failure (see the top); *retry then asks for another try soon.
    // Caller holds m_.
    bool StartRead(DWORD* failure, bool* retry)
    {
        if (!api_.ReadFile(h_, read_->data.data(), 1, &read_->ov)) {
            const DWORD e = api_.GetLastError();
            if (e == ERROR_OPERATION_ABORTED) {
                *retry = true;
                return true;
            }
            if (e != ERROR_IO_PENDING) {
                *failure = e;
                return false;
            }
        }
        readPending_ = true;
        if (!HarvestRead(failure))
            return false;
        *retry = !readPending_ && held_.empty(); // aborted on completion, without a byte
        return true;
    }

    // Takes the byte of a finished one-byte read into held_, whatever ended
    // the read. False when it failed other than by an abort: the device
    // went away. Caller holds m_.
    bool HarvestRead(DWORD* failure = nullptr)
    {
        if (!readPending_ || !read_->Settle(0))
            return true;
        readPending_ = false;
        DWORD got = 0;
        const BOOL ok = api_.GetOverlappedResult(h_, &read_->ov, &got, FALSE);
        const DWORD e = ok ? 0 : api_.GetLastError();
        if (got == 1)
            held_.push_back(read_->data[0]);
        if (ok || e == ERROR_OPERATION_ABORTED)
            return true;
        if (failure != nullptr)
            *failure = e;
        return false;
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
            ::SetEvent(comm_->event.Handle()); // done at once: report it through the wait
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

    // WaitCommEvent's answer. The lines that changed are counted here: a
    // pulse shorter than the watcher's sampling is gone by the time it
    // looks. Caller holds m_.
    void HarvestComm()
    {
        commPending_ = false;
        DWORD ignored = 0;
        if (!api_.GetOverlappedResult(h_, &comm_->ov, &ignored, FALSE)) {
            if (NotSupported(api_.GetLastError()))
                commWorks_ = false; // the watcher's sampling takes over
            return;
        }
        const DWORD mask = comm_->word;
        counters_.cts += (mask & EV_CTS) != 0;
        counters_.dsr += (mask & EV_DSR) != 0;
        counters_.ring += (mask & EV_RING) != 0;
        counters_.rlsd += (mask & EV_RLSD) != 0;
    }

    Win32CommApi& api_;
    HANDLE h_;
    DCB found_;                            // as the last program left it
    std::optional<COMMTIMEOUTS> timeouts_; // likewise, when the driver told them
    const bool statistics_;                // ClearCommError works
    Event interrupt_{true, comm_text::SettingEventMask};

    std::mutex m_; // the GUI thread reads while the watcher waits
    bool stopped_ = false;
    std::unique_ptr<Operation> read_ = std::make_unique<Operation>(comm_text::SettingEventMask); // one-byte read
    bool readPending_ = false;
    std::string held_; // bytes taken by the one-byte read, not yet handed out
    LineCounters counters_;

    std::unique_ptr<Operation> comm_ = std::make_unique<Operation>(comm_text::SettingEventMask); // WaitCommEvent
    bool commPending_ = false;
    bool commWorks_ = true;
};

} // namespace

std::unique_ptr<SerialDevice> OpenWin32Device(Win32CommApi& api, const std::string& path, int portNum,
                                              const LineSettings& settings)
{
    const HANDLE h = api.Open(std::wstring(path.begin(), path.end()));
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = api.GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            throw EVaCommError::InvalidPort(portNum, static_cast<int>(err));
        throw EVaCommError::CantOpen(portNum, static_cast<int>(err));
    }
    const auto fail = [&](CommOperation what, DWORD err) {
        api.Close(h);
        throw EVaCommError::System(what, static_cast<int>(err));
    };
    // First, since until it has been read a line error that the last
    // program left makes the driver refuse every other call.
    bool statistics = true;
    DWORD errors = 0;
    COMSTAT stat{};
    if (!api.ClearCommError(h, &errors, &stat)) {
        const DWORD err = api.GetLastError();
        if (!NotImplemented(err))
            fail(comm_text::RetrievingStatistics, err);
        statistics = false; // some virtual ports: a port without statistics
    }
    DCB found{};
    found.DCBlength = sizeof found;
    if (!api.GetCommState(h, &found))
        fail(comm_text::ReadingDcb, api.GetLastError());
    std::unique_ptr<Win32Device> device;
    try {
        device = std::make_unique<Win32Device>(api, h, found, statistics);
    } catch (const EVaCommError&) {
        api.Close(h);
        throw;
    }
    device->Configure(settings); // on failure the device's destructor restores and closes
    return device;
}

std::unique_ptr<SerialDevice> OpenSystemDevice(const std::string& path, int portNum, const LineSettings& settings)
{
    return OpenWin32Device(SystemCommApi(), path, portNum, settings);
}

} // namespace sekvor
