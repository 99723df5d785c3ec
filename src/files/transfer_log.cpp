#include "transfer_log.h"

#include "file_io.h"
#include "log_field.h"
#include "native_file.h"

#include "characteristic/reply.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sekvor {

namespace {

constexpr QByteArrayView Separator = LogSeparator;
constexpr QByteArrayView PortPrefix("COM");
// The keys of the fields after the restore point, and of a note edit's.
constexpr QByteArrayView IdKey("id=");
constexpr QByteArrayView AdapterKey("adapter=");
constexpr QByteArrayView NoteKey("note=");
constexpr QByteArrayView SimulatedKey("sim=");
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
    static const QByteArray portField = Separator.toByteArray() + PortPrefix.toByteArray();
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

bool IsLogTime(QByteArrayView text)
{
    if (!LooksLikeTime(text) || !QDate::isValid(Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2)) ||
        !QTime::isValid(Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2)))
        return false;
    return text.size() == 19 || (Digits(text, 20, 2) <= 14 && Digits(text, 23, 2) <= 59);
}

std::optional<QDateTime> ParseLogTime(QByteArrayView text)
{
    if (!IsLogTime(text))
        return std::nullopt;
    const QDate date(Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2));
    const QTime time(Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2));
    if (text.size() == 19) {
        const QDateTime local(date, time);
        // A wall time in the hour a spring change skips was written by no
        // clock; it still names about that moment.
        return local.isValid() ? local : QDateTime(date, time.addSecs(3600));
    }
    const int offset = (text[19] == '-' ? -1 : 1) * (Digits(text, 20, 2) * 3600 + Digits(text, 23, 2) * 60);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

ShownTimes::Hour ShownTimes::HourOf(QByteArrayView logTime)
{
    // The hour's first and last second: where the local offset is the same
    // at both, no change of time lies inside it.
    QByteArray first = logTime.toByteArray();
    first.replace(14, 5, "00:00");
    QByteArray last = first;
    last.replace(14, 5, "59:59");
    const std::optional<QDateTime> from = ParseLogTime(first);
    const std::optional<QDateTime> to = ParseLogTime(last);
    Hour h;
    h.key = first;
    if (!from || !to)
        return h; // an invalid hour: every line of it is looked at alone
    const int offset = from->toLocalTime().offsetFromUtc();
    if (offset != to->toLocalTime().offsetFromUtc() || from->secsTo(*to) != 3599)
        return h;
    h.uniform = true;
    // The shown wall time less the written one: a zone's offset against the
    // line's, or the hour a spring change skips, which an older line's
    // wall time names one hour on.
    const QDateTime shown = from->toLocalTime();
    h.shift = static_cast<int>(QDateTime(QDate(Digits(first, 0, 4), Digits(first, 5, 2), Digits(first, 8, 2)),
                                         QTime(Digits(first, 11, 2), 0), Qt::UTC)
                                   .secsTo(QDateTime(shown.date(), shown.time(), Qt::UTC)));
    return h;
}

