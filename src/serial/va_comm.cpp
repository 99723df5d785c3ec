#include "va_comm.h"

#include "comm_error.h"
#include "port_discovery.h"
#include "serial_log.h"
#include "system_device.h"
#include "termination_signals.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

Q_LOGGING_CATEGORY(lcSerial, "sekvor.serial", QtWarningMsg)

namespace sekvor {

namespace {

// How often the watcher looks at what the system reports only by polling:
// modem lines and line-error counters, and the output queue after a write.
constexpr int SampleIntervalMs = 50;
constexpr int TxSampleIntervalMs = 5;

// How long a failed query waits for the hang-up that may follow it.
constexpr int HangupGraceLooks = 25;
constexpr int HangupLookIntervalMs = 20;

struct EventBatch {
    bool error = false;
    bool data = false;
    bool cts = false;
    bool dsr = false;
    bool ring = false;
    bool rlsd = false;
    bool txEmpty = false;
    bool brk = false;
    std::uint32_t errors = 0;
    std::size_t count = 0;
    std::exception_ptr failure; // ends the batch before any handler runs

    bool Empty() const { return !(error || data || cts || dsr || ring || rlsd || txEmpty || brk || failure); }
};

std::uint32_t Delta(std::uint32_t now, std::uint32_t before)
{
    return now - before;
}

// Bytes that waited in the input queue before the port opened answer no
// frame of this session: a unit that answered after an earlier run gave up
// would otherwise pass its late 03 off as the answer to the next frame.
void DiscardStaleInput(SerialDevice& device, int portNum)
{
    if (const std::size_t queued = device.InputQueued()) {
        const std::string stale = device.Read(queued);
        std::string hex;
        for (std::size_t i = 0; i < stale.size() && i < 16; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, " %02X", static_cast<unsigned char>(stale[i]));
            hex += byte;
        }
        qCDebug(lcSerial, "COM%d: discarded %zu byte(s) that waited before the port opened:%s%s", portNum, stale.size(),
                hex.c_str(), stale.size() > 16 ? " ..." : "");
    }
    device.Discard(); // what the driver still held
}

// The line events between two samples of the modem lines.
void AddLineChanges(const ModemLines& now, const ModemLines& before, EventBatch& b)
{
    b.cts = now.cts != before.cts;
    b.dsr = now.dsr != before.dsr;
    b.ring = now.ring && !before.ring; // a ring is its rising edge
    b.rlsd = now.rlsd != before.rlsd;
}

// The events between two readings of the driver's running totals; returns
// the line-error bits among them.
std::uint32_t AddCountedEvents(const LineCounters& now, const LineCounters& before, EventBatch& b)
{
    std::uint32_t bits = 0;
    if (Delta(now.bufOverrun, before.bufOverrun))
        bits |= comm_errors::RxOver;
    if (Delta(now.overrun, before.overrun))
        bits |= comm_errors::Overrun;
    if (Delta(now.parity, before.parity))
        bits |= comm_errors::RxParity;
    if (Delta(now.frame, before.frame))
        bits |= comm_errors::Frame;
    if (Delta(now.brk, before.brk)) {
        bits |= comm_errors::Break;
        b.brk = true;
    }
    b.error = bits != 0;
    // A line pulse shorter than the sampling shows only in the count.
    b.cts = b.cts || Delta(now.cts, before.cts) != 0;
    b.dsr = b.dsr || Delta(now.dsr, before.dsr) != 0;
    b.ring = b.ring || Delta(now.ring, before.ring) != 0;
    b.rlsd = b.rlsd || Delta(now.rlsd, before.rlsd) != 0;
    return bits;
}

} // namespace

struct VaComm::Session {
    std::unique_ptr<SerialDevice> device;
    std::string path;   // what COMn resolved to when it was opened
    std::string target; // the device node behind it
    // Emits BatchPending for the owner's thread; set before the watcher
    // starts, called only by it.
    std::function<void()> notify;
    std::thread watcher;

    std::mutex m;
    std::condition_variable cv;
    bool stop = false;                 // guarded by m
    bool busy = false;                 // a batch waits for or runs its handlers; guarded by m
    std::optional<EventBatch> pending; // guarded by m
    // Queued bytes already reported by a data event and not yet read: the
    // oldest ones in the queue. Only bytes beyond them are news. Counting
    // what ReadAvailable takes, rather than looking at the queue after the
    // handlers, keeps a byte that arrives right after a read from being
    // mistaken for an old one. Guarded by m.
    std::size_t reported = 0;

