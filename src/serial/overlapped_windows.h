#pragma once

// Overlapped operations of the Windows backend: their events, how long they
// are waited for, and what becomes of one a driver never ends.

#include "comm_error.h"
#include "win32_comm_api.h"

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace sekvor {

// An event object owned here; manual reset unless asked, as overlapped I/O
// wants. A system out of event objects fails the operation that needed one
// with `what` (a NULL event would make every wait on it fail at once, and
// the watcher spin).
class Event {
public:
    Event(bool autoReset, CommOperation what);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    HANDLE Handle() const { return h_; }

private:
    HANDLE h_;
};

// One overlapped operation: its OVERLAPPED, its event and the bytes the
// driver reads or writes, on the heap, so that they can outlive a call whose
// operation the driver never ends.
struct Operation {
    explicit Operation(CommOperation what);

    Event event;
    OVERLAPPED ov{};
    std::string data;
    DWORD word = 0; // WaitCommEvent's event mask

    // Whether the operation has ended, waiting at most ms for it.
    bool Settle(DWORD ms) const;
};

// How long a cancelled operation may take to end before it is left to the
// driver. Cancelling is quick on every driver that honours it.
inline constexpr DWORD CancelSettleMs = 100;

// Waits until each operation given (null ones are skipped) has ended, all
// within one deadline of ms. True when they all ended.
bool SettleAll(std::initializer_list<const Operation*> ops, DWORD ms);

// How a bounded wait for an operation ended.
enum class Ending {
    ByItself,  // within the time
    Cancelled, // cancelled at the deadline, and ended then
    Stuck,     // cancelled at the deadline and still not ended
};

// Waits up to ms for op to end; then cancels it and gives it CancelSettleMs
// more. The whole call stays within ms + CancelSettleMs.
Ending AwaitOrCancel(Win32CommApi& api, HANDLE h, Operation& op, DWORD ms);

// One overlapped write of all bytes, waited for at most ms (plus
// CancelSettleMs). Returns the bytes written: fewer when the wait ran out,
// none when the driver ignores the cancel too. Raises "Write error" when the
// system refuses the write or the driver ends it by itself without
// finishing it (an unplug, a purge).
std::size_t OverlappedWrite(Win32CommApi& api, HANDLE h, const std::string& bytes, DWORD ms);

// One overlapped read of up to want bytes, waited for at most ms (plus
// CancelSettleMs), appended to out. Every byte the driver delivered is
// kept, whatever ended the read; an abort (995) is no failure, and another
// failure is raised as "Read error" only when out holds nothing to hand
// over.
void OverlappedRead(Win32CommApi& api, HANDLE h, DWORD want, DWORD ms, std::string& out);

// An operation the driver has not ended, even cancelled, keeps its memory:
// freeing it would let the driver write into freed memory later, and
// waiting could take forever. The memory is left to the driver.
void LeaveToDriver(std::unique_ptr<Operation> op);

} // namespace sekvor
