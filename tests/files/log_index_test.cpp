// The history's reading of the log at any size: the shown time of each
// line, the search, the last stored curve found from the end, and how one
// reading follows the last.

#include "files/file_io.h"
#include "files/log_field.h"
#include "files/log_index.h"
#include "files/transfer_log.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <ctime>
#include <random>

#include <gtest/gtest.h>

namespace sekvor {
namespace {

using test::TempDir;

class Zone {
public:
    explicit Zone(const char* rule) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", rule);
        ::tzset();
    }
    ~Zone()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

private:
    QByteArray old_;
    bool had_;
};

// Each line's shown time, worked out per hour, is the one the line alone
// gives: across the changes of time of zones with odd offsets and half-hour
// changes, for lines of any offset or none, and at the edges of a day.
TEST(ShownTimes, EveryLineAsTheLineAloneShowsIt)
{
    const char* const zones[] = {
        "UTC0",
        "CET-1CEST,M3.5.0,M10.5.0/3",
        "NST3:30NDT,M3.2.0,M11.1.0",                          // Newfoundland, -03:30
        "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",               // Lord Howe: a half-hour change
        "<+1345>-13:45<+1445>-14:45,M9.5.0/2:45,M4.1.0/3:45", // Chatham
    };
    const char* const offsets[] = {"", "+00:00", "+01:00", "+02:00", "-03:30", "+14:00", "-12:00", "+05:45"};
    const QDate days[] = {QDate(2026, 3, 29), QDate(2026, 10, 25), QDate(2026, 3, 8),   QDate(2026, 11, 1),
                          QDate(2026, 4, 5),  QDate(2026, 10, 4),  QDate(2026, 12, 31), QDate(2024, 2, 29)};
    for (const char* rule : zones) {
        const Zone zone(rule);
        for (const char* offset : offsets) {
            ShownTimes times;
            for (const QDate& day : days) {
                for (int minute = 0; minute < 24 * 60; minute += 7) {
                    const QByteArray text = (day.toString(Qt::ISODate) + QLatin1Char(' ') +
                                             QTime(minute / 60, minute % 60, minute % 59).toString(Qt::ISODate))
                                                .toLatin1() +
                                            offset;
                    char shown[19];
                    ASSERT_TRUE(times.Shown(text, shown)) << text.constData();
                    const QString alone = ShownLogTime(*ParseLogTime(text));
                    ASSERT_EQ(QString::fromLatin1(shown, 19), alone) << rule << " " << text.constData();
                }
            }
        }
    }
    ShownTimes times;
    char shown[19];
    EXPECT_FALSE(times.Shown("2026-02-29 10:00:00+01:00", shown));
    EXPECT_FALSE(times.Shown("2026-12-16 24:00:00", shown));
}

class Index : public testing::Test {
protected:
    QString Folder() const { return QString::fromStdString(dir_.Path()) + QStringLiteral("/history"); }
    void Write(const QByteArray& bytes, const char* name = "transfers.log") const
    {
        QDir().mkpath(Folder());
        QFile f(Folder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

private:
    TempDir dir_;
};

std::vector<QString> Ids(const TransferLog& log, const std::vector<int>& indexes)
{
    std::vector<QString> ids;
    for (const int i : indexes)
        ids.push_back(log.At(i).id);
    return ids;
}

// Words are found in every column the table shows, folded as the window
// says; narrowing what a shorter word found gives what a new search gives;
// and a log of more distinct ports, devices and outcomes than are kept once
// for all their lines is searched the same.
TEST_F(Index, SearchFindsWordsInEveryColumnFolded)
{
    QByteArray log =
        "2026-12-16 14:03:27+01:00 | COM1 | /dev/ttyUSB0 | stored | a.txt | id=a | adapter=FTDI "
        "A1 | note=Octavia p. Nov%C3%A1k\n"
        "2026-12-17 09:00:00 | COM2 | /dev/ttyUSB1 | no answer |  | id=b | note=%C5%BDLU%C5%A4OU%C4%8CK%C3%9D "
        "k%C5%AF%C5%88%0Adruh%C3%BD %C5%99%C3%A1dek\n"
        "2026-12-17 10:00:00+01:00 | COM3 | /dev/pts/4 | port error (Input/output error) |  | id=c\n";
    for (int i = 0; i < 5000; ++i) // each line its own device and outcome
        log += QStringLiteral("2026-12-18 10:00:00+01:00 | COM4 | /dev/serial%1 | answer %1 |  | id=x%1\n")
                   .arg(i)
                   .toLatin1();
    log += "2026-12-18 11:00:00+01:00 | COM4 | /dev/lastone | stored | z.txt | id=z\n";
    Write(log);
    const TransferLog index = TransferLog::Load(Folder());
    ASSERT_EQ(index.Count(), 5004);
    const struct {
        const char* words;
        std::vector<QString> ids;
    } rows[] = {
        {"novak", {"a"}},
        {"NOVÁK octavia", {"a"}},
        {"žluťoučký", {"b"}},
        {"zlutoucky kun druhy", {"b"}},
        {"16.12.2026", {"a"}},
        {"uloženo ftdi", {"a"}},
        {"bez odpovědi", {"b"}},
        {"chyba portu input/output", {"c"}},
        {"/dev/serial4999", {"x4999"}},
        {"answer 4998", {"x4998"}},
        {"lastone", {"z"}},
        {"a.txt", {"a"}},
        {"ttyusb", {"b", "a"}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Ids(index, index.Search(QString::fromUtf8(r.words), false)), r.ids) << r.words;
    }
    EXPECT_EQ(Ids(index, index.Search(QStringLiteral("ttyusb"), true)), std::vector<QString>{"a"});
    EXPECT_EQ(index.LastStoredThrough(QStringLiteral("/dev/lastone")), 0);
    EXPECT_EQ(index.LastStoredThrough(QStringLiteral("FTDI A1")), 5003);

    // Narrowing never brings back a row the last search left out (one that
    // "Bez simulátoru" took away), over few rows or most of them.
    for (const char* word : {"2026", "/dev/serial4"}) {
        std::vector<int> within = index.Search(QStringLiteral("2026"), false);
        std::erase_if(within, [](int i) { return i % 2 == 0; });
        for (const int i : index.SearchWithin(QString::fromUtf8(word), false, within))
            ASSERT_TRUE(i % 2 == 1) << word << " " << i;
    }

    // Typed on letter by letter: the narrowed result is the new search's,
    // over few rows and over most of them.
    for (const char* word : {"/dev/serial49", "2026-12-1"}) {
        const QString w = QString::fromUtf8(word);
        std::vector<int> found = index.Search(w.left(1), false);
        for (qsizetype n = 2; n <= w.size(); ++n) {
            found = index.SearchWithin(w.left(n), false, found);
            ASSERT_EQ(found, index.Search(w.left(n), false)) << w.left(n).toStdString();
        }
    }
}

// One line with a note of megabytes of Czech letters: read, searched and
// shown whole.
TEST_F(Index, ANoteOfMegabytesIsSearchedWhole)
{
    QByteArray note;
    while (note.size() < (4 << 20))
        note += "Žluťoučký kůň úpěl ďábelské ódy. ";
    Write("2026-12-16 14:03:27+01:00 | COM1 | /dev/ttyUSB0 | stored | a.txt | id=a | note=" + note + "konec\n");
    const TransferLog index = TransferLog::Load(Folder());
    ASSERT_EQ(index.Count(), 1);
    EXPECT_EQ(index.Search(QStringLiteral("ody. konec"), false).size(), 1U);
    EXPECT_EQ(index.At(0).note, note + "konec");
}

// The last stored curve through an adapter, read from the end, is the one
// reading every whole line gives, wherever the blocks and the size cap
// fall: lines of every length (some longer than a block), torn and
// forged lines, a name with its bars encoded, an older line naming its
// device, and an unfinished last line that would match.
TEST_F(Index, TheLastStoredRecordFromTheEndIsTheOneEveryLineGives)
{
    // Blocks of a few bytes put every line at a block's edge somewhere;
    // the real block with lines longer than it.
    const struct {
        qint64 block;
        std::size_t longNote;
    } sizes[] = {{7, 40}, {100, 300}, {4096, 10000}, {TransferLog::BlockBytes, 300000}};
    QByteArray log;
    for (const auto& size : sizes) {
        std::mt19937 random(17);
        const char* const adapters[] = {"FTDI A1", "CH340 | B2", "", "Prolific"};
        log.clear();
        std::vector<qint64> starts;
        for (int i = 0; i < 200; ++i) {
            starts.push_back(log.size());
            const char* adapter = adapters[random() % 4];
            const bool stored = random() % 3 != 0;
            const std::size_t noteLength =
                random() % 10 == 0 ? size.longNote + random() % size.longNote : random() % 30;
            QByteArray line = QStringLiteral("2026-12-%1 10:00:00+01:00 | COM1 | /dev/ttyUSB%2 | %3 | %4 | id=r%5")
                                  .arg(1 + i % 28)
                                  .arg(i % 2)
                                  .arg(stored ? QStringLiteral("stored") : QStringLiteral("no answer"))
                                  .arg(stored ? QStringLiteral("p%1.txt").arg(i) : QString())
                                  .arg(i)
                                  .toLatin1();
            if (adapter[0] != '\0')
                line += " | adapter=" + EncodeLogField(adapter);
            line += " | note=" + QByteArray(static_cast<qsizetype>(noteLength), 'n');
            if (random() % 25 == 0)
                line += " 2026-12-01 10:00:00+01:00 | COM1 | glued"; // torn and appended to
            log += line + '\n';
        }
        log += "2026-12-30 10:00:00+01:00 | COM1 | /dev/ttyUSB0 | stored | q.txt | id=unfinished | adapter=FTDI A1";
        Write(log);

        const auto expected = [&](const QString& adapter, qint64 cap) -> QString {
            const qint64 oldest = log.size() > cap ? log.size() - cap : 0;
            QString found;
            for (std::size_t i = 0; i < starts.size(); ++i) {
                const qint64 end = i + 1 < starts.size() ? starts[i + 1] - 1 : log.lastIndexOf('\n');
                const std::optional<TransferRecord> r =
                    ParseTransferLine(QByteArrayView(log).sliced(starts[i], end - starts[i]), starts[i]);
                if (starts[i] >= oldest && r && r->Stored() && r->Adapter() == adapter)
                    found = r->id;
            }
            return found;
        };
        std::vector<qint64> caps{qint64{1} << 40, log.size(), 1000};
        for (std::size_t i = 0; i < 6; ++i) // right at a line's start, and a byte either side
            for (const qint64 d : {-1, 0, 1})
                caps.push_back(log.size() - starts[starts.size() - 1 - i * 30] + d);
        for (const QString& adapter :
             {QStringLiteral("FTDI A1"), QStringLiteral("CH340 | B2"), QStringLiteral("/dev/ttyUSB1"),
              QStringLiteral("Prolific"), QStringLiteral("never")}) {
            for (const qint64 cap : caps) {
                const std::optional<TransferRecord> r = FindLastStored(Folder(), adapter, cap, size.block);
                ASSERT_EQ(r ? r->id : QString(), expected(adapter, cap))
                    << adapter.toStdString() << " cap " << cap << " block " << size.block;
            }
        }
    }
    // The window's reading agrees.
    const TransferLog index = TransferLog::Load(Folder());
    const std::optional<int> last = index.LastStoredThrough(QStringLiteral("CH340 | B2"));
    ASSERT_TRUE(last);
    EXPECT_EQ(index.At(*last).id, FindLastStored(Folder(), QStringLiteral("CH340 | B2"))->id);

    // A log that is no file is an error, not "never stored".
    QFile::remove(Folder() + QStringLiteral("/transfers.log"));
    QDir().mkpath(Folder() + QStringLiteral("/transfers.log"));
    EXPECT_THROW(FindLastStored(Folder(), QStringLiteral("FTDI A1")), FileError);
}

// A reading follows the last one when the log only grew (lines appended,
// the rest of a first partial reading, the oldest left out by the cap),
// and not when it was rewritten.
TEST_F(Index, AReadingKnowsHowItFollowsTheLast)
{
    QByteArray log;
    for (int i = 0; i < 100; ++i)
        log += QStringLiteral("2026-12-16 14:%1:00+01:00 | COM1 | /dev/pts/1 | stored | p.txt | id=r%2\n")
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg(i)
                   .toLatin1();
    Write(log);
    const TransferLog first = TransferLog::Load(Folder(), 1000); // the newest lines only
    const TransferLog whole = TransferLog::Load(Folder());
    ASSERT_LT(first.Count(), 100);
    std::optional<TransferLog::Growth> g = whole.GrowthOf(first);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->newer, 0);
    EXPECT_EQ(g->older, 100 - first.Count());
    EXPECT_EQ(g->leftOut, 0);

    Write(log + "2026-12-16 15:00:00+01:00 | COM1 | /dev/pts/1 | no answer |  | id=n1\n"
                "2026-12-16 15:01:00+01:00 | COM1 | /dev/pts/1 | stored | q.txt | id=n2\n");
    const TransferLog grown = TransferLog::Load(Folder());
    g = grown.GrowthOf(whole);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->newer, 2);
    EXPECT_EQ(g->older, 0);
    EXPECT_EQ(grown.At(g->newer).id, whole.At(0).id);

    const TransferLog capped = TransferLog::Load(Folder(), 2000);
    g = capped.GrowthOf(whole);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->newer, 2);
    EXPECT_EQ(g->leftOut, whole.Count() - (capped.Count() - 2));

    QByteArray rewritten = log;
    rewritten.replace("id=r50", "id=R50");
    Write(rewritten);
    EXPECT_FALSE(TransferLog::Load(Folder()).GrowthOf(whole));
    EXPECT_TRUE(whole.At(49).id.isEmpty()) << "a line changed on disk is not taken for the one read";
}

} // namespace
} // namespace sekvor
