#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace sekvor {

// A value in a line of transfers.log or notes.log (a note, an adapter's
// name) holds any bytes: a '|', a line break, bytes that are no UTF-8. In
// the line it is percent-encoded where it must be, so that a line stays one
// line of fields that any program can split at " | ", and readable where it
// can: '%', '|', the control characters (line breaks, tabs, NUL), DEL, the
// C1 controls (U+0080 to U+009F, NEL among them), the line and paragraph
// separators U+2028 and U+2029 and every byte that is not part of a
// well-formed UTF-8 sequence become %XX (upper-case hex, each byte of the
// character); everything else, Czech letters included, is kept.
QByteArray EncodeLogField(QByteArrayView bytes);

// The bytes back. A '%' not followed by two hex digits is taken as itself,
// so a hand-edited or older line still reads.
QByteArray DecodeLogField(QByteArrayView text);

// The length of the well-formed UTF-8 sequence at the start of `bytes`
// (1 to 4), or 0 when it starts with none. Written here because Qt keeps
// its validator private and QString::fromUtf8 replaces rather than reports.
int Utf8SequenceLength(QByteArrayView bytes);

// A field that anyone may have written (a note, an adapter's name) as a
// window or a sheet shows it beside other text: a bidirectional override
// or embedding in it (U+202E) stays inside its own line, each line wrapped
// in a first-strong isolate, and never reverses what is shown after it.
QString IsolatedText(const QString& text);

} // namespace sekvor
