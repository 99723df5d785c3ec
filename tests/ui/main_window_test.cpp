/*
 * Drives the program's main window through WindowHarness and checks what a user would meet:
 * enabled buttons, panel colours, log lines, message boxes, hints, and the bytes sent. The harness
 * keeps recorded boxes in h.boxes and a port directory in h.Ports(), where PtyDevice puts a
 * pseudoterminal to play a serial device. The readiness timer's handler is called by hand, so
 * those results do not hang on its interval. Port hints arrive later from a survey, so tests wait
 * for them with PumpUntil before they read a tooltip. Where a test must show that a device was
 * left alone, an OpenWatch is set on it before the click.
 */
#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"
#include "event_pump.h"
#include "fake_system.h"
#include "open_watch.h"
#include "ports/port_assign.h"
#include "ports/sim_link.h"
#include "pty_device.h"
#include "serial/comm_error.h"
#include "ui/app_exception.h"
#include "ui/port_combo_box.h"
#include "ui/port_hints.h"
#include "window_harness.h"
#include "window_test_main.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <QToolButton>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

using namespace sekvor;
using namespace sekvor::test;

namespace {

// The panel is lime only when the ten fields are filled and the port is open; in the other
// readiness cases it is yellow.
const QColor Lime(0, 255, 0);
const QColor Yellow(255, 255, 0);

// Reads the palette's Window role instead of rendered pixels, so it works on a window that was
// never shown.
QColor PanelColour(WindowHarness& h)
{
    return h.Child<QFrame>("PrenosPanel")->palette().color(QPalette::Window);
}

// Collects the texts of StatusPanel1 to StatusPanel4 in that order, so one comparison covers the
// four labels and a failure shows which differs.
QStringList Indicators(WindowHarness& h)
{
    QStringList texts;
    for (int i = 1; i <= 4; ++i)
        texts << h.Child<QLabel>(("StatusPanel" + std::to_string(i)).c_str())->text();
    return texts;
}

// Chooses an entry of a field's right-click menu by Qt's words for it
// ("&Undo", "&Redo"), as a click on it does; false when it is missing or
// greyed.
bool ChooseFromFieldMenu(QLineEdit* field, const QString& text)
{
    bool chosen = false;
    // Queued before the menu is asked for, because the menu's own event loop is what runs it. The
    // lambda writes to the local "chosen" by reference, so this relies on the signal's handler not
    // returning until the menu has closed.
    QTimer::singleShot(0, field, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no popup on screen the list is empty and the function returns false instead of
        // following a null pointer.
        for (QAction* action : menu ? menu->actions() : QList<QAction*>{}) {
            // Qt may put the shortcut after a tab in an action's text, as in "&Undo\tCtrl+Z"; the
            // part before the tab is what is compared. A greyed entry is skipped, since trigger()
            // on it would do nothing.
            if (action->text().section(QLatin1Char('\t'), 0, 0) == text && action->isEnabled()) {
                chosen = true;
                action->trigger();
            }
        }
        // trigger() does not close the menu as a mouse click would, so it is closed here;
        // otherwise its event loop would go on and the emit below would not return.
        if (menu)
            menu->close();
    });
    emit field->customContextMenuRequested(QPoint(5, 5));
    return chosen;
}

} // namespace

