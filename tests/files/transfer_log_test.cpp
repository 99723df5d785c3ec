// The transfer log read back: the field encoding of notes and adapter
// names, older and damaged lines, note edits, search, and many processes
// writing at once.

#include "characteristic/reply.h"
#include "files/curve_compare.h"
#include "files/file_io.h"
#include "files/history_options.h"
#include "files/log_field.h"
#include "files/log_file.h"
#include "files/log_index.h"
#include "files/stored_curve.h"
#include "files/transfer_history.h"
#include "files/transfer_log.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <ctime>
#include <set>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sekvor {
namespace {

using test::TempDir;

QByteArray B(const char* s, std::size_t n)
{
    return QByteArray(s, static_cast<qsizetype>(n));
}

bool WellFormedUtf8(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const int n = Utf8SequenceLength(QByteArrayView(bytes).sliced(i));
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

TEST(LogField, AnyBytesRoundTripAsOneReadableField)
{
    const QByteArray cases[] = {
        "",
        "Škoda Octavia 1.6, p. Novák",
        "a | b",
        "line one\nline two\r\nthree",
        "100 % done %41",
        B("\xFF\xFE bad", 6),            // no UTF-8 at all
        B("cut \xC3", 5),                // a sequence cut short
        B("overlong \xC0\xAF", 11),      // an overlong '/'
        B("surrogate \xED\xA0\x80", 13), // UTF-16 surrogates are no UTF-8
        B("nul\0tab\tdel\x7F", 12),
        "\xF0\x9F\x9A\x97 car", // four bytes, kept
        "nel\xC2\x85"
        "c1\xC2\x9B"
        "ls\xE2\x80\xA8"
        "ps\xE2\x80\xA9"
        "end", // breaks to a Unicode reader
    };
    for (const QByteArray& note : cases) {
        const QByteArray field = EncodeLogField(note);
        EXPECT_FALSE(field.contains('|')) << field.toStdString();
        // A reader that splits lines by Unicode's rules sees one line too.
        const QString text = QString::fromUtf8(field);
        EXPECT_FALSE(std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F) || c == QChar::LineSeparator ||
                   c == QChar::ParagraphSeparator;
        })) << field.toStdString();
        EXPECT_FALSE(field.contains('\n') || field.contains('\r') || field.contains('\0'));
        EXPECT_TRUE(WellFormedUtf8(field)) << field.toStdString();
        EXPECT_EQ(DecodeLogField(field), note) << field.toStdString();
    }
    // Readable where it can be: Czech text is kept as it is.
    EXPECT_EQ(EncodeLogField("Novák | 50%"), QByteArray("Novák %7C 50%25"));
    EXPECT_EQ(EncodeLogField(B("\xFF", 1)), QByteArray("%FF"));
    EXPECT_EQ(EncodeLogField("a\xE2\x80\xA8"
                             "b\xC2\x85"),
              QByteArray("a%E2%80%A8b%C2%85"));
    // A '%' that starts no escape, as in a hand-edited line, is itself.
    EXPECT_EQ(DecodeLogField("5% off %4"), QByteArray("5% off %4"));
}

struct LineCase {
    const char* name;
    QByteArray line;
    bool parses;
    const char* outcome;
    const char* restorePoint;
    const char* adapter;
    QByteArray note;
};

