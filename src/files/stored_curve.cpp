/*
 * Finds the record last stored through an adapter, reads the curve of its restore point and words
 * how a new curve differs from it. The record comes either from a log already loaded or from the
 * folder's log read now; both ways end in ReadStoredCurve. A curve that cannot be had travels on
 * as a problem text, which ReportDifference puts in its heading in place of a comparison.
 */
#include "stored_curve.h"

#include "characteristic_file.h"
#include "curve_compare.h"
#include "difference_words.h"
#include "file_io.h"

namespace sekvor {

namespace {

QString Words(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

StoredCurve ReadStoredCurve(const QString& folder, const TransferRecord& record)
{
    // Starts with no curve and no problem; each path below then sets exactly one of the two.
    StoredCurve c{record, std::nullopt, {}};
    if (record.restorePoint.isEmpty()) {
        c.problem = Words(difference_words::NoRestorePoint);
        return c;
    }
    const QString path = RestorePointPath(folder, record);
    if (path.isEmpty()) {
        c.problem = Words(difference_words::RestorePointElsewhere).arg(record.restorePoint);
        return c;
    }
    try {
        c.texts = ParseCharacteristicFile(ReadWholeFile(path));
    } catch (const FileError& e) {
        // Both values go in through one arg call: with two chained calls, a file name holding %2
        // would be taken as the place for the reason.
        c.problem = Words(difference_words::RestorePointMissing).arg(record.restorePoint, e.Reason());
    }
    return c;
}

std::optional<StoredCurve> LastStoredCurve(const TransferLog& log, const QString& folder, const QString& adapter)
{
    const std::optional<int> index = log.LastStoredThrough(adapter);
    if (!index)
        return std::nullopt;
    return ReadStoredCurve(folder, log.At(*index));
}

std::optional<StoredCurve> LastStoredCurve(const QString& folder, const QString& adapter)
{
    const std::optional<TransferRecord> record = FindLastStored(folder, adapter);
    if (!record)
        return std::nullopt;
    return ReadStoredCurve(folder, *record);
}

QString DifferenceReport::Text() const
{
    QString text = heading;
    for (const QString& l : lines)
        text += QLatin1Char('\n') + l;
    if (!warning.isEmpty())
        text += QStringLiteral("\n\n") + warning;
    return text;
}

DifferenceReport ReportDifference(const std::optional<StoredCurve>& last, const QString& adapter,
                                  const AdvanceBreakpoints& fields, std::string_view separator, double warnDegrees)
{
    DifferenceReport r;
    // This check comes first because the next one looks inside last. Both early returns leave
    // lines and warning empty, so Text() gives the heading alone.
    if (!last) {
        r.heading = Words(difference_words::NothingStored).arg(adapter);
        return r;
    }
    if (!last->texts) {
        r.heading = Words(difference_words::LastNotAvailable).arg(adapter, last->record.time, last->problem);
        return r;
    }
    const auto changes = CompareCurves(*last->texts, fields, separator);
    r.lines = DescribeChanges(changes, separator);
    r.heading = r.lines.empty() ? Words(difference_words::Same).arg(adapter, last->record.time)
                                : Words(difference_words::Changes).arg(adapter, last->record.time);
    // Compared as shown: a warning never says "5° is more than 5°".
    const double largest = LargestChange(changes);
    // Strictly more: with a limit of 5, a largest change of 5 gives no warning.
    if (DegreesInHundredths(largest) > DegreesInHundredths(warnDegrees)) {
        r.warning =
            Words(difference_words::Warning).arg(DegreesText(largest, separator), DegreesText(warnDegrees, separator));
    }
    return r;
}

} // namespace sekvor
