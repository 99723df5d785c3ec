#include "sheet_job.h"

namespace sekvor::tool {

// The static Qt links its own Windows platform into every program that
// uses Qt Gui; it opens no window unless asked to, and its fonts are the
// system's.
const char* SheetPlatform()
{
    return "windows";
}

} // namespace sekvor::tool
