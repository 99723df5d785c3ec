/*
 * Plays a serial driver in memory: the test scripts it, and the backend drives it through the
 * overridden calls. An overlapped operation goes from Start into pending_, and Finish later moves
 * it to results_ and sets its event, where GetOverlappedResult collects it once. What ends an
 * operation may be the call itself, arriving bytes, an event, a cancel, a purge, a close or the
 * end of the thread that started it. The port's state is guarded by m_, and the private helpers
 * that touch it expect the caller to hold that lock. liveMutex is taken before m_, not the other
 * way round.
 */
#include "fake_comm_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace sekvor::test {

namespace {

// It only has to differ from INVALID_HANDLE_VALUE: the calls below ignore their handle argument,
// and it does not reach the system.
const HANDLE FakeHandle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x5e4));

// The driver's input queue until SetupComm asks for another.
constexpr DWORD DefaultInQueue = 4096;

// How long the fake lets GetOverlappedResult(..., TRUE) wait before it
// calls the wait endless.
constexpr DWORD EndlessMs = 5000;

// One for each thread, as the system keeps it, so a failure in a reading thread cannot replace the
// error another thread is about to ask for.
thread_local DWORD lastError = 0;

// The fakes alive now: a thread that started an operation tells them when
// it ends.
std::mutex liveMutex;
std::set<FakeComm*> live;

// Fiber-local storage's callback runs as a thread ends, before the thread
// counts as ended (and a join returns). MinGW's thread_local destructors
// would not do: they may run after the thread's storage is freed.
void WINAPI ThreadEnding(void* watched)
{
    if (watched == nullptr)
        return;
    // Held through the loop, so that no fake can be destroyed while its ThreadEnds runs.
    std::lock_guard lock(liveMutex);
    for (FakeComm* f : live)
        f->ThreadEnds(::GetCurrentThreadId());
}

// The test's own thread ends with the process, after every fake.
const DWORD mainThread = ::GetCurrentThreadId();

void WatchThisThread()
{
    // One slot serves the whole process, but each thread has its own value in it. The value only
    // has to be non-null, which makes the system run the callback for that thread.
    static const DWORD slot = ::FlsAlloc(&ThreadEnding);
    if (::GetCurrentThreadId() != mainThread && ::FlsGetValue(slot) == nullptr)
        ::FlsSetValue(slot, reinterpret_cast<void*>(1));
}

// The order must match FakeComm::Kind, whose value is the index. It takes an int because Kind is
// private to the class.
const char* Name(int kind)
{
    static const char* const names[] = {"a read", "a write", "a WaitCommEvent"};
    return names[kind];
}

} // namespace

// SetCommState accepts this DCB unchanged: both limits fit the default queue of 4096, the two
// characters differ, and one stop bit goes with 7 data bits.
DCB WindowsDefaultDcb()
{
    DCB d{};
    d.DCBlength = sizeof d;
    d.BaudRate = CBR_1200;
    d.fBinary = TRUE;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fRtsControl = RTS_CONTROL_ENABLE;
    d.fTXContinueOnXoff = FALSE;
    d.XonLim = 2048;
    d.XoffLim = 512;
    d.ByteSize = 7;
    d.Parity = EVENPARITY;
    d.StopBits = ONESTOPBIT;
    d.XonChar = 0x11;
    d.XoffChar = 0x13;
    return d;
}

FakeComm::FakeComm()
{
    std::lock_guard lock(liveMutex);
    live.insert(this);
}

FakeComm::~FakeComm()
{
    {
        // Once this fake is out of the set, no ending thread can add to faults_, so the loop below
        // reads it without m_.
        std::lock_guard lock(liveMutex);
        live.erase(this);
    }
    for (const std::string& f : faults_)
        ADD_FAILURE() << f;
}

// Bytes beyond the waiting read's size stay queued: with a read of 4 waiting, "ABCDEF" ends it
// with "ABCD" and leaves "EF" for the next ReadFile.
void FakeComm::Arrive(const std::string& bytes)
{
    std::lock_guard lock(m_);
    input_ += bytes;
    if (const Pending* p = Find(Kind::Read); p != nullptr && !neverEnds)
        CompleteRead(*p);
}

