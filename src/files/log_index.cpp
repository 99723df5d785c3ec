#include "log_index.h"

#include "file_io.h"
#include "log_field.h"
#include "search_fold.h"

#include <QByteArrayMatcher>
#include <QDate>

#include <algorithm>
#include <cstring>
#include <limits>

namespace sekvor {

namespace {

constexpr qint64 NotesCapBytes = qint64{32} << 20;
// Beyond this many different port, device, adapter and outcome fields (a
// forged log, or one of thousands of port errors each with its text),
// a line keeps its own.
constexpr std::size_t MaxSharedFields = 4096;
constexpr char FieldEnd = '\x1f';

QString LogPath(const QString& folder, QLatin1StringView name)
{
    return folder + QLatin1Char('/') + name;
}

// Calls take(line, offset) for every whole line; returns the length of an
// unfinished last line.
template <class Take>
qsizetype ForEachLine(QByteArrayView bytes, Take take)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            return bytes.size() - from;
        take(bytes.sliced(from, end - from), from);
        from = end + 1;
    }
}

// A log field's bytes decoded, without a copy when there is nothing to decode.
QByteArray Decoded(QByteArrayView field)
{
    return field.contains('%') ? DecodeLogField(field) : QByteArray::fromRawData(field.data(), field.size());
}

} // namespace

// One reading: the lines of the log into the index, block by block.
class TransferLog::Reader {
public:
    explicit Reader(TransferLog& log) : log_(log) {}

    void Line(QByteArrayView line, qint64 offset)
    {
        const std::optional<TransferLineFields> f = SplitTransferLine(line);
        char shown[19];
        if (!f || !times_.Shown(f->time, shown)) {
            ++log_.problems_.unreadableLines;
            return;
        }
        if (log_.entries_.size() >= std::numeric_limits<int>::max() - 1 ||
            log_.folded_.size() >= std::numeric_limits<quint32>::max() - 2 * line.size() - 64) {
            ++log_.problems_.unreadableLines; // past what a window can list
            return;
        }
        Entry e{};
        e.lineStart = offset;
        e.lineSize = static_cast<quint32>(line.size());
        e.check = static_cast<quint32>(qHash(line));
        e.textStart = static_cast<quint32>(log_.folded_.size());
        e.stored = f->Stored();
        e.simulated = f->simulated;
        QByteArray& text = log_.folded_;
        text.append(shown, 19);
        text += FieldEnd;
        text += CzechDate(QByteArrayView(shown, 10));
        text += FieldEnd;
        const QByteArray id = f->id.isEmpty() ? '@' + QByteArray::number(offset) : Decoded(f->id);
        const auto edited = log_.notes_.constFind(id);
        folder_.Append(edited != log_.notes_.cend() ? QByteArrayView(*edited) : QByteArrayView(Decoded(f->note)), text);
        text += FieldEnd;
        folder_.Append(f->restorePoint, text);
        e.fields = SharedFields(*f);
        const QString* adapter = nullptr;
        QString own;
        if (e.fields == InlineFields) {
            text += FieldEnd;
            const Fields fields = FieldsOf(*f);
            text += fields.folded;
            own = fields.adapter;
            adapter = &own;
        } else {
            adapter = &log_.fields_[e.fields].adapter;
        }
        text += '\n';
        if (e.stored)
            log_.lastStored_.insert(*adapter, static_cast<int>(log_.entries_.size()));
        log_.entries_.push_back(e);
    }

private:
    Fields FieldsOf(const TransferLineFields& f)
    {
        Fields fields;
        const QString adapter = QString::fromUtf8(DecodeLogField(f.adapter));
        const QString device = QString::fromUtf8(f.device);
        const QString outcome = QString::fromUtf8(f.outcome);
        fields.adapter = adapter.isEmpty() ? device : adapter;
        const QString all = QString::fromUtf8(f.port) + QChar(FieldEnd) + device + QChar(FieldEnd) + adapter +
                            QChar(FieldEnd) + outcome + QChar(FieldEnd) + ShownOutcome(outcome);
        folder_.Append(all.toUtf8(), fields.folded);
        return fields;
    }

    quint16 SharedFields(const TransferLineFields& f)
    {
        key_.truncate(0); // keeps its room
        key_ += f.port;
        key_ += '\n';
        key_ += f.device;
        key_ += '\n';
        key_ += f.adapter;
        key_ += '\n';
        key_ += f.outcome;
        if (const auto known = ids_.constFind(key_); known != ids_.cend())
            return *known;
        if (log_.fields_.size() >= MaxSharedFields)
            return InlineFields;
        const auto id = static_cast<quint16>(log_.fields_.size());
        log_.fields_.push_back(FieldsOf(f));
        ids_.insert(key_, id);
        return id;
    }