    std::atomic<bool> txPending{false};
    std::atomic<bool> gone{false}; // the device vanished under us

    // What the lines and counters were when the port opened: every change
    // after OpenPort has returned is an event.
    std::optional<ModemLines> initialLines;
    std::optional<LineCounters> initialCounters;
};

namespace {

// Hands a batch to the GUI thread and waits until its handlers have run or
// the port is being closed. False when the watcher is to stop.
bool HandOver(VaComm::Session& s, EventBatch batch)
{
    std::unique_lock lock(s.m);
    if (s.stop)
        return false;
    s.pending = std::move(batch);
    s.busy = true;
    s.notify();
    s.cv.wait(lock, [&] { return !s.busy || s.stop; });
    return !s.stop;
}

bool Stopping(VaComm::Session& s)
{
    std::lock_guard lock(s.m);
    return s.stop;
}

// Whether the device hung up, at once or within a moment. A USB adapter's
// driver refuses a query as soon as the adapter is pulled out (ftdi_sio's
// modem-status request fails with EIO), a little before the tty hangs up.
bool HangsUp(VaComm::Session& s, int* err)
{
    for (int look = 0; look < HangupGraceLooks; ++look) {
        if (look > 0) {
            if (Stopping(s))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(HangupLookIntervalMs));
        }
        if (s.device->Wait(false, 0, err) == SerialDevice::Wake::Hangup)
            return true;
    }
    return false;
}

// The queue state cannot be read: the device is as good as gone. When it
// hangs up, say so the way a vanished device is always reported, whichever
// query happened to notice first.
EventBatch FailureBatch(VaComm::Session& s, std::exception_ptr failure)
{
    EventBatch b;
    int hangupErr = 0;
    if (HangsUp(s, &hangupErr)) {
        s.gone = true;
        b.failure = std::make_exception_ptr(EVaCommError::System(comm_text::ReadError, hangupErr));
    } else {
        b.failure = std::move(failure);
    }
    return b;
}

void WatchUntilDone(VaComm::Session& s)
{
    SerialDevice& dev = *s.device;
    std::optional<ModemLines> lines = s.initialLines;
    std::optional<LineCounters> counters = s.initialCounters;
    std::uint32_t pendingErrors = 0;
    bool throttle = false; // readable without bytes: do not spin on it

    for (;;) {
        const bool tx = s.txPending.load();
        std::size_t reported = 0;
        {
            std::lock_guard lock(s.m);
            reported = s.reported;
        }
        // Data wakes us by itself; only what the system does not signal is
        // sampled, and only while there is something to sample. Bytes that
        // were reported but not read keep the line readable, so then only
        // growth of the queue, sampled, tells of new ones.
        const bool sample = lines || counters || tx || reported > 0 || throttle;
        const int timeout = !sample ? -1 : tx ? TxSampleIntervalMs : SampleIntervalMs;
        int err = 0;
        const SerialDevice::Wake wake = dev.Wait(reported == 0 && !throttle, timeout, &err);
        throttle = false;
        if (Stopping(s))
            return;

        EventBatch b;
        if (wake == SerialDevice::Wake::Hangup) {
            qCDebug(lcSerial, "the device hung up (errno %d); the watch ends", err);
            s.gone = true;
            b.failure = std::make_exception_ptr(EVaCommError::System(comm_text::ReadError, err));
            HandOver(s, std::move(b));
            return; // a vanished device is reported once; the watch ends
        }
        try {
            // New bytes are news, whatever woke us; bytes nobody read are not.
            const std::size_t queued = dev.InputQueued();
            {
                std::lock_guard lock(s.m);
                s.reported = std::min(s.reported, queued); // a discard or a read elsewhere
                b.data = queued > s.reported;
            }
            throttle = wake == SerialDevice::Wake::Readable && queued == 0;
            if (lines) {
                if (const auto now = dev.GetModemLines()) {
                    AddLineChanges(*now, *lines, b);
                    lines = now;
                }
            }
            if (counters) {
                if (const auto now = dev.GetCounters()) {
                    pendingErrors |= AddCountedEvents(*now, *counters, b);
                    counters = now;
                }
            }
            if (tx && dev.OutputQueued() == 0) {
                s.txPending = false;
                b.txEmpty = true;
            }
            if (b.data || b.error) {
                // Read once per batch, like the error mask that reading clears.
                b.errors = std::exchange(pendingErrors, 0);
                b.count = dev.InputQueued();
            }
            if (b.data) {
                std::lock_guard lock(s.m);
                s.reported = b.count;
            }
        } catch (...) {
            HandOver(s, FailureBatch(s, std::current_exception()));
            return;
        }
        if (b.Empty())
            continue;
        if (!HandOver(s, std::move(b)))
            return;
    }
}

