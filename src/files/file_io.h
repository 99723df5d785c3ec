#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sekvor {

// A file that could not be read or written, with the system's reason.
class FileError : public std::runtime_error {
public:
    FileError(QString fileName, QString reason)
        : std::runtime_error(reason.toStdString()), fileName_(std::move(fileName)), reason_(std::move(reason))
    {}
    const QString& FileName() const { return fileName_; }
    const QString& Reason() const { return reason_; }

    // A folder for new files that cannot be made.
    static FileError FolderNotMade(QString folder)
    {
        return {std::move(folder), QStringLiteral("the folder cannot be made")};
    }

private:
    QString fileName_;
    QString reason_;
};

// The whole file as bytes.
std::string ReadWholeFile(const QString& fileName);

// Replaces the file in one step: a crash, a kill or a full disk leaves the
// old file or the new one, never a torn one.
void WriteWholeFile(const QString& fileName, const std::string& bytes);
// The same for a file made of pieces (a long export, not held in one
// block): stops between two pieces once `cancelled` is set, leaving the
// old file, and says whether it wrote.
bool WriteWholeFile(const QString& fileName, const std::vector<std::string>& pieces,
                    const std::atomic<bool>* cancelled = nullptr);

// Writes a new file in folder under the first name nameFor(1), nameFor(2),
// ... that nothing has yet, and returns that name. A name is claimed in one
// step with the complete file, so two processes never share one, and
// nothing already there is replaced or followed (a dangling link included).
QString WriteNewFile(const QString& folder, const std::function<QString(int)>& nameFor, const std::string& bytes);

} // namespace sekvor
