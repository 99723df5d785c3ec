#pragma once

// What the serial watcher decides, as plain functions the tests run
// without threads or devices: how to wait, which bytes are news, and which
// events two samples of the modem lines and the driver's counters mean.

#include "serial_device.h"

#include <cstddef>
#include <cstdint>
#include <exception>

namespace sekvor {

// The events the watcher has seen since the last batch, handed to the
// component's handlers in a fixed order.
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

// How often the watcher looks at what the system reports only by polling:
// modem lines and line-error counters, and the output queue after a write.
inline constexpr int SampleIntervalMs = 50;
inline constexpr int TxSampleIntervalMs = 5;

struct WaitPlan {
    bool wantReadable; // let input wake the wait
    int timeoutMs;     // -1: until something happens
};

// Data wakes the watcher by itself; only what the system does not signal
// is sampled, and only while there is something to sample. Bytes reported
// but not yet read keep the line readable, so then only growth of the
// queue, sampled, tells of new ones; so does a line that woke readable
// without bytes (throttled, so as not to spin on it).
WaitPlan PlanWait(bool sampleLines, bool sampleCounters, bool txPending, std::size_t reported, bool throttled);

// Whether the queue holds bytes no data event has told of. `reported`
// (bytes told of and not yet read) shrinks to what is queued: a discard or
// a read may have taken some.
bool NewData(std::size_t queued, std::size_t& reported);

// The events between two samples of the modem lines. A ring is its rising
// edge; the other lines count each change.
void AddLineChanges(const ModemLines& now, const ModemLines& before, EventBatch& b);

// The events between two readings of the driver's running totals; returns
// the line-error bits among them. A line pulse shorter than the sampling
// shows only in the count.
std::uint32_t AddCountedEvents(const LineCounters& now, const LineCounters& before, EventBatch& b);

} // namespace sekvor
