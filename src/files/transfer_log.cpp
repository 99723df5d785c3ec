#include "transfer_log.h"

#include "file_io.h"
#include "log_field.h"
#include "log_file.h"
#include "native_file.h"

#include <QByteArrayMatcher>
#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>

namespace sekvor {

namespace {

constexpr QByteArrayView Separator = LogSeparator;
constexpr QByteArrayView PortPrefix("COM");
// The keys of the fields after the restore point, and of a note edit's.
constexpr QByteArrayView IdKey("id=");
constexpr QByteArrayView AdapterKey("adapter=");
constexpr QByteArrayView NoteKey("note=");
constexpr QByteArrayView SimulatedKey("sim=");
constexpr qint64 NotesCapBytes = qint64{32} << 20;
constexpr QLatin1StringView WallTimeFormat("yyyy-MM-dd HH:mm:ss");

std::vector<QByteArrayView> SplitFields(QByteArrayView line)
{
    std::vector<QByteArrayView> parts;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(Separator, from);
        if (at < 0) {
            parts.push_back(line.sliced(from));
            return parts;
        }
        parts.push_back(line.sliced(from, at - from));
        from = at + Separator.size();
    }
}

// The number the digits at text[from, from + n) spell; the caller has
// checked that they are digits.
int Digits(QByteArrayView text, int from, int n)
{
    int value = 0;
    for (int i = from; i < from + n; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// yyyy-MM-dd HH:mm:ss, optionally followed by +HH:MM or -HH:MM, with digits
// where digits belong.
bool LooksLikeTime(QByteArrayView text)
{
    static constexpr char Pattern[] = "0000-00-00 00:00:00+00:00";
    if (text.size() != 19 && text.size() != 25)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (i == 19 ? text[i] != '+' && text[i] != '-' : Pattern[i] == '0' ? !digit : text[i] != Pattern[i])
            return false;
    }
    return true;
}

bool IsTime(QByteArrayView text)
{
    return ParseLogTime(text).has_value();
}

// "key=" with a lower-case key: an added field, not a restore point.
qsizetype KeyLength(QByteArrayView field)
{
    qsizetype i = 0;
    while (i < field.size() && field[i] >= 'a' && field[i] <= 'z')
        ++i;
    return i > 0 && i < field.size() && field[i] == '=' ? i : 0;
}

// COM and a number, as every line names its port.
bool IsPort(QByteArrayView text)
{
    if (text.size() <= PortPrefix.size() || !text.startsWith(PortPrefix))
        return false;
    return std::all_of(text.begin() + PortPrefix.size(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A line torn by a kill or a full disk, with the next one appended to its
// piece: a second "time | COM" inside it. No field can hold one, since a
// note or a name has its bars encoded.
bool HoldsSecondLine(QByteArrayView line)
{
    const QByteArray portField = Separator.toByteArray() + PortPrefix.toByteArray();
    for (qsizetype at = line.indexOf(portField, 19); at >= 0; at = line.indexOf(portField, at + 1)) {
        for (const qsizetype length : {19, 25}) {
            if (at > length && LooksLikeTime(line.sliced(at - length, length)))
                return true;
        }
    }
    return false;
}

QString Text(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

QByteArrayView WithoutLineEnd(QByteArrayView line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

// Text as the search compares it: case-folded and without diacritics, so
// that "novak" finds "Novák", as one types it on a keyboard without Czech
// letters (or in a hurry).
QByteArray Folded(const QString& text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return text.toCaseFolded().toUtf8();
    QString plain = text.normalized(QString::NormalizationForm_D);
    plain.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return plain.toCaseFolded().toUtf8();
}

QString Utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString FormatLogTime(const QDateTime& instant)
{
    const QDateTime local = instant.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return local.toString(WallTimeFormat) + QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString ShownLogTime(const QDateTime& instant)
{
    return instant.toLocalTime().toString(WallTimeFormat);
}

std::optional<QDateTime> ParseLogTime(QByteArrayView text)
{
    if (!LooksLikeTime(text))
        return std::nullopt;
    const QDate date(Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2));
    const QTime time(Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (text.size() == 19) {
        const QDateTime local(date, time);
        // A wall time in the hour a spring change skips was written by no
        // clock; it still names about that moment.
        return local.isValid() ? local : QDateTime(date, time.addSecs(3600));
    }
    const int hours = Digits(text, 20, 2);
    const int minutes = Digits(text, 23, 2);
    if (hours > 14 || minutes > 59)
        return std::nullopt;
    const int offset = (text[19] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

QByteArray FormatTransferLine(const QString& when, int port, const QString& device, const QString& outcome,
                              const QString& restorePoint, const QByteArray& extras)
{
    const QString sep = QString::fromLatin1(Separator);
    return (when + sep + LogPortField(port) + sep + device + sep + outcome + sep + restorePoint).toUtf8() + extras +
           '\n';
}

QString WithRemarks(const QString& outcome, const QStringList& remarks)
{
    return remarks.isEmpty() ? outcome : outcome + QStringLiteral(" (") + remarks.join(QStringLiteral(", ")) + u')';
}

QString ShownOutcome(const QString& logged)
{
    // The system's text inside a port error is not ours to translate.
    constexpr QLatin1StringView PortError = LogWord(OutcomeWord::PortError);
    const bool withDetail = logged.startsWith(PortError) && logged.mid(PortError.size(), 2) == QLatin1String(" (");
    const qsizetype detail = withDetail ? PortError.size() : logged.size();
    // Each line of a log of a million is searched in its Czech words too:
    // they are made once.
    static const std::vector<QString> czech = [] {
        std::vector<QString> texts;
        for (const OutcomeWordText& w : OutcomeWords)
            texts.push_back(Utf8(w.shown));
        return texts;
    }();
    QString shown = logged.left(detail);
    for (std::size_t i = 0; i < std::size(OutcomeWords); ++i) {
        const std::string_view word = OutcomeWords[i].logWord;
        shown.replace(QLatin1StringView(word.data(), static_cast<qsizetype>(word.size())), czech[i]);
    }
    return shown + logged.mid(detail);
}

namespace {

// The searchable text of a record: what the table shows, the date also in
// the Czech form, one line, folded.
QByteArray FoldedText(const TransferRecord& r)
{
    const QDate date = QDate::fromString(r.time.left(10), Qt::ISODate);
    QString text = r.time + QChar(0x1F) + date.toString(QStringLiteral("d.M.yyyy")) + QChar(0x1F) + r.port +
                   QChar(0x1F) + r.device + QChar(0x1F) + r.adapter + QChar(0x1F) + r.outcome + QChar(0x1F) +
                   ShownOutcome(r.outcome) + QChar(0x1F) + r.NoteText() + QChar(0x1F) + r.restorePoint;
    for (QChar& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return Folded(text) + '\n';
}

// Calls take(line, offset) for every whole line; returns the length of an
// unfinished last line.
template <class Take>
qsizetype ForEachLine(const QByteArray& bytes, Take take)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            return bytes.size() - from;
        take(QByteArrayView(bytes).sliced(from, end - from), from);
        from = end + 1;
    }
}

} // namespace

std::optional<TransferRecord> ParseTransferLine(QByteArrayView line, qint64 offset)
{
    const std::vector<QByteArrayView> parts = SplitFields(WithoutLineEnd(line));
    if (parts.size() < 4 || !IsPort(parts[1]) || HoldsSecondLine(line))
        return std::nullopt;
    const std::optional<QDateTime> at = ParseLogTime(parts[0]);
    if (!at)
        return std::nullopt;
    TransferRecord r;
    r.at = *at;
    std::size_t n = parts.size();
    while (n > 4 && KeyLength(parts[n - 1]) > 0) {
        const QByteArrayView field = parts[n - 1];
        const qsizetype key = KeyLength(field);
        const QByteArrayView value = field.sliced(key + 1);
        if (field.startsWith(IdKey))
            r.id = Text(DecodeLogField(value));
        else if (field.startsWith(AdapterKey))
            r.adapter = Text(DecodeLogField(value));
        else if (field.startsWith(NoteKey))
            r.note = DecodeLogField(value);
        else if (field.startsWith(SimulatedKey))
            r.simulated = value == "1";
        --n;
    }
    if (n >= 5 && (parts[n - 1].isEmpty() || parts[n - 1].endsWith(".txt"))) {
        r.restorePoint = Text(parts[n - 1]);
        --n;
    }
    r.logTime = Text(parts[0]);
    r.time = ShownLogTime(*at);
    r.port = Text(parts[1]);
    r.device = Text(parts[2]);
    QByteArray outcome = parts[3].toByteArray();
    for (std::size_t i = 4; i < n; ++i)
        outcome += Separator.toByteArray() + parts[i].toByteArray();
    r.outcome = Text(outcome);
    if (r.id.isEmpty())
        r.id = QLatin1Char('@') + QString::number(offset);
    return r;
}

QString LogPortField(int port)
{
    return QString::fromLatin1(PortPrefix) + QString::number(port);
}

int LogPortNumber(QStringView field)
{
    return field.startsWith(QLatin1StringView(PortPrefix)) ? field.mid(PortPrefix.size()).toInt() : 0;
}

QByteArray FormatRecordExtras(const QString& id, const QString& adapter, const QByteArray& note, bool simulated)
{
    QByteArray out = Separator.toByteArray() + IdKey.toByteArray() + EncodeLogField(id.toUtf8());
    if (!adapter.isEmpty())
        out += Separator.toByteArray() + AdapterKey.toByteArray() + EncodeLogField(adapter.toUtf8());
    if (!note.isEmpty())
        out += Separator.toByteArray() + NoteKey.toByteArray() + EncodeLogField(note);
    if (simulated)
        out += Separator.toByteArray() + SimulatedKey.toByteArray() + '1';
    return out;
}

QByteArray FormatNoteLine(const QString& when, const QString& recordId, const QByteArray& note)
{
    return when.toUtf8() + Separator.toByteArray() + IdKey.toByteArray() + EncodeLogField(recordId.toUtf8()) +
           Separator.toByteArray() + NoteKey.toByteArray() + EncodeLogField(note) + '\n';
}

std::optional<NoteEdit> ParseNoteLine(QByteArrayView line)
{
    const std::vector<QByteArrayView> parts = SplitFields(WithoutLineEnd(line));
    if (parts.size() != 3 || !IsTime(parts[0]) || !parts[1].startsWith(IdKey) || !parts[2].startsWith(NoteKey))
        return std::nullopt;
    return NoteEdit{Text(DecodeLogField(parts[1].sliced(IdKey.size()))),
                    DecodeLogField(parts[2].sliced(NoteKey.size()))};
}

QString NewRecordId()
{
    const quint64 n = QRandomGenerator::system()->generate64();
    return QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0'));
}

void AppendNoteEdit(const QString& folder, const QString& recordId, const QByteArray& note)
{
    const QByteArray line = FormatNoteLine(FormatLogTime(QDateTime::currentDateTimeUtc()), recordId, note);
    const QString path = folder + QStringLiteral("/notes.log");
    if (const std::optional<QString> reason = AppendOnce(path, line))
        throw FileError(path, *reason);
}

TransferLog TransferLog::Load(const QString& folder, qint64 capBytes)
{
    TransferLog log;
    log.folder_ = folder;
    try {
        const LogTail notes = ReadLogTail(folder + QStringLiteral("/notes.log"), NotesCapBytes);
        log.problems_.leftOutBytes += notes.start;
        const qsizetype rest = ForEachLine(notes.bytes, [&](QByteArrayView line, qsizetype) {
            const std::optional<NoteEdit> edit = ParseNoteLine(line);
            if (!edit) {
                ++log.problems_.unreadableLines;
                return;
            }
            log.notes_.insert(edit->recordId, edit->note);
        });
        if (rest > 0)
            ++log.problems_.truncatedLines;
    } catch (const FileError& e) {
        log.problems_.errors << e.FileName() + QStringLiteral(": ") + e.Reason();
    }
    try {
        const LogTail tail = ReadLogTail(folder + QStringLiteral("/transfers.log"), capBytes);
        log.problems_.leftOutBytes += tail.start;
        log.Index(tail.bytes, tail.start);
    } catch (const FileError& e) {
        log.problems_.errors << e.FileName() + QStringLiteral(": ") + e.Reason();
        log.problems_.logUnreadable = true;
    }
    return log;
}

void TransferLog::Index(const QByteArray& bytes, qint64 fileOffset)
{
    lines_ = bytes;
    fileOffset_ = fileOffset;
    entries_.reserve(static_cast<std::size_t>(bytes.count('\n')));
    folded_.reserve(bytes.size());
    const qsizetype rest = ForEachLine(lines_, [&](QByteArrayView line, qsizetype at) {
        std::optional<TransferRecord> r = ParseTransferLine(line, fileOffset + at);
        if (!r) {
            ++problems_.unreadableLines;
            return;
        }
        if (const auto note = notes_.constFind(r->id); note != notes_.cend())
            r->note = *note;
        entries_.push_back({static_cast<quint32>(at), static_cast<quint32>(line.size()),
                            static_cast<quint32>(folded_.size()), r->Stored(), r->simulated});
        folded_ += FoldedText(*r);
    });
    if (rest > 0)
        ++problems_.truncatedLines;
}

TransferRecord TransferLog::At(int index) const
{
    const Entry& e = entries_[entries_.size() - 1 - static_cast<std::size_t>(index)];
    TransferRecord r =
        *ParseTransferLine(QByteArrayView(lines_).sliced(e.lineStart, e.lineSize), fileOffset_ + e.lineStart);
    if (const auto note = notes_.constFind(r.id); note != notes_.cend())
        r.note = *note;
    return r;
}

QString TransferLog::RestorePointPath(const TransferRecord& record) const
{
    // The history writes plain names; anything that climbs out of the
    // folder or names another place was not written by it. ':' is a drive
    // ("C:x.txt") or a stream on Windows.
    const QString& name = record.restorePoint;
    const bool plain = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
                       !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
                       !name.contains(QLatin1Char(':')) && !name.contains(QChar(0));
    return plain ? folder_ + QLatin1Char('/') + name : QString();
}

std::vector<int> TransferLog::Matches(const QByteArray& word) const
{
    // One pass over all the folded text, skipping to the next record after
    // a hit: a keystroke over 100,000 records stays a few milliseconds.
    std::vector<int> hits;
    const QByteArrayMatcher matcher(word);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = matcher.indexIn(folded_, from);
        if (at < 0)
            return hits;
        const auto next = std::upper_bound(entries_.begin(), entries_.end(), static_cast<quint32>(at),
                                           [](quint32 pos, const Entry& e) { return pos < e.textStart; });
        hits.push_back(static_cast<int>(next - entries_.begin()) - 1);
        from = next == entries_.end() ? folded_.size() : static_cast<qsizetype>(next->textStart);
    }
}

std::vector<int> TransferLog::Search(const QString& words, bool storedOnly) const
{
    const QStringList list = words.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<unsigned char> count(entries_.size(), 0);
    for (const QString& w : list) {
        for (const int i : Matches(Folded(w)))
            ++count[static_cast<std::size_t>(i)];
    }
    std::vector<int> out;
    const auto needed = static_cast<unsigned char>(std::min<qsizetype>(list.size(), 255));
    for (std::size_t k = entries_.size(); k-- > 0;) {
        if (count[k] >= needed && (!storedOnly || entries_[k].stored))
            out.push_back(static_cast<int>(entries_.size() - 1 - k));
    }
    return out;
}

QByteArrayView TransferLog::FoldedOf(std::size_t entry) const
{
    const quint32 start = entries_[entry].textStart;
    const qsizetype end = entry + 1 < entries_.size() ? entries_[entry + 1].textStart : folded_.size();
    return QByteArrayView(folded_).sliced(start, end - start);
}

std::vector<int> TransferLog::SearchWithin(const QString& words, bool storedOnly, const std::vector<int>& within) const
{
    std::vector<QByteArrayMatcher> matchers;
    for (const QString& w : words.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        matchers.emplace_back(Folded(w));
    std::vector<int> out;
    for (const int index : within) {
        const std::size_t k = entries_.size() - 1 - static_cast<std::size_t>(index);
        if (storedOnly && !entries_[k].stored)
            continue;
        const QByteArrayView text = FoldedOf(k);
        if (std::all_of(matchers.begin(), matchers.end(),
                        [&](const QByteArrayMatcher& m) { return m.indexIn(text.data(), text.size()) >= 0; }))
            out.push_back(index);
    }
    return out;
}

std::optional<int> TransferLog::LastStoredThrough(const QString& adapter) const
{
    for (int i = 0; i < Count(); ++i) {
        if (entries_[entries_.size() - 1 - static_cast<std::size_t>(i)].stored && At(i).Adapter() == adapter)
            return i;
    }
    return std::nullopt;
}

} // namespace sekvor
