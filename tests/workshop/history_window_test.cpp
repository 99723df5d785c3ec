// The history window with the main window: the table and its search, the
// comparison, loading into the fields, notes on transfers, the difference
// before "Přenos", the ten values pasted and copied, and a log that is
// damaged. The CSV export and import are in history_csv_test.cpp.

#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"
#include "event_pump.h"
#include "files/transfer_log.h"
#include "history_helpers.h"
#include "pty_device.h"
#include "temp_dir.h"
#include "widgets/chart_widget.h"
#include "window_harness.h"
#include "window_test_main.h"
#include "workshop/difference_box.h"
#include "workshop/history_model.h"
#include "workshop/history_window.h"
#include "workshop/sheet_commands.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextLayout>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

using namespace sekvor;
using namespace sekvor::test;
using namespace sekvor::test::history;

// Drives the real main window and its history window through their widgets, and checks what a user
// would see or what ends up in the log. Each test that needs a window builds its own
// WindowHarness, and most put a log and restore points in its HistoryFolder before OpenHistory, so
// that the first reading finds them. Reading is asynchronous: after a Reload, a transfer or an
// edited note the tests pump events until the result is in, and only then look at rows. Dialogs
// are answered by hooks or by askNote, and message boxes are collected in h.boxes. Slots ending in
// _data feed the test of the same name, one run per row.
class HistoryWindowTest : public QObject {
    Q_OBJECT

private slots:
    void opensFromTheLastMenuAndCtrlHEvenInAField()
    {
        WindowHarness h;
        QVERIFY(!h.W().HistoryWin()); // start-up reads no history
        const QList<QAction*> items = h.W().menuBar()->actions();
        QCOMPARE(items.back()->text(), QStringLiteral("Historie"));
        QCOMPARE(items[items.size() - 2]->text(), QStringLiteral("Info"));
        h.W().show();
        // The key press below goes through focus and shortcuts, and both need an active window.
        QVERIFY(QTest::qWaitForWindowActive(&h.W()));
        h.Field(3000)->setFocus();
        h.Field(3000)->setText(QStringLiteral("22"));
        // The cursor goes to the end with nothing selected, so a field that took Ctrl+H for a
        // backspace would turn 22 into 2 and the last check would see it.
        h.Field(3000)->end(false);
        QTest::keyClick(h.Field(3000), Qt::Key_H, Qt::ControlModifier);
        QVERIFY(h.W().HistoryWin());
        QVERIFY(h.W().HistoryWin()->isVisible());
        QCOMPARE(h.W().HistoryWin()->windowTitle(), QStringLiteral("Historie přenosů"));
        QCOMPARE(h.Field(3000)->text(), QStringLiteral("22")); // no backspace
    }

