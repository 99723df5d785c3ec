#include "console.h"

#include "base/wide_text.h"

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

int LostOutputError()
{
    return 0; // a write to a closed pipe fails with its own error here
}

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return out;
}

bool ArgumentsInUtf8()
{
    return true;
}

} // namespace sekvor