// Errors add up until ClearCommError takes them, while the modem status is replaced. An event
// outside the mask, or raised with no wait pending, is not kept for a later WaitCommEvent.
void FakeComm::Raise(DWORD event, DWORD modemStatus, DWORD errors)
{
    std::lock_guard lock(m_);
    modemStatus_ = modemStatus;
    errors_ |= errors;
    if (const Pending* p = Find(Kind::CommWait); p != nullptr && (event & mask_) != 0) {
        *p->mask = event & mask_;
        Finish(p->ov, 0, 0);
    }
}

bool FakeComm::AbortRead(const std::string& carried)
{
    std::lock_guard lock(m_);
    const Pending* p = Find(Kind::Read);
    if (p == nullptr)
        return false;
    // Bytes that do not fit the read's buffer are dropped; they do not go through input_.
    const DWORD n = std::min<DWORD>(p->size, static_cast<DWORD>(carried.size()));
    carried.copy(p->data, n);
    Finish(p->ov, n, ERROR_OPERATION_ABORTED);
    return true;
}

// Only a waiting read is ended here. A pending write or event wait stays pending until something
// else ends it.
void FakeComm::Vanish()
{
    std::lock_guard lock(m_);
    vanished_ = true;
    if (const Pending* p = Find(Kind::Read))
        Finish(p->ov, 0, ERROR_ACCESS_DENIED);
}

// This getter and those after it lock and return copies, so a test can call them while a backend
// thread is inside a call.
int FakeComm::CommWaits()
{
    std::lock_guard lock(m_);
    return commWaits_;
}
int FakeComm::ReadCalls()
{
    std::lock_guard lock(m_);
    return readCalls_;
}
std::string FakeComm::Written()
{
    std::lock_guard lock(m_);
    return written_;
}
bool FakeComm::Closed()
{
    std::lock_guard lock(m_);
    return closed_;
}
DCB FakeComm::State()
{
    std::lock_guard lock(m_);
    return dcb_;
}
COMMTIMEOUTS FakeComm::Timeouts()
{
    std::lock_guard lock(m_);
    return timeouts_;
}
std::pair<DWORD, DWORD> FakeComm::QueuesAsked()
{
    std::lock_guard lock(m_);
    return asked_;
}
int FakeComm::LineRises()
{
    std::lock_guard lock(m_);
    return lineRises_;
}
std::vector<std::string> FakeComm::Faults()
{
    std::lock_guard lock(m_);
    return faults_;
}

HANDLE FakeComm::Open(const std::wstring&)
{
    std::lock_guard lock(m_);
    if (openError != 0) {
        Fail(openError);
        return INVALID_HANDLE_VALUE;
    }
    // The port starts afresh from the script, but received bytes, the event mask and a Vanish
    // carry over from before the open.
    dcb_ = starting;
    timeouts_ = startingTimeouts;
    errors_ = startingErrors;
    inQueue_ = DefaultInQueue;
    // With both lines off, a first SetCommState that enables DTR and RTS counts two rises;
    // repeating it adds none.
    dtr_ = rts_ = false; // the last program's close dropped them
    closed_ = false;
    return FakeHandle;
}

BOOL FakeComm::Close(HANDLE)
{
    std::lock_guard lock(m_);
    closed_ = true;
    // Closing cancels what is still pending, as far as the driver honours it.
    FinishAll(Kind::Read, ERROR_OPERATION_ABORTED, true);
    // What the driver does not honour stays in pending_ after the close, so ThreadEnds can still
    // report it.
    FinishAll(Kind::Write, ERROR_OPERATION_ABORTED, true);
    FinishAll(Kind::CommWait, ERROR_OPERATION_ABORTED, true);
    return TRUE;
}

