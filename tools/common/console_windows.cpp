#include "console.h"

#include <windows.h>

#include <shellapi.h>

namespace sekvor {

void UseUtf8Console()
{
    ::SetConsoleOutputCP(CP_UTF8);
}

bool StandardStreamsOpen(const char* program)
{
    // The port is opened with CreateFileW, never as a C runtime number, so a
    // closed stream cannot become the port here.
    (void)program;
    return true;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        if (size > 1)
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
        out.push_back(std::move(arg));
    }
    ::LocalFree(wide);
    return out;
}

} // namespace sekvor
