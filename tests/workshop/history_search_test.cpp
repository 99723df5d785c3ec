// The history table as a search edits it letter by letter, with "Jen
// uložené", and the log's odd lines: a torn line glued to the next however
// long its first piece, and the records of the older format (no id), which
// are known by where their line starts in the file.

#include "history_helpers.h"
#include "window_harness.h"
#include "window_test_main.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <set>

using namespace sekvor;
using namespace sekvor::test;
using namespace sekvor::test::history;

namespace {

// The column of the table under this heading.
int Column(const QAbstractItemModel* model, const char* heading)
{
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(heading))
            return c;
    }
    return -1;
}

// A cell's text without the marks that isolate its direction.
QString Cell(const QAbstractItemModel* model, int row, const char* heading)
{
    QString text = model->index(row, Column(model, heading)).data().toString();
    text.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return text;
}

// The notes of the rows the table shows, in any order.
std::set<QString> NotesShown(HistoryWindow* w)
{
    const QAbstractItemModel* model = Part<QTableView>(w, "Table")->model();
    std::set<QString> notes;
    for (int r = 0; r < model->rowCount(); ++r)
        notes.insert(Cell(model, r, "Poznámka"));
    return notes;
}

QByteArray Listed(const std::set<QString>& notes)
{
    QStringList l(notes.begin(), notes.end());
    return ("{" + l.join(QStringLiteral(", ")) + "}").toUtf8();
}

#define COMPARE_NOTES(w, expected, step)                                                                               \
    QVERIFY2(NotesShown(w) == (expected),                                                                              \
             QByteArray(step) + ": shown " + Listed(NotesShown(w)) + ", expected " + Listed(expected))

// Two stored, two not; notes that differ by a letter.
const char FourCars[] = "2026-12-01 10:00:00 | COM2 | /dev/ttyUSB0 | stored | a.txt | id=r1 | note=kzy Favorit\n"
                        "2026-12-02 10:00:00 | COM2 | /dev/ttyUSB0 | no answer |  | id=r2 | note=kzx Felicia\n"
                        "2026-12-03 10:00:00 | COM2 | /dev/ttyUSB0 | no answer |  | id=r3 | note=kyx Fabia\n"
                        "2026-12-04 10:00:00 | COM2 | /dev/ttyUSB0 | stored | a.txt | id=r4 | note=kzx Octavia\n";

} // namespace

