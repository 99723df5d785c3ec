/*
 * Turns UTF-8 text into the bytes a search compares, in one pass from front to back. ASCII runs
 * are lowered directly. Other characters are decoded and looked up in folded_, and on a miss Fold
 * strips their marks and folds their case. The cache lasts as long as its SearchFolder.
 */
#include "search_fold.h"

#include "log_field.h"

namespace sekvor {

void SearchFolder::Append(QByteArrayView utf8, QByteArray& out)
{
    for (qsizetype i = 0; i < utf8.size();) {
        // A run of ASCII at once: most of a log is.
        qsizetype end = i;
        while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80)
            ++end;
        if (end > i) {
            const qsizetype at = out.size();
            // One byte in gives one byte out, so room is made once; the pointer is taken after the
            // resize, which may move the buffer.
            out.resize(at + (end - i));
            char* to = out.data() + at;
            for (qsizetype k = i; k < end; ++k) {
                const char c = utf8[k];
                *to++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c < 0x20 ? ' ' : c;
            }
            i = end;
            continue;
        }
        const int length = Utf8SequenceLength(utf8.sliced(i));
        if (length == 0) {
            out += NonCharacter();
            ++i;
            continue;
        }
        char32_t code = 0;
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // For C3 A1, 0xC3 & 0x1F is 3, and (3 << 6) | 0x21 gives 0xE1, á, which folds to a.
        code = length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        for (int k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += length;
        auto known = folded_.find(code);
        if (known == folded_.end())
            known = folded_.insert(code, Fold(code));
        out += *known;
    }
}

QByteArray SearchFolder::NonCharacter()
{
    return QString(QChar::ReplacementCharacter).toCaseFolded().toUtf8();
}

// Only canonical decompositions are followed, so ² does not become 2. A combining mark adds
// nothing, so a + U+0301 and á fold alike.
void SearchFolder::Decompose(char32_t code, QString& out)
{
    if (QChar::decompositionTag(code) == QChar::Canonical) {
        const QString parts = QChar::decomposition(code);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const bool pair = parts[i].isHighSurrogate() && i + 1 < parts.size();
            Decompose(pair ? QChar::surrogateToUcs4(parts[i], parts[i + 1]) : parts[i].unicode(), out);
            i += pair ? 1 : 0;
        }
        return;
    }
    if (QChar::category(code) == QChar::Mark_NonSpacing)
        return; // the diacritic
    out += QString::fromUcs4(&code, 1);
}

QByteArray SearchFolder::Fold(char32_t code)
{
    QString base;
    Decompose(code, base);
    for (QChar& c : base) {
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    }
    return base.toCaseFolded().toUtf8();
}

QByteArray FoldedForSearch(const QString& text)
{
    QByteArray out;
    SearchFolder().Append(text.toUtf8(), out);
    return out;
}

} // namespace sekvor
