#pragma once

#include <string>

namespace sekvor {

// The two kinds of error number and their messages, in UTF-8, safe on any
// thread. They are not interchangeable on Windows: the C runtime's errno
// values (from _wopen, _read, ...) are its own, and Windows error numbers
// (GetLastError) are others. ENOENT and ERROR_FILE_NOT_FOUND are both 2,
// but EACCES is 13 where ERROR_ACCESS_DENIED is 5 and 13 is
// ERROR_INVALID_DATA. On Linux both are errno.

// The system's message for one of its own error numbers: errno and
// strerror on Linux, a Windows error number and FormatMessage on Windows.
std::string SystemMessage(int err);

// The C runtime's message for an errno value.
std::string ErrnoMessage(int err);

} // namespace sekvor
