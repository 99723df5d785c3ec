#include "log_field.h"

#include <QStringList>

#include <algorithm>

namespace sekvor {

namespace {

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Characters that some readers take for a line break or a control: the C1
// controls (U+0085 is NEL, a line break to a Unicode reader), and the line
// and paragraph separators U+2028 and U+2029.
bool BreaksALine(QByteArrayView sequence)
{
    const auto b = [&](qsizetype i) { return static_cast<unsigned char>(sequence[i]); };
    if (sequence.size() == 2)
        return b(0) == 0xC2 && b(1) <= 0x9F;
    return sequence.size() == 3 && b(0) == 0xE2 && b(1) == 0x80 && (b(2) == 0xA8 || b(2) == 0xA9);
}

} // namespace

int Utf8SequenceLength(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return 0;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80; // the second byte's range (RFC 3629, table 3-7)
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        low = b0 == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = b0 == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if (b1 < low || b1 > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(bytes[i])))
            return 0;
    }
    return length;
}

QByteArray EncodeLogField(QByteArrayView bytes)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size());
    const auto escape = [&out](unsigned char byte) {
        out.append('%');
        out.append(Hex[byte >> 4]);
        out.append(Hex[byte & 0xF]);
    };
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const int sequence = c >= 0x80 ? Utf8SequenceLength(bytes.sliced(i)) : 1;
        if (c >= 0x80 && sequence > 0 && BreaksALine(bytes.sliced(i, sequence))) {
            for (int k = 0; k < sequence; ++k)
                escape(static_cast<unsigned char>(bytes[i + k]));
            i += sequence;
            continue;
        }
        if (c >= 0x80 && sequence > 0) {
            out.append(bytes.sliced(i, sequence));
            i += sequence;
            continue;
        }
        if (c < 0x20 || c == 0x7F || c >= 0x80 || c == '%' || c == '|') {
            escape(c);
        } else {
            out.append(static_cast<char>(c));
        }
        ++i;
    }
    return out;
}

QByteArray DecodeLogField(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.append(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

QString IsolatedText(const QString& text)
{
    const auto directional = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200F || u == 0x061C ||
               c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    };
    if (std::none_of(text.begin(), text.end(), directional))
        return text;
    // Each line on its own: a window shows the lines joined by a sign, and
    // an override left open in one must not reverse the next. U+2069 (pop
    // directional isolate) also ends every embedding and override opened
    // after its U+2068, closed or not.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = QChar(0x2068) + line + QChar(0x2069);
    return lines.join(QLatin1Char('\n'));
}

} // namespace sekvor