void Watch(std::shared_ptr<VaComm::Session> session)
{
    WatchUntilDone(*session);
    // The thread ends next, also when the watch ended by itself (a device
    // that went away): nothing the device's waits started may outlive it.
    session->device->EndWaits();
}

} // namespace

VaComm::VaComm(QObject* parent) : VaComm(PortResolver(PortResolver::DefaultPortFolder()), &OpenSystemDevice, parent) {}

VaComm::VaComm(PortResolver resolver, DeviceOpener opener, QObject* parent)
    : QObject(parent), resolver_(std::move(resolver)), opener_(std::move(opener))
{
    connect(
        this, &VaComm::BatchPending, this, [this] { DispatchPending(); }, Qt::QueuedConnection);
}

VaComm::~VaComm()
{
    if (session_) {
        // Going away with the port open: release the device, tell nobody.
        StopSession(*session_);
        session_->device.reset();
        session_.reset();
    }
}

void VaComm::OpenPort()
{
    if (session_)
        throw EVaCommError::PortIsOpen();
    const std::optional<std::string> path = resolver_.Resolve(portNum_);
    if (!path)
        throw EVaCommError::InvalidPort(portNum_);

    auto session = std::make_shared<Session>();
    session->device = opener_(*path, portNum_, settings_);
    session->path = *path;
    session->target = CanonicalPath(*path);
    DiscardStaleInput(*session->device, portNum_);
    // A queued signal: Qt carries it to this object's thread (and drops it
    // if the object goes first, though the destructor joins the watcher
    // before that anyway); the batch itself travels under the session's
    // mutex. A signal left over from an earlier session finds nothing
    // pending and does nothing.
    session->notify = [this] { emit BatchPending(); };
    try {
        session->initialLines = session->device->GetModemLines();
    } catch (const EVaCommError&) {
        // Lines we cannot read never change as far as events go.
    }
    session->initialCounters = session->device->GetCounters();
    // The watcher never takes SIGINT, SIGTERM or SIGHUP: they are for the
    // thread that runs the event loop, and a watcher blocked in a wait
    // could sit on one.
    try {
        WithoutTerminationSignals([&] { session->watcher = std::thread(Watch, session); });
    } catch (const std::system_error& e) {
        throw EVaCommError::System(comm_text::SettingEventMask, e.code().value());
    }
    session_ = std::move(session);
    qCDebug(lcSerial, "COM%d opened: %s", portNum_, path->c_str());
    if (OnOpen)
        OnOpen();
}

void VaComm::StopSession(Session& session)
{
    {
        std::lock_guard lock(session.m);
        session.stop = true;
    }
    session.cv.notify_all();
    // The watcher's pending waits end before the join: a system that makes
    // a thread's exit wait for its I/O would otherwise hang here.
    session.device->EndWaits();
    if (session.watcher.joinable())
        session.watcher.join();
}

void VaComm::ClosePort()
{
    if (!session_)
        return;
    std::shared_ptr<Session> session = std::move(session_);
    StopSession(*session);
    std::exception_ptr failure;
    if (!session->gone) {
        try {
            session->device->Discard();
        } catch (const EVaCommError&) {
            failure = std::current_exception();
        }
    }
    // The device is released even when discarding failed, so the port is
    // free again and a second close is harmless.
    session->device.reset();
    qCDebug(lcSerial, "COM%d closed%s", portNum_, failure ? " after a failed discard" : "");
    if (failure)
        std::rethrow_exception(failure);
    if (OnClose)
        OnClose();
}

void VaComm::SetPortNum(int portNum)
{
    if (portNum == portNum_)
        return;
    if (session_)
        throw EVaCommError::PortIsOpen();
    portNum_ = portNum;
}

