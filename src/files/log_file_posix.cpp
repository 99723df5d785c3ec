#include "log_file.h"

#include "file_io.h"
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

LogFile::LogFile(const QString& path) : path_(path)
{
    // Looked at before it is opened: opening a terminal is an act of its
    // own (modem lines raised).
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw FileError(path, NotRegularFileReason());
    // O_NONBLOCK: a FIFO put there meanwhile would otherwise keep open()
    // waiting before fstat could tell what it is.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return;
        throw FileError(path, Reason(errno));
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(path, file->errorString());
    }
    if (::fstat(fd, &st) != 0)
        throw FileError(path, Reason(errno));
    if (!S_ISREG(st.st_mode))
        throw FileError(path, NotRegularFileReason());
    size_ = st.st_size;
    file_ = std::move(file);
}

} // namespace sekvor