TEST(TransferLine, OlderNewerAndForeignLines)
{
    const LineCase cases[] = {
        {"older stored", "2026-12-16 14:03:27 | COM2 | /dev/ttyUSB0 | stored | 2026-12-16 14-03-27.txt", true, "stored",
         "2026-12-16 14-03-27.txt", "", ""},
        {"older, no answer", "2026-12-16 14:05:02 | COM2 | /dev/ttyUSB0 | no answer", true, "no answer", "", "", ""},
        {"CR LF", "2026-12-16 14:05:02 | COM2 | /dev/ttyUSB0 | transfer error\r", true, "transfer error", "", "", ""},
        {"newer stored",
         "2026-12-16 14:03:27 | COM2 | /dev/ttyUSB0 | stored | 2026-12-16 14-03-27 (2).txt | id=ab12 | "
         "adapter=FTDI FT232R A10K3BZ9 | note=Novák %7C Fabia%0A2. řádek",
         true, "stored", "2026-12-16 14-03-27 (2).txt", "FTDI FT232R A10K3BZ9", "Novák | Fabia\n2. řádek"},
        {"newer, no restore point", "2026-12-16 14:05:02 | COM1 | /dev/pts/3 | no answer |  | id=cd34 | note=x", true,
         "no answer", "", "", "x"},
        {"a later version's key", "2026-12-16 14:05:02 | COM1 | /dev/pts/3 | no answer |  | id=cd34 | mood=good", true,
         "no answer", "", "", ""},
        {"outcome with a bar", "2026-12-16 14:05:02 | COM1 | /dev/pts/3 | port error (a | b) |  | id=e", true,
         "port error (a | b)", "", "", ""},
        {"with its offset", "2026-03-29 03:00:05+02:00 | COM2 | /dev/ttyUSB0 | no answer |  | id=a1", true, "no answer",
         "", "", ""},
        {"west of Greenwich", "2026-03-29 03:00:05-05:30 | COM2 | /dev/ttyUSB0 | no answer", true, "no answer", "", "",
         ""},
        {"torn and joined, with offsets",
         "2026-12-16 14:05:02+01:00 | COM1 | /dev/pt2026-12-16 14:05:03+01:00 | COM1 | x | stored", false, "", "", "",
         ""},
        {"no time", "yesterday | COM1 | /dev/pts/3 | stored", false, "", "", "", ""},
        {"no such time", "9999-99-99 99:99:99 | COM1 | /dev/pts/3 | stored", false, "", "", "", ""},
        {"no such day", "2026-02-30 10:00:00 | COM1 | /dev/pts/3 | stored", false, "", "", "", ""},
        {"no such offset", "2026-12-16 14:05:02+15:00 | COM1 | /dev/pts/3 | stored", false, "", "", "", ""},
        {"no such offset minute", "2026-12-16 14:05:02+01:60 | COM1 | /dev/pts/3 | stored", false, "", "", "", ""},
        {"an offset cut short", "2026-12-16 14:05:02+01 | COM1 | /dev/pts/3 | stored", false, "", "", "", ""},
        {"too few fields", "2026-12-16 14:05:02 | COM1 | stored", false, "", "", "", ""},
        {"torn and joined", "2026-12-16 14:05:02 | CO2026-12-16 14:05:03 | COM1 | x | stored", false, "", "", "", ""},
        {"torn later", "2026-12-16 14:05:02 | COM1 | /dev/pt2026-12-16 14:05:03 | COM1 | x | stored", false, "", "", "",
         ""},
        {"empty", "", false, "", "", "", ""},
    };
    for (const LineCase& c : cases) {
        const std::optional<TransferRecord> r = ParseTransferLine(c.line, 77);
        ASSERT_EQ(r.has_value(), c.parses) << c.name;
        if (!r)
            continue;
        EXPECT_EQ(r->outcome, QString::fromUtf8(c.outcome)) << c.name;
        EXPECT_EQ(r->restorePoint, QString::fromUtf8(c.restorePoint)) << c.name;
        EXPECT_EQ(r->adapter, QString::fromUtf8(c.adapter)) << c.name;
        EXPECT_EQ(r->note, c.note) << c.name;
        if (!c.line.contains("id=")) {
            EXPECT_EQ(r->id, QStringLiteral("@77")) << c.name;
        }
    }
}

// Sets the process's time zone (a POSIX TZ rule) for a test's length.
class ZoneFor {
public:
    explicit ZoneFor(const char* rule) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", rule);
        ::tzset();
    }
    ~ZoneFor()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    ZoneFor(const ZoneFor&) = delete;
    ZoneFor& operator=(const ZoneFor&) = delete;

private:
    QByteArray old_;
    bool had_;
};

constexpr const char* CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

