#include "console.h"

#include "base/system_message.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

namespace sekvor {

bool FinishOutput(const char* program)
{
    errno = 0;
    std::cout.flush(); // through stdio, whose buffer the close writes
    const bool wrote = static_cast<bool>(std::cout) && std::ferror(stdout) == 0;
    int err = errno;
    const int lost = wrote ? 0 : LostOutputError(); // while standard output is still open
    if (std::fclose(stdout) != 0 || !wrote) {
        if (err == 0)
            err = errno;
        if (err == 0)
            err = lost;
        std::cerr << program << ": the output could not be written"
                  << (err != 0 ? ": " + ErrnoMessage(err) : std::string()) << "\n";
        return false;
    }
    return true;
}

} // namespace sekvor