class HistorySearchTest : public QObject {
    Q_OBJECT

private slots:
    // Typed on, letters taken back, a letter changed in the middle: each
    // step shows every row its text matches, with and without "Jen
    // uložené"; no step keeps what an earlier one had left out.
    void everyEditOfTheSearchShowsEveryRowItMatches()
    {
        WindowHarness h;
        WriteFile(h.HistoryFolder() + "/a.txt", FileOf(Curve10));
        WriteFile(h.HistoryFolder() + "/transfers.log", FourCars);
        HistoryWindow* w = OpenHistory(h);
        auto* search = Part<QLineEdit>(w, "Search");
        auto* storedOnly = Part<QCheckBox>(w, "StoredOnly");
        const QString favorit = QStringLiteral("kzy Favorit"), felicia = QStringLiteral("kzx Felicia"),
                      fabia = QStringLiteral("kyx Fabia"), octavia = QStringLiteral("kzx Octavia");
        const std::set<QString> stored{favorit, octavia};
        const auto onlyStored = [&](const std::set<QString>& all) {
            std::set<QString> out;
            for (const QString& n : all) {
                if (stored.count(n))
                    out.insert(n);
            }
            return out;
        };
        // Checks the rows for this text, then with "Jen uložené" on and off.
        const auto check = [&](const char* step, const std::set<QString>& all) {
            COMPARE_NOTES(w, all, step);
            storedOnly->setChecked(true);
            COMPARE_NOTES(w, onlyStored(all), QByteArray(step) + ", Jen uložené");
            storedOnly->setChecked(false);
            COMPARE_NOTES(w, all, QByteArray(step) + ", all again");
        };
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("k"));
        check("k", {favorit, felicia, fabia, octavia});
        QTest::keyClick(search, Qt::Key_Z);
        check("kz", {favorit, felicia, octavia});
        QTest::keyClick(search, Qt::Key_X);
        check("kzx", {felicia, octavia});
        QTest::keyClick(search, Qt::Key_Backspace);
        check("kz, x taken back", {favorit, felicia, octavia});
        QTest::keyClick(search, Qt::Key_Backspace);
        check("k, z taken back", {favorit, felicia, fabia, octavia});
        QTest::keyClicks(search, QStringLiteral("zx"));
        check("kzx again", {felicia, octavia});
        // The z in the middle becomes a y.
        search->setCursorPosition(2);
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClick(search, Qt::Key_Y);
        QCOMPARE(search->text(), QStringLiteral("kyx"));
        check("kyx, changed in the middle", {fabia});
        // With the box on first, then typed on and taken back.
        search->clear();
        storedOnly->setChecked(true);
        QTest::keyClicks(search, QStringLiteral("kzx"));
        COMPARE_NOTES(w, std::set<QString>{octavia}, "kzx, Jen uložené first");
        QTest::keyClick(search, Qt::Key_Backspace);
        COMPARE_NOTES(w, (std::set<QString>{favorit, octavia}), "kz, Jen uložené first");
        storedOnly->setChecked(false);
        COMPARE_NOTES(w, (std::set<QString>{favorit, felicia, octavia}), "kz, Jen uložené taken off");
        QCOMPARE(Part<QLabel>(w, "Status")->text(), QStringLiteral("3 přenosy z 4"));
    }

    // Typed, and "Jen uložené" set, before the reading came in: the reading
    // was searched as the search stood when it began, so the window
    // searches it anew.
    void aSearchTypedBeforeTheReadingCameIsAppliedToIt()
    {
        WindowHarness h;
        WriteFile(h.HistoryFolder() + "/a.txt", FileOf(Curve10));
        WriteFile(h.HistoryFolder() + "/transfers.log", FourCars);
        h.W().HistorieClick(); // the reading begins with the window
        HistoryWindow* w = h.W().HistoryWin();
        QVERIFY(w && w->Loading());
        Part<QLineEdit>(w, "Search")->setText(QStringLiteral("kzx"));
        Part<QCheckBox>(w, "StoredOnly")->setChecked(true);
        QVERIFY(PumpUntil([w] { return !w->Loading(); }));
        COMPARE_NOTES(w, std::set<QString>{QStringLiteral("kzx Octavia")}, "typed before the reading");
    }

    // A line torn by a kill, with the next one glued on: no record, however
    // far into the line the tear lies (a long note first); the whole lines
    // around it are read.
    void aTornLineIsNoRecordWhereverTheTearLies_data()
    {
        QTest::addColumn<int>("noteLength");
        QTest::newRow("short") << 10;
        QTest::newRow("past 200 characters") << 300;
        QTest::newRow("past 4000 characters") << 5000;
    }
    void aTornLineIsNoRecordWhereverTheTearLies()
    {
        QFETCH(int, noteLength);
        WindowHarness h;
        const QByteArray torn =
            "2026-12-02 10:00:00 | COM2 | /dev/ttyUSB0 | no answer |  | id=torn | note=" + QByteArray(noteLength, 'x') +
            "2026-12-02 10:00:05 | COM2 | /dev/ttyUSB0 | stored | a.txt | id=glued\n";
        WriteFile(h.HistoryFolder() + "/transfers.log",
                  "2026-12-01 10:00:00 | COM2 | /dev/ttyUSB0 | stored | a.txt | id=before | note=before\n" + torn +
                      "2026-12-03 10:00:00 | COM2 | /dev/ttyUSB0 | no answer |  | id=after | note=after\n");
        HistoryWindow* w = OpenHistory(h);
        COMPARE_NOTES(w, (std::set<QString>{QStringLiteral("before"), QStringLiteral("after")}), "torn");
        QVERIFY2(Part<QLabel>(w, "Status")->text().contains(QStringLiteral("nečitelné řádky: 1")),
                 qPrintable(Part<QLabel>(w, "Status")->text()));
    }

    // Two lines of the older format, with no id: each record is known by
    // the byte where its line starts, so a note edited on one goes to that
    // one, and stays with it when the log is read again.
    void anOlderLineIsKnownByItsOffset()
    {
        WindowHarness h;
        const QByteArray first = "2026-12-01 10:00:00 | COM2 | /dev/ttyUSB0 | no answer\n";
        const QByteArray second = "2026-12-02 11:30:00 | COM1 | /dev/ttyS9 | transfer error\n";
        const QByteArray third = "2026-12-03 09:15:00 | COM3 | /dev/ttyUSB1 | no answer\n";
        WriteFile(h.HistoryFolder() + "/transfers.log", first + second + third);
        // Where each line starts, counted from the bytes written.
        const QString secondId = QLatin1Char('@') + QString::number(first.size());
        const QString thirdId = QLatin1Char('@') + QString::number(first.size() + second.size());
        HistoryWindow* w = OpenHistory(h);
        auto* model = Part<QTableView>(w, "Table")->model();
        QCOMPARE(model->rowCount(), 3);
        const auto rowOf = [&](const char* port) {
            for (int r = 0; r < model->rowCount(); ++r) {
                if (Cell(model, r, "Port") == QLatin1String(port))
                    return r;
            }
            return -1;
        };
        const auto edit = [&](const char* port, const QString& note) {
            SelectRows(w, {rowOf(port)});
            w->askNote = [&](const QString&, const QString&) { return std::optional<QString>(note); };
            Part<QPushButton>(w, "EditNote")->click();
            QVERIFY(PumpUntil([&] { return !w->Loading() && Cell(model, rowOf(port), "Poznámka") == note; }));
        };
        edit("COM1", QStringLiteral("druhý řádek"));
        edit("COM3", QStringLiteral("třetí řádek"));
        const QByteArray notes = ReadFile(h.HistoryFolder() + "/notes.log");
        QVERIFY2(notes.contains(" | id=" + secondId.toUtf8() + " | note=druhý řádek\n"), notes.constData());
        QVERIFY2(notes.contains(" | id=" + thirdId.toUtf8() + " | note=třetí řádek\n"), notes.constData());
        w->Reload();
        QVERIFY(PumpUntil([&] { return !w->Loading(); }));
        QCOMPARE(Cell(model, rowOf("COM1"), "Poznámka"), QStringLiteral("druhý řádek"));
        QCOMPARE(Cell(model, rowOf("COM3"), "Poznámka"), QStringLiteral("třetí řádek"));
        QCOMPARE(Cell(model, rowOf("COM2"), "Poznámka"), QString());
        // The search finds each note on its own record.
        auto* search = Part<QLineEdit>(w, "Search");
        for (const auto& [word, port] : {std::pair{"druhy", "COM1"}, std::pair{"treti", "COM3"}}) {
            search->setText(QString::fromLatin1(word));
            QCOMPARE(model->rowCount(), 1);
            QCOMPARE(Cell(model, 0, "Port"), QString::fromLatin1(port));
        }
    }
};

SEKVOR_WINDOW_TEST_MAIN_LOCALE(HistorySearchTest)

#include "history_search_test.moc"
