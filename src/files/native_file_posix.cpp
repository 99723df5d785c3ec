#include "native_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sekvor {

namespace {

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return Reason(errno);
    const ssize_t n = ::write(fd, data.constData(), static_cast<std::size_t>(data.size()));
    const int err = errno;
    ::close(fd);
    if (n != data.size())
        return n < 0 ? Reason(err) : QStringLiteral("short write");
    return std::nullopt;
}

} // namespace sekvor
