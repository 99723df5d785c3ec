#pragma once

// The DCBs the Windows backend writes.

#include "line_settings.h"

#include <windows.h>

namespace sekvor {

// A raw channel with these settings: every byte passes unchanged, errors do
// not stop the driver, nothing is stripped or replaced. Every field is set:
// a DCB read back holds whatever the last program left, and SetCommState
// refuses some of that (XonChar equal to XoffChar, XON/XOFF limits larger
// than the driver's queue).
DCB RawDcb(const LineSettings& s);

// What is put back at close: the DCB found at open, with DTR and RTS held
// off. The port is still ours then, and the DCB most programs leave (the
// default) has both on, which would pulse the lines.
DCB RestoredDcb(const DCB& found);

} // namespace sekvor