bool ShownTimes::Shown(QByteArrayView logTime, char* out)
{
    if (!IsLogTime(logTime))
        return false;
    const bool sameHour = last_.key.size() == logTime.size() &&
                          QByteArrayView(last_.key).first(14) == logTime.first(14) &&
                          QByteArrayView(last_.key).sliced(19) == logTime.sliced(19);
    if (!sameHour)
        last_ = HourOf(logTime);
    if (last_.uniform && last_.shift == 0) {
        std::memcpy(out, logTime.data(), 19);
        return true;
    }
    if (!last_.uniform) {
        const QByteArray shown = ShownLogTime(*ParseLogTime(logTime)).toLatin1();
        std::memcpy(out, shown.constData(), 19);
        return true;
    }
    // The written wall time moved by the hour's shift, by hand: formatting
    // through QDateTime for every line of another zone is most of a reading.
    qint64 seconds = Digits(logTime, 11, 2) * 3600 + Digits(logTime, 14, 2) * 60 + Digits(logTime, 17, 2) + last_.shift;
    const qint64 day = QDate(Digits(logTime, 0, 4), Digits(logTime, 5, 2), Digits(logTime, 8, 2)).toJulianDay() +
                       (seconds >= 0 ? seconds / 86400 : -((86399 - seconds) / 86400));
    seconds = (seconds % 86400 + 86400) % 86400;
    int y = 0;
    int m = 0;
    int d = 0;
    QDate::fromJulianDay(day).getDate(&y, &m, &d);
    char text[20];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    std::memcpy(out, text, 19);
    return true;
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

std::optional<TransferLineFields> SplitTransferLine(QByteArrayView line)
{
    line = WithoutLineEnd(line);
    QVarLengthArray<QByteArrayView, 16> parts;
    for (qsizetype from = 0;;) {
        const qsizetype at = line.indexOf(Separator, from);
        if (at < 0) {
            parts.push_back(line.sliced(from));
            break;
        }
        parts.push_back(line.sliced(from, at - from));
        from = at + Separator.size();
    }
    if (parts.size() < 4 || !IsPort(parts[1]) || !IsLogTime(parts[0]) || HoldsSecondLine(line))
        return std::nullopt;
    TransferLineFields f;
    qsizetype n = parts.size();
    while (n > 4 && KeyLength(parts[n - 1]) > 0) {
        const QByteArrayView field = parts[n - 1];
        const QByteArrayView value = field.sliced(KeyLength(field) + 1);
        if (field.startsWith(IdKey))
            f.id = value;
        else if (field.startsWith(AdapterKey))
            f.adapter = value;
        else if (field.startsWith(NoteKey))
            f.note = value;
        else if (field.startsWith(SimulatedKey))
            f.simulated = value == "1";
        --n;
    }
    if (n >= 5 && (parts[n - 1].isEmpty() || parts[n - 1].endsWith(".txt"))) {
        f.restorePoint = parts[n - 1];
        --n;
    }
    f.time = parts[0];
    f.port = parts[1];
    f.device = parts[2];
    // An outcome with the separator in it (a port error's system text)
    // runs over several fields.
    const QByteArrayView last = parts[n - 1];
    f.outcome = line.sliced(parts[3].data() - line.data(), last.data() + last.size() - parts[3].data());
    return f;
}

std::optional<TransferRecord> ParseTransferLine(QByteArrayView line, qint64 offset)
{
    const std::optional<TransferLineFields> f = SplitTransferLine(line);
    if (!f)
        return std::nullopt;
    TransferRecord r;
    r.at = *ParseLogTime(f->time);
    r.logTime = Text(f->time);
    r.time = ShownLogTime(r.at);
    r.port = Text(f->port);
    r.device = Text(f->device);
    r.outcome = Text(f->outcome);
    r.restorePoint = Text(f->restorePoint);
    r.id = Text(DecodeLogField(f->id));
    r.adapter = Text(DecodeLogField(f->adapter));
    r.note = DecodeLogField(f->note);
    r.simulated = f->simulated;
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

QString RestorePointPath(const QString& folder, const TransferRecord& record)
{
    // The history writes plain names; anything that climbs out of the
    // folder or names another place was not written by it. ':' is a drive
    // ("C:x.txt") or a stream on Windows.
    const QString& name = record.restorePoint;
    const bool plain = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
                       !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
                       !name.contains(QLatin1Char(':')) && !name.contains(QChar(0));
    return plain ? folder + QLatin1Char('/') + name : QString();
}

QByteArray FormatNoteLine(const QString& when, const QString& recordId, const QByteArray& note)
{
    return when.toUtf8() + Separator.toByteArray() + IdKey.toByteArray() + EncodeLogField(recordId.toUtf8()) +
           Separator.toByteArray() + NoteKey.toByteArray() + EncodeLogField(note) + '\n';
}

std::optional<NoteEdit> ParseNoteLine(QByteArrayView line)
{
    const std::vector<QByteArrayView> parts = SplitFields(WithoutLineEnd(line));
    if (parts.size() != 3 || !IsLogTime(parts[0]) || !parts[1].startsWith(IdKey) || !parts[2].startsWith(NoteKey))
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

} // namespace sekvor
