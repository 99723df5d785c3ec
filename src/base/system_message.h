#pragma once

#include <string>

namespace sekvor {

// The system's own message for one of its error numbers, in UTF-8: errno
// and strerror on Linux, a Windows error number and FormatMessage on
// Windows. Safe on any thread.
std::string SystemMessage(int err);

} // namespace sekvor
