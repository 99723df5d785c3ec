/*
 * Looks up the text for an error number, Windows numbers through FormatMessage and errno values
 * through the C runtime, and gives the bare number when the lookup fails.
 */
#include "system_message.h"

#include "wide_text.h"

#include <cstring>
#include <windows.h>

namespace sekvor {

std::string SystemMessage(int err)
{
    // Allocated by the system, so it is freed only after the copy into out; it stays null on
    // failure, which LocalFree accepts.
    wchar_t* text = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n > 0 ? Utf8FromWide(std::wstring_view(text, n)) : std::string();
    ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out.empty() ? "Windows error " + std::to_string(err) : out;
}

std::string ErrnoMessage(int err)
{
    char buf[256];
    return ::strerror_s(buf, sizeof buf, err) == 0 ? std::string(buf) : "error " + std::to_string(err);
}

} // namespace sekvor
