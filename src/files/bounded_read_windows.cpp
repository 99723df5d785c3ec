#include "bounded_read.h"

#include "base/wide_text.h"

// The Windows side of ReadBounded. There are no FIFOs to block on, but a
// name can still be a folder or a device (NUL, CON, COM1), which the window
// must not open as a file: they are refused by their type before opening.
// The name comes in UTF-8 and is opened by the wide calls, so that a name
// outside the code page opens too; only the contents follow the code page.

#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace sekvor {

namespace {

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::_close(fd);
    }
};

std::wstring Wide(const std::string& utf8)
{
    std::optional<std::wstring> wide = WideFromUtf8(utf8);
    if (!wide)
        throw ReadFailure(ReadFailure::Kind::System, EILSEQ); // no name the system can have
    return std::move(*wide);
}

[[noreturn]] void ThrowErrno()
{
    throw ReadFailure(ReadFailure::Kind::System, errno);
}

void CheckType(unsigned short mode, long long size, ReadSource source)
{
    const bool regular = (mode & _S_IFMT) == _S_IFREG;
    if (!regular && source == ReadSource::RegularFileOnly)
        throw ReadFailure(ReadFailure::Kind::NotRegularFile, 0);
    if ((mode & _S_IFMT) == _S_IFDIR)
        throw ReadFailure(ReadFailure::Kind::System, EISDIR);
    if (regular && static_cast<unsigned long long>(size) > ReadCapBytes)
        throw ReadFailure(ReadFailure::Kind::TooLarge, 0);
}

} // namespace

std::string ReadBounded(const std::string& path, ReadSource source)
{
    const std::wstring name = Wide(path);
    struct _stat64 before {};
    if (::_wstat64(name.c_str(), &before) == 0)
        CheckType(before.st_mode, before.st_size, source);
    const Fd f{::_wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT)};
    if (f.fd < 0)
        ThrowErrno();
    struct _stat64 st {};
    if (::_fstat64(f.fd, &st) != 0)
        ThrowErrno();
    CheckType(st.st_mode, st.st_size, source);

    std::string out;
    char buf[16384];
    for (;;) {
        const int n = ::_read(f.fd, buf, sizeof buf);
        if (n < 0)
            ThrowErrno();
        if (n == 0)
            break;
        if (out.size() + static_cast<std::size_t>(n) > ReadCapBytes)
            throw ReadFailure(ReadFailure::Kind::TooLarge, 0);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

} // namespace sekvor
