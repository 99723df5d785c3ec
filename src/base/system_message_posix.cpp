#include "system_message.h"

#include <cstring>

namespace sekvor {

std::string SystemMessage(int err)
{
    // strerror is not thread-safe; the serial watcher builds errors too.
    char buf[256];
    return strerror_r(err, buf, sizeof buf);
}

} // namespace sekvor
