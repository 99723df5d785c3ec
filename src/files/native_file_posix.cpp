#include "native_file.h"

#include "base/system_message.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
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
    // Held while the end is read and written, so that cutting back a short
    // write never cuts another process's line that came in between.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    std::optional<QString> failed;
    const off_t before = ::lseek(fd, 0, SEEK_END);
    // A file whose last line a crash or another program left unfinished:
    // this piece starts a line of its own instead of being glued to it.
    char last = '\n';
    if (before > 0 && ::pread(fd, &last, 1, before - 1) != 1)
        last = '\n';
    const QByteArray piece = last == '\n' ? data : '\n' + data;
    const ssize_t n = ::write(fd, piece.constData(), static_cast<std::size_t>(piece.size()));
    const int err = errno;
    if (n != piece.size()) {
        failed = n < 0 ? Reason(err) : QStringLiteral("short write: %1 of %2 bytes").arg(n).arg(piece.size());
        // Whole or absent: the next line must not be glued to a torn one.
        if (n > 0 && before >= 0 && ::ftruncate(fd, before) != 0)
            failed = *failed + QStringLiteral("; cutting it back failed: ") + Reason(errno);
    }
    ::close(fd); // releases the lock
    return failed;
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
