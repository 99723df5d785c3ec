#pragma once

#include "temp_dir.h"

#include <QSettings>
#include <QString>

namespace sekvor::test {

// For a Qt test's main, before the application object: the process gets
// config and data folders of its own, which outlive the application (Qt
// writes its dialog state there at exit) and are removed after it.
class ProcessConfigHome {
public:
    ProcessConfigHome()
    {
        qputenv("XDG_CONFIG_HOME", dir_.Path().c_str());
        qputenv("XDG_DATA_HOME", (dir_.Path() + "/data").c_str());
        // QSettings fixes its folder at first use for the whole process;
        // keep Qt's own settings (the file dialog's) here too.
        const QString path = QString::fromStdString(dir_.Path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    }

private:
    TempDir dir_;
};

} // namespace sekvor::test
