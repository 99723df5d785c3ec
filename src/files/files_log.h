#pragma once

#include <QLoggingCategory>

// sekvor.files: files that could not be read or written, including those
// the program deliberately does not report (the settings file). Silent
// unless QT_LOGGING_RULES="sekvor.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcFiles)
