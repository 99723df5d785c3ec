// "Přenos" from the click to the unit's answer: the test plays the unit on
// a pseudo-terminal for byte-exact checks, and one run goes against the
// simulated unit sekvor-sim.

#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"
#include "curves.h"
#include "event_pump.h"
#include "pty_device.h"
#include "sim_process.h"
#include "temp_dir.h"
#include "window_harness.h"
#include "window_test_main.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <termios.h>
#include <unistd.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

// Each test drives a real window by clicks and direct calls of its timer handler, plays the unit
// at the other end of the port, and compares the boxes shown, the log lines and the restore
// points. Most start from Ready, which leaves the port open and the transfer button enabled; tests
// that need something else in place first build the window themselves. Answers arrive as serial
// events, so a test must pump the event loop before it looks at their effect, while ticks act
// within the call.
const QString Stored = QString::fromUtf8(ReplyMessageText(ReplyMessage::Stored));
const QString TransferError = QString::fromUtf8(ReplyMessageText(ReplyMessage::TransferError));
const QString NoEeprom = QString::fromUtf8(ReplyMessageText(ReplyMessage::NoEeprom));
const QString Timeout = QString::fromUtf8(ReplyMessageText(ReplyMessage::Timeout));

// The loop variable is unsigned so that bytes from 80 up do not become negative indexes: A5 gives
// digit 10 and digit 5, hence "A5".
std::string Hex(const std::string& bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : bytes) {
        s += Digits[b >> 4];
        s += Digits[b & 0xF];
    }
    return s;
}

// A window with the worked example typed in, COM2 open on a pty, and the
// tick run once so that "Přenos" is enabled.
struct Ready {
    // Must stay declared before the unit, whose initialiser asks this window harness for its ports
    // folder. Members are built in this order and destroyed in reverse.
    WindowHarness h;
    PtyDevice unit{h.Ports(), 2};

    Ready()
    {
        h.SetWorkedExample();
        h.Click("ButtonOpen");
        h.W().Timer1Timer();
    }

    // Reading the frame back makes sure it has reached the unit before the test answers. The bytes
    // are dropped here; tests that check them click and read for themselves.
    void Transfer()
    {
        h.Click("btnPrenos");
        unit.Read(TransferFrameSize);
    }

    // Calls the timer handler directly, so a time-out of several ticks costs no real waiting and
    // the count is exact.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            h.W().Timer1Timer();
    }

    QStringList Boxes() const
    {
        QStringList texts;
        for (const ShownBox& b : h.boxes)
            texts << b.text;
        return texts;
    }
};

// What the transfer history holds: the restore points and the log's lines.
QStringList RestorePoints(const WindowHarness& h)
{
    // The filter leaves transfers.log out. Sorting by name puts the points in order of time down
    // to the second, as the names start with date and time.
    return QDir(h.HistoryFolder()).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
}

QStringList LogLines(const WindowHarness& h)
{
    QFile f(h.HistoryFolder() + "/transfers.log");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The newline that ends the last entry makes the split yield one more, empty, piece, which is
    // dropped so that the size is the number of entries.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    // The documented fields only: the id, adapter and note after them (and
    // the empty restore point that keeps their place) are the history
    // reader's to test.
    for (QString& line : lines) {
        // A line ending in "no answer |  | id=..." is cut to "no answer | ", and the separator
        // left by the empty restore point is then chopped, so the line ends in "no answer". With a
        // restore point the line ends in its name and nothing is chopped.
        const qsizetype added = line.indexOf(QStringLiteral(" | id="));
        if (added >= 0)
            line.truncate(added);
        if (line.endsWith(QStringLiteral(" | ")))
            line.chop(3);
    }
    return lines;
}

// Waits until the serial events in flight have reached their handlers, as
// seen by the boxes shown or the lines logged.
bool BoxesShown(const WindowHarness& h, std::size_t n)
{
    // More than n boxes satisfy this too, so a test that means exactly n has to compare the boxes
    // afterwards.
    return PumpUntil([&] { return h.boxes.size() >= n; });
}

bool Logged(const WindowHarness& h, int n)
{
    // The log is read anew on each poll. As with the boxes, n is a lower bound.
    return PumpUntil([&] { return LogLines(h).size() >= n; });
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from one that is empty when a comparison
    // fails.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

const QByteArray WorkedExampleBytes = QByteArray::fromStdString(WorkedExampleFile);

} // namespace

