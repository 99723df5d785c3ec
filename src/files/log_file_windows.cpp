#include "log_file.h"

#include "file_io.h"
#include "native_file.h"

#include <QFile>
#include <QFileInfo>

namespace sekvor {

LogTail ReadLogTail(const QString& path, qint64 capBytes)
{
    // Windows has no FIFO in the file system; a device name (COM1, NUL) or
    // a folder is no regular file, and is refused before it is opened.
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (!info.isFile())
        throw FileError(path, NotRegularFileReason());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(path, file.errorString());
    LogTail tail;
    const qint64 size = file.size();
    tail.cut = size > capBytes;
    // One byte more than the cap when cut: whether the kept part starts a
    // line is told by the byte before it.
    tail.start = tail.cut ? size - capBytes - 1 : 0;
    if (!file.seek(tail.start))
        throw FileError(path, file.errorString());
    tail.bytes = file.read(size - tail.start);
    if (tail.cut)
        StartAtALine(tail);
    return tail;
}

} // namespace sekvor
