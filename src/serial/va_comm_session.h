#pragma once

// Inside the serial component: one open port's session, which the GUI
// thread and the watcher thread share, and the watcher itself
// (va_comm_watch.cpp).

#include "serial_device.h"
#include "va_comm.h"
#include "watch_events.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace sekvor {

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

// The watcher thread: waits for line events, hands each batch to the
// owner's thread and waits until its handlers have run, until the session
// is stopped or the device goes away.
void Watch(std::shared_ptr<VaComm::Session> session);

} // namespace sekvor
