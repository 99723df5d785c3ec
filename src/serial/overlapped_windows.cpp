/*
 * Runs overlapped reads and writes against a deadline and keeps the memory the driver uses alive
 * for as long as the driver may touch it. OverlappedWrite and OverlappedRead put an Operation on
 * the heap, start it, wait through AwaitOrCancel and then fetch the byte count. An operation that
 * ends as Stuck goes to LeaveToDriver instead, and its result is not asked for.
 */
#include "overlapped_windows.h"

#include "comm_error.h"

#include <algorithm>
#include <vector>

namespace sekvor {

Event::Event(bool autoReset, CommOperation what) : h_(::CreateEventW(nullptr, autoReset ? FALSE : TRUE, FALSE, nullptr))
{
    if (h_ == nullptr)
        throw EVaCommError::System(what, static_cast<int>(::GetLastError()));
}

Event::~Event()
{
    ::CloseHandle(h_);
}

Operation::Operation(CommOperation what) : event(false, what)
{
    // The event is manual reset, so it stays signalled after a wait and a later Settle or
    // SettleAll still sees that the operation ended.
    ov.hEvent = event.Handle();
}

bool Operation::Settle(DWORD ms) const
{
    return ::WaitForSingleObject(event.Handle(), ms) == WAIT_OBJECT_0;
}

bool SettleAll(std::initializer_list<const Operation*> ops, DWORD ms)
{
    std::vector<HANDLE> events;
    for (const Operation* op : ops) {
        if (op != nullptr)
            events.push_back(op->event.Handle());
    }
    if (events.empty())
        return true;
    // When all events are signalled the result lies below WAIT_OBJECT_0 plus their count; a
    // timeout or a failed wait gives a larger value. With two events only 0 and 1 mean success.
    return ::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), TRUE, ms) <
           WAIT_OBJECT_0 + events.size();
}

Ending AwaitOrCancel(Win32CommApi& api, HANDLE h, Operation& op, DWORD ms)
{
    if (op.Settle(ms))
        return Ending::ByItself;
    // The cancel is only a request, so its result is ignored and the event decides. An operation
    // that completes just before the cancel is also reported as Cancelled.
    api.CancelIoEx(h, &op.ov);
    return op.Settle(CancelSettleMs) ? Ending::Cancelled : Ending::Stuck;
}

std::size_t OverlappedWrite(Win32CommApi& api, HANDLE h, const std::string& bytes, DWORD ms)
{
    if (bytes.empty())
        return 0;
    auto op = std::make_unique<Operation>(comm_text::WriteError);
    // The driver reads from this copy, because the caller's string may be gone while a stuck write
    // is still pending.
    op->data = bytes;
    if (!api.WriteFile(h, op->data.data(), static_cast<DWORD>(op->data.size()), &op->ov) &&
        api.GetLastError() != ERROR_IO_PENDING)
        throw EVaCommError::System(comm_text::WriteError, static_cast<int>(api.GetLastError()));
    const Ending ending = AwaitOrCancel(api, h, *op, ms);
    if (ending == Ending::Stuck) {
        LeaveToDriver(std::move(op)); // how much went out is unknown
        return 0;
    }
    DWORD written = 0;
    if (!api.GetOverlappedResult(h, &op->ov, &written, FALSE)) {
        // Ended by our cancel at the deadline: what went out within the
        // time counts. Ended by the driver: refused.
        const DWORD error = api.GetLastError();
        // Both tests are needed: a purge also ends a write with ERROR_OPERATION_ABORTED, but then
        // the ending is ByItself and the error is raised.
        if (error != ERROR_OPERATION_ABORTED || ending != Ending::Cancelled)
            throw EVaCommError::System(comm_text::WriteError, static_cast<int>(error));
    }
    return std::min<std::size_t>(written, bytes.size());
}

void OverlappedRead(Win32CommApi& api, HANDLE h, DWORD want, DWORD ms, std::string& out)
{
    auto op = std::make_unique<Operation>(comm_text::ReadError);
    op->data.resize(want);
    const auto fail = [&](DWORD error) {
        if (error != ERROR_OPERATION_ABORTED && out.empty())
            throw EVaCommError::System(comm_text::ReadError, static_cast<int>(error));
    };
    if (!api.ReadFile(h, op->data.data(), want, &op->ov) && api.GetLastError() != ERROR_IO_PENDING) {
        fail(api.GetLastError());
        return;
    }
    if (AwaitOrCancel(api, h, *op, ms) == Ending::Stuck) {
        LeaveToDriver(std::move(op));
        return;
    }
    DWORD got = 0;
    const BOOL ok = api.GetOverlappedResult(h, &op->ov, &got, FALSE);
    const DWORD error = ok ? 0 : api.GetLastError();
    // Appended before fail looks at out, so bytes that arrived along with an error keep it from
    // being raised.
    out.append(op->data, 0, std::min(got, want));
    if (!ok)
        fail(error);
}

void LeaveToDriver(std::unique_ptr<Operation> op)
{
    op.release(); // NOLINT(bugprone-unused-return-value): the driver may still write into it
}

} // namespace sekvor
