#pragma once

#include <QLocale>

class QCoreApplication;

namespace sekvor {

// Qt's own words in the user's language, as every Qt program has them: the
// file dialogs' titles, labels and buttons, the message boxes' buttons. The
// program's own texts are fixed (Czech, and the serial component's English)
// and go through no translation. The translation comes from the program's
// resources where it carries them (the Windows programs), else from Qt's
// translations folder (Debian's qt6-translations-l10n). Call it before the
// first window is made. False when there is none for the language.
bool InstallQtTranslation(QCoreApplication& app, const QLocale& locale = QLocale::system());

} // namespace sekvor
