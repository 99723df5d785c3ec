#include "console.h"

#include <windows.h>

namespace sekvor {

void UseUtf8Console()
{
    ::SetConsoleOutputCP(CP_UTF8);
}

} // namespace sekvor