class TransferTest : public QObject {
    Q_OBJECT

private slots:
    // The unit stored the curve: the texts as they were when the frame was
    // built are kept, once, however many 03 bytes follow.
    void aStoredCurveIsKeptAsItWasWhenTheFrameWasBuilt()
    {
        Ready r;
        r.Transfer();
        // The restore point must still begin with 10, the value that went into the frame, and not
        // with this 11.
        r.h.Field(1000)->setText(QStringLiteral("11")); // edited while the unit thinks
        QVERIFY(r.unit.Write("\x03"));
        // The box and the log line are waited for separately, so the test does not depend on which
        // of them comes first.
        QVERIFY(BoxesShown(r.h, 1) && Logged(r.h, 1));
        // Two bytes in one write are expected to add one box, since only the first byte of a read
        // counts. The single restore point and single log line checked below show that neither
        // byte stored the curve again.
        QVERIFY(r.unit.Write("\x03\x03"));
        QVERIFY(BoxesShown(r.h, 2));
        QCOMPARE(r.Boxes(), QStringList({Stored, Stored}));
        const QStringList points = RestorePoints(r.h);
        QCOMPARE(points.size(), 1);
        // The pattern is anchored at both ends, so a name with an addition such as " (uncertain)"
        // does not pass as a plain stored curve.
        QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.txt$)").match(points.front()).hasMatch(),
                 qPrintable(points.front()));
        QCOMPARE(ReadAll(r.h.HistoryFolder() + "/" + points.front()), WorkedExampleBytes);
        const QStringList log = LogLines(r.h);
        QCOMPARE(log.size(), 1);
        const QStringList fields = log.front().split(QStringLiteral(" | "));
        // The fields are the time, the port, the device node, the outcome and the name of the
        // restore point. A log line without a restore point has four, since LogLines cuts the
        // empty one.
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields[1], QStringLiteral("COM2"));
        QVERIFY2(fields[2].startsWith(QStringLiteral("/dev/pts/")), qPrintable(fields[2]));
        QCOMPARE(fields[3], QStringLiteral("stored"));
        QCOMPARE(fields[4], points.front());
    }

    void everyOtherOutcomeIsLoggedWithoutARestorePoint_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the unit stays silent
        QTest::addColumn<QString>("outcome");
        QTest::newRow("01") << QByteArray("\x01") << "transfer error";
        QTest::newRow("02") << QByteArray("\x02") << "no EEPROM";
        // The first byte decides the outcome: the 03 behind the 7E must neither count as stored
        // nor leave a restore point.
        QTest::newRow("junk") << QByteArray("\x7E\x03", 2) << "other answer 7E";
        QTest::newRow("silence") << QByteArray() << "no answer";
    }

    void everyOtherOutcomeIsLoggedWithoutARestorePoint()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        Ready r;
        r.Transfer();
        // Silence produces no serial event, so only ticks can end this wait; the other rows end it
        // with a byte.
        if (answer.isEmpty())
            r.Ticks(ReplyTimeoutTicks);
        else
            QVERIFY(r.unit.Write(answer.toStdString()));
        QVERIFY(Logged(r.h, 1));
        QVERIFY(RestorePoints(r.h).isEmpty());
        const QStringList log = LogLines(r.h);
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.front().endsWith(QStringLiteral(" | ") + outcome), qPrintable(log.front()));
    }

    void aLateStoredAnswerStillKeepsItsCurve()
    {
        Ready r;
        r.Transfer();
        r.Ticks(ReplyTimeoutTicks);
        QCOMPARE(r.Boxes(), QStringList({Timeout}));
        QVERIFY(r.unit.Write("\x03"));
        // The time-out has already written one line, so the late answer must add a second and
        // leave the first as it was. No other frame went out in between, so the 03 can only belong
        // to this curve and is not marked uncertain.
        QVERIFY(Logged(r.h, 2));
        QCOMPARE(RestorePoints(r.h).size(), 1);
        const QStringList log = LogLines(r.h);
        QCOMPARE(log.size(), 2);
        QVERIFY2(log[0].endsWith(QStringLiteral(" | no answer")), qPrintable(log[0]));
        QVERIFY2(log[1].contains(QStringLiteral(" | stored (late answer) | ")), qPrintable(log[1]));
    }

    void twoRestorePointsInOneSecondBothStay()
    {
        Ready r;
        int transfers = 0;
        // The two curves differ in their first value, which later shows that the second point did
        // not overwrite the first, even when both get the same time in their names.
        for (const char* first : {"10", "9"}) {
            r.h.Field(1000)->setText(QString::fromLatin1(first));
            r.Transfer();
            QVERIFY(r.unit.Write("\x03"));
            // The first curve must be logged before the loop edits the field and sends again, or
            // its answer could be taken for the second frame's.
            QVERIFY(Logged(r.h, ++transfers));
        }
        const QStringList points = RestorePoints(r.h);
        QCOMPARE(points.size(), 2);
        QByteArrayList contents;
        // Two bytes are enough to tell the files apart: "10" from the first, and "9" with the
        // carriage return after it from the second. They are sorted so that the check does not
        // depend on how the names of one second are told apart.
        for (const QString& p : points)
            contents << ReadAll(r.h.HistoryFolder() + "/" + p).left(2);
        std::sort(contents.begin(), contents.end());
        QCOMPARE(contents, QByteArrayList({"10", "9\r"}));
    }

    // A history that cannot be written never shows itself: one reply box,
    // no error box, nothing lost.
    void anUnwritableHistoryChangesNothing()
    {
        Ready r;
        // Only the parent folder is made, so that the plain file below can take the history
        // folder's own name and no folder can be created there.
        QDir().mkpath(QFileInfo(r.h.HistoryFolder()).absolutePath());
        QFile blocker(r.h.HistoryFolder()); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        r.Transfer();
        QVERIFY(r.unit.Write("\x03"));
        QVERIFY(BoxesShown(r.h, 1));
        QCOMPARE(r.h.boxes, (std::vector<ShownBox>{{BoxKind::Plain, Stored}}));
        QCOMPARE(r.h.Field(7000)->text(), QStringLiteral("34"));
        // A second transfer shows that the failed history write has not disturbed the next one.
        // The exact count at the end is needed because the wait before it would accept extra
        // boxes.
        r.Transfer();
        QVERIFY(r.unit.Write("\x03"));
        QVERIFY(BoxesShown(r.h, 2));
        QCOMPARE(r.h.boxes.size(), std::size_t{2});
    }

    void theFrameReachesTheUnitByteForByte()
    {
        Ready r;
        QVERIFY(r.unit.Ok());
        QVERIFY(r.h.Child<QPushButton>("btnPrenos")->isEnabled());
        r.h.Click("btnPrenos");
        QCOMPARE(Hex(r.unit.Read(TransferFrameSize)), WorkedFrameHex);
        QVERIFY(r.h.W().Reply().AwaitingReply());
        QCOMPARE(r.h.W().Reply().ReplyCountdown(), ReplyTimeoutTicks);
        // This line is logged from an event, so the loop has to run before it appears; the
        // countdown above is set by the click itself.
        QVERIFY(PumpUntil([&] { return r.h.LogLines().contains("TxEmpty signal detected..."); }));
    }

    void theUsersDecimalSeparatorIsTheOneRead()
    {
        // Set before the window is built, so that the window works under the comma locale from its
        // start.
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        Ready r;
        r.h.Field(2500)->setText(QStringLiteral("24,5"));
        r.h.Click("btnPrenos");
        AdvanceTable table{};
        // The expected frame is built from the same ten texts with the comma as separator. This
        // test is about how the text is read; the byte layout is pinned by the fixed hex of the
        // worked frame in the test before.
        const auto expected =
            PrepareTransferFrame(table, {"10", "15", "20", "24,5", "27", "29", "30", "32", "33", "34"}, ',');
        QCOMPARE(r.unit.Read(TransferFrameSize), std::string(expected->begin(), expected->end()));
        // Under a comma locale the point is no separator, so the same number written this way must
        // give the conversion error.
        r.h.Field(2500)->setText(QStringLiteral("24.5"));
        r.h.Click("btnPrenos");
        // The default locale belongs to the whole process, and the later tests type their numbers
        // with a point.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(r.Boxes(), QStringList{QString::fromUtf8(ConversionErrorText)});
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("03 stored") << QByteArray("\x03", 1) << QStringList{Stored};
        QTest::newRow("01 transfer error") << QByteArray("\x01", 1) << QStringList{TransferError};
        QTest::newRow("02 no EEPROM") << QByteArray("\x02", 1) << QStringList{NoEeprom};
        // The length is given because a zero byte ends a C string: without it the array would be
        // empty and the unit would send nothing.
        QTest::newRow("00 nothing") << QByteArray("\x00", 1) << QStringList{};
        QTest::newRow("07 nothing") << QByteArray("\x07", 1) << QStringList{};
        // One read gives one message, for its first byte; the 01 behind it must not show a
        // transfer error.
        QTest::newRow("03 01 in one read") << QByteArray("\x03\x01", 2) << QStringList{Stored};
    }

    void replies()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, shown);
        Ready r;
        r.Transfer();
        QVERIFY(r.unit.Write(bytes.toStdString()));
        // Bytes that show no box still end the wait, so this is the one sign that 00 and 07 have
        // arrived. For those rows the box wait below is met at once.
        QVERIFY(PumpUntil([&] { return !r.h.W().Reply().AwaitingReply(); }));
        QVERIFY(BoxesShown(r.h, static_cast<std::size_t>(shown.size())));
        r.Ticks(10); // any answer ends the wait: no time-out after it
        QCOMPARE(r.Boxes(), shown);
    }

    void repliesInTwoEventsShowTwoMessages()
    {
        Ready r;
        r.Transfer();
        r.unit.Write("\x01");
        // The first box must be there before the second byte is written, otherwise both could
        // arrive in one read and show a single message.
        QVERIFY(PumpUntil([&] { return r.h.boxes.size() == 1; }));
        r.unit.Write("\x03");
        QVERIFY(PumpUntil([&] { return r.h.boxes.size() == 2; }));
        QCOMPARE(r.Boxes(), QStringList({TransferError, Stored}));
    }

    // Whenever the window says "stored", the history has a restore point
    // and a line that says so, also for a 03 that follows another answer
    // in a data event of its own; the line cannot tell which answer was
    // the frame's, and says that too.
    void aStoredMessageAlwaysHasItsRestorePoint_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("outcome");
        // Built by count and fill character, since a zero byte in a plain literal would give an
        // empty array.
        QTest::newRow("00 then 03") << QByteArray(1, '\0') << "other answer 00";
        QTest::newRow("01 then 03") << QByteArray("\x01") << "transfer error";
    }

    void aStoredMessageAlwaysHasItsRestorePoint()
    {
        QFETCH(QByteArray, first);
        QFETCH(QString, outcome);
        Ready r;
        r.Transfer();
        QVERIFY(r.unit.Write(first.toStdString()));
        // Once the first answer is logged, the 03 that follows is sure to be a data event of its
        // own and not the tail of the same read.
        QVERIFY(PumpUntil([&] { return LogLines(r.h).size() == 1; }));
        QVERIFY(r.unit.Write("\x03"));
        QVERIFY(PumpUntil([&] { return r.Boxes().contains(Stored); }));
        QVERIFY(PumpUntil([&] { return LogLines(r.h).size() == 2; }));
        const QStringList log = LogLines(r.h);
        QVERIFY2(log[0].endsWith(QStringLiteral(" | ") + outcome), qPrintable(log[0]));
        const QStringList points = RestorePoints(r.h);
        QCOMPARE(points.size(), 1);
        QVERIFY2(points.front().endsWith(QStringLiteral(" (uncertain).txt")), qPrintable(points.front()));
        QCOMPARE(ReadAll(r.h.HistoryFolder() + "/" + points.front()), WorkedExampleBytes);
        // In the second row the line ends in "stored (uncertain: a second answer, after transfer
        // error) | " and the file's name, so the log and the restore point carry the same doubt.
        QVERIFY2(log[1].endsWith(QStringLiteral(" | stored (uncertain: a second answer, after ") + outcome +
                                 QStringLiteral(") | ") + points.front()),
                 qPrintable(log[1]));
    }

    // A frame after one that had no answer: the 03 may be the earlier
    // frame's. The window shows its message as ever; the history keeps
    // the curve without claiming the unit stored it.
    void anAnswerAfterSilenceIsRecordedAsUncertain()
    {
        Ready r;
        r.Transfer();
        r.Ticks(ReplyTimeoutTicks);
        // Changing the first value marks the second frame's curve, so the check at the end can
        // tell which of the two was kept.
        r.h.Field(1000)->setText(QStringLiteral("11"));
        r.Transfer();
        QVERIFY(r.unit.Write("\x03"));
        QVERIFY(PumpUntil([&] { return LogLines(r.h).size() == 2; }));
        QCOMPARE(r.Boxes(), QStringList({Timeout, Stored}));
        const QStringList log = LogLines(r.h);
        QVERIFY2(log[0].endsWith(QStringLiteral(" | no answer")), qPrintable(log[0]));
        // Compared with a late answer to a single frame, the new frame in between is what makes
        // this one uncertain: the 03 may answer either.
        QVERIFY2(log[1].contains(QStringLiteral(" | stored (uncertain: the frame of ")), qPrintable(log[1]));
        const QStringList points = RestorePoints(r.h);
        QCOMPARE(points.size(), 1);
        QVERIFY2(points.front().endsWith(QStringLiteral(" (uncertain).txt")), qPrintable(points.front()));
        QVERIFY(ReadAll(r.h.HistoryFolder() + "/" + points.front()).startsWith("11\r\n"));
    }

    void silenceIsReportedOnTheSixthTickOnce()
    {
        Ready r;
        r.Transfer();
        r.Ticks(5); // the tick shows its box itself: nothing to wait for
        QCOMPARE(r.Boxes(), QStringList{});
        r.Ticks(1);
        QCOMPARE(r.Boxes(), QStringList{Timeout});
        // Ten more ticks are longer than a whole wait, so a countdown that started again by itself
        // would show a second box.
        r.Ticks(10);
        QCOMPARE(r.Boxes(), QStringList{Timeout});
    }

    void aSecondTransferRestartsTheCountdown()
    {
        Ready r;
        r.Transfer();
        // Three ticks leave three of six. The second transfer sets the count back to six, so five
        // more leave one and show nothing; without the restart the box would have come on the
        // third of them.
        r.Ticks(3);
        r.Transfer();
        r.Ticks(5);
        QCOMPARE(r.Boxes(), QStringList{});
        r.Ticks(1);
        QCOMPARE(r.Boxes(), QStringList{Timeout});
    }

    void closingThePortDoesNotEndTheWait()
    {
        Ready r;
        r.Transfer();
        // The wait is counted by ticks and not by the port, so all six still lead to the time-out
        // after closing.
        r.h.Click("ButtonClose");
        r.Ticks(6);
        QCOMPARE(r.Boxes(), QStringList{Timeout});
    }

    void anUnaskedAnswerIsShownToo()
    {
        Ready r;
        // No frame has been sent, so this also covers the window's reading of the port outside a
        // wait.
        r.unit.Write("\x03");
        QVERIFY(PumpUntil([&] { return !r.h.boxes.empty(); }));
        QCOMPARE(r.Boxes(), QStringList{Stored});
    }

    void aRejectedCurveSendsNothing_data()
    {
        QTest::addColumn<QString>("text7000");
        QTest::addColumn<QStringList>("shown");
        // The tests run with the C locale, where the comma is no decimal separator.
        QTest::newRow("not a number") << "1,5" << QStringList{QString::fromUtf8(ConversionErrorText)};
        QTest::newRow("empty since the tick") << "" << QStringList{QString::fromUtf8(ConversionErrorText)};
        QTest::newRow("out of range") << "35.1" << QStringList{QString::fromUtf8(RangeErrorText)};
        // The number is well formed but too large for a double. It stops the transfer like the
        // other rows, only without a box.
        QTest::newRow("beyond double, silent") << "1E400" << QStringList{};
    }

    void aRejectedCurveSendsNothing()
    {
        QFETCH(QString, text7000);
        QFETCH(QStringList, shown);
        Ready r;
        r.Transfer(); // a wait in progress must survive the rejected command
        // Two of the six ticks are used up here, so the countdown must still stand at 4 after the
        // rejected click. A reading of 6 would mean the click had restarted the wait.
        r.Ticks(2);
        r.h.Field(7000)->setText(text7000);
        r.h.Click("btnPrenos"); // still enabled: the tick has not seen the change
        // The first frame was already read by Transfer, so even a single byte within these 200 ms
        // would belong to a frame that must not be sent.
        QCOMPARE(r.unit.Read(1, 200), std::string());
        QCOMPARE(r.Boxes(), shown);
        QVERIFY(r.h.W().Reply().AwaitingReply());
        QCOMPARE(r.h.W().Reply().ReplyCountdown(), 4);
        // The conversion error is shown as an error box and the range message as another kind. The
        // row without a box meets the condition through its first half.
        QCOMPARE(r.h.boxes.empty() || r.h.boxes.front().kind == BoxKind::Error, text7000 != "35.1");
    }

    void aVanishedUnitIsReportedAndAWriteFailsVisibly()
    {
        Ready r;
        r.unit.Vanish();
        QVERIFY(PumpUntil([&] { return !r.h.boxes.empty(); }));
        // Reported once: a second report would come within this time.
        QVERIFY(!PumpUntil([&] { return r.h.boxes.size() > 1; }, 150));
        QCOMPARE(r.Boxes(), QStringList{"Read error (5), Input/output error"});
        // The write fails within the click, so the second box is there without pumping.
        r.h.Click("btnPrenos");
        QCOMPARE(r.Boxes().size(), 2);
        QVERIFY(r.Boxes().last().startsWith("Write error (5)"));
        // A wait may only begin once the frame has been written; otherwise a time-out box would
        // follow the write error.
        QVERIFY(!r.h.W().Reply().AwaitingReply());
        // "Zavři" still closes cleanly.
        r.h.Click("ButtonClose");
        QCOMPARE(r.Boxes().size(), 2);
        QCOMPARE(r.h.LogLines().last(), QStringLiteral("Port uzavřen"));
    }

    // However the wait ends, the log says how; the boxes stay as they were.
    void everyWayAWaitEndsIsLogged_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("the unit vanishes") << "vanish"
                                           << "port error (Read error (5), Input/output error)"
                                           << QStringList{"Read error (5), Input/output error", Timeout};
        QTest::newRow("the window closes") << "close"
                                           << "interrupted" << QStringList{};
        QTest::newRow("the frame cannot leave")
            << "suspend"
            << "port error (Write error (11), Resource temporarily unavailable)" << QStringList{Timeout};
    }

    void everyWayAWaitEndsIsLogged()
    {
        QFETCH(QString, how);
        QFETCH(QString, outcome);
        QFETCH(QStringList, boxes);
        WindowHarness h;
        PtyDevice unit(h.Ports(), 2);
        if (how == "suspend") { // output stopped before the port opens
            char pts[64] = {};
            // One byte less than the buffer is read because readlink adds no terminator; the
            // zeroed array supplies it.
            QVERIFY(::readlink((h.Ports() + "/COM2").c_str(), pts, sizeof pts - 1) > 0);
            // Suspending output is a state of the terminal, not of this descriptor, so it outlasts
            // the close as long as the unit holds the other end. O_NOCTTY keeps the test from
            // taking the terminal as its controlling one.
            const int fd = ::open(pts, O_RDWR | O_NOCTTY);
            ::tcflow(fd, TCOOFF);
            ::close(fd);
        }
        h.SetWorkedExample();
        h.Click("ButtonOpen");
        h.W().Timer1Timer();
        h.Click("btnPrenos");
        if (how == "vanish") {
            // The frame is taken off the line first, so the write has succeeded and it is the wait
            // that the vanishing unit cuts short.
            unit.Read(TransferFrameSize);
            unit.Vanish();
            QVERIFY(PumpUntil([&] { return !h.boxes.empty(); }));
        } else if (how == "close") {
            h.W().close();
        }
        // The other two cases tick through the whole wait, since the window still shows its
        // time-out there. The closed window has logged its interruption already and shows no box.
        if (how != "close") {
            for (int i = 0; i < ReplyTimeoutTicks; ++i)
                h.W().Timer1Timer();
        }
        QVERIFY(Logged(h, 1));
        QStringList shown;
        for (const ShownBox& b : h.boxes)
            shown << b.text;
        QCOMPARE(shown, boxes);
        const QStringList log = LogLines(h);
        // The time-out after a port error must not add a "no answer" line: each wait is logged
        // once, with the reason that ended it.
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.front().endsWith(QStringLiteral(" | ") + outcome), qPrintable(log.front()));
    }

    // A right-click on the port list makes an adapter the chosen COM number
    // for good, by its stable name; the transfer then reaches it.
    void aRightClickAssignsAnAdapter()
    {
        TempDir root;
        // The window looks for adapters under this temporary tree and not in the machine's own
        // /dev, so the result does not depend on what is plugged in.
        const SystemTree tree = SystemTree::Below(root.Path());
        WindowHarness h(true, {}, tree);
        PtyDevice unit(h.Ports(), 9); // the adapter's node, linked below as the fake /dev/ttyUSB0
        char pts[64] = {};
        QVERIFY(::readlink((h.Ports() + "/COM9").c_str(), pts, sizeof pts - 1) > 0);
        std::filesystem::create_directories(tree.dev + "/serial/by-id");
        std::filesystem::create_symlink(pts, tree.dev + "/ttyUSB0");
        const std::string stable = tree.dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0";
        // The relative target is resolved from the by-id folder, two levels up to the fake
        // ttyUSB0, which in turn leads to the pseudo-terminal.
        std::filesystem::create_symlink("../../ttyUSB0", stable);
        // ttyUSB0 is COM1 by the numbering rules; the user wants it as COM2.
        const QString use = QStringLiteral("Použít %1 jako COM2").arg(QString::fromStdString(tree.dev + "/ttyUSB0"));
        // Refreshes the hints and fills a new menu on each poll until an entry with exactly this
        // text appears, triggers it, and says whether it was found. The pointer outlives its menu,
        // so after the loop it is only compared with null.
        const auto choose = [&](const QString& text) {
            QAction* chosen = nullptr;
            PumpUntil([&] {
                h.W().RefreshPortHints();
                QMenu menu;
                h.W().FillPortMenu(menu);
                for (QAction* a : menu.actions()) {
                    if (a->text() == text) {
                        a->trigger(); // runs while the menu lives
                        chosen = a;
                    }
                }
                return chosen != nullptr;
            });
            return chosen != nullptr;
        };
        QVERIFY(choose(use));
        // The link's direct target must be the by-id name and not ttyUSB0, whose number can change
        // when adapters are plugged in another order.
        QCOMPARE(QFileInfo(QString::fromStdString(h.Ports() + "/COM2")).symLinkTarget(),
                 QString::fromStdString(stable));
        h.SetWorkedExample();
        h.Click("ButtonOpen");
        h.W().Timer1Timer();
        h.Click("btnPrenos");
        // The frame passes through COM2, the by-id link and ttyUSB0 to reach the pseudo-terminal,
        // which proves that the whole chain of links can be opened.
        QCOMPARE(Hex(unit.Read(TransferFrameSize)), WorkedFrameHex);
        h.Click("ButtonClose");
        QVERIFY(choose(QStringLiteral("Zrušit přiřazení COM2")));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(h.Ports() + "/COM2")));
        QVERIFY(h.boxes.empty());
    }

    void againstTheSimulatedUnit()
    {
        WindowHarness h;
        // The simulator gets the window's own configuration folder, so both work with the same set
        // of ports.
        Sim sim(SEKVOR_SIM_EXE, h.ConfigHome(), {});
        // The port is opened only after the simulator reports that it is ready, since its end of
        // the line has to exist by then.
        QVERIFY(PumpUntil([&] { return sim.Ready(); }));
        h.SetWorkedExample();
        h.Click("ButtonOpen");
        h.W().Timer1Timer();
        h.Click("btnPrenos");
        QVERIFY(PumpUntil([&] { return !h.boxes.empty(); }));
        QCOMPARE(h.boxes.front().text, Stored);
        // The simulator's output reaches the test apart from the serial answer, so it may come
        // after the box and has its own wait. It confirms from the unit's side that the first
        // frame was complete.
        QVERIFY(PumpUntil([&] { return sim.Output().find("frame 1: 93 bytes, checksum ok") != std::string::npos; }));
    }
};

SEKVOR_WINDOW_TEST_MAIN(TransferTest)

#include "transfer_test.moc"
