#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

class QFile;

namespace sekvor {

// A log opened for reading: a regular file only. A FIFO, a device or a
// folder in its place is refused without waiting for it or opening it
// (opening a terminal is an act of its own: modem lines raised). Reads
// by offset, so that the history can leave its lines on disk and take a
// line back when it is shown; what it reads is the file it opened, even
// after the name was given to another one. Platform parts:
// log_file_posix.cpp, log_file_windows.cpp.
class LogFile {
public:
    // Throws FileError with the reason; a missing file is not open.
    explicit LogFile(const QString& path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    // The size when it was opened: lines appended later wait for the next
    // reading, and a file that grows fast cannot keep a reader going.
    qint64 Size() const { return size_; }
    const QString& Path() const { return path_; }
    // Up to `size` bytes from `offset`, fewer where the file now ends.
    // Throws FileError. Threads may read at once (the table's rows and an
    // export): they take turns at the one file position.
    QByteArray Read(qint64 offset, qint64 size) const;

private:
    mutable std::mutex reading_;
    QString path_;
    std::unique_ptr<QFile> file_;
    qint64 size_ = 0;
};

// The newest part of a log that only ever grows at its end.
struct LogTail {
    QByteArray bytes; // whole lines to the end (the last may be unfinished)
    qint64 start = 0; // where bytes begin in the file: the start of a line
    bool cut = false; // the file was larger than the cap: start bytes left out
};

// Where a reading of at most capBytes from the end of a file of `size`
// bytes begins: one byte before the kept part when the file is larger, so
// that whether the kept part starts a line is told by the byte before it.
inline qint64 TailReadStart(qint64 size, qint64 capBytes)
{
    return size > capBytes ? size - capBytes - 1 : 0;
}

// Reads at most capBytes from the end of a regular file, from the first
// line that starts within them: a piece of an older line is left out with
// it, a line that starts right at the cut is kept. What LogFile refuses,
// it refuses (FileError); a missing file reads empty.
LogTail ReadLogTail(const QString& path, qint64 capBytes);

} // namespace sekvor
