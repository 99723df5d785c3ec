#include "log_file.h"

#include "file_io.h"

#include <QFile>

namespace sekvor {

LogFile::~LogFile() = default;

QByteArray LogFile::Read(qint64 offset, qint64 size) const
{
    QByteArray bytes;
    if (!file_ || size <= 0)
        return bytes;
    const std::lock_guard<std::mutex> lock(reading_);
    if (!file_->seek(offset))
        throw FileError(path_, file_->errorString());
    bytes.resize(size);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file_->read(bytes.data() + got, size - got);
        if (n < 0)
            throw FileError(path_, file_->errorString());
        if (n == 0)
            break; // shrunk meanwhile
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

LogTail ReadLogTail(const QString& path, qint64 capBytes)
{
    const LogFile file(path);
    LogTail tail;
    if (!file.IsOpen())
        return tail;
    tail.cut = file.Size() > capBytes;
    tail.start = TailReadStart(file.Size(), capBytes);
    tail.bytes = file.Read(tail.start, file.Size() - tail.start);
    if (tail.cut) {
        // The first byte is the one before the kept part: a line break
        // there means the kept part starts a line, which must not be lost
        // with the piece of the line before it.
        const qsizetype first = tail.bytes.indexOf('\n') + 1;
        const qsizetype drop = first > 0 ? first : tail.bytes.size();
        tail.bytes.remove(0, drop);
        tail.start += drop;
    }
    return tail;
}

} // namespace sekvor
