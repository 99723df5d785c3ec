#pragma once

#include "base/user_error.h"

#include <string>

namespace sekvor {

// Every failure of the serial component. The application shows its text as
// it is; the texts are English and fixed, since users quote them to us.
class EVaCommError : public UserError {
public:
    using UserError::UserError;

    static EVaCommError PortIsOpen();
    static EVaCommError InvalidPort(int portNum);
    static EVaCommError CantOpen(int portNum);

    // "<what> (<error>), <the system's message>" as in "Write error (5),
    // Input/output error": errno on Linux, the Windows error number there.
    static EVaCommError System(const char* what, int err);
    // An operation on a port that is not open, as the system words it.
    static EVaCommError NotOpen(const char* what);
    // A write that ran out of time with bytes unsent, as the system words a
    // full output queue.
    static EVaCommError WriteTimedOut();
};

// The "what" parts of the system errors, in one place.
namespace comm_text {
inline constexpr const char* ReadingDcb = "Error reading dcb";
inline constexpr const char* WritingDcb = "Error writing dcb";
inline constexpr const char* SettingTimeouts = "Error setting timeouts";
inline constexpr const char* InitializingBuffers = "Error initializing buffers";
inline constexpr const char* SettingEventMask = " Error setting EventMask"; // the leading blank is part of it
inline constexpr const char* ClearingBuffers = "Error clearing buffers";
inline constexpr const char* ReadingModemState = "Error reading modem state";
inline constexpr const char* RetrievingStatistics = "Error retrieving statistics";
inline constexpr const char* WriteError = "Write error";
inline constexpr const char* ReadError = "Read error";
} // namespace comm_text

} // namespace sekvor
