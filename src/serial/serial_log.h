#pragma once

#include <QLoggingCategory>

// sekvor.serial: what the component did on the line (opened, wrote a frame,
// read bytes, saw the device vanish). Silent unless QT_LOGGING_RULES turns
// it on: QT_LOGGING_RULES="sekvor.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
