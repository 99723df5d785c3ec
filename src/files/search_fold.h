#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace sekvor {

// Text as the history's search compares it: case-folded and without
// diacritics, so that "novak" finds "Novák", as one types it on a keyboard
// without Czech letters (or in a hurry); line breaks and other controls
// become spaces. The search's words and the records' text are folded alike.
QByteArray FoldedForSearch(const QString& text);

// Folding one character at a time, so that a note of megabytes takes
// time in proportion to its length (QString::normalized() replaces within
// the string for each letter it decomposes, which grows with the square of
// a Czech text's length). What a character folds to is remembered.
class SearchFolder {
public:
    // Appends the folded UTF-8 text; a byte that is no UTF-8 folds as U+FFFD.
    void Append(QByteArrayView utf8, QByteArray& out);

private:
    static QByteArray NonCharacter();
    static void Decompose(char32_t code, QString& out);
    static QByteArray Fold(char32_t code);

    QHash<char32_t, QByteArray> folded_;
};

} // namespace sekvor
