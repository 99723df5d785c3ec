#pragma once

#include "base/user_error.h"

#include <string>

namespace sekvor {

// What went wrong, for those who choose what to say or do next (the advice
// of sekvor-send, the port list's hints, the doctor): they choose by this
// and the system's error number, never by the wording of the message.
enum class CommFailure {
    Other,         // none of the port's own (a handler that failed)
    PortIsOpen,    // an operation that needs the port closed
    InvalidPort,   // nothing is COMn, or its device is not there
    CantOpen,      // the system refused to open the device; SystemError() says why
    Busy,          // another program holds the device (its lock, or exclusive use)
    NotOpen,       // an operation on a port that is not open
    LineSettings,  // the line settings, time-outs, buffers or event mask
    LineState,     // the modem lines or the driver's counters could not be read
    WriteFailed,   // a write the system refused
    WriteTimedOut, // bytes left unsent when the write ran out of time
    ReadFailed,    // a read the system refused
    Vanished,      // the device went away while open (unplugged, the pty's other end closed)
};

// An operation of the port: its words in the messages and the kind of its
// failure.
struct CommOperation {
    const char* text;
    CommFailure failure;
};

// Every failure of the serial component. The application shows its text as
// it is; the texts are English and fixed, since users quote them to us.
class EVaCommError : public UserError {
public:
    explicit EVaCommError(const std::string& text, CommFailure failure = CommFailure::Other, int systemError = 0)
        : UserError(text), failure_(failure), systemError_(systemError)
    {}

    CommFailure Failure() const { return failure_; }
    // errno on Linux, the Windows error number there; 0 when the system
    // gave none.
    int SystemError() const { return systemError_; }

    static EVaCommError PortIsOpen();
    static EVaCommError InvalidPort(int portNum, int err = 0);
    // The open failed: err tells whether another program holds the device
    // (Busy) or why else the system refused it (CantOpen). Same text.
    static EVaCommError CantOpen(int portNum, int err);

    // "<what> (<error>), <the system's message>" as in "Write error (5),
    // Input/output error": errno on Linux, the Windows error number there.
    static EVaCommError System(CommOperation what, int err);
    // The device has gone while open, told as the read that found out.
    static EVaCommError Vanished(int err);
    // An operation on a port that is not open, as the system words it.
    static EVaCommError NotOpen(CommOperation what);
    // A write that ran out of time with bytes unsent, as the system words a
    // full output queue.
    static EVaCommError WriteTimedOut();

private:
    CommFailure failure_;
    int systemError_;
};

// Whether the system's error number says another program holds the device.
bool HeldByAnother(int err);

// Whether the error is a refused open, on which the port doctor has more
// to say (its SystemError() tells it why); "Invalid port number" is not one.
inline bool OpenRefused(const EVaCommError& e)
{
    return e.Failure() == CommFailure::CantOpen || e.Failure() == CommFailure::Busy;
}

// The operations, their words and kinds, in one place.
namespace comm_text {
inline constexpr CommOperation ReadingDcb{"Error reading dcb", CommFailure::LineSettings};
inline constexpr CommOperation WritingDcb{"Error writing dcb", CommFailure::LineSettings};
inline constexpr CommOperation SettingTimeouts{"Error setting timeouts", CommFailure::LineSettings};
inline constexpr CommOperation InitializingBuffers{"Error initializing buffers", CommFailure::LineSettings};
// The leading blank is part of it.
inline constexpr CommOperation SettingEventMask{" Error setting EventMask", CommFailure::LineSettings};
inline constexpr CommOperation ClearingBuffers{"Error clearing buffers", CommFailure::LineSettings};
inline constexpr CommOperation ReadingModemState{"Error reading modem state", CommFailure::LineState};
inline constexpr CommOperation RetrievingStatistics{"Error retrieving statistics", CommFailure::LineState};
inline constexpr CommOperation WriteError{"Write error", CommFailure::WriteFailed};
inline constexpr CommOperation ReadError{"Read error", CommFailure::ReadFailed};
} // namespace comm_text

} // namespace sekvor
