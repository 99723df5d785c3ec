#pragma once

#include <QByteArray>
#include <QString>

namespace sekvor {

// The newest part of a log that only ever grows at its end.
struct LogTail {
    QByteArray bytes; // whole lines to the end (the last may be unfinished)
    qint64 start = 0; // where bytes begin in the file: the start of a line
    bool cut = false; // the file was larger than the cap: start bytes left out
};

// Reads at most capBytes from the end of a regular file, from the first
// line that starts within them: a piece of an older line is left out with
// it, a line that starts right at the cut is kept. A FIFO, a device or a folder in its place is refused without
// waiting for it (FileError with the reason); a missing file reads empty.
// Platform parts: log_file_posix.cpp, log_file_windows.cpp.
LogTail ReadLogTail(const QString& path, qint64 capBytes);

// For the platform parts: a tail read from one byte before the cap's start
// drops everything up to the first line break.
void StartAtALine(LogTail& tail);

} // namespace sekvor
