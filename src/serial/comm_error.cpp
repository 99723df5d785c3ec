#include "comm_error.h"

#include "base/system_message.h"

namespace sekvor {

EVaCommError EVaCommError::PortIsOpen()
{
    return EVaCommError("Can't perform this operation when port is open");
}

EVaCommError EVaCommError::InvalidPort(int portNum)
{
    return EVaCommError("Invalid port number (COM" + std::to_string(portNum) + ")");
}

EVaCommError EVaCommError::CantOpen(int portNum)
{
    return EVaCommError("Can't open device COM" + std::to_string(portNum));
}

EVaCommError EVaCommError::System(const char* what, int err)
{
    return EVaCommError(std::string(what) + " (" + std::to_string(err) + "), " + SystemMessage(err));
}

} // namespace sekvor
