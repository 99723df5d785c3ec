#include "file_io.h"

#include <QFile>
#include <QSaveFile>

namespace sekvor {

std::string ReadWholeFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(fileName, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(fileName, file.errorString());
    return bytes.toStdString();
}

void WriteWholeFile(const QString& fileName, const std::string& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(fileName, file.errorString());
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(fileName, reason);
    }
    if (!file.commit())
        throw FileError(fileName, file.errorString());
}

} // namespace sekvor