BOOL FakeComm::SetupComm(HANDLE, DWORD in, DWORD out)
{
    std::lock_guard lock(m_);
    if (Refusing())
        return Fail(ERROR_OPERATION_ABORTED);
    // The request is recorded as made, even if the queue stays larger: asking for 1024 gives
    // asked_ 1024 and leaves inQueue_ at 4096.
    asked_ = {in, out};
    inQueue_ = std::max(inQueue_, in); // the driver keeps a larger queue it has
    return TRUE;
}

BOOL FakeComm::GetCommState(HANDLE, DCB* dcb)
{
    std::lock_guard lock(m_);
    if (Refusing())
        return Fail(ERROR_OPERATION_ABORTED);
    *dcb = dcb_;
    return TRUE;
}

BOOL FakeComm::SetCommState(HANDLE, DCB* dcb)
{
    std::lock_guard lock(m_);
    // This goes by the DCB in force, not the new one: with an error pending, even a DCB that turns
    // fAbortOnError off is refused until ClearCommError has run.
    if (Refusing())
        return Fail(ERROR_OPERATION_ABORTED);
    if (setStateError != 0)
        return Fail(setStateError);
    const bool badStop =
        (dcb->ByteSize == 5 && dcb->StopBits == TWOSTOPBITS) || (dcb->ByteSize > 5 && dcb->StopBits == ONE5STOPBITS);
    // A limit equal to the queue passes; 25000 against 4096 fails. A refusal comes before any
    // change, so the old DCB and line states stay whole.
    if (dcb->XonChar == dcb->XoffChar || dcb->XonLim > inQueue_ || dcb->XoffLim > inQueue_ || badStop)
        return Fail(ERROR_INVALID_PARAMETER);
    const bool dtr = dcb->fDtrControl == DTR_CONTROL_ENABLE || dcb->fDtrControl == DTR_CONTROL_HANDSHAKE;
    const bool rts = dcb->fRtsControl == RTS_CONTROL_ENABLE || dcb->fRtsControl == RTS_CONTROL_HANDSHAKE;
    lineRises_ += (dtr && !dtr_) + (rts && !rts_);
    dtr_ = dtr;
    rts_ = rts;
    dcb_ = *dcb;
    return TRUE;
}

BOOL FakeComm::GetCommTimeouts(HANDLE, COMMTIMEOUTS* t)
{
    std::lock_guard lock(m_);
    if (Refusing())
        return Fail(ERROR_OPERATION_ABORTED);
    *t = timeouts_;
    return TRUE;
}

BOOL FakeComm::SetCommTimeouts(HANDLE, COMMTIMEOUTS* t)
{
    std::lock_guard lock(m_);
    if (Refusing())
        return Fail(ERROR_OPERATION_ABORTED);
    timeouts_ = *t;
    return TRUE;
}

BOOL FakeComm::SetCommMask(HANDLE, DWORD mask)
{
    std::lock_guard lock(m_);
    if (Refusing())
        return Fail(ERROR_OPERATION_ABORTED);
    // The wait ends as a success with mask 0, which the waiter must tell apart from a real event.
    if (const Pending* p = Find(Kind::CommWait); p != nullptr && !neverEnds) {
        *p->mask = 0;
        Finish(p->ov, 0, 0);
    }
    mask_ = mask;
    return TRUE;
}

