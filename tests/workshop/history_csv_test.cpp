// The history window's curves in and out of a spreadsheet: the export as
// LibreOffice opens it (a decimal comma, a text never a formula), the rows
// as the table showed them when "Export CSV…" was pressed, and one curve
// taken from a row or a column, under the C and the Czech locale.

#include "files/curve_text.h"
#include "history_helpers.h"
#include "window_test_main.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPushButton>

using namespace sekvor;
using namespace sekvor::test;
using namespace sekvor::test::history;

namespace {

// Numbers as the user's locale writes them while this lives: a Czech one
// has the decimal comma.
class UseLocale {
public:
    explicit UseLocale(bool czech)
    {
        QLocale::setDefault(czech ? QLocale(QLocale::Czech, QLocale::CzechRepublic) : QLocale::c());
    }
    ~UseLocale() { QLocale::setDefault(before_); }
    UseLocale(const UseLocale&) = delete;
    UseLocale& operator=(const UseLocale&) = delete;

private:
    const QLocale before_;
};

QStringList Lines(const QByteArray& csv)
{
    QStringList lines = QString::fromUtf8(csv).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class HistoryCsvTest : public QObject {
    Q_OBJECT

private slots:
    void csvOutAndIn()
    {
        WindowHarness h;
        WriteThreeTransfers(h);
        HistoryWindow* w = OpenHistory(h);
        const QString csv = h.HistoryFolder() + "/../export.csv";
        w->chooseCsvFile = [&](bool) { return csv; };
        Part<QLineEdit>(w, "Search")->setText(QStringLiteral("novák"));
        Part<QPushButton>(w, "ExportCsv")->click();
        QVERIFY(PumpUntil([w] { return !w->Exporting(); }));
        const QByteArray bytes = ReadFile(csv);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF\xC4\x8C"
                                 "as;Port;Adapt"));
        QVERIFY(bytes.contains("\r\n2026-12-16 14:03:27;COM2;FTDI FT232R A1;uloženo;Octavia Novák;b.txt;"
                               "10;12;14;16;24;24;26;28;30;30\r\n"));
        QCOMPARE(bytes.count("\r\n"), 2);
        SetFields(h, Curve10);
        Part<QPushButton>(w, "ImportCsv")->click();
        QCOMPARE(FieldTexts(h), Texts(Curve12));
        h.W().UndoFields();
        QCOMPARE(FieldTexts(h), Texts(Curve10));
        // A spreadsheet's own: decimal comma, quoted cells, a column (the
        // last one that holds numbers).
        WriteFile(
            csv,
            "\xEF\xBB\xBF\"a;b\";x\r\n1;\"1,5\"\r\n2;0\r\n3;0\r\n4;0\r\n5;0\r\n6;0\r\n7;0\r\n8;0\r\n9;0\r\n10;0\r\n");
        Part<QPushButton>(w, "ImportCsv")->click();
        QCOMPARE(FieldTexts(h), QStringList({Num("1.5"), "0", "0", "0", "0", "0", "0", "0", "0", "0"}));
    }

    // While the dialog is open the log is read again; the file still holds
    // the records the table showed when the button was pressed.
    void exportTakesTheRowsShownBeforeTheDialog_data()
    {
        QTest::addColumn<bool>("selectNewest");
        QTest::addColumn<QByteArray>("logMeanwhile");
        QTest::addColumn<int>("recordsMeanwhile");
        QTest::addColumn<QStringList>("notes"); // of the rows exported, in order
        QTest::newRow("a newer transfer comes in")
            << true
            << QByteArray("2026-12-17 08:00:00 | COM2 | /dev/ttyUSB0 | stored | a.txt | id=newer | note=Superb\n") << 4
            << QStringList{"Octavia Novák"};
        QTest::newRow("the log gets shorter")
            << false << QByteArray("2026-12-01 10:00:00 | COM2 | /dev/ttyUSB0 | transfer error |  | id=err\n") << 1
            << QStringList{"Octavia Novák", "", "Fabia p. Dvořák"};
    }
    void exportTakesTheRowsShownBeforeTheDialog()
    {
        QFETCH(bool, selectNewest);
        QFETCH(QByteArray, logMeanwhile);
        QFETCH(int, recordsMeanwhile);
        QFETCH(QStringList, notes);
        WindowHarness h;
        WriteThreeTransfers(h);
        HistoryWindow* w = OpenHistory(h);
        if (selectNewest)
            SelectRows(w, {0});
        const QString log = h.HistoryFolder() + "/transfers.log";
        const QString csv = h.HistoryFolder() + "/../export.csv";
        w->chooseCsvFile = [&](bool) {
            PumpUntil([w] { return w->ExportRead(); }); // as the table showed them at the press
            if (recordsMeanwhile > 1)
                logMeanwhile.prepend(ReadFile(log));
            WriteFile(log, logMeanwhile);
            w->Reload();
            PumpUntil([&] { return !w->Loading() && w->Log() && w->Log()->Count() == recordsMeanwhile; });
            return csv;
        };
        Part<QPushButton>(w, "ExportCsv")->click();
        QVERIFY(PumpUntil([w] { return !w->Exporting(); }));
        QCOMPARE(w->Log()->Count(), recordsMeanwhile);
        const QStringList lines = Lines(ReadFile(csv));
        QCOMPARE(lines.size(), notes.size() + 1);
        for (int i = 0; i < notes.size(); ++i)
            QCOMPARE(lines[i + 1].split(QLatin1Char(';')).value(4), notes[i]);
    }

