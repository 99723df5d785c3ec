#pragma once

// The Win32 communications calls the Windows backend makes, behind one
// interface: the real one forwards to the system, and tests script a fake,
// which is how the WaitCommEvent branch is tested where Wine does not
// support it. Event objects (CreateEvent, WaitForMultipleObjects) are not
// part of it; a fake completes an operation by setting its OVERLAPPED event.

#include "serial_device.h"

#include <windows.h>

#include <memory>
#include <string>

namespace sekvor {

class Win32CommApi {
public:
    virtual ~Win32CommApi() = default;

    virtual HANDLE Open(const std::wstring& name) = 0; // CreateFileW, overlapped
    virtual BOOL Close(HANDLE h) = 0;
    virtual BOOL SetupComm(HANDLE h, DWORD in, DWORD out) = 0;
    virtual BOOL GetCommState(HANDLE h, DCB* dcb) = 0;
    virtual BOOL SetCommState(HANDLE h, DCB* dcb) = 0;
    virtual BOOL GetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) = 0;
    virtual BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) = 0;
    virtual BOOL SetCommMask(HANDLE h, DWORD mask) = 0;
    virtual BOOL WaitCommEvent(HANDLE h, DWORD* mask, OVERLAPPED* ov) = 0;
    virtual BOOL ClearCommError(HANDLE h, DWORD* errors, COMSTAT* stat) = 0;
    virtual BOOL GetCommModemStatus(HANDLE h, DWORD* status) = 0;
    virtual BOOL EscapeCommFunction(HANDLE h, DWORD function) = 0;
    virtual BOOL PurgeComm(HANDLE h, DWORD flags) = 0;
    virtual BOOL WriteFile(HANDLE h, const void* data, DWORD size, OVERLAPPED* ov) = 0;
    virtual BOOL ReadFile(HANDLE h, void* data, DWORD size, OVERLAPPED* ov) = 0;
    virtual BOOL GetOverlappedResult(HANDLE h, OVERLAPPED* ov, DWORD* done, BOOL wait) = 0;
    virtual BOOL CancelIoEx(HANDLE h, OVERLAPPED* ov) = 0;
    virtual DWORD GetLastError() = 0;
};

// The system's own calls.
Win32CommApi& SystemCommApi();

// Opens \\.\COMn (or whatever path names) through api, which must outlive
// the device.
std::unique_ptr<SerialDevice> OpenWin32Device(Win32CommApi& api, const std::string& path, int portNum,
                                              const LineSettings& settings);

} // namespace sekvor
