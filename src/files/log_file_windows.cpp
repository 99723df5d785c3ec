#include "log_file.h"

#include "file_io.h"
#include "native_file.h"

#include <QFile>
#include <QFileInfo>

namespace sekvor {

LogFile::LogFile(const QString& path) : path_(path)
{
    // Windows has no FIFO in the file system; a device name (COM1, NUL) or
    // a folder is no regular file, and is refused before it is opened.
    const QFileInfo info(path);
    if (!info.exists())
        return;
    if (!info.isFile())
        throw FileError(path, NotRegularFileReason());
    auto file = std::make_unique<QFile>(path);
    // Qt shares the file for reading and writing: the writers of the log
    // append while it is open here.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileError(path, file->errorString());
    size_ = file->size();
    file_ = std::move(file);
}

} // namespace sekvor
