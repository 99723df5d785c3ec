/*
 * Builds the serial component's exceptions, joining fixed English words, the port or error number
 * and, for system failures, the system's own message.
 */
#include "comm_error.h"

#include "base/system_message.h"

namespace sekvor {

EVaCommError EVaCommError::PortIsOpen()
{
    return EVaCommError("Can't perform this operation when port is open", CommFailure::PortIsOpen);
}

EVaCommError EVaCommError::InvalidPort(int portNum, int err)
{
    return EVaCommError("Invalid port number (COM" + std::to_string(portNum) + ")", CommFailure::InvalidPort, err);
}

EVaCommError EVaCommError::CantOpen(int portNum, int err)
{
    // On Windows, error 5 (access denied) gives Busy and error 2 (file not found) CantOpen, under
    // the same text.
    return EVaCommError("Can't open device COM" + std::to_string(portNum),
                        HeldByAnother(err) ? CommFailure::Busy : CommFailure::CantOpen, err);
}

EVaCommError EVaCommError::System(CommOperation what, int err)
{
    return EVaCommError(std::string(what.text) + " (" + std::to_string(err) + "), " + SystemMessage(err), what.failure,
                        err);
}

EVaCommError EVaCommError::Vanished(int err)
{
    // Built only for its text: System would report the kind as ReadFailed, so the words are
    // wrapped again as Vanished.
    const EVaCommError read = System(comm_text::ReadError, err);
    return EVaCommError(read.what(), CommFailure::Vanished, err);
}

} // namespace sekvor
