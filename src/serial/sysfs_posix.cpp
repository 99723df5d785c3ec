#include "sysfs.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sekvor {

namespace {

// sysfs attributes say they are 4096 bytes whatever they hold; a larger
// "attribute" is no attribute (a sparse disk image in a fake tree).
constexpr std::size_t Cap = 4096;

} // namespace

std::optional<std::string> ReadSystemFile(const std::string& path)
{
    // O_NONBLOCK: a FIFO in place of an attribute must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) <= Cap) {
        std::string text(Cap, '\0');
        std::size_t got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, text.data() + got, Cap - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
            if (got == Cap)
                break; // what follows is of no account
        }
        text.resize(got);
        out = std::move(text);
    }
    ::close(fd);
    return out;
}

std::string ReadSystemLine(const std::string& path)
{
    std::string line = ReadSystemFile(path).value_or(std::string());
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

} // namespace sekvor