    // A text cell a spreadsheet would run as a formula gets an apostrophe;
    // a value that is a number, signed or not, stays a number.
    void textCellsAreNeverFormulas_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("value"); // every one of the ten, as the file holds it
        QTest::addColumn<char>("separator");
        QTest::addColumn<QString>("line");
        const auto line = [](const QString& cell, const QString& value) {
            QString out = cell;
            for (int i = 0; i < BreakpointCount; ++i)
                out += QLatin1Char(';') + value;
            return out;
        };
        QTest::newRow("a link") << "=HYPERLINK(\"http://example.invalid\";\"klikni\")"
                                << "22.5" << '.'
                                << line("\"'=HYPERLINK(\"\"http://example.invalid\"\";\"\"klikni\"\")\"", "22,5");
        QTest::newRow("a command") << "=cmd|' /C calc'!A0"
                                   << "22,5" << ',' << line("'=cmd|' /C calc'!A0", "22,5");
        QTest::newRow("plus") << "+420 777"
                              << "-1.5" << '.' << line("'+420 777", "-1,5");
        QTest::newRow("minus") << "-5"
                               << "+2,5" << ',' << line("'-5", "+2,5");
        QTest::newRow("at") << "@SUM(A1)"
                            << "0" << ',' << line("'@SUM(A1)", "0");
        QTest::newRow("tab") << "\t=1"
                             << "1" << '.' << line("'\t=1", "1");
        QTest::newRow("CR") << "\r=1"
                            << "1" << '.' << line("\"'\r=1\"", "1");
        QTest::newRow("a value that is a formula") << "Octavia = 5"
                                                   << "=1+1" << ',' << line("Octavia = 5", "'=1+1");
        QTest::newRow("a value that is a text") << ""
                                                << "-x" << '.' << line("", "'-x");
        QTest::newRow("a line break") << "Octavia\nNovák"
                                      << "1" << '.' << line("\"Octavia\nNovák\"", "1");
        QTest::newRow("a quote") << "the \"old\" one"
                                 << "1" << ',' << line("\"the \"\"old\"\" one\"", "1");
    }
    void textCellsAreNeverFormulas()
    {
        QFETCH(QString, cell);
        QFETCH(QString, value);
        QFETCH(char, separator);
        QFETCH(QString, line);
        AdvanceBreakpoints values;
        values.fill(value.toStdString());
        QCOMPARE(Lines(FormatCsv({QStringLiteral("Poznámka")}, {CsvRow{{cell}, values}}, separator)).value(1), line);
    }

    // The whole way under each locale: a note as text, the values with a
    // decimal comma, and back into the fields as the locale writes them.
    void aNoteIsTextAndValuesNumbers_data()
    {
        QTest::addColumn<bool>("czech");
        QTest::newRow("C") << false;
        QTest::newRow("cs_CZ") << true;
    }
    void aNoteIsTextAndValuesNumbers()
    {
        QFETCH(bool, czech);
        const UseLocale locale(czech);
        WindowHarness h;
        const QByteArray value = czech ? "22,5" : "22.5";
        WriteFile(h.HistoryFolder() + "/a.txt", "10\r\n12\r\n14\r\n16\r\n" + value + "\r\n24\r\n26\r\n28\r\n30\r\n30");
        WriteFile(h.HistoryFolder() + "/transfers.log",
                  "2026-12-16 14:03:27 | COM2 | /dev/ttyUSB0 | stored | a.txt | id=a | "
                  "note==HYPERLINK(\"http://example.invalid\";\"klikni\")\n");
        HistoryWindow* w = OpenHistory(h);
        const QString csv = h.HistoryFolder() + "/../export.csv";
        w->chooseCsvFile = [&](bool) { return csv; };
        Part<QPushButton>(w, "ExportCsv")->click();
        QVERIFY(PumpUntil([w] { return !w->Exporting(); }));
        QCOMPARE(Lines(ReadFile(csv)).value(1),
                 QStringLiteral("2026-12-16 14:03:27;COM2;/dev/ttyUSB0;uloženo;"
                                "\"'=HYPERLINK(\"\"http://example.invalid\"\";\"\"klikni\"\")\""
                                ";a.txt;10;12;14;16;22,5;24;26;28;30;30"));
        Part<QPushButton>(w, "ImportCsv")->click();
        QCOMPARE(h.Field(3000)->text(), QString::fromLatin1(value));
    }

    void importTakesTheAdvanceColumn_data()
    {
        QTest::addColumn<bool>("czech");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("fields"); // with a decimal point; none: refused
        const QStringList curve{"10", "12", "14", "16", "22.5", "24", "26", "28", "30", "30"};
        const QByteArray speedsAndAdvances = "otáčky;sekvor\r\n1000;10\r\n1500;12\r\n2000;14\r\n2500;16\r\n"
                                             "3000;22,5\r\n3500;24\r\n4000;26\r\n5000;28\r\n6000;30\r\n7000;30\r\n";
        for (const bool czech : {false, true}) {
            const char* locale = czech ? "cs_CZ" : "C";
            QTest::addRow("%s: otáčky;sekvor", locale) << czech << speedsAndAdvances << curve;
            QTest::addRow("%s: the advance alone", locale)
                << czech << QByteArray("10\n12\n14\n16\n22.5\n24\n26\n28\n30\n30\n") << curve;
            QTest::addRow("%s: a note after it", locale)
                << czech << QByteArray(speedsAndAdvances).replace("\r\n3000;22,5\r\n", "\r\n3000;22,5;studený\r\n")
                << curve;
            QTest::addRow("%s: one advance missing", locale)
                << czech << QByteArray(speedsAndAdvances).replace("\r\n3500;24\r\n", "\r\n3500;\r\n") << QStringList{};
            QTest::addRow("%s: a row", locale)
                << czech << QByteArray("Octavia;10;12;14;16;22,5;24;26;28;30;30\r\n") << curve;
        }
    }
    void importTakesTheAdvanceColumn()
    {
        QFETCH(bool, czech);
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, fields);
        const UseLocale locale(czech);
        WindowHarness h;
        SetFields(h, Curve12);
        HistoryWindow* w = OpenHistory(h);
        const QString file = h.HistoryFolder() + "/../import.csv";
        WriteFile(file, csv);
        w->chooseCsvFile = [&](bool) { return file; };
        Part<QPushButton>(w, "ImportCsv")->click();
        if (fields.isEmpty()) {
            QCOMPARE(FieldTexts(h), Texts(Curve12));
            QCOMPARE(h.boxes.size(), std::size_t{1});
            return;
        }
        if (czech)
            fields.replaceInStrings(QStringLiteral("."), QStringLiteral(","));
        QCOMPARE(FieldTexts(h), fields);
        QVERIFY(h.boxes.empty());
    }

    // Under the locale the program runs in (ctest runs this under C and
    // cs_CZ): only the selected rows, in the table's order, with a decimal
    // comma whichever separator the restore point was written with, and a
    // note of two lines in one quoted cell.
    void exportWritesTheSelectedRowsWithADecimalComma()
    {
        WindowHarness h;
        const QString folder = h.HistoryFolder();
        WriteFile(folder + "/point.txt", "10\r\n12\r\n14\r\n16.5\r\n22.5\r\n24\r\n26\r\n28\r\n30\r\n30.25");
        WriteFile(folder + "/comma.txt", "10\r\n12\r\n14\r\n16,5\r\n22,5\r\n24\r\n26\r\n28\r\n30\r\n30,25");
        WriteFile(folder + "/transfers.log",
                  "2026-12-01 10:00:00 | COM2 | /dev/ttyUSB0 | stored | point.txt | id=a | note=Fabia%0Ap. Dvořák\n"
                  "2026-12-02 10:00:00 | COM2 | /dev/ttyUSB0 | no answer |  | id=b | note=between\n"
                  "2026-12-03 10:00:00 | COM2 | /dev/ttyUSB0 | stored | comma.txt | id=c | note=Octavia\n");
        HistoryWindow* w = OpenHistory(h);
        QVERIFY(w);
        const QString csv = folder + "/../export.csv";
        w->chooseCsvFile = [&](bool) { return csv; };
        const QString values = QStringLiteral(";10;12;14;16,5;22,5;24;26;28;30;30,25");
        SelectRows(w, {2, 0}); // the oldest and the newest, not the one between
        Part<QPushButton>(w, "ExportCsv")->click();
        QVERIFY(PumpUntil([w] { return !w->Exporting(); }));
        QCOMPARE(
            Lines(ReadFile(csv)),
            QStringList({Lines(ReadFile(csv)).value(0),
                         "2026-12-03 10:00:00;COM2;/dev/ttyUSB0;uloženo;Octavia;comma.txt" + values,
                         "2026-12-01 10:00:00;COM2;/dev/ttyUSB0;uloženo;\"Fabia\np. Dvořák\";point.txt" + values}));
        // No row selected: every row the table shows.
        Part<QTableView>(w, "Table")->clearSelection();
        Part<QPushButton>(w, "ExportCsv")->click();
        QVERIFY(PumpUntil([w] { return !w->Exporting(); }));
        QCOMPARE(Lines(ReadFile(csv)).size(), 4);
    }

    // The export reads and writes beside the window: a cancelled dialog
    // ends it, a name that cannot take the file is said once it is done,
    // and a window closed meanwhile goes without leaving a torn file (the
    // whole export or none).
    void anExportThatFailsIsSaidAndOneLeftIsWholeOrNone()
    {
        WindowHarness h;
        WriteThreeTransfers(h);
        HistoryWindow* w = OpenHistory(h);
        // The dialog cancelled: the reading begun at the press ends.
        w->chooseCsvFile = [&](bool) { return QString(); };
        Part<QPushButton>(w, "ExportCsv")->click();
        QVERIFY(PumpUntil([w] { return !w->Exporting(); }));
        QVERIFY(Part<QPushButton>(w, "ExportCsv")->isEnabled());
        QVERIFY(h.boxes.empty());

        const QString folder = QDir::cleanPath(h.HistoryFolder() + "/../folder.csv");
        QVERIFY(QDir().mkpath(folder));
        w->chooseCsvFile = [&](bool) { return folder; };
        Part<QPushButton>(w, "ExportCsv")->click();
        QVERIFY(PumpUntil([w] { return !w->Exporting(); }));
        QCOMPARE(h.boxes.size(), std::size_t{1});
        QCOMPARE(h.boxes.front().kind, BoxKind::Error);
        QVERIFY2(h.boxes.front().text.startsWith(
                     QStringLiteral("Soubor %1 nelze uložit.\n").arg(QDir::toNativeSeparators(folder))),
                 qPrintable(h.boxes.front().text));
        QVERIFY(Part<QPushButton>(w, "ExportCsv")->isEnabled());

        QByteArray log;
        for (int i = 0; i < 20000; ++i)
            log += "2026-12-16 14:03:27 | COM2 | /dev/ttyUSB0 | stored | b.txt | id=r" + QByteArray::number(i) + "\n";
        WriteFile(h.HistoryFolder() + "/transfers.log", log);
        w->Reload();
        QVERIFY(PumpUntil([w] { return !w->Loading() && w->Log()->Count() == 20000; }));
        const QString csv = h.HistoryFolder() + "/../all.csv";
        w->chooseCsvFile = [&](bool) { return csv; };
        Part<QPushButton>(w, "ExportCsv")->click();
        delete w;
        if (QFile::exists(csv))
            QCOMPARE(Lines(ReadFile(csv)).size(), 20001);
        QCOMPARE(h.boxes.size(), std::size_t{1});
    }
};

SEKVOR_WINDOW_TEST_MAIN_LOCALE(HistoryCsvTest)

#include "history_csv_test.moc"