BOOL FakeComm::WaitCommEvent(HANDLE, DWORD* mask, OVERLAPPED* ov)
{
    std::lock_guard lock(m_);
    ++commWaits_;
    if (Refusing())
        return Fail(ERROR_OPERATION_ABORTED);
    if (waitCommError != 0)
        return Fail(waitCommError);
    // Only one event wait may be pending at a time. The mask pointer is kept and written when the
    // wait ends, so it must stay valid until then.
    if (mask_ == 0 || Find(Kind::CommWait) != nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    Start(Kind::CommWait, ov, nullptr, 0, mask);
    return Fail(ERROR_IO_PENDING);
}

BOOL FakeComm::ClearCommError(HANDLE, DWORD* errors, COMSTAT* stat)
{
    std::lock_guard lock(m_);
    // Failing here leaves errors_ set, so under fAbortOnError the other calls go on being refused.
    if (clearCommErrorError != 0)
        return Fail(clearCommErrorError);
    if (vanished_)
        return Fail(ERROR_ACCESS_DENIED);
    *errors = std::exchange(errors_, 0);
    *stat = COMSTAT{};
    stat->cbInQue = static_cast<DWORD>(input_.size());
    return TRUE;
}

BOOL FakeComm::GetCommModemStatus(HANDLE, DWORD* status)
{
    std::lock_guard lock(m_);
    if (Refusing())
        return Fail(ERROR_OPERATION_ABORTED);
    if (!modemLinesWork)
        return Fail(ERROR_NOT_SUPPORTED);
    *status = modemStatus_;
    return TRUE;
}

BOOL FakeComm::EscapeCommFunction(HANDLE, DWORD)
{
    std::lock_guard lock(m_);
    if (Refusing())
        return Fail(ERROR_OPERATION_ABORTED);
    return modemLinesWork ? TRUE : Fail(ERROR_NOT_SUPPORTED);
}

BOOL FakeComm::PurgeComm(HANDLE, DWORD flags)
{
    std::lock_guard lock(m_);
    if (Refusing())
        return Fail(ERROR_OPERATION_ABORTED);
    if (flags & PURGE_RXCLEAR)
        input_.clear();
    // Unlike a cancel or a close, a purge ends these operations even when the script says the
    // driver does not honour a cancel.
    if (flags & PURGE_RXABORT)
        FinishAll(Kind::Read, ERROR_OPERATION_ABORTED, false);
    if (flags & PURGE_TXABORT)
        FinishAll(Kind::Write, ERROR_OPERATION_ABORTED, false);
    return TRUE;
}

BOOL FakeComm::WriteFile(HANDLE, const void* data, DWORD size, OVERLAPPED* ov)
{
    std::lock_guard lock(m_);
    if (Refusing())
        return Fail(ERROR_OPERATION_ABORTED);
    if (vanished_)
        return Fail(ERROR_ACCESS_DENIED);
    const char* bytes = static_cast<const char*>(data);
    // Started even when it ends at once, so that the event is set and GetOverlappedResult finds a
    // result in that case too.
    Start(Kind::Write, ov, nullptr, size, nullptr);
    switch (writeEnd) {
    case WriteEnd::AtOnce:
        written_.append(bytes, size);
        Finish(ov, size, 0);
        return TRUE;
    case WriteEnd::AbortedByDriver: Finish(ov, 0, ERROR_OPERATION_ABORTED); break;
    // Rounded down: of 5 bytes, 2 go out. CancelIoEx reports the same half as transferred.
    case WriteEnd::CancelledPartly: written_.append(bytes, size / 2); break;
    case WriteEnd::Never: break;
    }
    return Fail(ERROR_IO_PENDING);
}

BOOL FakeComm::ReadFile(HANDLE, void* data, DWORD size, OVERLAPPED* ov)
{
    std::lock_guard lock(m_);
    ++readCalls_;
    if (Refusing())
        return Fail(ERROR_OPERATION_ABORTED);
    if (vanished_)
        return Fail(ERROR_ACCESS_DENIED);
    if (readsAbortedAtOnce > 0) {
        --readsAbortedAtOnce;
        return Fail(ERROR_OPERATION_ABORTED);
    }
    Start(Kind::Read, ov, static_cast<char*>(data), size, nullptr);
    if (!input_.empty() && !neverEnds) {
        CompleteRead(pending_.back());
        return TRUE;
    }
    return Fail(ERROR_IO_PENDING);
}

BOOL FakeComm::GetOverlappedResult(HANDLE, OVERLAPPED* ov, DWORD* done, BOOL wait)
{
    // Waits before taking m_, because whoever ends the operation needs that lock.
    if (wait && ::WaitForSingleObject(ov->hEvent, EndlessMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "GetOverlappedResult waits for an operation the driver never ends: for ever";
        return Fail(ERROR_IO_INCOMPLETE);
    }
    std::lock_guard lock(m_);
    const auto r = results_.find(ov);
    if (r == results_.end())
        return Fail(ERROR_IO_INCOMPLETE);
    *done = r->second.done;
    const DWORD error = r->second.error;
    // A result can be fetched once; asking again gives ERROR_IO_INCOMPLETE.
    results_.erase(r);
    return error == 0 ? TRUE : Fail(error);
}

BOOL FakeComm::CancelIoEx(HANDLE, OVERLAPPED* ov)
{
    std::lock_guard lock(m_);
    bool found = false;
    for (std::size_t i = 0; i < pending_.size();) {
        // A copy, since Finish removes the entry; i then already points at the next one. A null ov
        // matches every pending operation.
        const Pending p = pending_[i];
        if (ov != nullptr && p.ov != ov) {
            ++i;
            continue;
        }
        // Set before asking whether the cancel is honoured: TRUE means only that an operation was
        // found, and it may still be pending.
        found = true;
        if (!Honours(p.kind)) {
            ++i;
            continue;
        }
        const DWORD done = p.kind == Kind::Write && writeEnd == WriteEnd::CancelledPartly ? p.size / 2 : 0;
        Finish(p.ov, done, ERROR_OPERATION_ABORTED); // removes pending_[i]
    }
    return found ? TRUE : Fail(ERROR_NOT_FOUND);
}

DWORD FakeComm::GetLastError()
{
    return lastError;
}

void FakeComm::ThreadEnds(DWORD thread)
{
    std::lock_guard lock(m_);
    for (std::size_t i = 0; i < pending_.size();) {
        const Pending p = pending_[i];
        if (p.thread != thread) {
            ++i;
            continue;
        }
        // The system cancels it and waits until the driver has ended it.
        faults_.push_back(std::string("a thread ended with ") + Name(static_cast<int>(p.kind)) +
                          " pending: the system cancels it and waits for it" +
                          (Honours(p.kind) ? "" : ", here for ever"));
        if (Honours(p.kind))
            Finish(p.ov, 0, ERROR_OPERATION_ABORTED);
        else
            ++i;
    }
}

BOOL FakeComm::Fail(DWORD error)
{
    lastError = error;
    return FALSE;
}

bool FakeComm::Refusing()
{
    // Without fAbortOnError, errors pile up without blocking anything.
    return dcb_.fAbortOnError && errors_ != 0;
}

bool FakeComm::Honours(Kind kind) const
{
    switch (kind) {
    case Kind::Read: return !neverEnds;
    case Kind::Write: return writeEnd != WriteEnd::Never;
    case Kind::CommWait: return !neverEnds && cancelEndsCommWait;
    }
    return true;
}

void FakeComm::Start(Kind kind, OVERLAPPED* ov, char* data, DWORD size, DWORD* mask)
{
    results_.erase(ov); // a new operation in the memory of an old one
    ::ResetEvent(ov->hEvent);
    pending_.push_back({kind, ov, data, size, mask, ::GetCurrentThreadId()});
    WatchThisThread();
}

void FakeComm::Finish(OVERLAPPED* ov, DWORD done, DWORD error)
{
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.ov == ov; }),
                   pending_.end());
    results_[ov] = {done, error};
    ::SetEvent(ov->hEvent);
}

void FakeComm::FinishAll(Kind kind, DWORD error, bool onlyHonoured)
{
    if (onlyHonoured && !Honours(kind))
        return;
    // Searches anew each round, because Finish changes pending_ and makes the pointer from Find
    // invalid.
    while (const Pending* p = Find(kind))
        Finish(p->ov, 0, error);
}

FakeComm::Pending* FakeComm::Find(Kind kind)
{
    const auto p = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& x) { return x.kind == kind; });
    return p == pending_.end() ? nullptr : &*p;
}

void FakeComm::CompleteRead(const Pending& p)
{
    const DWORD n = std::min<DWORD>(p.size, static_cast<DWORD>(input_.size()));
    input_.copy(p.data, n);
    input_.erase(0, n);
    // Must come last: p usually refers into pending_, and Finish removes that entry.
    Finish(p.ov, n, 0);
}

} // namespace sekvor::test
