// The Win32 communications calls as the system makes them, and the
// system's numbers for the component's own failures.

#include "comm_error.h"
#include "win32_comm_api.h"

namespace sekvor {

// Keeps the operation's words but replaces its kind: with comm_text::WriteError the text starts
// "Write error (6), " and Failure() is NotOpen. The number is supplied here, since no system call
// has failed.
EVaCommError EVaCommError::NotOpen(CommOperation what)
{
    return System({what.text, CommFailure::NotOpen}, ERROR_INVALID_HANDLE);
}

EVaCommError EVaCommError::WriteTimedOut()
{
    // ERROR_TIMEOUT is 1460, so the text starts "Write error (1460), "; only the kind and the
    // number tell it from a refused write.
    return System({comm_text::WriteError.text, CommFailure::WriteTimedOut}, ERROR_TIMEOUT);
}

// Windows opens a COM port for one program at a time: the next is denied.
bool HeldByAnother(int err)
{
    return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION;
}

namespace {

// Holds no state. The leading :: matters: without it a call such as SetupComm would find the
// member of the same name and recurse.
class SystemApi final : public Win32CommApi {
public:
    HANDLE Open(const std::wstring& name) override
    {
        // Share mode 0 makes the open exclusive. FILE_FLAG_OVERLAPPED lets a read, a write and
        // WaitCommEvent be pending together on one handle.
        return ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    }
    BOOL Close(HANDLE h) override { return ::CloseHandle(h); }
    BOOL SetupComm(HANDLE h, DWORD in, DWORD out) override { return ::SetupComm(h, in, out); }
    BOOL GetCommState(HANDLE h, DCB* dcb) override { return ::GetCommState(h, dcb); }
    BOOL SetCommState(HANDLE h, DCB* dcb) override { return ::SetCommState(h, dcb); }
    BOOL GetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) override { return ::GetCommTimeouts(h, t); }
    BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) override { return ::SetCommTimeouts(h, t); }
    BOOL SetCommMask(HANDLE h, DWORD mask) override { return ::SetCommMask(h, mask); }
    BOOL WaitCommEvent(HANDLE h, DWORD* mask, OVERLAPPED* ov) override { return ::WaitCommEvent(h, mask, ov); }
    BOOL ClearCommError(HANDLE h, DWORD* errors, COMSTAT* stat) override { return ::ClearCommError(h, errors, stat); }
    BOOL GetCommModemStatus(HANDLE h, DWORD* status) override { return ::GetCommModemStatus(h, status); }
    BOOL EscapeCommFunction(HANDLE h, DWORD function) override { return ::EscapeCommFunction(h, function); }
    BOOL PurgeComm(HANDLE h, DWORD flags) override { return ::PurgeComm(h, flags); }
    BOOL WriteFile(HANDLE h, const void* data, DWORD size, OVERLAPPED* ov) override
    {
        // The count pointer may be null only because an OVERLAPPED is passed; GetOverlappedResult
        // gives the count.
        return ::WriteFile(h, data, size, nullptr, ov);
    }
    BOOL ReadFile(HANDLE h, void* data, DWORD size, OVERLAPPED* ov) override
    {
        return ::ReadFile(h, data, size, nullptr, ov);
    }
    BOOL GetOverlappedResult(HANDLE h, OVERLAPPED* ov, DWORD* done, BOOL wait) override
    {
        return ::GetOverlappedResult(h, ov, done, wait);
    }
    // A null ov cancels all of this process's I/O on the handle. It does not wait, so each
    // OVERLAPPED and its buffer must outlive the completion.
    BOOL CancelIoEx(HANDLE h, OVERLAPPED* ov) override { return ::CancelIoEx(h, ov); }
    DWORD GetLastError() override { return ::GetLastError(); }
};

} // namespace

Win32CommApi& SystemCommApi()
{
    static SystemApi api;
    return api;
}

} // namespace sekvor
