#pragma once

#include "settings_file.h"

#include <QString>

#include <optional>

namespace sekvor {

// Where the settings file lives and how a run reads and writes it.

// <config>/Param.txt.
QString SettingsFilePath();

// The settings as the last run left them; nothing when the file is missing,
// unreadable or no regular file, which a run takes as its first. On Windows
// the old tool's file is read while Sekvor has not written its own.
std::optional<SettingsFile> LoadSettingsFile();

// Replaces the file (making its folder first). A failure is not reported to
// the user, who is closing the program; it goes to the sekvor.files log.
void StoreSettingsFile(const QString& lastFileName, int portIndex);

} // namespace sekvor
