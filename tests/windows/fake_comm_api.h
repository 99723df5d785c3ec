#pragma once

// A scripted fake of the Win32 communications calls, for the Windows
// backend's tests. It keeps the rules Microsoft documents for these calls
// and for its serial driver sample, which Wine does not enforce, so that a
// backend that breaks one fails here as it would on a real driver:
// - SetCommState refuses XonChar equal to XoffChar, XON/XOFF limits larger
//   than the input queue, and 1.5 stop bits with 6 to 8 data bits or 2 with
//   5 (ERROR_INVALID_PARAMETER);
// - while a line error is pending and the DCB's fAbortOnError is set, every
//   call but ClearCommError fails with ERROR_OPERATION_ABORTED;
// - SetCommMask ends a waiting WaitCommEvent at once, with an empty mask;
//   WaitCommEvent with no event selected is refused;
// - a thread that ends with an operation it started still pending has it
//   cancelled by the system, which waits for it (up to minutes for one a
//   driver never ends): the fake records each such thread end as a fault;
// - GetOverlappedResult with bWait set waits as long as the operation
//   takes: on one that never ends the fake fails the test after 5 s
//   instead of waiting for ever;
// - GetOverlappedResult gives the bytes transferred also when the
//   operation failed.

#include "serial/win32_comm_api.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sekvor::test {

// A DCB as Windows' own port setup leaves one: DTR and RTS on, the default
// XON/XOFF limits and characters.
DCB WindowsDefaultDcb();

class FakeComm final : public Win32CommApi {
public:
    // --- the script: the port as the last program left it ---
    DCB starting = WindowsDefaultDcb();
    COMMTIMEOUTS startingTimeouts{MAXDWORD, 0, 0, 10, 1000};
    DWORD startingErrors = 0; // line errors nobody has read yet

    // --- the script: the driver ---
    DWORD openError = 0;            // Open fails with it
    DWORD setStateError = 0;        // every SetCommState fails with it
    DWORD clearCommErrorError = 0;  // ClearCommError always fails with it (87: some virtual ports)
    DWORD waitCommError = 0;        // WaitCommEvent fails at once with it (50: Wine 8 on a pty)
    bool modemLinesWork = true;     // false: ERROR_NOT_SUPPORTED, as a pty under Wine
    bool cancelEndsCommWait = true; // false: CancelIoEx leaves a waiting WaitCommEvent alone
    bool neverEnds = false;         // reads and event waits never end: not by a cancel, a mask change or a close
    int readsAbortedAtOnce = 0;     // so many ReadFile calls fail at once with 995
    enum class WriteEnd {
        AtOnce,          // all bytes, at once
        AbortedByDriver, // pending, then ended with 995 before any time-out (a purge, an unplug)
        CancelledPartly, // pending with half the bytes out; a cancel ends it with 995
        Never,           // pending for ever; a cancel is ignored
    };
    WriteEnd writeEnd = WriteEnd::AtOnce;

    FakeComm();
    ~FakeComm() override;
    FakeComm(const FakeComm&) = delete;
    FakeComm& operator=(const FakeComm&) = delete;

    // --- what the unit and the line do ---
    void Arrive(const std::string& bytes); // a waiting read takes them
    // The driver reports an event, with the lines and errors as they are now.
    void Raise(DWORD event, DWORD modemStatus, DWORD errors = 0);
    // The driver ends the waiting read with 995, carrying these bytes;
    // false when no read is waiting.
    bool AbortRead(const std::string& carried);
    void Vanish(); // what a pulled USB adapter answers from now on

    // --- what the backend did ---
    int CommWaits();
    int ReadCalls();
    std::string Written();
    bool Closed();
    DCB State();
    COMMTIMEOUTS Timeouts();
    std::pair<DWORD, DWORD> QueuesAsked(); // SetupComm's sizes
    int LineRises();                       // DTR or RTS turned on by a SetCommState
    std::vector<std::string> Faults();     // threads that ended with an operation pending

    // --- the calls ---
    HANDLE Open(const std::wstring& name) override;
    BOOL Close(HANDLE h) override;
    BOOL SetupComm(HANDLE h, DWORD in, DWORD out) override;
    BOOL GetCommState(HANDLE h, DCB* dcb) override;
    BOOL SetCommState(HANDLE h, DCB* dcb) override;
    BOOL GetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) override;
    BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) override;
    BOOL SetCommMask(HANDLE h, DWORD mask) override;
    BOOL WaitCommEvent(HANDLE h, DWORD* mask, OVERLAPPED* ov) override;
    BOOL ClearCommError(HANDLE h, DWORD* errors, COMSTAT* stat) override;
    BOOL GetCommModemStatus(HANDLE h, DWORD* status) override;
    BOOL EscapeCommFunction(HANDLE h, DWORD function) override;
    BOOL PurgeComm(HANDLE h, DWORD flags) override;
    BOOL WriteFile(HANDLE h, const void* data, DWORD size, OVERLAPPED* ov) override;
    BOOL ReadFile(HANDLE h, void* data, DWORD size, OVERLAPPED* ov) override;
    BOOL GetOverlappedResult(HANDLE h, OVERLAPPED* ov, DWORD* done, BOOL wait) override;
    BOOL CancelIoEx(HANDLE h, OVERLAPPED* ov) override;
    DWORD GetLastError() override;

    // Called when a thread that started an operation (here or on another
    // fake) ends.
    void ThreadEnds(DWORD thread);

private:
    enum class Kind { Read, Write, CommWait };
    struct Pending {
        Kind kind;
        OVERLAPPED* ov;
        char* data;
        DWORD size;
        DWORD* mask;
        DWORD thread; // that started it
    };
    struct Result {
        DWORD done;
        DWORD error;
    };

    BOOL Fail(DWORD error);
    bool Refusing(); // a line error pending under fAbortOnError
    bool Honours(Kind kind) const;
    void Start(Kind kind, OVERLAPPED* ov, char* data, DWORD size, DWORD* mask);
    void Finish(OVERLAPPED* ov, DWORD done, DWORD error);
    void FinishAll(Kind kind, DWORD error, bool onlyHonoured);
    Pending* Find(Kind kind);
    void CompleteRead(const Pending& p);

    std::mutex m_;
    DCB dcb_{};
    COMMTIMEOUTS timeouts_{};
    DWORD errors_ = 0;
    DWORD mask_ = 0;
    DWORD modemStatus_ = 0;
    DWORD inQueue_ = 0;
    std::pair<DWORD, DWORD> asked_{0, 0};
    bool dtr_ = false;
    bool rts_ = false;
    int lineRises_ = 0;
    std::string input_;
    std::string written_;
    bool vanished_ = false;
    bool closed_ = true;
    int commWaits_ = 0;
    int readCalls_ = 0;
    std::vector<Pending> pending_;
    std::map<OVERLAPPED*, Result> results_;
    std::vector<std::string> faults_;
};

} // namespace sekvor::test
