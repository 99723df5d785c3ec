#include "log_file.h"

namespace sekvor {

void StartAtALine(LogTail& tail)
{
    // The first byte is the one before the kept part: a line break there
    // means the kept part starts a line, which must not be lost with the
    // piece of the line before it.
    const qsizetype first = tail.bytes.indexOf('\n') + 1;
    const qsizetype drop = first > 0 ? first : tail.bytes.size();
    tail.bytes.remove(0, drop);
    tail.start += drop;
}

} // namespace sekvor
