// The watcher's decisions without threads or devices: how it waits, which
// bytes are news, and what two samples of the lines and counters mean.

#include "serial/watch_events.h"

#include <gtest/gtest.h>

using namespace sekvor;

namespace {

TEST(WatchEvents, WaitsAsLongAsNothingNeedsSampling)
{
    const struct {
        const char* name;
        bool lines, counters, tx;
        std::size_t reported;
        bool throttled;
        WaitPlan plan;
    } rows[] = {
        // A pseudo-terminal: no lines, no counters; data wakes the wait.
        {"nothing to sample", false, false, false, 0, false, {true, -1}},
        {"modem lines", true, false, false, 0, false, {true, SampleIntervalMs}},
        {"counters", false, true, false, 0, false, {true, SampleIntervalMs}},
        {"a write to see out", false, false, true, 0, false, {true, TxSampleIntervalMs}},
        // Unread bytes keep the line readable: only the queue's growth tells.
        {"bytes told of, unread", false, false, false, 3, false, {false, SampleIntervalMs}},
        {"readable without bytes", false, false, false, 0, true, {false, SampleIntervalMs}},
    };
    for (const auto& r : rows) {
        const WaitPlan plan = PlanWait(r.lines, r.counters, r.tx, r.reported, r.throttled);
        EXPECT_EQ(plan.wantReadable, r.plan.wantReadable) << r.name;
        EXPECT_EQ(plan.timeoutMs, r.plan.timeoutMs) << r.name;
    }
}

TEST(WatchEvents, OnlyBytesNobodyToldOfAreNews)
{
    const struct {
        const char* name;
        std::size_t queued, reported;
        bool news;
        std::size_t reportedAfter;
    } rows[] = {
        {"first bytes", 2, 0, true, 0},          {"the same bytes, unread", 2, 2, false, 2},
        {"one more arrived", 3, 2, true, 2},     {"read meanwhile", 0, 2, false, 0},
        {"read, then one more", 1, 2, false, 1}, // the queue shrank: the rest was taken
    };
    for (const auto& r : rows) {
        std::size_t reported = r.reported;
        EXPECT_EQ(NewData(r.queued, reported), r.news) << r.name;
        EXPECT_EQ(reported, r.reportedAfter) << r.name;
    }
}

TEST(WatchEvents, LineSamplesGiveChangesAndARingsRisingEdge)
{
    EventBatch b;
    AddLineChanges({true, false, true, false}, {false, false, false, false}, b);
    EXPECT_TRUE(b.cts);
    EXPECT_FALSE(b.dsr);
    EXPECT_TRUE(b.ring);
    EXPECT_FALSE(b.rlsd);
    EventBatch fall;
    AddLineChanges({false, true, false, true}, {true, false, true, false}, fall);
    EXPECT_TRUE(fall.cts && fall.dsr && fall.rlsd);
    EXPECT_FALSE(fall.ring); // the ring ending is no ring
}

TEST(WatchEvents, CountersGiveTheErrorBitsAndShortPulses)
{
    const struct {
        const char* name;
        LineCounters now;
        std::uint32_t bits;
        bool brk, cts, ring;
    } rows[] = {
        {"nothing", {}, 0, false, false, false},
        {"framing", {1, 0, 0, 0, 0}, comm_errors::Frame, false, false, false},
        {"overrun and parity", {0, 2, 1, 0, 0}, comm_errors::Overrun | comm_errors::RxParity, false, false, false},
        {"break", {0, 0, 0, 1, 0}, comm_errors::Break, true, false, false},
        {"buffer overrun", {0, 0, 0, 0, 7}, comm_errors::RxOver, false, false, false},
        // Between two samples the line went and came back: only the count saw it.
        {"a CTS pulse", {0, 0, 0, 0, 0, 2, 0, 0, 0}, 0, false, true, false},
        {"a short ring", {0, 0, 0, 0, 0, 0, 0, 1, 0}, 0, false, false, true},
    };
    for (const auto& r : rows) {
        EventBatch b;
        EXPECT_EQ(AddCountedEvents(r.now, LineCounters{}, b), r.bits) << r.name;
        EXPECT_EQ(b.error, r.bits != 0) << r.name;
        EXPECT_EQ(b.brk, r.brk) << r.name;
        EXPECT_EQ(b.cts, r.cts) << r.name;
        EXPECT_EQ(b.ring, r.ring) << r.name;
    }
    // The driver's totals wrap: a change across the wrap is still a change.
    EventBatch wrapped;
    EXPECT_EQ(AddCountedEvents({0, 0, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0, 0}, wrapped), comm_errors::Frame);
}

} // namespace
