#pragma once

#include "characteristic/advance_table.h"
#include "log_index.h"

#include <QString>

#include <optional>
#include <string_view>

namespace sekvor {

// A record with the curve of its restore point.
struct StoredCurve {
    TransferRecord record;
    std::optional<AdvanceBreakpoints> texts; // none when the restore point is missing or unreadable
    QString problem;                         // why not, with the file's name
};

// The restore point of a record in the history folder, read (never throws).
StoredCurve ReadStoredCurve(const QString& folder, const TransferRecord& record);

// The curve the unit last stored through this adapter, as far as a reading
// of the history knows; nothing when it never stored one through it.
std::optional<StoredCurve> LastStoredCurve(const TransferLog& log, const QString& folder, const QString& adapter);

// The same, read now from the end of the folder's log (FindLastStored):
// for the difference before a transfer, where a record written a moment
// ago counts. Throws FileError when the log cannot be read.
std::optional<StoredCurve> LastStoredCurve(const QString& folder, const QString& adapter);

// What a transfer of `fields` would change against `last`, as the box
// before "Přenos" and sekvor-send --diff say it: a heading, one line per
// changed speed, and a warning when a speed moves by more than warnDegrees.
// Its words are difference_words.h's.
struct DifferenceReport {
    QString heading;
    std::vector<QString> lines;
    QString warning; // empty when none
    QString Text() const;
};
DifferenceReport ReportDifference(const std::optional<StoredCurve>& last, const QString& adapter,
                                  const AdvanceBreakpoints& fields, std::string_view separator, double warnDegrees);
inline DifferenceReport ReportDifference(const std::optional<StoredCurve>& last, const QString& adapter,
                                         const AdvanceBreakpoints& fields, char separator, double warnDegrees)
{
    return ReportDifference(last, adapter, fields, std::string_view(&separator, 1), warnDegrees);
}

} // namespace sekvor
