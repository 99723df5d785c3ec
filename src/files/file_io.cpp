#include "file_io.h"

#include "base/system_message.h"
#include "bounded_read.h"
#include "files_log.h"
#include "native_file.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

Q_LOGGING_CATEGORY(lcFiles, "sekvor.files", QtWarningMsg)

namespace sekvor {

namespace {

// ReadBounded reports the C runtime's errno (on Windows not a Windows error
// number; see base/system_message.h).
QString ErrnoReason(int error)
{
    return QString::fromStdString(ErrnoMessage(error));
}

// Checked on the temporary file before it replaces the old one: the data is
// on the disk and all of it is there.
void VerifyWritten(QFileDevice& file, std::size_t expected)
{
    const int fd = file.handle();
    if (fd < 0)
        throw FileError(file.fileName(), file.errorString());
    // A full disk or an I/O error can surface only here (delayed allocation,
    // network file systems), after every write() said yes.
    qint64 size = 0;
    if (const std::optional<QString> reason = SyncToDisk(fd, &size))
        throw FileError(file.fileName(), *reason);
    if (static_cast<unsigned long long>(size) != expected)
        throw FileError(file.fileName(), QStringLiteral("Zapsáno jen %1 z %2 bajtů.").arg(size).arg(expected));
}

} // namespace

std::string ReadWholeFile(const QString& fileName)
{
    try {
        // UTF-8, as ReadBounded takes it (on Linux also what
        // QFile::encodeName gives); never the Windows code page, which
        // lacks most characters a name can have.
        return ReadBounded(fileName.toUtf8().toStdString(), ReadSource::RegularFileOnly);
    } catch (const ReadFailure& e) {
        switch (e.What()) {
        case ReadFailure::Kind::NotRegularFile: throw FileError(fileName, NotRegularFileReason());
        case ReadFailure::Kind::TooLarge:
            throw FileError(fileName, QStringLiteral("Soubor je větší než %1 MiB.").arg(ReadCapBytes >> 20));
        case ReadFailure::Kind::System: break;
        }
        throw FileError(fileName, ErrnoReason(e.Errno()));
    }
}

// Every byte through write().
void WriteAll(QFileDevice& file, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.data() + done, static_cast<qint64>(bytes.size() - done));
        if (n <= 0)
            throw FileError(file.fileName(), file.errorString());
        done += static_cast<std::size_t>(n);
    }
}

// Then flushed and checked on the disk.
void FinishChecked(QFileDevice& file, std::size_t size)
{
    if (!file.flush() || file.error() != QFileDevice::NoError)
        throw FileError(file.fileName(), file.errorString());
    VerifyWritten(file, size);
}

void WriteChecked(QFileDevice& file, const std::string& bytes)
{
    WriteAll(file, bytes);
    FinishChecked(file, bytes.size());
}

void WriteWholeFile(const QString& fileName, const std::string& bytes)
{
    WriteWholeFile(fileName, std::vector<std::string>{bytes});
}

bool WriteWholeFile(const QString& fileName, const std::vector<std::string>& pieces, const std::atomic<bool>* cancelled)
{
    // Unbuffered, so that write() itself reports a short write (EFBIG,
    // ENOSPC). Buffered, Qt 6.4's QSaveFile::commit() renames the temporary
    // file into place even after its last flush failed, and returns true.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(fileName, file.errorString());
    try {
        std::size_t size = 0;
        for (const std::string& piece : pieces) {
            if (cancelled && *cancelled) {
                file.cancelWriting();
                return false;
            }
            WriteAll(file, piece);
            size += piece.size();
        }
        FinishChecked(file, size);
    } catch (const FileError& e) {
        file.cancelWriting();
        throw FileError(fileName, e.Reason());
    }
    if (!file.commit())
        throw FileError(fileName, file.errorString());
    return true;
}

QString WriteNewFile(const QString& folder, const std::function<QString(int)>& nameFor, const std::string& bytes)
{
    // Finished under a name of its own first; QSaveFile cannot be used, as
    // it replaces whatever has the final name. The temporary file object
    // goes before the move: on Windows it holds the file open even after
    // close(), and a file that is open cannot be moved.
    QString temporary;
    {
        QTemporaryFile file(folder + QStringLiteral("/.new-XXXXXX"));
        if (!file.open())
            throw FileError(folder, file.errorString());
        WriteChecked(file, bytes); // removed with the object on failure
        temporary = file.fileName();
        file.setAutoRemove(false);
    }
    // Bounded, so that a file system that says "taken" to everything cannot
    // keep us here; nobody keeps a thousand restore points of one second.
    for (int n = 1; n <= 1000; ++n) {
        QString name = nameFor(n);
        bool taken = false;
        if (const std::optional<QString> reason = MoveToFreeName(temporary, folder + QLatin1Char('/') + name, &taken)) {
            QFile::remove(temporary);
            throw FileError(folder + QLatin1Char('/') + name, *reason);
        }
        if (!taken)
            return name;
    }
    QFile::remove(temporary);
    throw FileError(folder + QLatin1Char('/') + nameFor(1), QStringLiteral("no free name"));
}

} // namespace sekvor
