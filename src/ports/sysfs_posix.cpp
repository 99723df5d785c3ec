#include "sysfs.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sekvor {

std::optional<std::string> ReadSystemFile(const std::string& path, std::size_t cap)
{
    // Looked at before it is opened: opening a terminal raises its modem
    // lines. (sysfs attributes say they are 4096 bytes whatever they hold,
    // and /proc files 0.)
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // O_NONBLOCK: a FIFO put in its place meanwhile must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) <= cap) {
        // Grown as it comes: most files are a line, and a megabyte made
        // ready for each would cost more than reading them.
        std::string text;
        char chunk[4096];
        while (text.size() < cap) {
            const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, cap - text.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(chunk, static_cast<std::size_t>(n));
        }
        out = std::move(text);
    }
    ::close(fd);
    return out;
}

std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // Not a range-for: its ++ throws where increment(ec) does not.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path());
    return out;
}

bool AllDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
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
