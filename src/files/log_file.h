#pragma once

#include <QByteArray>
#include <QString>

namespace sekvor {

// The newest part of a log that only ever grows at its end.
struct LogTail {
    QByteArray bytes; // to the end; when cut, the first line is a piece
    qint64 start = 0; // where bytes begin in the file
    bool cut = false; // the file was larger than the cap: older lines left out
};

// Reads at most capBytes from the end of a regular file. A FIFO, a device or a folder in its place is refused without
// waiting for it (FileError with the reason); a missing file reads empty.
// Platform parts: log_file_posix.cpp, log_file_windows.cpp.
LogTail ReadLogTail(const QString& path, qint64 capBytes);

} // namespace sekvor
