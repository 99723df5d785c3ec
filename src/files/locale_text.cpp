/*
 * Converts file bytes to and from QString in the system's 8-bit encoding, and writes doubles for
 * the user. FormatDecimal first gets plain digits of the absolute value, then trims zeros and adds
 * the caller's sign, separators and grouping.
 */
#include "locale_text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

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

QString FormatDecimal(double value, const NumberStyle& style)
{
    const auto text = [](std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); };
    // NaN is tested first: it is not below 0 and would otherwise read as INF.
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN")
               : value < 0       ? text(style.minus) + QStringLiteral("INF")
                                 : QStringLiteral("INF");
    if (std::fabs(value) >= 1e18) {
        // d.dddddddddddddde+XX, which QString writes without the locale.
        QString mantissa = QString::number(std::fabs(value), 'e', 14);
        const qsizetype e = mantissa.indexOf(u'e');
        const QString exponent = mantissa.mid(e + 1);
        mantissa.truncate(e);
        // 2e18 gives the mantissa "2.00000000000000"; the zeros go, then the bare point, leaving
        // "2E+18".
        while (mantissa.endsWith(u'0'))
            mantissa.chop(1);
        if (mantissa.endsWith(u'.'))
            mantissa.chop(1);
        mantissa.replace(u'.', text(style.separator));
        return (value < 0 ? text(style.minus) : QString()) + mantissa + u'E' + exponent;
    }
    // QString::number never looks at the process locale.
    const QString fixed = QString::number(std::fabs(value), 'f', style.maxDecimals);
    const qsizetype dot = fixed.indexOf(u'.');
    const QString digits = dot < 0 ? fixed : fixed.left(dot);
    QString fraction = dot < 0 ? QString() : fixed.mid(dot + 1);
    while (fraction.size() > style.minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    QString out;
    // Judged on the rounded digits, not on value: -0.004 at two places is "0.00" and must lose its
    // sign. An empty fraction counts as zero too.
    const bool zero = digits == QLatin1String("0") &&
                      std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c == u'0'; });
    if (value < 0 && !zero)
        out += text(style.minus);
    // A separator goes where a multiple of three digits remains: "1234567" breaks before indexes 1
    // and 4. Index 0 is excluded, or "123" would start with one.
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += text(style.groupSeparator);
        out += digits[i];
    }
    if (!fraction.isEmpty())
        out += text(style.separator) + fraction;
    return out;
}

} // namespace sekvor
