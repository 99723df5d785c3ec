#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sekvor {

// The two file operations whose system calls differ between POSIX and
// Windows (native_file_posix.cpp, native_file_windows.cpp). Each gives the
// system's reason when it fails, nothing when it succeeds.

// Puts what was written through fd (a C runtime descriptor, as
// QFileDevice::handle() gives) on the disk and reads back the file's size.
std::optional<QString> SyncToDisk(int fd, qint64* size);

// Appends data to the file, making it when missing, with one write: a kill
// can tear at most this piece, never an earlier one.
std::optional<QString> AppendOnce(const QString& path, const QByteArray& data);

} // namespace sekvor
