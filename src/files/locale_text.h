#pragma once

#include <QString>

#include <string>

namespace sekvor {

// One rule for the whole program: the files hold 8-bit text in the system's
// encoding (UTF-8 on Linux, the ANSI code page on Windows), and numbers are
// read with the decimal separator of the user's locale.

QString TextFromFile(const std::string& bytes);
std::string TextToFile(const QString& text);

// The locale's decimal separator, as Qt reads the locale (LANG, LC_ALL,
// LC_NUMERIC, whether or not the C library has that locale installed). A
// separator that is not one ASCII character cannot be typed into a field as
// one character; such locales get the C notation '.'.
char LocaleDecimalSeparator();

} // namespace sekvor
