#pragma once

#include "characteristic/outcome_words.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sekvor {

// Reading what TransferHistory writes: transfers.log, one line a transfer,
//
//   time | port | device | outcome [| restore point] [| key=value ...]
//
// and notes.log beside it, one line for each note given to a past record:
//
//   time | id=<record id> | note=<note>
//
// The fields after the restore point (an empty one stands in when there is
// none) are id=, adapter=, note= and sim=1 (the unit was sekvor-sim's), values in the log field encoding
// (log_field.h); unknown keys are passed over, so that a later version can
// add one. A line of the older format has none of them: its record id is
// its place in the file ("@<offset>"), which an append-only log keeps.
// A note edit never rewrites a file: the last line for a record in
// notes.log is its note, so programs that append at once lose nothing.
//
// Every line starts with the time it records: the local wall time and its
// UTC offset, "yyyy-MM-dd HH:mm:ss+02:00", so that instants compare across
// a change of daylight-saving time or of zone. Lines that older versions
// wrote have no offset and are read as this machine's local time.

// The log's separator between fields.
inline constexpr QByteArrayView LogSeparator(" | ");

// An instant as the log writes it.
QString FormatLogTime(const QDateTime& instant);
// An instant as a record shows it: this machine's local time, yyyy-MM-dd HH:mm:ss.
QString ShownLogTime(const QDateTime& instant);
// The instant a log time names, or nothing when the text is no time (a date
// or time that does not exist, 9999-99-99 99:99:99, is none either).
std::optional<QDateTime> ParseLogTime(QByteArrayView text);
// Whether ParseLogTime would find an instant, without building it.
bool IsLogTime(QByteArrayView text);

// ShownLogTime of many log times, worked out once for each hour they name
// (with its offset): a log of a million lines names a few thousand hours,
// and converting every time alone would be most of the work of reading it.
// An hour with a change of time in it, or with an invalid time at its
// edge, is worked out line by line.
class ShownTimes {
public:
    // Writes the 19 characters of the shown time; false when logTime is
    // no log time.
    bool Shown(QByteArrayView logTime, char* out);

private:
    struct Hour {
        QByteArray key;       // the log time of the hour's first second
        bool uniform = false; // one shift for the whole hour
        int shift = 0;        // seconds from the written wall time to the shown one
    };
    static Hour HourOf(QByteArrayView logTime);
    Hour last_;
};
// A time this far ahead of the clock was not written by this clock: a
// forged line or a clock set back. It is shown as such and never decides
// whether an answer is certain.
inline constexpr int FutureToleranceSecs = 60;

// An outcome word of the log (OutcomeWords) as Qt compares it: every log
// word is ASCII.
constexpr QLatin1StringView LogWord(OutcomeWord word)
{
    const std::string_view text = LogWordOf(word);
    return QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

// The outcome with its remarks, as the log writes them: "stored (late
// answer, uncertain: ...)"; the outcome alone when there are none.
QString WithRemarks(const QString& outcome, const QStringList& remarks);

// Whether an outcome as the log has it says the unit stored the curve: its
// word alone, or before a remark ("stored (late answer)"), never a word
// that only begins with it.
inline char16_t CodeAt(const QString& text, qsizetype i)
{
    return text[i].unicode();
}
inline char16_t CodeAt(QByteArrayView text, qsizetype i)
{
    return static_cast<unsigned char>(text[i]);
}
template <class Text>
bool StoredOutcome(const Text& outcome)
{
    constexpr QLatin1StringView StoredWord = LogWord(OutcomeWord::Stored);
    const qsizetype n = StoredWord.size();
    if (outcome.size() < n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (CodeAt(outcome, i) != StoredWord[i].unicode())
            return false;
    }
    return outcome.size() == n || CodeAt(outcome, n) == u' ';
}

struct TransferRecord {
    QString id;
    QString logTime; // as the log has it, which names the frame
    QDateTime at;    // the instant it names
    QString time;    // that instant in this machine's local time, yyyy-MM-dd HH:mm:ss
    QString port;
    QString device;
    QString adapter; // maker, model, serial; empty in older lines
    QString outcome;
    QString restorePoint;   // a file name in the folder, or empty
    QByteArray note;        // the bytes as given
    bool simulated = false; // sent to sekvor-sim, not to a unit

    bool Stored() const { return StoredOutcome(outcome); }
    // What identifies the cable: its name, or for older lines the device.
    const QString& Adapter() const { return adapter.isEmpty() ? device : adapter; }
    QString NoteText() const { return QString::fromUtf8(note); }
    // A time more than FutureToleranceSecs ahead of `now`.
    bool FromTheFuture(const QDateTime& now) const { return now.secsTo(at) > FutureToleranceSecs; }
};

// One line of transfers.log, with its line break. `when` is a log time
// (FormatLogTime, or the time of a line already in the log that this one
// answers); the restore point keeps its place, empty when there is none.
QByteArray FormatTransferLine(const QString& when, int port, const QString& device, const QString& outcome,
                              const QString& restorePoint, const QByteArray& extras);

// An outcome as transfers.log has it, in the window's Czech words
// ("stored (late answer)" is "uloženo (pozdní odpověď)"). The system's own
// error texts in a port error stay as the system gave them.
QString ShownOutcome(const QString& logged);

// The fields of a line of transfers.log where they stand in it, undecoded
// (log_field.h): the one reading of the line's layout, which
// ParseTransferLine decodes and the history's index reads without
// decoding what it does not search.
struct TransferLineFields {
    QByteArrayView time; // a log time (IsLogTime)
    QByteArrayView port;
    QByteArrayView device;
    QByteArrayView outcome;
    QByteArrayView restorePoint;
    QByteArrayView id; // empty in older lines
    QByteArrayView adapter;
    QByteArrayView note;
    bool simulated = false;
    bool Stored() const { return StoredOutcome(outcome); }
};
std::optional<TransferLineFields> SplitTransferLine(QByteArrayView line);

// A line of transfers.log, or nothing when it is none. offset: where the
// line starts in the file, for the id of an older line.
std::optional<TransferRecord> ParseTransferLine(QByteArrayView line, qint64 offset);

// The port field of a line: COM and the number; the number in one (0 when
// the field is none).
QString LogPortField(int port);
int LogPortNumber(QStringView field);

// A line of notes.log, with its line break: the note `note` given at
// `when` (a log time) to the record with this id.
QByteArray FormatNoteLine(const QString& when, const QString& recordId, const QByteArray& note);

struct NoteEdit {
    QString recordId;
    QByteArray note; // the bytes as given
};
// A line of notes.log, or nothing when it is none.
std::optional<NoteEdit> ParseNoteLine(QByteArrayView line);

// The fields a record adds to the documented four or five.
QByteArray FormatRecordExtras(const QString& id, const QString& adapter, const QByteArray& note,
                              bool simulated = false);

// Where a record's restore point is: a file in the history folder itself,
// or empty when it has none or names anything else (a forged line's
// "../../x.txt" or "/etc/x.txt" is never followed).
QString RestorePointPath(const QString& folder, const TransferRecord& record);

// An id no other record gets: random, and never of the "@" form.
QString NewRecordId();

// Appends a note for a past record to <folder>/notes.log. Throws FileError.
void AppendNoteEdit(const QString& folder, const QString& recordId, const QByteArray& note);

} // namespace sekvor
