#pragma once

#include <QLoggingCategory>

// sekvor.ui: errors the windows drop on purpose (the application handler's
// silent branch). Silent unless QT_LOGGING_RULES="sekvor.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcUi)
