#pragma once

#include <QString>

#include <string>
#include <string_view>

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

// How a number is written for the user. The separator is the caller's: the
// locale's, or the one a tool was given (--decimal-separator), so that a
// number is written as the same user's texts are read.
struct NumberStyle {
    std::string_view separator;
    int minDecimals = 0; // trailing zeros are left out down to this many places
    int maxDecimals = 2;
    std::string_view groupSeparator = {}; // between thousands; none when empty
    std::string_view minus = "-";
};

// The one way a number is written for the user: rounded to maxDecimals
// places, half away from zero; a value that rounds to 0 has no sign. From
// 1E18 on, scientific notation with up to 15 significant digits ("1,5E+20").
QString FormatDecimal(double value, const NumberStyle& style);

} // namespace sekvor
