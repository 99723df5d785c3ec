// The difference before "Přenos", from the main window: every change is
// listed however small, the warning takes the largest change either way (a
// retard as much as an advance), the stored choices count with the history
// window never opened, and the box's default button sends nothing. Runs
// under the C locale and again under cs_CZ (a decimal comma).

#include "characteristic/transfer_frame.h"
#include "files/history_options.h"
#include "history_helpers.h"
#include "pty_device.h"
#include "window_harness.h"
#include "window_test_main.h"
#include "workshop/difference_box.h"

#include <QLocale>
#include <QMessageBox>
#include <QTimer>

using namespace sekvor;
using namespace sekvor::test;
using namespace sekvor::test::history;

namespace {

// The main window with COM2 open on a pty unit, and the log saying that
// Curve12 was the last curve stored through that adapter.
struct Bench {
    WindowHarness h;
    PtyDevice unit{h.Ports(), 2};

    Bench()
    {
        h.Click("ButtonOpen");
        const QByteArray device =
            QFileInfo(QFile::symLinkTarget(QString::fromStdString(h.Ports()) + "/COM2")).canonicalFilePath().toUtf8();
        WriteFile(h.HistoryFolder() + "/b.txt", FileOf(Curve12));
        WriteFile(h.HistoryFolder() + "/transfers.log",
                  "2026-12-16 14:03:27 | COM2 | " + device + " | stored | b.txt | id=new | adapter=" + device + "\n");
        SetFields(h, Curve12);
    }
    ~Bench() { h.Click("ButtonClose"); }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // "Přenos" with the box answered by `answer`; the reports it showed.
    std::vector<DifferenceReport> Transfer(bool answer)
    {
        std::vector<DifferenceReport> shown;
        SetDifferenceBoxHook([&](const DifferenceReport& r) {
            shown.push_back(r);
            return answer;
        });
        h.W().btnPrenosClick();
        SetDifferenceBoxHook(nullptr);
        return shown;
    }
    bool Sent(int waitMs) { return unit.Read(TransferFrameSize, waitMs).size() == TransferFrameSize; }
};

} // namespace

