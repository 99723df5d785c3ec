// A line of transfers.log as the history reads it: a torn line with the
// next one glued on is never a record.

#include "files/transfer_log.h"

#include <gtest/gtest.h>

namespace sekvor {
namespace {

// A torn line with the next one glued on is no record however far into it
// the tear lies: past a long note (bars and line breaks are encoded in a
// note, so no note holds " | COM" after a time).
TEST(TransferLine, ATearIsFoundAnywhereInTheLine)
{
    for (const int noteLength : {0, 150, 181, 200, 300, 5000}) {
        const QByteArray first =
            "2026-12-16 14:05:02 | COM1 | /dev/pts/3 | no answer |  | id=a | note=" + QByteArray(noteLength, 'x');
        for (const QByteArray& glued :
             {QByteArray("2026-12-16 14:05:03 | COM1 | /dev/pts/3 | stored | a.txt | id=b"),
              QByteArray("2026-12-16 14:05:03+01:00 | COM1 | /dev/pts/3 | stored | a.txt | id=b")}) {
            EXPECT_FALSE(ParseTransferLine(first + glued, 0)) << noteLength << ": " << glued.toStdString();
        }
        EXPECT_TRUE(ParseTransferLine(first, 0)) << noteLength;
    }
}

} // namespace
} // namespace sekvor
