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

LogTail ReadLogTail(const QString& path, qint64 capBytes)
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
            return {};
        throw FileError(path, Reason(errno));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(path, file.errorString());
    }
    if (::fstat(fd, &st) != 0)
        throw FileError(path, Reason(errno));
    if (!S_ISREG(st.st_mode))
        throw FileError(path, NotRegularFileReason());
    LogTail tail;
    const qint64 size = st.st_size;
    tail.cut = size > capBytes;
    // One byte more than the cap when cut: whether the kept part starts a
    // line is told by the byte before it.
    const qint64 from = tail.cut ? size - capBytes - 1 : 0;
    if (!file.seek(from))
        throw FileError(path, file.errorString());
    // Only what was there at fstat: lines appended meanwhile wait for the
    // next reading, and a file that grows fast cannot keep us here.
    tail.bytes.resize(size - from);
    qint64 got = 0;
    while (got < tail.bytes.size()) {
        const qint64 n = file.read(tail.bytes.data() + got, tail.bytes.size() - got);
        if (n < 0)
            throw FileError(path, file.errorString());
        if (n == 0)
            break; // shrunk meanwhile
        got += n;
    }
    tail.bytes.truncate(got);
    tail.start = from;
    if (tail.cut)
        StartAtALine(tail);
    return tail;
}

} // namespace sekvor
