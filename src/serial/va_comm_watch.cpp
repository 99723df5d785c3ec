#include "va_comm_session.h"

// The serial component's watcher thread.

#include "comm_error.h"
#include "serial_log.h"

#include <chrono>
#include <utility>

namespace sekvor {

namespace {

// How long a failed query waits for the hang-up that may follow it.
constexpr int HangupGraceLooks = 25;
constexpr int HangupLookIntervalMs = 20;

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
        b.failure = std::make_exception_ptr(EVaCommError::Vanished(hangupErr));
    } else {
        b.failure = std::move(failure);
    }
    return b;
}

// What the watcher carries from one sample to the next.
struct Samples {
    std::optional<ModemLines> lines;
    std::optional<LineCounters> counters;
    std::uint32_t pendingErrors = 0;
    bool throttled = false; // woke readable without bytes: do not spin on it
};

// Looks at the queue, the lines, the counters and the output queue once,
// and says what happened since the last look. Throws when the device
// cannot be asked.
EventBatch Sample(VaComm::Session& s, Samples& last, SerialDevice::Wake wake, bool tx)
{
    SerialDevice& dev = *s.device;
    EventBatch b;
    // New bytes are news, whatever woke us; bytes nobody read are not.
    const std::size_t queued = dev.InputQueued();
    {
        std::lock_guard lock(s.m);
        b.data = NewData(queued, s.reported);
    }
    last.throttled = wake == SerialDevice::Wake::Readable && queued == 0;
    if (last.lines) {
        if (const auto now = dev.GetModemLines()) {
            AddLineChanges(*now, *last.lines, b);
            last.lines = now;
        }
    }
    if (last.counters) {
        if (const auto now = dev.GetCounters()) {
            last.pendingErrors |= AddCountedEvents(*now, *last.counters, b);
            last.counters = now;
        }
    }
    if (tx && dev.OutputQueued() == 0) {
        s.txPending = false;
        b.txEmpty = true;
    }
    if (b.data || b.error) {
        // Read once per batch, like the error mask that reading clears.
        b.errors = std::exchange(last.pendingErrors, 0);
        b.count = dev.InputQueued();
    }
    if (b.data) {
        std::lock_guard lock(s.m);
        s.reported = b.count;
    }
    return b;
}

void WatchUntilDone(VaComm::Session& s)
{
    Samples last{s.initialLines, s.initialCounters};
    for (;;) {
        const bool tx = s.txPending.load();
        std::size_t reported = 0;
        {
            std::lock_guard lock(s.m);
            reported = s.reported;
        }
        const WaitPlan plan = PlanWait(last.lines.has_value(), last.counters.has_value(), tx, reported, last.throttled);
        int err = 0;
        const SerialDevice::Wake wake = s.device->Wait(plan.wantReadable, plan.timeoutMs, &err);
        last.throttled = false;
        if (Stopping(s))
            return;
        if (wake == SerialDevice::Wake::Hangup) {
            qCDebug(lcSerial, "the device hung up (errno %d); the watch ends", err);
            s.gone = true;
            EventBatch b;
            b.failure = std::make_exception_ptr(EVaCommError::Vanished(err));
            HandOver(s, std::move(b));
            return; // a vanished device is reported once; the watch ends
        }
        EventBatch b;
        try {
            b = Sample(s, last, wake, tx);
        } catch (...) {
            HandOver(s, FailureBatch(s, std::current_exception()));
            return;
        }
        if (!b.Empty() && !HandOver(s, std::move(b)))
            return;
    }
}

} // namespace

void Watch(std::shared_ptr<VaComm::Session> session)
{
    WatchUntilDone(*session);
    // The thread ends next, also when the watch ended by itself (a device
    // that went away): nothing the device's waits started may outlive it.
    session->device->EndWaits();
}

} // namespace sekvor
