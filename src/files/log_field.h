#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace sekvor {

// A value in a line of transfers.log or notes.log (a note, an adapter's
// name) holds any bytes: a '|', a line break, bytes that are no UTF-8. In
// the line it is percent-encoded where it must be, so that a line stays one
// line of fields that any program can split at " | ", and readable where it
// can: '%', '|', the control characters (line breaks, tabs, NUL), DEL and
// every byte that is not part of a well-formed UTF-8 sequence become %XX
// (upper-case hex); everything else, Czech letters included, is kept.
QByteArray EncodeLogField(QByteArrayView bytes);

// The bytes back. A '%' not followed by two hex digits is taken as itself,
// so a hand-edited or older line still reads.
QByteArray DecodeLogField(QByteArrayView text);

// The length of the well-formed UTF-8 sequence at the start of `bytes`
// (1 to 4), or 0 when it starts with none. Written here because Qt keeps
// its validator private and QString::fromUtf8 replaces rather than reports.
int Utf8SequenceLength(QByteArrayView bytes);

} // namespace sekvor
