#include "system_message.h"

#include <cstring>

namespace sekvor {

std::string SystemMessage(int err)
{
    // strerror is not thread-safe; the serial watcher builds errors too.
    char buf[256];
    return strerror_r(err, buf, sizeof buf);
}

std::string ErrnoMessage(int err)
{
    return SystemMessage(err); // errno is the system's own number here
}

} // namespace sekvor
