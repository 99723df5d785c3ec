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

// Appends a line (data ends with its line break) to the file, making it
// when missing, with one write: a kill can tear at most this piece, never
// an earlier one. A write that stops short (a full disk, a file-size limit)
// is cut off again, so the file holds the piece whole or not at all. When
// the file does not end in a line break (a line torn by a crash or by
// another program), a line break goes first, so that the line is never
// glued to the torn piece. Only a regular file is written, and opening
// never waits (a FIFO in its place must not hang us).
std::optional<QString> AppendOnce(const QString& path, const QByteArray& data);

// Gives the finished file `from` the name `to` unless something already has
// that name: a file, a folder, a link, or a link that leads nowhere. Sets
// *taken and returns nothing when the name was taken; the system's reason
// when the move failed otherwise.
std::optional<QString> MoveToFreeName(const QString& from, const QString& to, bool* taken);

// Why a file that is no regular file (a folder, a FIFO, a device) is refused.
inline QString NotRegularFileReason()
{
    return QStringLiteral("Není to obyčejný soubor (je to složka, roura nebo zařízení).");
}

} // namespace sekvor