void VaComm::ApplySettings()
{
    if (session_)
        session_->device->Apply(settings_);
}

void VaComm::SetBaudrate(Baudrate v)
{
    settings_.baudrate = v;
    ApplySettings();
}
void VaComm::SetDatabits(Databits v)
{
    settings_.databits = v;
    ApplySettings();
}
void VaComm::SetStopbits(Stopbits v)
{
    settings_.stopbits = v;
    ApplySettings();
}
void VaComm::SetParity(Parity v)
{
    settings_.parity = v;
    ApplySettings();
}
void VaComm::SetFlowControl(FlowControl v)
{
    settings_.flowControl = v;
    ApplySettings();
}
void VaComm::SetDTRControl(DTRControl v)
{
    settings_.dtrControl = v;
    ApplySettings();
}
void VaComm::SetRTSControl(RTSControl v)
{
    settings_.rtsControl = v;
    ApplySettings();
}

std::string VaComm::DevicePath() const
{
    return session_ ? session_->path : std::string();
}

std::string VaComm::DeviceTarget() const
{
    return session_ ? session_->target : std::string();
}

bool VaComm::SendString(const std::string& bytes)
{
    if (!session_)
        throw EVaCommError::NotOpen(comm_text::WriteError);
    const std::size_t written = session_->device->Write(bytes, WriteTimeout);
    qCDebug(lcSerial, "wrote %zu of %zu bytes", written, bytes.size());
    if (written > 0) {
        session_->txPending = true;
        session_->device->Interrupt();
    }
    return written == bytes.size();
}

std::string VaComm::ReadAvailable()
{
    if (!session_)
        return {};
    Session& s = *session_;
    const std::size_t queued = s.device->InputQueued();
    if (queued == 0)
        return {};
    std::string bytes = s.device->Read(queued);
    qCDebug(lcSerial, "read %zu bytes, the first %02X", bytes.size(),
            bytes.empty() ? 0u : static_cast<unsigned char>(bytes.front()));
    std::lock_guard lock(s.m);
    s.reported -= std::min(s.reported, bytes.size());
    return bytes;
}

bool VaComm::LineIsOn(ModemLine line)
{
    if (!session_)
        return false;
    const std::optional<ModemLines> lines = session_->device->GetModemLines();
    if (!lines)
        return false;
    switch (line) {
    case ModemLine::Cts: return lines->cts;
    case ModemLine::Dsr: return lines->dsr;
    case ModemLine::Ring: return lines->ring;
    case ModemLine::Rlsd: return lines->rlsd;
    }
    return false;
}

void VaComm::Report(std::exception_ptr error)
{
    try {
        if (OnException) {
            OnException(error);
            return;
        }
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("sekvor: serial error: %s", e.what());
    } catch (...) {
        qWarning("sekvor: unknown serial error");
    }
}

void VaComm::DispatchPending()
{
    const std::shared_ptr<Session> session = session_;
    if (!session)
        return;
    std::optional<EventBatch> batch;
    {
        std::lock_guard lock(session->m);
        batch.swap(session->pending);
    }
    if (!batch)
        return;

    // Whatever the handlers do, the watcher is let go when they are done.
    struct Release {
        Session& s;
        ~Release()
        {
            {
                std::lock_guard lock(s.m);
                s.busy = false;
            }
            s.cv.notify_all();
        }
    } release{*session};

    // A handler may close (or close and reopen) the port; the rest of the
    // batch then belongs to a port that no longer exists.
    const auto closed = [&] { return session_ != session; };
    const auto run = [&](bool inBatch, const std::function<void()>& handler) {
        if (inBatch && handler && !closed())
            handler();
    };
    try {
        if (batch->failure)
            std::rethrow_exception(batch->failure);
        if (batch->error && OnError && !closed())
            OnError(batch->errors);
        if (batch->data && batch->count > 0 && OnData && !closed())
            OnData(static_cast<int>(batch->count));
        run(batch->cts, OnCts);
        run(batch->dsr, OnDsr);
        run(batch->ring, OnRing);
        run(batch->rlsd, OnRlsd);
        run(batch->txEmpty, OnTxEmpty);
        run(batch->brk, OnBreak);
    } catch (...) {
        Report(std::current_exception());
    }
}

} // namespace sekvor
