#include "console.h"

#include <windows.h>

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

} // namespace sekvor