    // The date as Czech users write it too: 17.12.2026.
    QByteArray CzechDate(QByteArrayView isoDate)
    {
        if (isoDate != QByteArrayView(lastDate_)) {
            lastDate_ = isoDate.toByteArray();
            lastCzech_ = QDate::fromString(QString::fromLatin1(isoDate), Qt::ISODate)
                             .toString(QStringLiteral("d.M.yyyy"))
                             .toLatin1();
        }
        return lastCzech_;
    }

    TransferLog& log_;
    ShownTimes times_;
    SearchFolder folder_;
    QHash<QByteArray, quint16> ids_;
    QByteArray key_;
    QByteArray lastDate_;
    QByteArray lastCzech_;
};

TransferLog TransferLog::Load(const QString& folder, qint64 capBytes, const std::atomic<bool>* cancelled)
{
    TransferLog log;
    log.folder_ = folder;
    try {
        const LogTail notes = ReadLogTail(LogPath(folder, QLatin1StringView("notes.log")), NotesCapBytes);
        log.problems_.leftOutBytes += notes.start;
        const qsizetype rest = ForEachLine(notes.bytes, [&](QByteArrayView line, qsizetype) {
            const std::optional<NoteEdit> note = ParseNoteLine(line);
            if (note)
                log.notes_.insert(note->recordId.toUtf8(), note->note);
            else
                ++log.problems_.unreadableLines;
        });
        if (rest > 0)
            ++log.problems_.truncatedLines;
    } catch (const FileError& e) {
        log.problems_.errors << e.FileName() + QStringLiteral(": ") + e.Reason();
    }
    try {
        auto file = std::make_shared<const LogFile>(LogPath(folder, QLatin1StringView("transfers.log")));
        log.file_ = file;
        Reader reader(log);
        qint64 at = TailReadStart(file->Size(), capBytes);
        const bool cut = file->Size() > capBytes;
        log.entries_.reserve(static_cast<std::size_t>((file->Size() - at) / 100));
        log.folded_.reserve((file->Size() - at) / 2);
        QByteArray pending; // the start of a line the last block ended in
        bool first = true;
        while (at < file->Size()) {
            if (cancelled && cancelled->load(std::memory_order_relaxed))
                return log;
            const QByteArray block = file->Read(at, std::min(BlockBytes, file->Size() - at));
            if (block.isEmpty())
                break; // shrunk meanwhile
            const qint64 blockStart = at - pending.size();
            pending += block;
            at += block.size();
            qsizetype from = 0;
            if (first && cut) {
                // The first byte is the one before the kept part: a line
                // break there means the kept part starts a line.
                const qsizetype lineStart = pending.indexOf('\n');
                if (lineStart < 0)
                    continue;
                from = lineStart + 1;
                log.problems_.leftOutBytes += blockStart + from;
            }
            first = false;
            const QByteArrayView rest = QByteArrayView(pending).sliced(from);
            const qsizetype unfinished = ForEachLine(
                rest, [&](QByteArrayView line, qsizetype offset) { reader.Line(line, blockStart + from + offset); });
            pending = pending.right(unfinished);
        }
        if (!pending.isEmpty())
            ++log.problems_.truncatedLines;
    } catch (const FileError& e) {
        log.problems_.errors << e.FileName() + QStringLiteral(": ") + e.Reason();
        log.problems_.logUnreadable = true;
    }
    log.folded_.squeeze();
    log.entries_.shrink_to_fit();
    for (const char c : std::as_const(log.folded_))
        ++log.byteCounts_[static_cast<unsigned char>(c)];
    return log;
}

TransferRecord TransferLog::At(int index) const
{
    const Entry& e = EntryOf(index);
    QByteArray line;
    try {
        line = file_->Read(e.lineStart, e.lineSize);
    } catch (const FileError&) {
        return {};
    }
    if (line.size() != static_cast<qsizetype>(e.lineSize) || static_cast<quint32>(qHash(line)) != e.check)
        return {};
    std::optional<TransferRecord> r = ParseTransferLine(line, e.lineStart);
    if (!r)
        return {};
    if (const auto note = notes_.constFind(r->id.toUtf8()); note != notes_.cend())
        r->note = *note;
    return std::move(*r);
}

std::optional<std::size_t> TransferLog::Find(const Entry& line) const
{
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), line.lineStart,
                                     [](const Entry& e, qint64 start) { return e.lineStart < start; });
    if (at == entries_.end() || at->lineStart != line.lineStart || at->lineSize != line.lineSize ||
        at->check != line.check)
        return std::nullopt;
    return static_cast<std::size_t>(at - entries_.begin());
}

