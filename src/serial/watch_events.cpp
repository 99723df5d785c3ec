/*
 * Stateless decisions for the watch loop: PlanWait shapes the next wait, and the other functions
 * compare a fresh sample with the last one to fill the batch. AddLineChanges has to run before
 * AddCountedEvents, because it assigns the line flags that the latter only adds to. No locks are
 * taken here, so the caller guards `reported`.
 */
#include "watch_events.h"

#include <algorithm>

namespace sekvor {

namespace {

// Counters wrap; the difference still says whether anything happened.
bool Changed(std::uint32_t now, std::uint32_t before)
{
    return now - before != 0;
}

} // namespace

WaitPlan PlanWait(bool sampleLines, bool sampleCounters, bool txPending, std::size_t reported, bool throttled)
{
    const bool sample = sampleLines || sampleCounters || txPending || reported > 0 || throttled;
    const int timeout = !sample ? -1 : txPending ? TxSampleIntervalMs : SampleIntervalMs;
    return {reported == 0 && !throttled, timeout};
}

bool NewData(std::size_t queued, std::size_t& reported)
{
    // With 10 reported and 4 queued, reported drops to 4 and nothing is new; 7 queued at the next
    // look is then news.
    reported = std::min(reported, queued);
    return queued > reported;
}

void AddLineChanges(const ModemLines& now, const ModemLines& before, EventBatch& b)
{
    b.cts = now.cts != before.cts;
    b.dsr = now.dsr != before.dsr;
    b.ring = now.ring && !before.ring;
    b.rlsd = now.rlsd != before.rlsd;
}

std::uint32_t AddCountedEvents(const LineCounters& now, const LineCounters& before, EventBatch& b)
{
    std::uint32_t bits = 0;
    if (Changed(now.bufOverrun, before.bufOverrun))
        bits |= comm_errors::RxOver;
    if (Changed(now.overrun, before.overrun))
        bits |= comm_errors::Overrun;
    if (Changed(now.parity, before.parity))
        bits |= comm_errors::RxParity;
    if (Changed(now.frame, before.frame))
        bits |= comm_errors::Frame;
    if (Changed(now.brk, before.brk)) {
        bits |= comm_errors::Break;
        b.brk = true;
    }
    b.error = bits != 0;
    // Or-ed, so an unchanged count cannot erase a change the line samples showed.
    b.cts = b.cts || Changed(now.cts, before.cts);
    b.dsr = b.dsr || Changed(now.dsr, before.dsr);
    b.ring = b.ring || Changed(now.ring, before.ring);
    b.rlsd = b.rlsd || Changed(now.rlsd, before.rlsd);
    return bits;
}

} // namespace sekvor