    // Rows come newest first, so row 2 is the oldest transfer, the one whose restore point is
    // deleted here. The deletion comes before the window opens, so the first reading already finds
    // the file missing.
    void tableSearchAndStoredOnly()
    {
        WindowHarness h;
        WriteThreeTransfers(h);
        QFile::remove(h.HistoryFolder() + "/a.txt"); // a vanished restore point
        HistoryWindow* w = OpenHistory(h);
        QVERIFY(w);
        auto* model = Part<QTableView>(w, "Table")->model();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(0, HistoryModel::Time).data().toString(), QStringLiteral("2026-12-16 14:03:27"));
        QCOMPARE(model->index(0, HistoryModel::Adapter).data().toString(), QStringLiteral("FTDI FT232R A1"));
        QCOMPARE(model->index(2, HistoryModel::RestorePoint).data().toString(), QStringLiteral("a.txt (chybí)"));
        QCOMPARE(Part<QLabel>(w, "Status")->text(), QStringLiteral("3 přenosy"));
        Part<QLineEdit>(w, "Search")->setText(QStringLiteral("dvořák"));
        QCOMPARE(model->rowCount(), 1);
        // The noun agrees with the number of rows shown, and the total follows only while
        // something is filtered out: "3 přenosy" before the search, "1 přenos z 3" with it.
        QCOMPARE(Part<QLabel>(w, "Status")->text(), QStringLiteral("1 přenos z 3"));
        // The search is emptied first, so the two rows left are the work of the check box alone.
        // One of them is the transfer whose a.txt is gone: stored goes by the outcome in the log,
        // not by whether the file still exists.
        Part<QLineEdit>(w, "Search")->clear();
        Part<QCheckBox>(w, "StoredOnly")->setChecked(true);
        QCOMPARE(model->rowCount(), 2);
    }

    // What needs a row's curve is offered only for a row that has one: not
    // for a transfer that stored nothing, nor for one whose restore point
    // has gone; the fields' curve with no row selected.
    void whatNeedsACurveWaitsForARowThatHasOne()
    {
        WindowHarness h;
        WriteThreeTransfers(h);
        QFile::remove(h.HistoryFolder() + "/a.txt"); // a vanished restore point
        HistoryWindow* w = OpenHistory(h);
        QVERIFY(w);
        const char* const needsCurve[] = {"CopyValues", "PrintSheet", "SavePdf"};
        const auto enabled = [&](const char* name) { return Part<QPushButton>(w, name)->isEnabled(); };
        const struct {
            std::initializer_list<int> rows; // newest first: b.txt, none, a.txt gone
            bool curve;
            // The last case has no row selected: the three sheet and copy buttons then work on the
            // fields' curve, while LoadIntoFields has no record to load from and stays off.
            bool load;
        } cases[] = {{{0}, true, true}, {{1}, false, false}, {{2}, false, false}, {{}, true, false}};
        for (const auto& c : cases) {
            SelectRows(w, c.rows);
            for (const char* name : needsCurve)
                QVERIFY2(enabled(name) == c.curve, name);
            QCOMPARE(enabled("LoadIntoFields"), c.load);
        }
        // Selecting a row without a curve just disables buttons; it must not raise a message box.
        QVERIFY(h.boxes.empty());
    }

    // Czech has three forms here: 1 takes "přenos", 2 to 4 take "přenosy", 0 and 5 upwards take
    // "přenosů". The row for 22 guards against choosing by the last digit, which would give "22
    // přenosy".
    void pluralForms_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "0 přenosů";
        QTest::newRow("1") << 1 << "1 přenos";
        QTest::newRow("2") << 2 << "2 přenosy";
        QTest::newRow("4") << 4 << "4 přenosy";
        QTest::newRow("5") << 5 << "5 přenosů";
        QTest::newRow("22") << 22 << "22 přenosů";
    }
    void pluralForms()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(TransfersText(count), text);
    }

    // Goes through the three states of the comparison in turn: no row (the fields alone), two rows
    // (older against newer), one row (that transfer against the fields). The fields are Curve12
    // with 1000 rpm set to 8, so each state has a difference of its own to show.
    void compareTwoRowsOrARowAndTheFields()
    {
        WindowHarness h;
        WriteThreeTransfers(h);
        SetFields(h, Curve12);
        h.Field(1000)->setText(QStringLiteral("8"));
        HistoryWindow* w = OpenHistory(h);
        auto* detail = Part<QPlainTextEdit>(w, "Detail");
        auto* chart = w->findChild<ChartWidget*>(QStringLiteral("HistoryChart"));
        // Nothing selected: the fields, as a row will be compared with them.
        QVERIFY(chart->Points().empty());
        // Without a selection the fields' curve is the overlay and the main series is empty.
        QCOMPARE(chart->Overlay().size(), std::size_t{1});
        // Twelve points for ten fields: two points lie before the first field, so a field's index
        // plus 2 is its point. 1000 rpm, index 0, is point 2; 3000 rpm, index 4, is point 6.
        QCOMPARE(chart->Overlay()[0].points.size(), std::size_t{12});
        QCOMPARE(chart->Overlay()[0].points[2].y(), 8.0); // 1000 rpm
        // An edit in the main window must reach the open chart without a reload or a new
        // selection. The 8 is put back afterwards because the one-row comparison below counts on
        // it.
        h.Field(1000)->setText(QStringLiteral("9"));
        QCOMPARE(chart->Overlay()[0].points[2].y(), 9.0);
        h.Field(1000)->setText(QStringLiteral("8"));
        // With two rows the older value stands left of the arrow and the newer right, so 22 → 24
        // reads as what changed over time. The chart's main series then is the newer curve, hence
        // 24 at point 6.
        SelectRows(w, {0, 2}); // newest and oldest stored
        QVERIFY(detail->toPlainText().contains(QStringLiteral("3000 ot/min: 22 → 24 (+2°)")));
        // The one change, and no line for a speed that is the same in both.
        QVERIFY2(detail->toPlainText().count(QStringLiteral(" → ")) == 1, qPrintable(detail->toPlainText()));
        QCOMPARE(chart->Points().size(), std::size_t{12});
        QCOMPARE(chart->Points()[6].y(), 24.0); // 3000 rpm of the newer one
        // With one row the transfer stands on the left and the fields on the right: 10 stored, 8
        // in the field, −2°. At 3000 rpm both hold 24, so that speed gets no line.
        SelectRows(w, {0});
        QVERIFY(detail->toPlainText().contains(QStringLiteral("1000 ot/min: 10 → 8 (−2°)")));
        QVERIFY(!detail->toPlainText().contains(QStringLiteral("3000 ot/min: 24 →")));
        QVERIFY(detail->toPlainText().contains(QStringLiteral("Octavia Novák")));
    }

    // Row 2 holds Curve10 and the fields start as Curve12, so one UndoFields must bring back all
    // ten old values and one RedoFields all ten loaded ones.
    void loadIntoFieldsIsOneStepOfUndo()
    {
        WindowHarness h;
        WriteThreeTransfers(h);
        SetFields(h, Curve12);
        HistoryWindow* w = OpenHistory(h);
        SelectRows(w, {2});
        Part<QPushButton>(w, "LoadIntoFields")->click();
        QCOMPARE(FieldTexts(h), Texts(Curve10));
        QVERIFY(h.W().CurrentFileName.isEmpty()); // "Ulož" never writes over a restore point
        h.W().UndoFields();
        QCOMPARE(FieldTexts(h), Texts(Curve12));
        h.W().RedoFields();
        QCOMPARE(FieldTexts(h), Texts(Curve10));
        // A restore point that vanished after its row was shown loads
        // nothing and says so.
        SelectRows(w, {0});
        QFile::remove(h.HistoryFolder() + "/b.txt");
        // The file went after the row was selected, while the button was already enabled, so the
        // click really reaches the loading code. The fields must keep Curve10 whole, and the one
        // message names the missing file.
        Part<QPushButton>(w, "LoadIntoFields")->click();
        QCOMPARE(FieldTexts(h), Texts(Curve10));
        QCOMPARE(h.boxes.size(), std::size_t{1});
        QVERIFY(h.boxes[0].text.contains(QStringLiteral("b.txt")));
    }

    // A paste fills the curve when the text splits into exactly ten numbers, at line ends, tabs or
    // semicolons; a line end after the tenth adds no eleventh value. Since none of these
    // separators is a comma, "22,5" stays one number. Anything else is left to the field as an
    // ordinary paste.
    void pasteTenValuesCopyAndUndo_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("fillsAll");
        QTest::addColumn<QString>("field"); // after a paste as usual (a field takes five typed characters)
        QTest::newRow("column, decimal comma") << "10\n12\n14\n16\n22,5\n24\n26\n28\n30\n30\n" << true << "";
        QTest::newRow("row, tabs, CR LF") << "10\t12\t14\t16\t22.5\t24\t26\t28\t30\t30\r\n" << true << "";
        QTest::newRow("row, semicolons") << "10;12;14;16;22,5;24;26;28;30;30" << true << "";
        QTest::newRow("nine values") << "10\n12\n14\n16\n22,5\n24\n26\n28\n30\n" << false << "12";
        QTest::newRow("a word among them") << "10\n12\n14\n16\nx\n24\n26\n28\n30\n30" << false << "12";
        QTest::newRow("one number") << "7" << false << "7";
    }
    void pasteTenValuesCopyAndUndo()
    {
        QFETCH(QString, clipboard);
        QFETCH(bool, fillsAll);
        QFETCH(QString, field);
        WindowHarness h;
        SetFields(h, Curve10);
        h.W().show();
        QVERIFY(QTest::qWaitForWindowActive(&h.W()));
        QGuiApplication::clipboard()->setText(clipboard);
        QLineEdit* edit = h.Field(1500);
        edit->setFocus();
        edit->selectAll();
        // The focus is in 1500 rpm, yet ten values fill the curve from its first field: 10 lands
        // in 1000 and 12 in 1500.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        if (!fillsAll) {
            // Without ten numbers no other field may change, so both ends of the curve are checked
            // as well as the field pasted into.
            QCOMPARE(edit->text(), field);
            QCOMPARE(h.Field(1000)->text(), QStringLiteral("10"));
            QCOMPARE(h.Field(7000)->text(), QStringLiteral("30"));
            return;
        }
        QCOMPARE(FieldTexts(h), QStringList({"10", "12", "14", "16", Num("22.5"), "24", "26", "28", "30", "30"}));
        h.W().CopyValues();
        // Copying writes one value per line with a line end after the last, the same shape as the
        // first clipboard row, so a copied curve can be pasted back.
        QCOMPARE(QGuiApplication::clipboard()->text(), "10\n12\n14\n16\n" + Num("22.5") + "\n24\n26\n28\n30\n30\n");
        // Typing keeps the field's own undo; then the paste is undone whole.
        QTest::keyClick(edit, Qt::Key_End);
        // Two levels of undo meet here. The 5 typed after 12 gives 125, and the first Ctrl+Z takes
        // back that key alone. The field then has nothing of its own left, so the second takes
        // back the paste in all ten fields, and Ctrl+Shift+Z brings it back.
        QTest::keyClick(edit, Qt::Key_5);
        QCOMPARE(edit->text(), QStringLiteral("125"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(FieldTexts(h), Texts(Curve10));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(h.Field(3000)->text(), Num("22.5"));
    }

    // Follows one note the whole way: typed for the next transfer, written to the log, read back,
    // found by the search and edited. The bar in it is deliberate, as the log separates its fields
    // with bars.
    void aTransferCarriesTheNoteAndTheNoteCanBeEdited()
    {
        WindowHarness h;
        PtyDevice unit(h.Ports(), 2);
        QVERIFY(unit.Ok());
        HistoryWindow* w = OpenHistory(h);
        h.Click("ButtonOpen");
        SetFields(h, Curve10);
        const QString note = QStringLiteral("Felicia | p. Černý");
        Part<QLineEdit>(w, "NextNote")->setText(note);
        h.W().btnPrenosClick();
        // The test plays the unit: it takes the whole frame off the line first and then answers
        // with a single byte.
        QCOMPARE(unit.Read(TransferFrameSize).size(), std::size_t{TransferFrameSize});
        QVERIFY(unit.Write(std::string(1, static_cast<char>(ReplyStored))));
        // Log() can still be null before the first reading is in, hence the check before Count().
        QVERIFY(PumpUntil([&] { return w->Log() && w->Log()->Count() == 1; }));
        QVERIFY(Part<QLineEdit>(w, "NextNote")->text().isEmpty()); // the next one is another car
        const TransferRecord r = w->Log()->At(0);
        QCOMPARE(r.NoteText(), note);
        // COM2 is a symbolic link in the ports folder. The record names the device behind it,
        // fully resolved, so the same adapter is recognised under another port name.
        QCOMPARE(r.adapter,
                 QFileInfo(QFile::symLinkTarget(QString::fromStdString(h.Ports()) + "/COM2")).canonicalFilePath());
        // In the file the bar is written as %7C, or it would end the note field early; NoteText()
        // turns it back, as checked above.
        QVERIFY(ReadFile(h.HistoryFolder() + "/transfers.log").contains("note=Felicia %7C p. Černý"));
        // Lower case finds "Černý", so the search ignores case beyond plain ASCII letters too.
        Part<QLineEdit>(w, "Search")->setText(QStringLiteral("černý"));
        QCOMPARE(Part<QTableView>(w, "Table")->model()->rowCount(), 1);
        SelectRows(w, {0});
        // Stands in for the note dialog: it gets the old text and returns that text with a second
        // line added.
        w->askNote = [](const QString&, const QString& old) { return std::optional<QString>(old + "\nzkouška OK"); };
        Part<QPushButton>(w, "EditNote")->click();
        QVERIFY(PumpUntil([&] { return !w->Loading() && w->Log()->At(0).NoteText().endsWith("zkouška OK"); }));
        // The live comparison: the fields against what this adapter stored.
        h.Field(3000)->setText(QStringLiteral("29"));
        // Curve10 was stored through this adapter with 22 at 3000 rpm, so 29 makes +7°. That is
        // over the 5° limit, which brings the "Pozor" warning.
        QVERIFY(Part<QLabel>(w, "LiveDifference")->text().contains(QStringLiteral("3000 ot/min: 22 → 29 (+7°)")));
        QVERIFY(Part<QLabel>(w, "LiveDifference")->text().contains(QStringLiteral("Pozor")));
        h.Click("ButtonClose");
    }

    // With the option off the question is not asked, so the answer in that row has no effect.
    void differenceBeforeTransfer_data()
    {
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("answer");
        QTest::newRow("off: sent as always") << false << false;
        QTest::newRow("on, Zrušit: nothing sent") << true << false;
        QTest::newRow("on, Přenos: sent") << true << true;
    }
    void differenceBeforeTransfer()
    {
        QFETCH(bool, option);
        QFETCH(bool, answer);
        WindowHarness h;
        PtyDevice unit(h.Ports(), 2);
        HistoryWindow* w = OpenHistory(h);
        h.Click("ButtonOpen");
        // The last curve stored through this adapter.
        const QString device =
            QFileInfo(QFile::symLinkTarget(QString::fromStdString(h.Ports()) + "/COM2")).canonicalFilePath();
        WriteFile(h.HistoryFolder() + "/b.txt", FileOf(Curve12));
        // The log is written with the window already open and no Reload called, so the comparison
        // below must rest on the log as it now stands, not on what the window read when it opened.
        // The adapter in the line equals the one in use, which makes b.txt its last stored curve.
        WriteFile(h.HistoryFolder() + "/transfers.log", "2026-12-16 14:03:27 | COM2 | " + device.toUtf8() +
                                                            " | stored | b.txt | id=new | adapter=" + device.toUtf8() +
                                                            "\n");
        Part<QCheckBox>(w, "ShowDifference")->setChecked(option);
        // The options are loaded afresh, which shows that ticking the box saves the choice at
        // once.
        QCOMPARE(LoadHistoryOptions().showDifference, option); // remembered
        SetFields(h, Curve12);
        // The fields equal the stored Curve12 except here: 10 against 16.5 is +6.5°, one line in
        // the report and more than 5°, so the warning comes with it.
        h.Field(1000)->setText(Num("16.5"));
        std::vector<DifferenceReport> shown;
        // Takes the place of the question and gives this row's answer. It refers to locals of the
        // test, so it is removed right after the click; that is early enough because the question
        // is asked inside btnPrenosClick.
        SetDifferenceBoxHook([&](const DifferenceReport& r) {
            shown.push_back(r);
            return answer;
        });
        h.W().btnPrenosClick();
        SetDifferenceBoxHook(nullptr);
        // The bool becomes 0 or 1: the question comes once with the option on and not at all with
        // it off.
        QCOMPARE(shown.size(), std::size_t{option});
        if (option) {
            QCOMPARE(shown[0].lines,
                     std::vector<QString>{"1000 ot/min: 10 → " + Num("16.5") + " (+" + Num("6.5") + "°)"});
            QCOMPARE(shown[0].warning, "Pozor: změna o " + Num("6.5") + "° je větší než 5°.");
        }
        const bool sent = !option || answer;
        // When nothing should arrive, the read can end only by its time running out, so that case
        // gets the shorter wait.
        QCOMPARE(unit.Read(TransferFrameSize, sent ? 3000 : 300).size(), sent ? std::size_t{TransferFrameSize} : 0u);
        // No answer is written here, so a transfer that was sent is still waiting for one, and a
        // cancelled one must not be.
        QCOMPARE(h.W().Reply().AwaitingReply(), sent);
        h.Click("ButtonClose");
    }

    void aDamagedLogShowsWhatItCan()
    {
        WindowHarness h;
        // The length is given, so just 73 bytes are written: 54 for the whole line, 7 for the junk
        // line and 12 of the last, which ends at "2026-12-16 1" with no line end. The cut line is
        // reported on its own and not counted as unreadable, so that count stays 1.
        WriteFile(
            h.HistoryFolder() + "/transfers.log",
            QByteArray("2026-12-16 14:03:27 | COM2 | /dev/ttyUSB0 | no answer\n\xFF\xFEjunk\n2026-12-16 14:03:", 73));
        HistoryWindow* w = OpenHistory(h);
        QCOMPARE(Part<QTableView>(w, "Table")->model()->rowCount(), 1);
        QVERIFY(Part<QLabel>(w, "Status")->text().contains(QStringLiteral("nečitelné řádky: 1")));
        QVERIFY(Part<QLabel>(w, "Status")->text().contains(QStringLiteral("useknutý poslední řádek")));
        // A FIFO in its place: refused at once, said, the window stays usable.
        QFile::remove(h.HistoryFolder() + "/transfers.log");
        // Opening a FIFO for reading normally blocks until someone writes to it, so a plain open
        // would leave the window loading for good. The rows of the earlier reading must go as
        // well, so the table does not show a log that can't be read.
        QCOMPARE(::mkfifo(QFile::encodeName(h.HistoryFolder() + "/transfers.log").constData(), 0600), 0);
        w->Reload();
        QVERIFY(PumpUntil([&] { return !w->Loading(); }));
        QCOMPARE(Part<QTableView>(w, "Table")->model()->rowCount(), 0);
        QVERIFY(Part<QLabel>(w, "Status")->text().contains(QStringLiteral("nelze číst")));
    }

    // What a forged or odd line holds is shown for what it is: a time ahead
    // of the clock says so, every time in local time, and a bidirectional
    // override in a note reverses nothing after its own line.
    void forgedLinesAreShownForWhatTheyAre()
    {
        const QByteArray zone = qgetenv("TZ");
        // In this POSIX form the sign is reversed: CET-1 is one hour east of UTC, with no summer
        // time. So 08:03:27-05:00 is 13:03:27 UTC and shows as 14:03:27, whatever zone the machine
        // is in.
        qputenv("TZ", "CET-1");
        ::tzset();
        WindowHarness h;
        WriteFile(h.HistoryFolder() + "/transfers.log",
                  "2026-12-16 08:03:27-05:00 | COM2 | /dev/ttyUSB0 | stored | a.txt | id=west | "
                  "note=abc\u202Edef%0Aafter\n"
                  "2099-01-01 00:00:00+01:00 | COM2 | /dev/ttyUSB0 | no answer |  | id=future\n");
        HistoryWindow* w = OpenHistory(h);
        auto* model = Part<QTableView>(w, "Table")->model();
        QCOMPARE(model->rowCount(), 2);
        // This line is last in the file and has the latest time, so it takes row 0 with its mark.
        QCOMPARE(model->index(0, HistoryModel::Time).data().toString(),
                 QStringLiteral("2099-01-01 00:00:00 (v budoucnosti)"));
        QCOMPARE(model->index(1, HistoryModel::Time).data().toString(), QStringLiteral("2026-12-16 14:03:27"));
        const QString note = model->index(1, HistoryModel::Note).data().toString();
        // The note is laid out as the view would draw it, because the order on screen can't be
        // told from the string. If the override reached past its own line, the position four
        // letters into "after" would lie to the left of its start.
        QTextLayout layout(note, Part<QTableView>(w, "Table")->font());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const int after = static_cast<int>(note.indexOf(QStringLiteral("after")));
        QVERIFY(after > 0);
        QVERIFY2(line.cursorToX(after) < line.cursorToX(after + 4), "the text after the override reads backwards");
        qputenv("TZ", zone);
        ::tzset();
    }

    // "Uložit PDF…" with no row writes the fields' draft; with a row, the
    // sheet of that transfer, with its note; "Tisk…" goes to the print
    // dialog. A transfer whose restore point is gone has no sheet.
    void sheetButtonsSayWhatToPrint()
    {
        WindowHarness h;
        WriteThreeTransfers(h);
        SetFields(h, Curve10);
        HistoryWindow* w = OpenHistory(h);
        QSignalSpy spy(w, &HistoryWindow::SheetRequested);
        TempDir dir;
        QString pdf;
        int printDialogs = 0;
        // The save hook reads pdf when it is called, so assigning a new path redirects the next
        // save. The print hook counts its calls and returns false, as a cancelled dialog would, so
        // nothing is printed.
        SetSheetDialogHooks([&](QFileDialog&) { return std::optional<QString>(pdf); },
                            [&](QPrintDialog&) { return ++printDialogs, false; });
        // Reports one printer whatever the machine has, so the print button gets as far as the
        // dialog.
        SetPrinterCountHook([] { return 1; });

        pdf = QString::fromStdString(dir.Path()) + QStringLiteral("/draft.pdf");
        Part<QPushButton>(w, "SavePdf")->click(); // no row: the fields as a draft
        QVERIFY2(PdfText(pdf).contains(QStringLiteral("neodesláno")), qPrintable(PdfText(pdf)));
        SelectRows(w, {0});
        pdf = QString::fromStdString(dir.Path()) + QStringLiteral("/row.pdf");
        Part<QPushButton>(w, "SavePdf")->click();
        QVERIFY2(PdfText(pdf).contains(QStringLiteral("Octavia Novák")), qPrintable(PdfText(pdf)));
        Part<QPushButton>(w, "PrintSheet")->click();
        QCOMPARE(printDialogs, 1);

        // One signal for each click so far: draft PDF, row PDF, print. The second argument is true
        // for a PDF and false for printing.
        QCOMPARE(spy.size(), 3);
        const auto draft = spy[0][0].value<HistoryCurve>();
        QVERIFY(draft.draft && spy[0][1].toBool());
        // Index 4 is 3000 rpm, where the two curves differ: 22 in the fields' Curve10, 24 in the
        // chosen transfer.
        QCOMPARE(draft.texts->at(4), std::string("22"));
        const auto row = spy[2][0].value<HistoryCurve>();
        QVERIFY(!row.draft && !spy[2][1].toBool());
        QCOMPARE(row.record.id, QStringLiteral("new"));
        QCOMPARE(row.texts->at(4), std::string("24"));

        QVERIFY(QFile::remove(h.HistoryFolder() + QStringLiteral("/b.txt")));
        // Emptied so that the one box counted below is the one from this click. The row is still
        // selected and its file has just gone, so the click must give a message and no second
        // print dialog.
        h.boxes.clear();
        Part<QPushButton>(w, "PrintSheet")->click();
        QCOMPARE(printDialogs, 1);
        QCOMPARE(h.boxes.size(), std::size_t{1});
        // These hooks hold references to locals of this test and must not outlive it.
        SetSheetDialogHooks(nullptr, nullptr);
        SetPrinterCountHook(nullptr);
    }

    // Ten values pasted (Ctrl+V in a field) under the locale the program
    // runs in: a point or a comma on the clipboard, every field gets the
    // locale's separator, as if typed.
    void pastedValuesTakeTheLocalesSeparator_data()
    {
        QTest::addColumn<QString>("clipboard");
        // 30.25 has five characters, as many as a field takes, so this also shows that a pasted
        // value of full length arrives uncut.
        QTest::newRow("a row, points") << "10\t12\t14\t16\t22.5\t24\t26\t28\t30\t30.25";
        QTest::newRow("a row, commas") << "10;12;14;16;22,5;24;26;28;30;30,25";
        QTest::newRow("a column, points") << "10\n12\n14\n16\n22.5\n24\n26\n28\n30\n30.25\n";
    }
    void pastedValuesTakeTheLocalesSeparator()
    {
        QFETCH(QString, clipboard);
        WindowHarness h;
        // The curve set first has 24 at 3000 rpm, so the 22.5 expected there can come only from
        // the paste.
        SetFields(h, Curve12);
        h.W().show();
        QVERIFY(QTest::qWaitForWindowActive(&h.W()));
        QGuiApplication::clipboard()->setText(clipboard);
        h.Field(2000)->setFocus();
        h.Field(2000)->selectAll();
        QTest::keyClick(h.Field(2000), Qt::Key_V, Qt::ControlModifier);
        // Num gives the number with the locale's separator, so the same expectation holds for
        // points and commas on the clipboard. Whole numbers must come through with no decimals
        // added.
        QCOMPARE(FieldTexts(h),
                 QStringList({"10", "12", "14", "16", Num("22.5"), "24", "26", "28", "30", Num("30.25")}));
    }
};

SEKVOR_WINDOW_TEST_MAIN_LOCALE(HistoryWindowTest)

#include "history_window_test.moc"
