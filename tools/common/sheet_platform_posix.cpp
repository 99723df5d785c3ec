#include "sheet_job.h"

namespace sekvor::tool {

// Draws with fontconfig's fonts and needs no X server or Wayland.
const char* SheetPlatform()
{
    return "offscreen";
}

} // namespace sekvor::tool
