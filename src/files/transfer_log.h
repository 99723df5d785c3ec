#pragma once

#include "characteristic/outcome_words.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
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

    bool Stored() const
    {
        constexpr QLatin1StringView StoredWord = LogWord(OutcomeWord::Stored);
        return outcome.startsWith(StoredWord) &&
               (outcome.size() == StoredWord.size() || outcome[StoredWord.size()] == u' ');
    }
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

// An id no other record gets: random, and never of the "@" form.
QString NewRecordId();

// Appends a note for a past record to <folder>/notes.log. Throws FileError.
void AppendNoteEdit(const QString& folder, const QString& recordId, const QByteArray& note);

// What a reading could not show.
struct LogProblems {
    int unreadableLines = 0;    // neither record nor note edit (torn, foreign, garbled)
    int truncatedLines = 0;     // a last line without its end
    qint64 leftOutBytes = 0;    // older lines beyond the size cap
    QStringList errors;         // a file that could not be read at all, with the reason
    bool logUnreadable = false; // transfers.log itself is among them
    bool Any() const { return unreadableLines || truncatedLines || leftOutBytes || !errors.isEmpty(); }
};

// The transfer log as one reading found it, newest first. Compact: the
// lines stay as read and a record is taken out of its line when asked for,
// so that 100,000 lines cost little more than their bytes.
class TransferLog {
public:
    static constexpr qint64 DefaultCapBytes = qint64{256} << 20;

    TransferLog() = default;
    // Reads the folder's transfers.log and notes.log; never throws, what it
    // could not read is in Problems().
    static TransferLog Load(const QString& folder, qint64 capBytes = DefaultCapBytes);

    int Count() const { return static_cast<int>(entries_.size()); }
    TransferRecord At(int index) const; // 0 is the newest
    const LogProblems& Problems() const { return problems_; }
    const QString& Folder() const { return folder_; }
    // Where the record's restore point is; empty when it has none or names
    // anything but a file in the history folder itself (a forged line's
    // "../../x.txt" or "/etc/x.txt" is never followed).
    QString RestorePointPath(const TransferRecord& record) const;

    // The indexes (newest first) of the records whose time, port, device,
    // adapter, outcome, note or restore point hold every word of `words`,
    // ignoring case.
    std::vector<int> Search(const QString& words, bool storedOnly) const;
    // The same, looking only at these indexes (the result of a search for
    // fewer letters, as one types on): far fewer records to look at.
    std::vector<int> SearchWithin(const QString& words, bool storedOnly, const std::vector<int>& within) const;

    // The newest stored record through this adapter (name or device).
    std::optional<int> LastStoredThrough(const QString& adapter) const;

    // Whether the record at index (0 is the newest) went to sekvor-sim,
    // without taking it out of its line.
    bool Simulated(int index) const
    {
        return entries_[entries_.size() - 1 - static_cast<std::size_t>(index)].simulated;
    }

private:
    struct Entry {
        quint32 lineStart;
        quint32 lineSize;
        quint32 textStart; // in folded_
        bool stored;
        bool simulated;
    };

    void Index(const QByteArray& bytes, qint64 fileOffset);
    std::vector<int> Matches(const QByteArray& word) const;
    QByteArrayView FoldedOf(std::size_t entry) const;

    QString folder_;
    QByteArray lines_; // the log's bytes as read
    qint64 fileOffset_ = 0;
    QByteArray folded_;                // each record's searchable text, case-folded, one line each
    std::vector<Entry> entries_;       // oldest first
    QHash<QString, QByteArray> notes_; // record id -> its latest note
    LogProblems problems_;
};

} // namespace sekvor
