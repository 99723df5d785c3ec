#pragma once

#include "log_file.h"
#include "transfer_log.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace sekvor {

// What a reading could not show.
struct LogProblems {
    int unreadableLines = 0;    // neither record nor note edit (torn, foreign, garbled)
    int truncatedLines = 0;     // a last line without its end
    qint64 leftOutBytes = 0;    // older lines beyond the size cap
    QStringList errors;         // a file that could not be read at all, with the reason
    bool logUnreadable = false; // transfers.log itself is among them
    bool Any() const { return unreadableLines || truncatedLines || leftOutBytes || !errors.isEmpty(); }
};

// The transfer log as one reading found it, newest first, for the history
// window. A log grows for ever (a series shop writes a million lines in a
// few years), so a reading keeps no line: only where each starts in the
// file it opened, and the text the search looks at, folded. A record is
// read back from its line when it is shown. The fields that repeat (port,
// device, adapter, outcome) are kept once for all the lines that share
// them.
class TransferLog {
public:
    static constexpr qint64 DefaultCapBytes = qint64{256} << 20;
    // Read a block at a time: a reading that is cancelled stops within a
    // few milliseconds, and the whole log is never in memory at once.
    static constexpr qint64 BlockBytes = qint64{256} << 10;

    TransferLog() = default;
    // Reads the folder's transfers.log and notes.log; never throws, what it
    // could not read is in Problems(). A reading that `cancelled` ends
    // stops between two blocks of the file and is incomplete.
    static TransferLog Load(const QString& folder, qint64 capBytes = DefaultCapBytes,
                            const std::atomic<bool>* cancelled = nullptr);

    int Count() const { return static_cast<int>(entries_.size()); }
    // 0 is the newest. A line that changed on disk since it was read (the
    // file rewritten in place) gives an empty record: the next reading,
    // which that change starts, has it right.
    TransferRecord At(int index) const;
    const LogProblems& Problems() const { return problems_; }
    QString RestorePointPath(const TransferRecord& record) const { return sekvor::RestorePointPath(folder_, record); }

    // The indexes (newest first) of the records whose time, port, device,
    // adapter, outcome, note or restore point hold every word of `words`,
    // ignoring case and diacritics.
    std::vector<int> Search(const QString& words, bool storedOnly) const;
    // The same, looking only at these indexes: what a search for the same
    // words, the last one shorter, found (as one types on). Far fewer
    // records to look at, or over most of the log one word to look for.
    std::vector<int> SearchWithin(const QString& words, bool storedOnly, const std::vector<int>& within) const;

    // The newest stored record through this adapter (name or device).
    std::optional<int> LastStoredThrough(const QString& adapter) const;

    // How this reading follows an older one of the same log: the same
    // lines, with newer ones after them, and older ones before them (the
    // rest of a first, partial reading) or fewer (left out by the cap).
    // None when the lines differ (the file was replaced or rewritten).
    struct Growth {
        int newer = 0;   // records after the older reading's newest
        int older = 0;   // records before its oldest
        int leftOut = 0; // its oldest records this one no longer has
    };
    std::optional<Growth> GrowthOf(const TransferLog& earlier) const;

    bool Stored(int index) const { return EntryOf(index).stored; }
    // Sent to sekvor-sim, not to a unit.
    bool Simulated(int index) const { return EntryOf(index).simulated; }

private:
    struct Entry {
        qint64 lineStart;
        quint32 lineSize;
        quint32 textStart; // in folded_
        quint32 check;     // of the line's bytes, to know it again
        quint16 fields;    // in fields_, or InlineFields
        bool stored;
        bool simulated;
    };
    static constexpr quint16 InlineFields = 0xFFFF;
    struct Fields {
        QByteArray folded; // port, device, adapter, outcome and its Czech words
        QString adapter;   // TransferRecord::Adapter()
    };
    class Reader;
    struct WordHits;

    // Where the entry of that line is (oldest first), if this reading has it.
    std::optional<std::size_t> Find(const Entry& line) const;
    const Entry& EntryOf(int index) const { return entries_[entries_.size() - 1 - static_cast<std::size_t>(index)]; }
    QByteArrayView FoldedOf(std::size_t entry) const;
    std::vector<char> Hits(const QByteArray& word) const;

    QString folder_;
    std::shared_ptr<const LogFile> file_;
    QByteArray folded_;                    // each record's searchable text, one line each
    std::array<qint64, 256> byteCounts_{}; // of folded_: the search looks for a word's rarest byte
    std::vector<Entry> entries_;           // oldest first
    std::vector<Fields> fields_;           // shared by the lines that have the same
    QHash<QByteArray, QByteArray> notes_;  // record id -> its latest note
    QHash<QString, int> lastStored_;       // adapter -> entry
    LogProblems problems_;
};

// The newest record that stored a curve through this adapter (name, or
// device for older lines), read from the end of the folder's log: the
// answer is usually among its last lines, and a log of years is read whole
// only for an adapter that never stored one. Lines older than capBytes
// from the end are not looked at, as TransferLog::Load leaves them out.
// The record's note is its line's own. Throws FileError when the log
// cannot be read.
std::optional<TransferRecord> FindLastStored(const QString& folder, const QString& adapter,
                                             qint64 capBytes = TransferLog::DefaultCapBytes,
                                             qint64 blockBytes = TransferLog::BlockBytes);

} // namespace sekvor
