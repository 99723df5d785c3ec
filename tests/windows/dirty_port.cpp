// Leaves COMn as careless programs leave a port: XON/XOFF limits of 25000
// (more than any driver's queue) and XonChar equal to XoffChar, both of
// which SetCommState is documented to refuse. scripts/test-windows runs it
// before sekvor-send.exe, which must open the port anyway. It says what the
// system accepted and what it reads back, since a driver (Wine's, here) may
// take the DCB, keep part of it, or refuse it.
//   dirty_port COM2

#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dirty_port COMn\n");
        return 64;
    }
    const std::string name = std::string("\\\\.\\") + argv[1];
    const HANDLE h = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "dirty_port: %s: error %lu\n", name.c_str(), ::GetLastError());
        return 1;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ::GetCommState(h, &dcb);
    dcb.XonLim = 25000;
    dcb.XoffLim = 25000;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x11;
    const BOOL accepted = ::SetCommState(h, &dcb);
    const DWORD error = accepted ? 0 : ::GetLastError();
    DCB back{};
    back.DCBlength = sizeof back;
    ::GetCommState(h, &back);
    std::printf("SetCommState %s (error %lu); reads back XonLim %u XoffLim %u XonChar 0x%02X XoffChar 0x%02X\n",
                accepted ? "accepted" : "refused", error, back.XonLim, back.XoffLim,
                static_cast<unsigned>(static_cast<unsigned char>(back.XonChar)),
                static_cast<unsigned>(static_cast<unsigned char>(back.XoffChar)));
    ::CloseHandle(h);
    return 0;
}