class DifferenceTest : public QObject {
    Q_OBJECT

private slots:
    // One speed changed against the stored 24° at 3000 rpm (or 10° at 1000).
    void everyChangeListedTheLargestEitherWayWarned_data()
    {
        QTest::addColumn<int>("rpm");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("line");    // in the list of changes
        QTest::addColumn<QString>("warning"); // empty: none
        const QString minus = QStringLiteral("\u2212");
        QTest::newRow("a retard of 10°") << 3000 << Num("14") << "3000 ot/min: 24 → 14 (" + minus + "10°)"
                                         << "Pozor: změna o 10° je větší než 5°.";
        QTest::newRow("a retard of 5.01°")
            << 3000 << Num("18.99") << "3000 ot/min: 24 → " + Num("18.99") + " (" + minus + Num("5.01") + "°)"
            << "Pozor: změna o " + Num("5.01") + "° je větší než 5°.";
        QTest::newRow("a retard of 5°, not more")
            << 3000 << Num("19") << "3000 ot/min: 24 → 19 (" + minus + "5°)" << QString();
        QTest::newRow("an advance of 10°") << 3000 << Num("34") << "3000 ot/min: 24 → 34 (+10°)"
                                           << "Pozor: změna o 10° je větší než 5°.";
        QTest::newRow("a retard of 0.05°")
            << 3000 << Num("23.95") << "3000 ot/min: 24 → " + Num("23.95") + " (" + minus + Num("0.05") + "°)"
            << QString();
        QTest::newRow("an advance of 0.05°")
            << 1000 << Num("10.05") << "1000 ot/min: 10 → " + Num("10.05") + " (+" + Num("0.05") + "°)" << QString();
        QTest::newRow("an advance of 0.01°")
            << 1000 << Num("10.01") << "1000 ot/min: 10 → " + Num("10.01") + " (+" + Num("0.01") + "°)" << QString();
    }
    void everyChangeListedTheLargestEitherWayWarned()
    {
        QFETCH(int, rpm);
        QFETCH(QString, field);
        QFETCH(QString, line);
        QFETCH(QString, warning);
        Bench b;
        QVERIFY(StoreHistoryOptions({true, 5.0}));
        b.h.Field(rpm)->setText(field);
        const std::vector<DifferenceReport> shown = b.Transfer(false);
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].lines, std::vector<QString>{line});
        QCOMPARE(shown[0].warning, warning);
        QVERIFY(!b.Sent(300));
    }

    // The choices are kept settings: "Přenos" honours them whether or not
    // the history window was ever opened in this run.
    void theStoredChoicesCountWithTheHistoryWindowNeverOpened_data()
    {
        QTest::addColumn<bool>("show");
        QTest::addColumn<double>("warnDegrees");
        QTest::addColumn<QString>("warning"); // for a change of 4°
        QTest::newRow("on, warn above 3°") << true << 3.0 << "Pozor: změna o 4° je větší než 3°.";
        QTest::newRow("on, warn above 4.5°") << true << 4.5 << QString();
        QTest::newRow("on, warn above 3.5°") << true << 3.5 << "Pozor: změna o 4° je větší než " + Num("3.5") + "°.";
        QTest::newRow("off") << false << 3.0 << QString();
    }
    void theStoredChoicesCountWithTheHistoryWindowNeverOpened()
    {
        QFETCH(bool, show);
        QFETCH(double, warnDegrees);
        QFETCH(QString, warning);
        Bench b;
        QVERIFY(StoreHistoryOptions({show, warnDegrees}));
        b.h.Field(3000)->setText(QStringLiteral("28"));
        const std::vector<DifferenceReport> shown = b.Transfer(false);
        QVERIFY(!b.h.W().HistoryWin());
        QCOMPARE(shown.size(), std::size_t{show});
        if (show) {
            QCOMPARE(shown[0].lines, std::vector<QString>{QStringLiteral("3000 ot/min: 24 → 28 (+4°)")});
            QCOMPARE(shown[0].warning, warning);
        }
        QCOMPARE(b.Sent(show ? 300 : 3000), !show);
    }

    // The real box: "Zrušit" is the default and the escape button, so Enter
    // or Esc pressed by habit sends nothing; "Přenos" clicked sends.
    void theBoxSendsOnlyWhenTransferIsChosen_data()
    {
        QTest::addColumn<int>("key"); // 0: a click on "Přenos"
        QTest::addColumn<bool>("sent");
        QTest::newRow("Enter") << int(Qt::Key_Return) << false;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
        QTest::newRow("Přenos clicked") << 0 << true;
    }
    void theBoxSendsOnlyWhenTransferIsChosen()
    {
        QFETCH(int, key);
        QFETCH(bool, sent);
        Bench b;
        QVERIFY(StoreHistoryOptions({true, 5.0}));
        b.h.Field(3000)->setText(QStringLiteral("34"));
        QString defaultButton, escapeButton, text;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QLatin1String("DifferenceBox"))
                return;
            poll.stop();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
            text = box->text();
            if (key != 0) {
                QTest::keyClick(box, static_cast<Qt::Key>(key));
                return;
            }
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QStringLiteral("Přenos"))
                    button->click();
            }
        });
        poll.start(20);
        b.h.W().btnPrenosClick();
        QCOMPARE(defaultButton, QStringLiteral("Zrušit"));
        QCOMPARE(escapeButton, QStringLiteral("Zrušit"));
        QVERIFY2(text.contains(QStringLiteral("3000 ot/min: 24 → 34 (+10°)")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Pozor")), qPrintable(text));
        QCOMPARE(b.Sent(sent ? 3000 : 300), sent);
    }
};

SEKVOR_WINDOW_TEST_MAIN_LOCALE(DifferenceTest)

#include "difference_test.moc"
