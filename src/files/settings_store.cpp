#include "settings_store.h"

#include "base/app_paths.h"
#include "file_io.h"
#include "files_log.h"
#include "locale_text.h"

#include <QDir>
#include <QFileInfo>

namespace sekvor {

QString SettingsFilePath()
{
    const std::string config = ConfigFolder();
    return config.empty() ? QString() : QString::fromStdString(config) + QStringLiteral("/Param.txt");
}

std::optional<SettingsFile> LoadSettingsFile()
{
    QString path = SettingsFilePath();
    // Until this program has written its own, the old tool's settings carry
    // over (the port and the last file of a user who switches).
    if (!QFileInfo::exists(path)) {
        for (const std::string& former : FormerSettingsFiles()) {
            if (QFileInfo::exists(QString::fromStdString(former))) {
                path = QString::fromStdString(former);
                break;
            }
        }
    }
    try {
        return ParseSettingsFile(ReadWholeFile(path));
    } catch (const FileError& e) {
        qCDebug(lcFiles) << "settings file not read, starting as on a first run:" << e.FileName() << e.Reason();
        return std::nullopt;
    }
}

void StoreSettingsFile(const QString& lastFileName, int portIndex)
{
    const QString path = SettingsFilePath();
    if (path.isEmpty()) {
        qCDebug(lcFiles) << "settings file not written: no config folder (neither XDG_CONFIG_HOME nor HOME)";
        return;
    }
    try {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw FileError::FolderNotMade(path);
        // The native name (C:\...\x.txt on Windows), as the old program
        // wrote it; either form is read.
        WriteWholeFile(path, FormatSettingsFile(TextToFile(QDir::toNativeSeparators(lastFileName)), portIndex));
    } catch (const FileError& e) {
        // Kept: a settings file that cannot be written at close has never
        // been reported; the program is ending.
        qCDebug(lcFiles) << "settings file not written:" << e.FileName() << e.Reason();
    }
}

} // namespace sekvor
