// The history's records of what did not happen: a note kept for every
// attempt until one is stored, and transfers to sekvor-sim marked, left out
// on asking, and stamped on their sheet.

#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"
#include "event_pump.h"
#include "files/transfer_log.h"
#include "history_helpers.h"
#include "pty_device.h"
#include "sim_process.h"
#include "temp_dir.h"
#include "window_harness.h"
#include "window_test_main.h"
#include "workshop/history_model.h"
#include "workshop/history_window.h"
#include "workshop/sheet_commands.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <optional>

using namespace sekvor;
using namespace sekvor::test;
using namespace sekvor::test::history;

class HistoryRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // A unit that did not store the curve gets the same car's note on the
    // next attempt: the field keeps it, and so does every record, until
    // one is stored. The window says so beside the field.
    void theNoteStaysForEveryAttemptUntilOneIsStored()
    {
        WindowHarness h;
        PtyDevice unit(h.Ports(), 2);
        QVERIFY(unit.Ok());
        HistoryWindow* w = OpenHistory(h);
        h.Click("ButtonOpen");
        SetFields(h, Curve10);
        const QString note = QStringLiteral("Felicia, p. Černý");
        Part<QLineEdit>(w, "NextNote")->setText(note);
        QVERIFY(Part<QLabel>(w, "NextNoteKept")->text().contains(QStringLiteral("dokud jednotka křivku neuloží")));
        const struct {
            std::optional<unsigned char> answer; // none: silence
            const char* outcome;
            bool kept;
        } attempts[] = {
            {std::nullopt, "no answer", true},
            {ReplyTransferError, "transfer error", true},
            {ReplyStored, "stored", false},
        };
        int records = 0;
        for (const auto& a : attempts) {
            h.W().btnPrenosClick();
            QCOMPARE(unit.Read(TransferFrameSize).size(), std::size_t{TransferFrameSize});
            if (a.answer) {
                QVERIFY(unit.Write(std::string(1, static_cast<char>(*a.answer))));
            } else {
                for (int tick = 0; tick <= ReplyTimeoutTicks; ++tick) // the window's clock, stopped in tests
                    h.W().Timer1Timer();
            }
            ++records;
            QVERIFY(PumpUntil([&] { return w->Log() && w->Log()->Count() == records && !w->Loading(); }, 10000));
            const TransferRecord r = w->Log()->At(0);
            // After the silence every answer is "uncertain" as well.
            QVERIFY2(r.outcome.startsWith(QString::fromLatin1(a.outcome)), qPrintable(r.outcome));
            QCOMPARE(r.NoteText(), note);
            QCOMPARE(Part<QLineEdit>(w, "NextNote")->text(), a.kept ? note : QString());
        }
        // A note changed while the unit answers is for another car: it stays.
        Part<QLineEdit>(w, "NextNote")->setText(QStringLiteral("Jawa"));
        h.W().btnPrenosClick();
        QCOMPARE(unit.Read(TransferFrameSize).size(), std::size_t{TransferFrameSize});
        Part<QLineEdit>(w, "NextNote")->setText(QStringLiteral("Tatra"));
        QVERIFY(unit.Write(std::string(1, static_cast<char>(ReplyStored))));
        QVERIFY(PumpUntil([&] { return w->Log()->Count() == records + 1 && !w->Loading(); }));
        QCOMPARE(w->Log()->At(0).NoteText(), QStringLiteral("Jawa"));
        QCOMPARE(Part<QLineEdit>(w, "NextNote")->text(), QStringLiteral("Tatra"));
        h.Click("ButtonClose");
    }

    // What went to sekvor-sim is marked in the table and on its sheet, and
    // "Bez simulátoru" leaves it out; what the window sends to a running
    // sekvor-sim is recorded so.
    void simulatedTransfersAreMarkedAndCanBeLeftOut()
    {
        WindowHarness h;
        WriteThreeTransfers(h);
        WriteFile(h.HistoryFolder() + "/s.txt", FileOf(Curve12));
        QFile log(h.HistoryFolder() + "/transfers.log");
        QVERIFY(log.open(QIODevice::Append));
        log.write("2026-12-17 08:00:00 | COM2 | /dev/pts/7 | stored | s.txt | id=sim | adapter=/dev/pts/7 | "
                  "note=zkouška | sim=1\n");
        log.close();
        HistoryWindow* w = OpenHistory(h);
        auto* table = Part<QTableView>(w, "Table");
        QCOMPARE(table->model()->rowCount(), 4);
        QCOMPARE(table->model()->index(0, HistoryModel::Adapter).data().toString(),
                 QStringLiteral("/dev/pts/7 (simulátor)"));
        QCOMPARE(table->model()->index(1, HistoryModel::Adapter).data().toString(), QStringLiteral("FTDI FT232R A1"));
        Part<QCheckBox>(w, "WithoutSimulator")->setChecked(true);
        QCOMPARE(table->model()->rowCount(), 3);
        QCOMPARE(table->model()->index(0, HistoryModel::Time).data().toString(), QStringLiteral("2026-12-16 14:03:27"));
        Part<QLineEdit>(w, "Search")->setText(QStringLiteral("zk"));
        QCOMPARE(table->model()->rowCount(), 0);
        Part<QLineEdit>(w, "Search")->setText(QStringLiteral("zko")); // typed on, the filter holds
        QCOMPARE(table->model()->rowCount(), 0);
        Part<QCheckBox>(w, "WithoutSimulator")->setChecked(false);
        QCOMPARE(table->model()->rowCount(), 1);
        Part<QLineEdit>(w, "Search")->clear();

        TempDir dir;
        const QString pdf = QString::fromStdString(dir.Path()) + QStringLiteral("/sim.pdf");
        SetSheetDialogHooks([&](QFileDialog&) { return std::optional<QString>(pdf); }, nullptr);
        SelectRows(w, {0});
        Part<QPushButton>(w, "SavePdf")->click();
        QVERIFY2(PdfText(pdf).contains(QStringLiteral("SIMULACE")), qPrintable(PdfText(pdf)));
        SelectRows(w, {1});
        Part<QPushButton>(w, "SavePdf")->click();
        QVERIFY2(!PdfText(pdf).contains(QStringLiteral("SIMULACE")), qPrintable(PdfText(pdf)));
        SetSheetDialogHooks(nullptr, nullptr);

        const std::string config = h.Ports().substr(0, h.Ports().size() - std::string("/sekvor/ports").size());
        Sim sim(SEKVOR_SIM_EXE, config, {"--quiet"});
        QVERIFY(PumpUntil([&] { return sim.Ready(); }, 10000));
        h.Click("ButtonOpen");
        SetFields(h, Curve10);
        h.W().btnPrenosClick();
        QVERIFY(PumpUntil([&] { return w->Log()->Count() == 5 && !w->Loading(); }, 10000));
        QVERIFY(w->Log()->At(0).simulated);
        QVERIFY(w->Log()->At(0).Stored());
        h.Click("ButtonClose");
    }
};

SEKVOR_WINDOW_TEST_MAIN_LOCALE(HistoryRecordsTest)

#include "history_records_test.moc"