std::optional<TransferLog::Growth> TransferLog::GrowthOf(const TransferLog& earlier) const
{
    if (earlier.entries_.empty())
        return Growth{Count(), 0, 0};
    if (entries_.empty())
        return Growth{0, 0, earlier.Count()};
    const std::optional<std::size_t> newest = Find(earlier.entries_.back());
    if (!newest)
        return std::nullopt;
    Growth g;
    g.newer = static_cast<int>(entries_.size() - 1 - *newest);
    if (const std::optional<std::size_t> oldest = Find(earlier.entries_.front())) {
        g.older = static_cast<int>(*oldest);
    } else if (const std::optional<std::size_t> first = earlier.Find(entries_.front())) {
        g.leftOut = static_cast<int>(*first);
    } else {
        return std::nullopt;
    }
    // Every line in between the same, a look at each: a line rewritten in
    // place keeps its length and start, not its bytes.
    const std::size_t overlap = entries_.size() - static_cast<std::size_t>(g.newer + g.older);
    if (earlier.entries_.size() - static_cast<std::size_t>(g.leftOut) != overlap)
        return std::nullopt;
    for (std::size_t i = 0; i < overlap; ++i) {
        const Entry& a = entries_[static_cast<std::size_t>(g.older) + i];
        const Entry& b = earlier.entries_[static_cast<std::size_t>(g.leftOut) + i];
        if (a.lineStart != b.lineStart || a.lineSize != b.lineSize || a.check != b.check)
            return std::nullopt;
    }
    return g;
}

QByteArrayView TransferLog::FoldedOf(std::size_t entry) const
{
    const quint32 start = entries_[entry].textStart;
    const qsizetype end = entry + 1 < entries_.size() ? entries_[entry + 1].textStart : folded_.size();
    return QByteArrayView(folded_).sliced(start, end - start);
}

// Which records hold the word: one pass over all the folded text, moving
// on to the next record after a hit, and one look at each set of shared
// fields.
std::vector<char> TransferLog::Hits(const QByteArray& word) const
{
    std::vector<char> hits(entries_.size(), 0);
    std::vector<char> shared(fields_.size(), 0);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        shared[i] = fields_[i].folded.contains(word) ? 1 : 0;
    const char* text = folded_.constData();
    const qsizetype size = folded_.size();
    qsizetype rare = 0;
    for (qsizetype i = 1; i < word.size(); ++i) {
        if (byteCounts_[static_cast<unsigned char>(word[i])] < byteCounts_[static_cast<unsigned char>(word[rare])])
            rare = i;
    }
    std::size_t k = 0;
    for (qsizetype from = 0; from < size;) {
        // The word's rarest byte in this log found by memchr, the rest
        // compared: a first byte that is on every line (a digit of the
        // date) would stop the scan at each. Faster over folded text than a
        // skip table for the short words typed; portable, unlike memmem.
        qsizetype at = -1;
        for (qsizetype p = from + rare; p + (word.size() - rare) <= size;) {
            const void* found = std::memchr(text + p, word[rare], static_cast<std::size_t>(size - p));
            if (!found)
                break;
            p = static_cast<const char*>(found) - text;
            const qsizetype start = p - rare;
            if (start + word.size() <= size &&
                std::memcmp(text + start, word.constData(), static_cast<std::size_t>(word.size())) == 0) {
                at = start;
                break;
            }
            ++p;
        }
        if (at < 0)
            break;
        while (k + 1 < entries_.size() && entries_[k + 1].textStart <= at)
            ++k;
        hits[k] = 1;
        from = k + 1 < entries_.size() ? static_cast<qsizetype>(entries_[k + 1].textStart) : size;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].fields != InlineFields && shared[entries_[i].fields])
            hits[i] = 1;
    }
    return hits;
}

namespace {

std::vector<QByteArray> FoldedWords(const QString& words)
{
    std::vector<QByteArray> out;
    for (const QString& w : words.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QByteArray folded = FoldedForSearch(w);
        folded.replace(' ', QByteArray()); // a control character typed in
        if (!folded.isEmpty())
            out.push_back(std::move(folded));
    }
    return out;
}

} // namespace

std::vector<int> TransferLog::Search(const QString& words, bool storedOnly) const
{
    const std::vector<QByteArray> list = FoldedWords(words);
    std::vector<unsigned char> count(entries_.size(), 0);
    for (const QByteArray& w : list) {
        const std::vector<char> hits = Hits(w);
        for (std::size_t k = 0; k < hits.size(); ++k)
            count[k] = static_cast<unsigned char>(count[k] + hits[k]);
    }
    std::vector<int> out;
    const auto needed = static_cast<unsigned char>(std::min<std::size_t>(list.size(), 255));
    for (std::size_t k = entries_.size(); k-- > 0;) {
        if (count[k] >= needed && (!storedOnly || entries_[k].stored))
            out.push_back(static_cast<int>(entries_.size() - 1 - k));
    }
    return out;
}

