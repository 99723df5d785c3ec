#include "settings_store.h"

#include "base/app_paths.h"
#include "file_io.h"
#include "files_log.h"
#include "locale_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sekvor {

QString SettingsFilePath()
{
    const std::string config = ConfigFolder();
    return config.empty() ? QString() : QFile::decodeName(config.c_str()) + QStringLiteral("/Param.txt");
}

std::optional<SettingsFile> LoadSettingsFile()
{
    QString path = SettingsFilePath();
    // Until this program has written its own, the old tool's settings carry
    // over (the port and the last file of a user who switches).
    if (const std::optional<std::string> former = FormerSettingsFile(); former && !QFileInfo::exists(path))
        path = QFile::decodeName(former->c_str());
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
            throw FileError(path, QStringLiteral("the folder cannot be made"));
        WriteWholeFile(path, FormatSettingsFile(TextToFile(lastFileName), portIndex));
    } catch (const FileError& e) {
        // Kept: a settings file that cannot be written at close has never
        // been reported; the program is ending.
        qCDebug(lcFiles) << "settings file not written:" << e.FileName() << e.Reason();
    }
}

} // namespace sekvor