// Qt Test runs the private slots as test functions, except that a slot ending in _data supplies
// the rows for its namesake. State is not shared between tests: each slot builds the harness,
// devices or fake system it needs as locals.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void stateRightAfterStart()
    {
        WindowHarness h;
        TfrmMain& w = h.W();
        QCOMPARE(w.windowTitle(), QStringLiteral("Sekvor 1.0"));
        QCOMPARE(w.centralWidget()->size(), QSize(366, 349));
        QVERIFY(!h.Child<QPushButton>("btnPrenos")->isEnabled());
        QVERIFY(!h.Child<QAction>("Graf1")->isEnabled());
        QVERIFY(!h.Child<QToolButton>("SpeedGraf")->isEnabled());
        QVERIFY(!h.Child<QPushButton>("ButtonClose")->isEnabled());
        QVERIFY(h.Child<QPushButton>("ButtonOpen")->isEnabled());
        QCOMPARE(PanelColour(h), Yellow);
        // The list shows bare numbers, and the serial component must agree with it from the start:
        // entry "2" and PortNum 2.
        QCOMPARE(h.Child<QComboBox>("ComboPortNum")->currentText(), QStringLiteral("2"));
        QCOMPARE(w.Comm().PortNum(), 2);
        QVERIFY(!w.Comm().Active());
        QCOMPARE(Indicators(h), QStringList({"", "", "", ""}));
        QVERIFY(h.LogLines().isEmpty());
        QVERIFY(w.CurrentFileName.isEmpty());
        QVERIFY(!w.Reply().AwaitingReply());
        QCOMPARE(w.Reply().ReplyCountdown(), 0);
        for (int rpm : BreakpointSpeeds)
            QVERIFY(h.Field(rpm)->text().isEmpty());
        QVERIFY(AppExceptionHandlerInstalled());
        // The secondary windows are made on first use, hidden until shown.
        QVERIFY(!h.windows.frmNapoveda()->isVisible());
        QVERIFY(!h.windows.frmGraf()->isVisible());
        QVERIFY(!h.windows.Info()->isVisible());
    }

    void everyControlCarriesItsName()
    {
        WindowHarness h;
        // The name is also passed as the failure message, since otherwise a failing round of the
        // loop would not tell which control is missing.
        for (const char* name : {"Panel3",    "SpeedOpen",   "SpeedButton1", "Bevel2",  "SpeedGraf",  "Bevel3",
                                 "SpeedHelp", "Panel4",      "Label1",       "Label2",  "Bevel1",     "Label13",
                                 "Label3",    "Label12",     "Panel5",       "Label14", "Edit1000",   "Edit7000",
                                 "Panel1",    "LabelCOM",    "ComboPortNum", "Panel6",  "ButtonOpen", "ButtonClose",
                                 "Panel2",    "PrenosPanel", "btnPrenos",    "Memo1",   "StatusBar1"})
            QVERIFY2(h.Child<QObject>(name) != nullptr, name);
        QCOMPARE(h.Child<QToolButton>("SpeedGraf")->toolTip(), QStringLiteral("Show Graph"));
        // Geometry is relative to the parent widget, so moving a control to another parent changes
        // these numbers even if it stays put on screen.
        QCOMPARE(h.Child<QWidget>("Edit3000")->geometry(), QRect(136, 144, 49, 21));
        QCOMPARE(h.Child<QWidget>("StatusBar1")->geometry(), QRect(0, 327, 366, 22));
    }

    // blankField is a mode, not a field's name: null leaves the worked example whole, "empty"
    // clears one field and "blank" puts a single space there. The chart depends on the fields
    // alone, while the transfer also needs the port, so "all filled, closed" gives chart true,
    // prenos false and a yellow panel.
    void readinessTick_data()
    {
        QTest::addColumn<QString>("blankField");
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("prenos");
        QTest::addColumn<bool>("chart");
        QTest::newRow("all filled, open") << QString() << true << Lime << true << true;
        QTest::newRow("all filled, closed") << QString() << false << Yellow << false << true;
        QTest::newRow("one empty, open") << QString("empty") << true << Yellow << false << false;
        QTest::newRow("one empty, closed") << QString("empty") << false << Yellow << false << false;
        QTest::newRow("a blank counts as filled") << QString("blank") << true << Lime << true << true;
    }

    // Runs once for each row: fills the fields, opens the port if the row says so, then makes one
    // tick and compares the controls with the row.
    void readinessTick()
    {
        QFETCH(QString, blankField);
        QFETCH(bool, portOpen);
        QFETCH(QColor, colour);
        QFETCH(bool, prenos);
        QFETCH(bool, chart);
        WindowHarness h;
        // The device is there for the closed rows too, so the rows differ only in whether the port
        // was opened.
        PtyDevice device(h.Ports(), 2);
        QVERIFY(device.Ok());
        h.SetWorkedExample();
        if (blankField == "empty")
            h.Field(4000)->clear();
        else if (blankField == "blank")
            h.Field(4000)->setText(" ");
        if (portOpen)
            h.Click("ButtonOpen");
        // Nothing changes before the tick.
        QCOMPARE(PanelColour(h), Yellow);
        // Called directly, so exactly one evaluation lies between the check above and those below.
        h.W().Timer1Timer();
        QCOMPARE(PanelColour(h), colour);
        QCOMPARE(h.Child<QPushButton>("btnPrenos")->isEnabled(), prenos);
        QCOMPARE(h.Child<QAction>("Graf1")->isEnabled(), chart);
        QCOMPARE(h.Child<QToolButton>("SpeedGraf")->isEnabled(), chart);
    }

    void fieldsTakeFiveTypedCharactersButKeepLoadedTexts()
    {
        WindowHarness h;
        QLineEdit* e = h.Field(1000);
        // The five-character limit holds for typing only: of "1234567" the field keeps "12345",
        // while the 25 characters given to setText stay whole. QLineEdit's own maxLength would cut
        // both, so it cannot replace the rule tested here.
        e->setFocus();
        QTest::keyClicks(e, "1234567");
        QCOMPARE(e->text(), QStringLiteral("12345"));
        e->setText(QStringLiteral("a longer text from a file"));
        QCOMPARE(e->text(), QStringLiteral("a longer text from a file"));
        // Deleting is allowed in a text that is still over the limit, and takes one character, 25
        // to 24, without cutting the rest down to five.
        QTest::keyClick(e, Qt::Key_Backspace);
        QCOMPARE(e->text(), QStringLiteral("a longer text from a fil"));
    }

    // A refused character takes back only itself: the field's own typing
    // stays undoable before the paste of ten values is undone, as one step.
    // The field's "Zpět" and "Znovu" do what Ctrl+Z and Ctrl+Shift+Z do.
    void aRefusedCharacterKeepsTheFieldsUndo()
    {
        WindowHarness h;
        h.W().show();
        // The key strokes below need the focus, and a widget gets it only once its window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(&h.W()));
        QLineEdit* e = h.Field(1500);
        e->setFocus();
        // Ten lines are spread over the ten fields from the first one, although the focus is in
        // the second: 1500 takes the second value, 12, and 3000 the fifth, 22.
        QGuiApplication::clipboard()->setText(QStringLiteral("10\n12\n14\n16\n22\n24\n26\n28\n30\n30\n"));
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(h.Field(3000)->text(), QStringLiteral("22"));
        // Puts the cursor behind "12", so that 3, 4 and 5 are appended and 6, which would be the
        // sixth character, is the one refused.
        QTest::keyClick(e, Qt::Key_End);
        QTest::keyClicks(e, "3456");
        QCOMPARE(e->text(), QStringLiteral("12345"));
        // The typed "345" goes as one step. Had the refusal of "6" rewritten the whole text, the
        // field's own history would be gone and this key would undo the paste instead.
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(e->text(), QStringLiteral("12"));
        QCOMPARE(h.Field(3000)->text(), QStringLiteral("22")); // the paste stays
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(e->text(), QStringLiteral("12345"));
        // A paste too long for the field, refused, leaves the undo alone too.
        QGuiApplication::clipboard()->setText(QStringLiteral("678"));
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e->text(), QStringLiteral("12345"));
        // Looked up through QLineEdit::tr, so the word matches the menu's even when a Qt
        // translation is loaded.
        QVERIFY(ChooseFromFieldMenu(e, QLineEdit::tr("&Undo")));
        QCOMPARE(e->text(), QStringLiteral("12"));
        QCOMPARE(h.Field(3000)->text(), QStringLiteral("22"));
        QVERIFY(ChooseFromFieldMenu(e, QLineEdit::tr("&Redo")));
        QCOMPARE(e->text(), QStringLiteral("12345"));
        // With no typing left to undo, the paste, as Ctrl+Z.
        QVERIFY(ChooseFromFieldMenu(e, QLineEdit::tr("&Undo")));
        // The first undo took back "345"; this second one finds no typing left in the field and so
        // reaches the paste, which empties the other fields as well.
        QVERIFY(ChooseFromFieldMenu(e, QLineEdit::tr("&Undo")));
        QCOMPARE(h.Field(3000)->text(), QString());
        QVERIFY(ChooseFromFieldMenu(e, QLineEdit::tr("&Redo")));
        QCOMPARE(h.Field(3000)->text(), QStringLiteral("22"));
    }

    // Follows one open and close on a working port: the two buttons swap their enabled state each
    // time, each step adds one log line, and no message box appears.
    void openAndCloseThePort()
    {
        WindowHarness h;
        PtyDevice device(h.Ports(), 2);
        h.Click("ButtonOpen");
        QCOMPARE(h.LogLines(), QStringList{"Port otevřen"});
        QVERIFY(h.Child<QPushButton>("ButtonClose")->isEnabled());
        QVERIFY(!h.Child<QPushButton>("ButtonOpen")->isEnabled());
        QCOMPARE(Indicators(h), QStringList({"", "", "", ""})); // a pty has no modem lines
        h.Click("ButtonClose");
        QCOMPARE(h.LogLines(), QStringList({"Port otevřen", "Port uzavřen"}));
        QVERIFY(!h.Child<QPushButton>("ButtonClose")->isEnabled());
        QVERIFY(h.Child<QPushButton>("ButtonOpen")->isEnabled());
        QVERIFY(h.boxes.empty());
    }

    void openingAPortWithoutDeviceSaysSo()
    {
        WindowHarness h;
        // ChoosePort takes the index in the list, counted from 0, so 2 means COM3. The port
        // directory holds no device for it.
        h.ChoosePort(2);
        h.Click("ButtonOpen");
        QCOMPARE(h.boxes, (std::vector<ShownBox>{{BoxKind::Plain, "Invalid port number (COM3)"}}));
        QVERIFY(h.Child<QPushButton>("ButtonOpen")->isEnabled());
        QVERIFY(!h.Child<QPushButton>("ButtonClose")->isEnabled());
        QVERIFY(h.LogLines().isEmpty());
    }

    void portChangeIsRefusedWhileOpen()
    {
        WindowHarness h;
        PtyDevice device(h.Ports(), 2);
        h.Click("ButtonOpen");
        // The refusal must leave both sides as they were: the list goes back to "2" and the
        // component stays open on port 2, or the window would show a port other than the one in
        // use.
        h.ChoosePort(2); // "3"
        QCOMPARE(h.boxes, (std::vector<ShownBox>{{BoxKind::Plain, "Can't perform this operation when port is open"}}));
        QCOMPARE(h.Child<QComboBox>("ComboPortNum")->currentText(), QStringLiteral("2"));
        QVERIFY(h.W().Comm().Active());
        QCOMPARE(h.W().Comm().PortNum(), 2);
        h.ChoosePort(1); // "2" again: nothing happens
        QCOMPARE(h.boxes.size(), std::size_t{1});
        // Closed, the choice is taken.
        h.Click("ButtonClose");
        // Index 3 is COM4. It has no device, yet the choice is accepted: the number is only set
        // here, and a missing device is reported on opening.
        h.ChoosePort(3);
        QCOMPARE(h.W().Comm().PortNum(), 4);
    }

    // Calls the serial component's event handlers directly, with no port open. One error mask can
    // yield several log lines: the two Comm1Error calls account for three of the five lines, and
    // the others follow in call order.
    void lineEventsAreLogged()
    {
        WindowHarness h;
        h.W().Comm1Error(0x000E);
        h.W().Comm1Error(0x0020);
        h.W().Comm1TxEmpty();
        h.W().Comm1Break();
        QCOMPARE(h.LogLines(), QStringList({"The hardware detected a framing error.",
                                            "A character-buffer overrun has occurred. The next character is lost.",
                                            "The hardware detected a parity error.", "TxEmpty signal detected...",
                                            "Break signal detected..."}));
    }

    // Of the three exceptions only EVaCommError reaches the user, with its text unchanged. The
    // others end without a box, and Guarded must not let the logic_error out, or it would leave
    // this test function.
    void onlySerialErrorsAreShown()
    {
        WindowHarness h;
        HandleAppException(std::make_exception_ptr(EVaCommError("Write error (5), Input/output error")));
        HandleAppException(std::make_exception_ptr(std::runtime_error("dropped")));
        Guarded([] { throw std::logic_error("also dropped"); });
        QCOMPARE(h.boxes, (std::vector<ShownBox>{{BoxKind::Plain, "Write error (5), Input/output error"}}));
    }

    void closingWithThePortOpenClosesItFirst()
    {
        WindowHarness h;
        PtyDevice device(h.Ports(), 2);
        h.W().show();
        h.Click("ButtonOpen");
        h.Child<QAction>("Exit")->trigger(); // "Ukonči" is the close box
        // Closing hides the window but does not destroy it, which is why its port, log and labels
        // can still be read below.
        QVERIFY(!h.W().isVisible());
        QVERIFY(!h.W().Comm().Active());
        QCOMPARE(h.LogLines().last(), QStringLiteral("Port uzavřen"));
        QCOMPARE(Indicators(h), QStringList({"", "", "", ""}));
        QVERIFY(h.boxes.empty());
    }

    // Asks for help twice without closing it in between. The window must stay non-modal, so that
    // the main window can be used while the help is open.
    void helpIsOneNonModalWindow()
    {
        WindowHarness h;
        h.W().Npovda1Click();
        h.W().Npovda1Click();
        QVERIFY(h.windows.frmNapoveda()->isVisible());
        QVERIFY(!h.windows.frmNapoveda()->isModal());
        QCOMPARE(QApplication::topLevelWidgets().count(h.windows.frmNapoveda()), 1);
    }

    // From the event log the keyboard reaches the port panel and "Přenos",
    // and Space on it sends the frame.
    void tabFromTheLogReachesPrenosAndSpaceSends()
    {
        WindowHarness h;
        PtyDevice device(h.Ports(), 2);
        QVERIFY(device.Ok());
        h.SetWorkedExample();
        h.Click("ButtonOpen");
        // Without this tick the transfer button would still be disabled, and Tab would step over
        // it as it does over other disabled controls.
        h.W().Timer1Timer();
        h.W().show();
        QApplication::setActiveWindow(&h.W());
        QVERIFY(QTest::qWaitForWindowActive(&h.W()));
        auto* memo = h.Child<QPlainTextEdit>("Memo1");
        memo->setFocus();
        QStringList visited;
        for (int i = 0; i < 4; ++i) {
            // The key goes to whichever widget has the focus at that moment, so each round starts
            // where the previous one ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        // A QPlainTextEdit by default takes Tab as text. The log must let it move the focus
        // instead, or the keyboard could not leave it this way.
        QVERIFY(memo->toPlainText().indexOf(QLatin1Char('\t')) < 0);
        // "Otevři" is disabled while the port is open, so Tab passes it by.
        QCOMPARE(visited, QStringList({"ButtonClose", "ComboPortNum", "btnPrenos", "Edit1000"}));
        // Four tabs ended on Edit1000, one past the button, so a single step back returns to it
        // before Space is pressed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("btnPrenos"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Reads from the device's side of the pseudoterminal, so a whole frame must really have
        // passed through the open port.
        QCOMPARE(device.Read(TransferFrameSize).size(), TransferFrameSize);
    }

    // Compares the centre of the framed window with that of the screen's free area, which leaves
    // out panels and docks. Two pixels of slack are allowed, since centres are rounded to whole
    // pixels.
    void theMainWindowIsCentredWhenFirstShown()
    {
        WindowHarness h;
        h.W().show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.W()));
        const QPoint offset = h.W().frameGeometry().center() - h.W().screen()->availableGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
    }

    // Hovering over the port list tells what each number is now.
    void thePortListSaysWhatEachNumberIs()
    {
        WindowHarness h;
        PtyDevice device(h.Ports(), 2);
        QVERIFY(device.Ok());
        auto* combo = h.Child<QComboBox>("ComboPortNum");
        // The tooltip event is sent by hand, which avoids moving a real pointer and waiting for
        // the hover delay. It makes the list ask for a survey, whose answer comes later, hence the
        // PumpUntil.
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), combo->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(combo, &hover);
        QVERIFY(
            PumpUntil([&] { return combo->itemData(1, Qt::ToolTipRole).toString().startsWith("COM2: /dev/pts/"); }));
        const QString com2 = combo->itemData(1, Qt::ToolTipRole).toString();
        // arg() replaces both places marked %1, so nothing.arg(3) gives the full two-line entry
        // for COM3.
        const QString nothing =
            QStringLiteral("COM%1: žádné zařízení\n    Na COM%1 není žádné zařízení. Připojte adaptér.");
        QCOMPARE(combo->itemData(0, Qt::ToolTipRole).toString(), nothing.arg(1));
        // The list itself says what sekvor-send --list-ports says (in Czech).
        QCOMPARE(combo->toolTip(), QStringList({nothing.arg(1), com2, nothing.arg(3), nothing.arg(4)}).join('\n'));
        // The hints live in the tooltip role only; the visible text must stay a bare number.
        QCOMPARE(combo->itemText(1), QStringLiteral("2"));
    }

    // The list's context menu offers the adapters found, but never the
    // system console, though it is a UART the kernel found.
    void theMenuNeverOffersTheSystemConsole()
    {
        FakeSystem fs;
        fs.UsbAdapter("ttyUSB0", "1-1", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:0");
        fs.Node("dev/ttyS0");
        fs.Text("sys/class/tty/ttyS0/type", "4");
        fs.Text("sys/class/tty/console/active", "tty0 ttyS0");
        // The harness is given the fake tree, so the survey sees these two devices and not those
        // of the machine running the test.
        WindowHarness h(true, {}, fs.Tree());
        auto* combo = h.Child<PortComboBox>("ComboPortNum");
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), combo->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(combo, &hover);
        // Waiting until the tooltip names ttyS0 proves that the survey is done and has found the
        // console. Without that, its absence from the menu could merely mean that no survey had
        // run.
        QVERIFY(PumpUntil([&] { return combo->toolTip().contains(QStringLiteral("ttyS0")); }));
        QMenu menu;
        combo->fillMenu(menu);
        QStringList offered;
        for (const QAction* a : menu.actions())
            offered << a->text();
        // The adapter must be offered; this rules out an empty menu passing the check for the
        // console below.
        QVERIFY2(offered.join('\n').contains(QStringLiteral("ttyUSB0")), qPrintable(offered.join('\n')));
        QVERIFY2(!offered.join('\n').contains(QStringLiteral("ttyS0")), qPrintable(offered.join('\n')));
    }

    // "Otevři" never opens the system console, though the numbering rules
    // make it COM1 (a pty plays it: the machine's own is never touched).
    void otevriRefusesTheSystemConsole()
    {
        FakeSystem fs;
        // Made in a directory of its own and not among the ports, so COM1 gets no link and is
        // resolved by the numbering rules, which lead to dev/ttyS0.
        PtyDevice console(fs.Path("ptys"), 1);
        QVERIFY(console.Ok());
        const std::string pts = std::filesystem::read_symlink(fs.Path("ptys/COM1")).string();
        // The fake ttyS0 leads to a working pseudoterminal, so an attempt to open it would
        // succeed; the refusal must come from the console rule.
        fs.Link("dev/ttyS0", pts);
        fs.Text("sys/class/tty/ttyS0/type", "4");
        fs.Text("proc/consoles", "ttyS0                -W- (EC p a)    4:64");
        WindowHarness h(true, {}, fs.Tree());
        h.ChoosePort(0);
        // Set up after the pseudoterminal exists and before the click, so that it reports an open
        // caused by the button even if the device was closed again at once.
        const OpenWatch watch(pts);
        QVERIFY(watch.Ok());
        h.Click("ButtonOpen");
        // The size is checked first because a failed QCOMPARE returns from the test, which keeps
        // boxes[0] from reading an empty vector.
        QCOMPARE(h.boxes.size(), std::size_t{1});
        QCOMPARE(h.boxes[0].kind, BoxKind::Plain);
        QVERIFY2(
            h.boxes[0].text.startsWith(QStringLiteral("COM1 vede na systémovou konzoli (ttyS0): píše na ni jádro")),
            qPrintable(h.boxes[0].text));
        QVERIFY(!watch.Opened());
        QVERIFY(h.Child<QPushButton>("ButtonOpen")->isEnabled());
        QVERIFY(!h.Child<QPushButton>("ButtonClose")->isEnabled());
    }

    // COM3 assigned (by the menu's rule) to a simulator's pty: once that
    // simulator has ended, COM3 is no device, the list says why, and
    // "Otevři" opens nothing.
    void aSimulatorsPtyAssignedElsewhereEndsWithIt()
    {
        WindowHarness h;
        const FakeSystem fs; // no console, no devices
        // Kept outside h.Ports(), so the 1 here only names the link in this directory and does not
        // make a COM1 for the window.
        PtyDevice pty(h.ConfigHome() + "/ptys", 1);
        QVERIFY(pty.Ok());
        const std::string pts = std::filesystem::read_symlink(h.ConfigHome() + "/ptys/COM1").string();
        {
            // The claim lasts to the end of this block, and the assignment has to be made within
            // it, while the pseudoterminal still belongs to the simulator on COM2. Leaving the
            // block plays the simulator's end. The pty object itself lives on, so its device could
            // still be opened: COM3 must be refused because of the ended claim.
            sim_link::Claim simulator; // as sekvor-sim claims COM2
            QVERIFY(!simulator.Take(h.Ports(), 2, pts));
            // Takes the port number, 3, whereas ChoosePort(2) below takes the list index of the
            // same port.
            AssignPort(PortResolver(h.Ports(), fs.Tree()), 3, pts);
        }
        h.ChoosePort(2);
        const OpenWatch watch(pts);
        QVERIFY(watch.Ok());
        h.Click("ButtonOpen");
        QCOMPARE(h.boxes, (std::vector<ShownBox>{{BoxKind::Plain, "Invalid port number (COM3)"}}));
        QVERIFY(!watch.Opened());
        auto* combo = h.Child<QComboBox>("ComboPortNum");
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), combo->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(combo, &hover);
        QVERIFY(PumpUntil([&] { return combo->itemData(2, Qt::ToolTipRole).toString().contains("sekvor-sim"); }));
        const QString com3 = combo->itemData(2, Qt::ToolTipRole).toString();
        // The hint has to name the link, its target and the port the simulator had, so the user
        // can tell which program to start again.
        QVERIFY2(com3.startsWith(QString::fromStdString("COM3: žádné zařízení (odkaz " + h.Ports() +
                                                        "/COM3 byl přiřazen k " + pts +
                                                        ", pseudoterminálu sekvor-sim na COM2, který skončil")),
                 qPrintable(com3));
        QVERIFY2(com3.contains(QStringLiteral("Spusťte ho znovu a přiřaďte jeho pseudoterminál znovu")),
                 qPrintable(com3));
        UnassignPort(PortResolver(h.Ports(), fs.Tree()), 3);
    }

    // After a refused open the port's hint answers that failure, by the
    // system's error number: a folder is no serial device, and no other
    // program is to blame.
    void aRefusedOpenIsAnsweredInThePortsHint()
    {
        WindowHarness h;
        const QString ports = QString::fromStdString(h.Ports());
        // The folder lies beside the port directory, not in it, so the COM2 link is the only entry
        // the ports gain.
        const QString folder = ports + QStringLiteral("/../a-folder");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(folder, ports + QStringLiteral("/COM2")));
        h.Click("ButtonOpen");
        QCOMPARE(h.boxes, (std::vector<ShownBox>{{BoxKind::Plain, "Can't open device COM2"}}));
        auto* combo = h.Child<QComboBox>("ComboPortNum");
        // No hover event is sent in this test: the failed open must itself bring the hint up to
        // date.
        QVERIFY(PumpUntil([&] { return combo->itemData(1, Qt::ToolTipRole).toString().contains("sériové"); }));
        const QString com2 = combo->itemData(1, Qt::ToolTipRole).toString();
        QVERIFY2(com2.contains(QStringLiteral("není sériové zařízení")), qPrintable(com2));
        // "drží" would say that another program holds the port, which is the wrong advice for a
        // folder.
        QVERIFY2(!com2.contains(QStringLiteral("drží")), qPrintable(com2));
    }

    // A USB product string is whatever the device says, an escape sequence
    // too: the hints and the right-click menu show it escaped, in Czech.
    void theHintsShowWhatADeviceSaysEscapedInCzech()
    {
        FakeSystem fs;
        fs.UsbAdapter("ttyUSB7", "1-1", "", "UART\x1b[2J\u202e", "0403:6001", "ftdi_sio", "188:7");
        // The link names ttyUSB9, while the adapter present is ttyUSB7, so COM2 must be shown as
        // not connected, and the adapter listed on its own.
        fs.Link("ports/COM2", fs.Path("dev/ttyUSB9"));
        // SurveyFor returns a function, which is called here directly, so the texts can be checked
        // without a window or waiting.
        const PortHintTexts texts = SurveyFor(fs.Resolver())();
        QCOMPARE(texts.adapters.size(), std::size_t{1});
        QCOMPARE(texts.adapters[0].path, QString::fromStdString(fs.Path("dev/ttyUSB7")));
        // Only the escape character and U+202E, which reverses the direction of text, are replaced
        // by visible codes; the harmless "[2J" between them stays as it is.
        QCOMPARE(texts.adapters[0].description, QStringLiteral("UART\\x1B[2J\\u202E"));
        QVERIFY2(texts.entries.value(1).startsWith(
                     QString::fromStdString("COM2: " + fs.Path("dev/ttyUSB9") + " (není připojeno)\n")),
                 qPrintable(texts.entries.value(1)));
        QVERIFY(!texts.whole.contains(QChar(0x1b)));
        QVERIFY(texts.whole.contains(QStringLiteral("UART\\x1B[2J\\u202E (ftdi_sio)")));
    }

    // The survey reads /dev and /sys, which may be slow or hostile: the
    // window never waits for it.
    void thePortSurveyNeverHoldsUpTheWindow()
    {
        // Declared before the hints object, so these are destroyed after it: the survey function
        // uses all four by reference. The counter is atomic because the survey's thread writes it
        // while the test's thread reads it.
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        std::atomic<int> started = 0;
        PortHints hints([&] {
            ++started;
            std::unique_lock lock(m);
            // Holds the survey until "release" is set. The flag stays true afterwards, so the
            // second survey passes straight through and returns "survey 2".
            cv.wait(lock, [&] { return release; });
            return PortHintTexts{{QStringLiteral("COM1: x")}, QStringLiteral("survey %1").arg(started.load())};
        });
        int updated = 0;
        connect(&hints, &PortHints::Updated, this, [&] { ++updated; });
        hints.Refresh(); // returns while the survey is stuck
        QVERIFY(PumpUntil([&] { return started == 1; }));
        hints.Refresh(); // asked again meanwhile: one more survey after it
        // Nothing is announced while the survey is stuck.
        QVERIFY(!PumpUntil([&] { return updated > 0; }, 50));
        QVERIFY(!hints.Latest());
        {
            // The flag is changed under the mutex, so the change cannot fall between the survey's
            // test of it and its going to sleep, in which case the wake-up would be lost.
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
        // Two surveys ran; the window hears of the newest (perhaps once).
        QVERIFY(PumpUntil([&] { return hints.Latest() && hints.Latest()->whole == QStringLiteral("survey 2"); }));
        QVERIFY(PumpUntil([&] { return updated >= 1; }));
        // Two requests gave two surveys and no more, which also fixes the final text as "survey
        // 2".
        QCOMPARE(started.load(), 2);
    }

    void aRealMessageBoxIsPlainAndNamedAfterTheProgram()
    {
        WindowHarness h(/*recordBoxes=*/false);
        PtyDevice device(h.Ports(), 2);
        // The last value, 35.1, lies just above the limit of 35, so the transfer is refused with a
        // message.
        h.SetFields({"10", "15", "20", "24", "27", "29", "30", "32", "33", "35.1"});
        QString text;
        QString title;
        // Starts as something other than the expected NoIcon, so the check at the end can pass
        // only if the box was really seen.
        QMessageBox::Icon icon = QMessageBox::Warning;
        // Has to be queued before the call below: the box is modal and holds btnPrenosClick until
        // it is closed, so this lambda reads the box and presses OK from within its event loop.
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        // Called directly because the button itself is still disabled: no readiness tick has been
        // made.
        h.W().btnPrenosClick();
        QCOMPARE(text, QStringLiteral("Zadaný sekvor není v požadovaném intervalu <0,35>!"));
        QCOMPARE(title, QCoreApplication::applicationName());
        QCOMPARE(icon, QMessageBox::NoIcon);
    }
};

// The .moc file is included after the class because a Q_OBJECT class defined in a .cpp needs its
// generated code in the same translation unit.
SEKVOR_WINDOW_TEST_MAIN(MainWindowTest)

#include "main_window_test.moc"