std::vector<int> TransferLog::SearchWithin(const QString& words, bool storedOnly, const std::vector<int>& within) const
{
    // Narrowing pays while the rows found are few; over most of a large
    // log one pass over all the text is quicker than a look at each. Only
    // the last word is new (a letter typed on, no space): the rows found
    // hold all the others already.
    const std::vector<QByteArray> folded = FoldedWords(words);
    if (within.size() > entries_.size() / 8 && !folded.empty()) {
        const std::vector<char> hits = Hits(folded.back());
        std::vector<int> out;
        for (const int index : within) {
            const std::size_t k = entries_.size() - 1 - static_cast<std::size_t>(index);
            if (hits[k] && (!storedOnly || entries_[k].stored))
                out.push_back(index);
        }
        return out;
    }
    struct Word {
        QByteArrayMatcher matcher;
        std::vector<char> shared;
    };
    std::vector<Word> list;
    for (const QByteArray& w : folded) {
        Word word{QByteArrayMatcher(w), std::vector<char>(fields_.size(), 0)};
        for (std::size_t i = 0; i < fields_.size(); ++i)
            word.shared[i] = fields_[i].folded.contains(w) ? 1 : 0;
        list.push_back(std::move(word));
    }
    std::vector<int> out;
    for (const int index : within) {
        const std::size_t k = entries_.size() - 1 - static_cast<std::size_t>(index);
        const Entry& e = entries_[k];
        if (storedOnly && !e.stored)
            continue;
        const QByteArrayView text = FoldedOf(k);
        if (std::all_of(list.begin(), list.end(), [&](const Word& w) {
                return (e.fields != InlineFields && w.shared[e.fields]) ||
                       w.matcher.indexIn(text.data(), text.size()) >= 0;
            }))
            out.push_back(index);
    }
    return out;
}

std::optional<int> TransferLog::LastStoredThrough(const QString& adapter) const
{
    const auto k = lastStored_.constFind(adapter);
    if (k == lastStored_.cend())
        return std::nullopt;
    return Count() - 1 - *k;
}

std::optional<TransferRecord> FindLastStored(const QString& folder, const QString& adapter, qint64 capBytes,
                                             qint64 blockBytes)
{
    const LogFile file(LogPath(folder, QLatin1StringView("transfers.log")));
    if (!file.IsOpen() || adapter.isEmpty())
        return std::nullopt;
    // A record through the adapter names it, encoded, or for an older line
    // as its device: a line without either is not parsed at all.
    const QByteArray raw = adapter.toUtf8();
    const QByteArray encoded = EncodeLogField(raw);
    std::vector<QByteArrayMatcher> needles{QByteArrayMatcher(raw)};
    if (encoded != raw)
        needles.emplace_back(encoded);
    const qint64 oldest = file.Size() > capBytes ? file.Size() - capBytes : 0; // the first byte a line may start at
    qint64 end = file.Size(); // what lies before is still to be looked at
    qint64 block = blockBytes;
    while (end > oldest) {
        // From one byte before the block: a line starts in it after a line
        // break, or at the file's start.
        const qint64 from = std::max(oldest - 1, end - block - 1);
        const qint64 readFrom = std::max<qint64>(from, 0);
        const QByteArray bytes = file.Read(readFrom, end - readFrom);
        if (bytes.size() != end - readFrom)
            return std::nullopt;             // shrunk meanwhile: nothing certain
        const bool all = from == oldest - 1; // back to the cap or the file's start
        const qsizetype start = from < 0 ? 0 : bytes.indexOf('\n') + 1;
        if (start == 0 && from >= 0 && all)
            break; // the cap falls inside the only line left
        if ((start == 0 && from >= 0) || (start >= bytes.size() && !all)) {
            block *= 2; // a line longer than the block
            continue;
        }
        std::vector<qsizetype> candidates; // where the lines with a hit start
        for (const QByteArrayMatcher& needle : needles) {
            for (qsizetype at = needle.indexIn(bytes, start); at >= 0;) {
                candidates.push_back(bytes.lastIndexOf('\n', at) + 1);
                const qsizetype lineEnd = bytes.indexOf('\n', at);
                if (lineEnd < 0)
                    break;
                at = needle.indexIn(bytes, lineEnd + 1);
            }
        }
        std::sort(candidates.begin(), candidates.end(), std::greater<>());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (const qsizetype lineStart : candidates) {
            const qsizetype lineEnd = bytes.indexOf('\n', lineStart);
            if (lineEnd < 0)
                continue; // the unfinished last line: no record yet
            std::optional<TransferRecord> r =
                ParseTransferLine(QByteArrayView(bytes).sliced(lineStart, lineEnd - lineStart), readFrom + lineStart);
            if (r && r->Stored() && r->Adapter() == adapter)
                return r;
        }
        if (all)
            break;
        end = readFrom + start;
        block = blockBytes;
    }
    return std::nullopt;
}

} // namespace sekvor
