#include "native_file.h"

#include "base/system_message.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sekvor {

namespace {

QString Reason(int error)
{
    return QString::fromStdString(SystemMessage(error));
}

} // namespace

std::optional<QString> SyncToDisk(int fd, qint64* size)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return Reason(errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Reason(errno);
    *size = st.st_size;
    return std::nullopt;
}

std::optional<QString> AppendOnce(const QString& path, const QByteArray& data)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: opening a terminal or a FIFO is an
    // act of its own (modem lines raised, a reader woken).
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return NotRegularFileReason();
    // O_NONBLOCK: a FIFO put there meanwhile fails at once (ENXIO) instead
    // of waiting for a reader; with a reader it is refused below.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0)
        return Reason(errno);
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Reason(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return NotRegularFileReason();
    }
    const ssize_t n = ::write(fd, data.constData(), static_cast<std::size_t>(data.size()));
    const int err = errno;
    ::close(fd);
    if (n != data.size())
        return n < 0 ? Reason(err) : QStringLiteral("short write");
    return std::nullopt;
}

std::optional<QString> MoveToFreeName(const QString& from, const QString& to, bool* taken)
{
    *taken = false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    int err = errno;
    // File systems without RENAME_NOREPLACE: link() never replaces either.
    if (err == EINVAL || err == ENOSYS) {
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return std::nullopt;
        }
        err = errno;
    }
    if (err == EEXIST) {
        *taken = true;
        return std::nullopt;
    }
    return Reason(err);
}

} // namespace sekvor
