#pragma once

// sekvor-send's part in the history: the note a transfer carries, the
// adapter it goes through, and --diff, which says what a transfer would
// change without sending it.

#include "characteristic/advance_table.h"

#include <QByteArray>

#include <optional>
#include <string_view>

namespace sekvor {
class PortResolver;
class TransferHistory;
} // namespace sekvor

namespace sekvor::tool {

// The value of --note as the bytes given: on POSIX an argument need not be
// UTF-8, and a note keeps whatever it holds (the log encodes it).
std::optional<QByteArray> RawNote(int argc, char** argv);

// Names the adapter behind COM port for the record, and gives it the note.
void PrepareRecord(TransferHistory& history, const PortResolver& resolver, int port,
                   const std::optional<QByteArray>& note);

// --diff's status when transfers.log exists but cannot be read.
constexpr int ExitHistoryUnreadable = 14;

// Prints the difference of fileTexts against the curve last stored through
// COM port's adapter, as the window's box before "Přenos" says it: status 0
// once printed (no history is an answer too), ExitHistoryUnreadable when
// the log is there but cannot be read.
int PrintDifference(const PortResolver& resolver, int port, const AdvanceBreakpoints& fileTexts,
                    std::string_view separator);

} // namespace sekvor::tool
