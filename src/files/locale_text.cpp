#include "locale_text.h"

#include <QLocale>

namespace sekvor {

QString TextFromFile(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string TextToFile(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

char LocaleDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.front().unicode() < 0x80)
        return static_cast<char>(point.front().unicode());
    return '.';
}

} // namespace sekvor