QDateTime Utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The log's time names an instant across a change of daylight-saving time
// and of zone; the older lines without an offset are local time.
TEST(LogTime, NamesTheInstantAcrossClockChanges)
{
    const ZoneFor zone(CentralEurope);
    const struct {
        QDateTime instant;
        const char* written;
    } rows[] = {
        {Utc(2026, 3, 29, 0, 59, 59), "2026-03-29 01:59:59+01:00"}, // the last second of winter time
        {Utc(2026, 3, 29, 1, 0, 5), "2026-03-29 03:00:05+02:00"},   // five seconds later
        {Utc(2026, 10, 25, 0, 30, 0), "2026-10-25 02:30:00+02:00"}, // the hour that comes twice, first
        {Utc(2026, 10, 25, 1, 30, 0), "2026-10-25 02:30:00+01:00"}, // and again
        {Utc(2026, 12, 16, 13, 3, 27), "2026-12-16 14:03:27+01:00"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(FormatLogTime(r.instant), QString::fromLatin1(r.written));
        const std::optional<QDateTime> read = ParseLogTime(r.written);
        ASSERT_TRUE(read) << r.written;
        EXPECT_EQ(*read, r.instant) << r.written;
    }
    EXPECT_EQ(ParseLogTime("2026-03-29 01:59:59+01:00")->secsTo(*ParseLogTime("2026-03-29 03:00:05+02:00")), 6);
    // Another zone's line: the same instant.
    EXPECT_EQ(*ParseLogTime("2026-12-16 08:03:27-05:00"), Utc(2026, 12, 16, 13, 3, 27));
    // An older line is this machine's local time.
    EXPECT_EQ(*ParseLogTime("2026-12-16 14:03:27"), Utc(2026, 12, 16, 13, 3, 27));
    EXPECT_EQ(*ParseLogTime("2026-07-16 14:03:27"), Utc(2026, 7, 16, 12, 3, 27));
    for (const char* none : {"9999-99-99 99:99:99", "2026-02-29 10:00:00", "2026-12-16 24:00:00",
                             "2026-12-16 14:03:27Z", "2026-12-16T14:03:27", "2026-12-16 14:03:27+1:00", ""})
        EXPECT_FALSE(ParseLogTime(none)) << none;
}

// What a reading shows is the instant in this machine's local time.
TEST(LogTime, ALineIsShownInLocalTime)
{
    const ZoneFor zone(CentralEurope);
    const std::optional<TransferRecord> r =
        ParseTransferLine("2026-12-16 08:03:27-05:00 | COM2 | /dev/ttyUSB0 | stored | a.txt", 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->time, QStringLiteral("2026-12-16 14:03:27"));
    EXPECT_EQ(r->logTime, QStringLiteral("2026-12-16 08:03:27-05:00"));
    const QDateTime now = Utc(2026, 12, 16, 13, 3, 27);
    EXPECT_FALSE(r->FromTheFuture(now.addSecs(-60)));
    EXPECT_TRUE(r->FromTheFuture(now.addSecs(-61)));
}

class Log : public testing::Test {
protected:
    QString Folder() const { return QString::fromStdString(dir_.Path()) + "/history"; }
    QString LogPath() const { return Folder() + "/transfers.log"; }

    void Write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(Folder());
        QFile f(Folder() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // One transfer recorded as the program records it.
    static void Transfer(TransferHistory& h, const char* device, char answer, const QByteArray& note = {})
    {
        h.SetNextNote(note);
        h.FrameWritten(AdvanceBreakpoints{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 2, device);
        h.Answered(std::string(1, answer));
    }

    TempDir dir_;
};

TEST_F(Log, WhatTheHistoryWritesReadsBackWithNoteAndAdapter)
{
    const QByteArray note = B("Octavia | Novák\nreason: \xFF knock", 31);
    const QDateTime before = QDateTime::currentDateTime();
    {
        TransferHistory h(Folder());
        h.SetAdapter("/dev/ttyUSB0", QStringLiteral("FTDI FT232R A10K3BZ9"));
        Transfer(h, "/dev/ttyUSB0", ReplyStored, note);
        Transfer(h, "/dev/ttyUSB1", ReplyTransferError); // another device: no adapter name, no note
        h.FrameWritten({}, 2, "/dev/ttyUSB0");
        h.TimedOut();
        h.Answered(std::string(1, static_cast<char>(ReplyStored))); // late: a line of its own
    }
    const QDateTime after = QDateTime::currentDateTime();
    const TransferLog log = TransferLog::Load(Folder());
    EXPECT_FALSE(log.Problems().Any());
    ASSERT_EQ(log.Count(), 4);
    const TransferRecord late = log.At(0);
    const TransferRecord silent = log.At(1);
    const TransferRecord error = log.At(2);
    const TransferRecord first = log.At(3);
    EXPECT_EQ(first.note, note);
    EXPECT_EQ(first.adapter, QStringLiteral("FTDI FT232R A10K3BZ9"));
    EXPECT_TRUE(first.Stored());
    EXPECT_TRUE(QFile::exists(log.RestorePointPath(first)));
    EXPECT_TRUE(error.note.isEmpty());
    EXPECT_EQ(error.Adapter(), QStringLiteral("/dev/ttyUSB1"));
    EXPECT_EQ(silent.outcome, QStringLiteral("no answer"));
    EXPECT_EQ(late.outcome, QStringLiteral("stored (late answer)"));
    EXPECT_NE(late.id, silent.id);
    EXPECT_NE(first.id, error.id);
    // The documented fields stay where readers of the older lines find them.
    QFile f(LogPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines[0].split('|').size(), 8) << lines[0].toStdString();
    // The restore point is named by the local time of the answer, a second
    // between the start and the end of the transfers (not read back from
    // the record), and holds the curve sent.
    QStringList names;
    for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after; t = t.addSecs(1))
        names << t.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) + QStringLiteral(".txt");
    const QString named = QString::fromUtf8(lines[0].split('|')[4].trimmed());
    EXPECT_TRUE(names.contains(named)) << named.toStdString() << " is none of " << names.join(", ").toStdString();
    EXPECT_EQ(first.restorePoint, named);
    QFile point(Folder() + QLatin1Char('/') + named);
    ASSERT_TRUE(point.open(QIODevice::ReadOnly)) << named.toStdString();
    EXPECT_EQ(point.readAll().split('\n').size(), 10);
    EXPECT_EQ(lines[1].split('|')[4], QByteArray("  ")) << lines[1].toStdString();
}

// What went to sekvor-sim says so in its line (one more field after the
// restore point, which older readers pass over), and in the record this
// run keeps of it; a real adapter's does not.
TEST_F(Log, ATransferToTheSimulatorIsMarkedAsSuch)
{
    TransferHistory h(Folder());
    h.SetAdapter("/dev/pts/9", QStringLiteral("/dev/pts/9"), true);
    Transfer(h, "/dev/pts/9", ReplyStored, "zkouška");
    const std::optional<TransferRecord> kept = h.LastRecord();
    h.SetAdapter("/dev/ttyUSB0", QStringLiteral("FTDI A1"));
    Transfer(h, "/dev/ttyUSB0", ReplyStored);
    Transfer(h, "/dev/pts/9", ReplyStored); // the simulator's pty, but not named so now
    const TransferLog log = TransferLog::Load(Folder());
    ASSERT_EQ(log.Count(), 3);
    EXPECT_FALSE(log.At(0).simulated);
    EXPECT_FALSE(log.At(1).simulated);
    const TransferRecord sim = log.At(2);
    EXPECT_TRUE(sim.simulated);
    EXPECT_TRUE(sim.Stored());
    EXPECT_EQ(sim.NoteText(), QStringLiteral("zkouška"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->simulated);
    EXPECT_EQ(kept->id, sim.id);
    EXPECT_EQ(kept->outcome, sim.outcome);
    EXPECT_EQ(kept->restorePoint, sim.restorePoint);
    QFile f(LogPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_TRUE(lines[0].endsWith(" | sim=1")) << lines[0].toStdString();
    EXPECT_EQ(lines[0].split('|')[4].trimmed(), sim.restorePoint.toUtf8()) << "the restore point keeps its place";
    EXPECT_FALSE(lines[1].contains("sim=")) << lines[1].toStdString();
    for (const char* line : {"2026-12-16 14:05:02 | COM1 | /dev/pts/3 | stored | a.txt | id=a | sim=0",
                             "2026-12-16 14:05:02 | COM1 | /dev/pts/3 | stored | a.txt | id=a | sim=yes"})
        EXPECT_FALSE(ParseTransferLine(line, 0)->simulated) << line;
}

TEST_F(Log, NoteEditsAreAppendedAndTheLastOneCounts)
{
    Write("transfers.log", "2026-12-16 14:03:27 | COM2 | /dev/ttyUSB0 | stored | a.txt\n"
                           "2026-12-16 14:05:02 | COM2 | /dev/ttyUSB0 | no answer |  | id=n1 | note=first\n");
    const TransferLog before = TransferLog::Load(Folder());
    ASSERT_EQ(before.Count(), 2);
    const QString older = before.At(1).id;
    EXPECT_EQ(older, QStringLiteral("@0"));
    AppendNoteEdit(Folder(), older, "Fabia | p. Dvořák");
    AppendNoteEdit(Folder(), "n1", "second");
    AppendNoteEdit(Folder(), "n1", B("third\n\xFF", 7));
    const TransferLog after = TransferLog::Load(Folder());
    EXPECT_EQ(after.At(1).note, QByteArray("Fabia | p. Dvořák"));
    EXPECT_EQ(after.At(0).note, B("third\n\xFF", 7));
    EXPECT_EQ(after.Search(QStringLiteral("dvořák"), false), std::vector<int>{1});
    EXPECT_TRUE(after.Search(QStringLiteral("second"), false).empty()) << "an edited note is no longer found";
    EXPECT_TRUE(after.At(0).restorePoint.isEmpty());
    EXPECT_FALSE(QFile::exists(after.RestorePointPath(after.At(1)))) << "a vanished restore point reads as missing";
}

TEST_F(Log, DamagedLogShowsWhatItCanAndCountsTheRest)
{
    QByteArray bytes = "2026-12-16 14:03:27 | COM2 | /dev/ttyUSB0 | stored | a.txt\n"
                       "garbage that is no record\n";
    bytes += B("2026-12-16 14:03:28 | COM2 | /dev/\xFF\xFE | stored | b.txt\n", 55);
    bytes += "2026-12-16 14:03:29 | COM2 | /dev/ttyUSB0 | sto"; // cut mid-line
    Write("transfers.log", bytes);
    Write("notes.log", "2026-12-16 15:00:00 | id=@0 | note=ok\nnonsense\n");
    const TransferLog log = TransferLog::Load(Folder());
    ASSERT_EQ(log.Count(), 2);
    EXPECT_EQ(log.At(1).note, QByteArray("ok"));
    EXPECT_TRUE(log.At(0).device.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(log.Problems().unreadableLines, 2);
    EXPECT_EQ(log.Problems().truncatedLines, 1);
}

TEST_F(Log, HugeLogKeepsTheNewestLines)
{
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += QStringLiteral("2026-12-16 14:03:27 | COM2 | /dev/ttyUSB0 | no answer |  | id=r%1\n")
                     .arg(i, 4, 10, QLatin1Char('0'))
                     .toUtf8();
    Write("transfers.log", bytes);
    const TransferLog log = TransferLog::Load(Folder(), 6000); // about a hundred lines
    ASSERT_GT(log.Count(), 50);
    ASSERT_LT(log.Count(), 150);
    EXPECT_EQ(log.At(0).id, QStringLiteral("r0999"));
    EXPECT_EQ(log.Problems().unreadableLines, 0) << "the piece of a line at the cut is no damage";
    EXPECT_EQ(log.Problems().leftOutBytes, bytes.size() - bytes.size() / 1000 * log.Count());
}

// A line torn by a crash or by another program's full disk: the next
// append starts a line of its own, so that the new record is not lost in
// a line that reads as garbage.
TEST_F(Log, AnAppendNeverGluesToATornLastLine)
{
    const QByteArray whole = "2026-12-16 14:03:27 | COM2 | /dev/ttyUSB0 | stored | a.txt\n";
    Write("transfers.log", whole + "2026-12-16 14:03:29 | COM2 | /dev/tty");
    Write("notes.log", "2026-12-16 15:00:00 | id=@0 | note=old\n2026-12-16 15:00:01 | id=@0 | no");
    {
        TransferHistory h(Folder());
        Transfer(h, "/dev/ttyUSB0", ReplyStored, "new");
    }
    AppendNoteEdit(Folder(), QStringLiteral("@0"), "edited");
    const TransferLog log = TransferLog::Load(Folder());
    ASSERT_EQ(log.Count(), 2);
    EXPECT_TRUE(log.At(0).Stored());
    EXPECT_EQ(log.At(0).note, QByteArray("new"));
    EXPECT_EQ(log.At(1).note, QByteArray("edited"));
    EXPECT_EQ(log.Problems().unreadableLines, 2) << "each torn piece is a line of its own, counted";
    EXPECT_EQ(log.Problems().truncatedLines, 0);
}

// The part of a log beyond the cap starts at a line: a piece of an older
// line is left out (and is no damage), a line that starts right at the
// cut is kept, an unfinished last line stays the last.
TEST_F(Log, ATailStartsAtALineWhereverTheCapFalls)
{
    Write("transfers.log", "aaaa\nbbbb\ncccc\n");
    const struct {
        qint64 cap;
        const char* bytes;
        qint64 start;
    } rows[] = {{15, "aaaa\nbbbb\ncccc\n", 0},
                {14, "bbbb\ncccc\n", 5},
                {10, "bbbb\ncccc\n", 5},
                {7, "cccc\n", 10},
                {6, "cccc\n", 10},
                {5, "cccc\n", 10},
                {4, "", 15}};
    for (const auto& r : rows) {
        const LogTail tail = ReadLogTail(LogPath(), r.cap);
        EXPECT_EQ(tail.bytes, QByteArray(r.bytes)) << "cap " << r.cap;
        EXPECT_EQ(tail.start, r.start) << "cap " << r.cap;
        EXPECT_EQ(tail.cut, r.cap < 15) << "cap " << r.cap;
    }
    Write("transfers.log", "aaaa\nbbbb\ncc");
    EXPECT_EQ(ReadLogTail(LogPath(), 2).bytes, QByteArray("cc"));
}

// notes.log has a cap of its own (32 MiB): what lies beyond it is left
// out, not counted as unreadable, and a torn last note is counted.
TEST_F(Log, ALargeNotesFileIsReadFromALine)
{
    Write("transfers.log", "2026-12-16 14:03:27 | COM2 | /dev/ttyUSB0 | stored | a.txt\n");
    const QByteArray line = "2026-12-16 15:00:00 | id=@0 | note=" + QByteArray(200, 'x') + "\n";
    QByteArray notes;
    notes.reserve((qint64{33} << 20) + line.size());
    while (notes.size() < (qint64{33} << 20) + 17)
        notes += line;
    Write("notes.log", notes + "2026-12-16 15:00:01 | id=@0 | note=last\n2026-12-16 15:00:02 | id=@0 | no");
    const TransferLog log = TransferLog::Load(Folder());
    EXPECT_EQ(log.At(0).note, QByteArray("last"));
    EXPECT_EQ(log.Problems().unreadableLines, 0);
    EXPECT_EQ(log.Problems().truncatedLines, 1);
    EXPECT_GT(log.Problems().leftOutBytes, 0);
}

// A forged line's restore point outside the history folder is never read
// as the curve the unit stored.
TEST_F(Log, ARestorePointIsFollowedOnlyInsideTheFolder)
{
    const QString outside = QString::fromStdString(dir_.Path()) + "/x.txt";
    Write("../x.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
    Write("a.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
    for (const QString& forged : {QStringLiteral("../x.txt"), outside, QStringLiteral("sub/../../x.txt")}) {
        Write("transfers.log", "2026-12-16 14:03:27 | COM2 | /dev/ttyUSB0 | stored | a.txt\n"
                               "2026-12-16 14:03:28 | COM2 | /dev/ttyUSB0 | stored | " +
                                   forged.toUtf8() + "\n");
        const TransferLog log = TransferLog::Load(Folder());
        ASSERT_EQ(log.Count(), 2) << forged.toStdString();
        EXPECT_TRUE(log.RestorePointPath(log.At(0)).isEmpty()) << forged.toStdString();
        const std::optional<StoredCurve> last = LastStoredCurve(log, Folder(), QStringLiteral("/dev/ttyUSB0"));
        ASSERT_TRUE(last);
        EXPECT_FALSE(last->texts) << forged.toStdString() << " was read";
        EXPECT_TRUE(last->problem.contains(QStringLiteral("není ve složce historie"))) << last->problem.toStdString();
        EXPECT_EQ(log.RestorePointPath(log.At(1)), Folder() + "/a.txt");
    }
}

// An earlier frame to the same device without an answer makes an answer
// uncertain only when it was written at most a minute before, as instants
// count: a daylight-saving change moves no line by an hour, and a line
// dated in the future decides nothing.
TEST_F(Log, OnlyARecentUnansweredFrameMakesAnAnswerUncertain)
{
    const ZoneFor zone("CET-1");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto wall = [](const QDateTime& at, int offset) {
        return at.toOffsetFromUtc(offset).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    const struct {
        const char* name;
        QString time;
        bool uncertain;
    } rows[] = {
        {"10 s ago", FormatLogTime(now.addSecs(-10)), true},
        {"90 s ago", FormatLogTime(now.addSecs(-90)), false},
        {"5 s ago, written in summer time", wall(now.addSecs(-5), 7200) + "+02:00", true},
        {"30 s ahead", FormatLogTime(now.addSecs(30)), true},
        {"an hour ahead", FormatLogTime(now.addSecs(3600)), false},
        {"in 2099", QStringLiteral("2099-01-01 00:00:00"), false},
        {"older line, 10 s ago", wall(now.addSecs(-10), 3600), true},
        // Written in summer time without an offset, read an hour ahead.
        {"older line, 90 s ago in summer time", wall(now.addSecs(-90), 7200), false},
    };
    for (const auto& r : rows) {
        QDir(Folder()).removeRecursively();
        Write("transfers.log", r.time.toUtf8() + " | COM2 | /dev/ttyUSB0 | no answer |  | id=e\n");
        TransferHistory h(Folder());
        Transfer(h, "/dev/ttyUSB0", ReplyStored);
        EXPECT_EQ(h.AnswerUncertain(), r.uncertain) << r.name << ": " << r.time.toStdString();
    }
}

TEST_F(Log, NoRegularFileInItsPlaceIsRefusedAtOnce)
{
    QDir().mkpath(Folder());
    for (const char* kind : {"fifo", "zero", "folder"}) {
        const QByteArray path = QFile::encodeName(LogPath());
        ::unlink(path.constData());
        ::rmdir(path.constData());
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        else if (std::string(kind) == "zero")
            ASSERT_EQ(::symlink("/dev/zero", path.constData()), 0);
        else
            ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        const TransferLog log = TransferLog::Load(Folder()); // would block or never end
        EXPECT_EQ(log.Count(), 0) << kind;
        ASSERT_EQ(log.Problems().errors.size(), 1) << kind;
        EXPECT_TRUE(log.Problems().errors[0].contains(QStringLiteral("transfers.log"))) << kind;
    }
}

TEST_F(Log, SearchFindsEveryWordInAnyColumnIgnoringCaseAndDiacritics)
{
    Write("transfers.log",
          "2026-12-01 10:00:00 | COM1 | /dev/ttyUSB0 | stored | a.txt | id=1 | adapter=FTDI FT232R A1 | "
          "note=ŠKODA Fabia Novák\n"
          "2026-12-02 10:00:00 | COM2 | /dev/ttyUSB1 | transfer error |  | id=2 | adapter=CH340 B2 | note=škoda "
          "Felicia\n"
          "2026-12-16 10:00:00 | COM2 | /dev/ttyUSB1 | stored | c.txt | id=3 | adapter=CH340 B2\n");
    const TransferLog log = TransferLog::Load(Folder());
    struct Case {
        const char* words;
        bool storedOnly;
        std::vector<int> rows; // newest first
    };
    const Case cases[] = {
        {"", false, {0, 1, 2}},
        {"", true, {0, 2}},
        {"škoda", false, {1, 2}},
        {"Škoda novák", false, {2}},
        {"ch340", true, {0}},
        {"16.12.2026", false, {0}},
        {"2026-12-0", false, {1, 2}},
        {"error", false, {1}},
        {"c.txt", false, {0}},
        {"com1", false, {2}},
        {"nothing-like-it", false, {}},
        // Typed without Czech letters, or with them where the note has none.
        {"uloženo", false, {0, 2}},
        {"novak", false, {2}},
        {"SKODA felicia", false, {1}},
        {"félicia", false, {1}},
        {"nowak", false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(log.Search(QString::fromUtf8(c.words), c.storedOnly), c.rows) << c.words;
        // As one types on: within what fewer letters found.
        const QString words = QString::fromUtf8(c.words);
        const std::vector<int> fewer = log.Search(words.left(words.size() / 2), false);
        EXPECT_EQ(log.SearchWithin(words, c.storedOnly, fewer), c.rows) << c.words;
    }
}

// The table shows the log's outcomes in Czech; a system's error text
// inside a port error stays as the system gave it.
TEST(ShownOutcome, EveryLoggedOutcomeInCzech)
{
    const std::pair<const char*, const char*> rows[] = {
        {"stored", "uloženo"},
        {"transfer error", "chyba přenosu"},
        {"no EEPROM", "chybí EEPROM"},
        {"other answer 7F", "jiná odpověď 7F"},
        {"no answer", "bez odpovědi"},
        {"interrupted", "přerušeno"},
        {"stored (late answer)", "uloženo (pozdní odpověď)"},
        {"transfer error (late answer, taken by a later run)", "chyba přenosu (pozdní odpověď, přijatá dalším během)"},
        {"stored (uncertain: the frame of 2026-12-01 10:00:00 had no answer)",
         "uloženo (nejisté: rámec z 2026-12-01 10:00:00 zůstal bez odpovědi)"},
        {"stored (uncertain: a second answer, after transfer error)",
         "uloženo (nejisté: druhá odpověď, po chyba přenosu)"},
        {"port error (Read error (5), stored no answer)", "chyba portu (Read error (5), stored no answer)"},
    };
    for (const auto& [logged, shown] : rows)
        EXPECT_EQ(ShownOutcome(QString::fromUtf8(logged)).toStdString(), shown) << logged;
}

TEST_F(Log, LastStoredCurveOfAnAdapter)
{
    Write("transfers.log", "2026-12-01 10:00:00 | COM1 | /dev/ttyUSB0 | stored | a.txt | id=1 | adapter=FTDI A1\n"
                           "2026-12-02 10:00:00 | COM1 | /dev/ttyUSB0 | stored | b.txt | id=2 | adapter=FTDI A1\n"
                           "2026-12-03 10:00:00 | COM1 | /dev/ttyUSB0 | transfer error |  | id=3 | adapter=FTDI A1\n"
                           "2026-12-04 10:00:00 | COM2 | /dev/ttyUSB0 | stored | d.txt | id=4 | adapter=CH340 B2\n"
                           "2026-12-05 10:00:00 | COM2 | /dev/pts/4 | stored | e.txt\n");
    const TransferLog log = TransferLog::Load(Folder());
    EXPECT_EQ(log.LastStoredThrough(QStringLiteral("FTDI A1")), 3);
    EXPECT_EQ(log.LastStoredThrough(QStringLiteral("/dev/pts/4")), 0);
    EXPECT_EQ(log.LastStoredThrough(QStringLiteral("/dev/ttyUSB0")), std::nullopt) << "a named adapter is its name";
    EXPECT_EQ(log.LastStoredThrough(QStringLiteral("PL2303")), std::nullopt);
}

// Eight processes, each recording 100 transfers with notes and editing the
// note of every tenth: every line and every note is there afterwards.
TEST_F(Log, ProcessesWritingAtOnceLoseNothing)
{
    constexpr int Processes = 8;
    constexpr int Transfers = 100;
    QDir().mkpath(Folder());
    std::vector<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TransferHistory h(Folder());
            for (int t = 0; t < Transfers; ++t) {
                Transfer(h, "/dev/pts/9", t % 2 ? ReplyStored : ReplyTransferError,
                         QStringLiteral("p%1 t%2 | line\nbreak").arg(p).arg(t).toUtf8());
                if (t % 10 == 0)
                    AppendNoteEdit(Folder(), QStringLiteral("@none-%1-%2").arg(p).arg(t), "edit");
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const TransferLog log = TransferLog::Load(Folder());
    EXPECT_FALSE(log.Problems().Any());
    ASSERT_EQ(log.Count(), Processes * Transfers);
    std::set<QString> notes;
    std::set<QString> ids;
    for (int i = 0; i < log.Count(); ++i) {
        notes.insert(log.At(i).NoteText());
        ids.insert(log.At(i).id);
    }
    EXPECT_EQ(notes.size(), std::size_t{Processes * Transfers});
    EXPECT_EQ(ids.size(), std::size_t{Processes * Transfers});
    EXPECT_EQ(QDir(Folder()).entryList({QStringLiteral("*.txt")}).size(), Processes * Transfers / 2);
}

TEST_F(Log, ANoteThatCannotBeWrittenIsAnError)
{
    QDir().mkpath(Folder());
    Write("notes.log", QByteArray(100, 'x'));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            AppendNoteEdit(Folder(), QStringLiteral("x"), "a note");
        } catch (const FileError&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed write went unnoticed";
}

TEST(CurveCompare, ChangesPerSpeed)
{
    const AdvanceBreakpoints before{"10", "12", "14", "16", "22", "24", "26", "28", "30", "30"};
    AdvanceBreakpoints after = before;
    after[4] = "24";
    after[1] = "12,0"; // the same advance written otherwise
    after[9] = "x";
    after[0] = "9,5";
    const auto changes = CompareCurves(before, after, ',');
    const std::vector<QString> lines = DescribeChanges(changes, ',');
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], QStringLiteral("1000 ot/min: 10 → 9,5 (−0,5°)"));
    EXPECT_EQ(lines[1], QStringLiteral("3000 ot/min: 22 → 24 (+2°)"));
    EXPECT_EQ(lines[2], QStringLiteral("7000 ot/min: 30 → x"));
    EXPECT_DOUBLE_EQ(LargestChange(changes), 2.0);
    EXPECT_FALSE(CurveValues(after, ',').has_value());
    EXPECT_EQ((*CurveValues(before, ','))[4], 22.0);
}

// Every kind of outcome line, as the code of the table's day writes it:
// the words come from one table now, and a log written before must read
// the same, and be written again byte for byte.
TEST(TransferLine, EveryOutcomeLineReadsBackAsWritten)
{
    const struct {
        const char* line;
        bool stored;
        const char* shown; // none: not a word of the table
    } rows[] = {
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | stored | 2026-12-01 10-00-01.txt | id=a1", true, "uloženo"},
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | transfer error |  | id=a2", false, "chyba přenosu"},
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | no EEPROM |  | id=a3", false, "chybí EEPROM"},
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | other answer 7F |  | id=a4", false, "jiná odpověď 7F"},
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | no answer |  | id=a5", false, "bez odpovědi"},
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | interrupted |  | id=a6 | sim=1", false, "přerušeno"},
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | port error (Read error (5), Input/output error) |  "
         "| id=a7 | adapter=FTDI A1",
         false, "chyba portu (Read error (5), Input/output error)"},
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | stored (late answer) | x.txt | id=a8 | note=N%7Cx", true,
         "uloženo (pozdní odpověď)"},
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | transfer error (late answer, taken by a later run) |  "
         "| id=a9",
         false, "chyba přenosu (pozdní odpověď, přijatá dalším během)"},
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | stored (uncertain: the frame of "
         "2026-12-01 09:59:50+01:00 had no answer) | y (uncertain).txt | id=b1",
         true, "uloženo (nejisté: rámec z 2026-12-01 09:59:50+01:00 zůstal bez odpovědi)"},
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | stored (late answer, uncertain: the frame of "
         "2026-12-01 09:59:50+01:00 had no answer) | z.txt | id=b2",
         true, "uloženo (pozdní odpověď, nejisté: rámec z 2026-12-01 09:59:50+01:00 zůstal bez odpovědi)"},
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | stored (uncertain: a second answer, after other answer "
         "00) | w.txt | id=b3",
         true, "uloženo (nejisté: druhá odpověď, po jiná odpověď 00)"},
        {"2026-12-01 10:00:00+01:00 | COM2 | /dev/ttyUSB0 | storedx |  | id=b4", false, nullptr},
    };
    for (const auto& r : rows) {
        const std::optional<TransferRecord> t = ParseTransferLine(r.line, 0);
        ASSERT_TRUE(t) << r.line;
        EXPECT_EQ(t->Stored(), r.stored) << r.line;
        if (r.shown) {
            EXPECT_EQ(ShownOutcome(t->outcome).toStdString(), r.shown) << r.line;
        }
        const QByteArray again =
            FormatTransferLine(t->logTime, LogPortNumber(t->port), t->device, t->outcome, t->restorePoint,
                               FormatRecordExtras(t->id, t->adapter, t->note, t->simulated));
        EXPECT_EQ(again.toStdString(), std::string(r.line) + "\n");
    }
}

// What TransferHistory writes for each way a frame ends, word for word as
// logs already hold it.
TEST_F(Log, TheHistoryWritesEveryOutcomeInTheLogsWords)
{
    {
        TransferHistory h(Folder());
        const auto answer = [](unsigned char b) { return std::string(1, static_cast<char>(b)); };
        h.FrameWritten({}, 1, "/dev/a");
        h.Answered(answer(0x7F));
        h.Answered(answer(ReplyStored)); // a second answer
        h.FrameWritten({}, 1, "/dev/b");
        h.TimedOut();
        h.Answered(answer(ReplyNoEeprom)); // late
        h.FrameWritten({}, 1, "/dev/c");
        h.PortFailed("Read error (5), Input/output error");
        h.FrameWritten({}, 1, "/dev/d");
        h.Interrupted();
        h.FrameWritten({}, 1, "/dev/d"); // the interrupted frame may answer for this one
        h.Answered(answer(ReplyTransferError));
        h.FrameWritten({}, 1, "/dev/e");
        h.TimedOut();
        h.Interrupted();                                   // after "no answer": nothing more
        h.EarlierAnswer(1, "/dev/e", answer(ReplyStored)); // the next run takes its answer
    }
    const TransferLog log = TransferLog::Load(Folder());
    ASSERT_EQ(log.Count(), 9);
    std::vector<std::string> outcomes;
    for (int i = log.Count() - 1; i >= 0; --i)
        outcomes.push_back(log.At(i).outcome.toStdString());
    const std::string d = log.At(3).logTime.toStdString(); // the interrupted frame's time
    EXPECT_EQ(outcomes, (std::vector<std::string>{
                            "other answer 7F", "stored (uncertain: a second answer, after other answer 7F)",
                            "no answer", "no EEPROM (late answer)", "port error (Read error (5), Input/output error)",
                            "interrupted", "transfer error (uncertain: the frame of " + d + " had no answer)",
                            "no answer", "stored (late answer, taken by a later run)"}));
}

// The warning's limit read back from history.ini: any change the curve's
// range allows, 0 to 35 degrees; anything else keeps the default.
TEST(HistoryOptions, TheWarningLimitStaysWithinTheAdvanceRange)
{
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    const std::pair<const char*, double> rows[] = {{"35", 35.0},  {"0", 0.0},  {"12.5", 12.5},
                                                   {"35.1", 5.0}, {"-1", 5.0}, {"x", 5.0}};
    for (const auto& [text, read] : rows) {
        // A folder for each row: Qt keeps a settings file it has read and
        // reads it again only when its time or size changed, and two rows
        // written within a second may have the same size.
        const TempDir dir;
        ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        QDir().mkpath(QString::fromStdString(dir.Path()) + "/sekvor");
        QFile f(QString::fromStdString(dir.Path()) + "/sekvor/history.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[General]\nwarnDegrees=") + text + "\n");
        f.close();
        EXPECT_EQ(LoadHistoryOptions().warnDegrees, read) << text;
    }
    if (previous)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace sekvor
