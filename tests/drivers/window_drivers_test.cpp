// "Přenos" in the main window, on the guest's real drivers (offscreen): the
// worked example goes out through the FTDI adapter or the 16550, the host
// plays the unit, and the window shows and logs the outcome, also when the
// device is pulled out while the window waits for the answer.

#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"
#include "event_pump.h"
#include "guest_devices.h"
#include "process_config_home.h"
#include "window_harness.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace sekvor;
using namespace sekvor::test;
using sekvor::rig::Rig;

namespace {

// One data-driven test sends the worked example over each serial line and checks what the window
// showed and logged. The host is told how the unit will behave before the window opens the port,
// then clicks and hand-made timer ticks drive the transfer. The callback only gathers what it saw
// into a struct, and the comparisons follow outside it, because QtTest's checks leave with a plain
// return, which a callback with a result cannot do.
const QString Stored = QString::fromUtf8(ReplyMessageText(ReplyMessage::Stored));
const QString Timeout = QString::fromUtf8(ReplyMessageText(ReplyMessage::Timeout));
const QString ReadError = QStringLiteral("Read error (5), Input/output error");

// Gives the last log line cut at its separators, or an empty list when the file cannot be opened
// or has no lines. Count from the front: field 2 is the node and field 3 the outcome.
QStringList LogFields(const WindowHarness& h)
{
    QFile f(h.HistoryFolder() + "/transfers.log");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QStringList{} : lines.back().split(QStringLiteral(" | "));
}

} // namespace

class WindowOnDrivers : public QObject {
    Q_OBJECT

private slots:
    void transfer_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("pulled"); // during the wait; else the unit answers 03
        QTest::addColumn<std::vector<ShownBox>>("boxes");
        QTest::addColumn<QString>("outcome");
        for (const char* line : {"usb", "uart"}) {
            QTest::addRow("%s, stored", line)
                << line << false << std::vector<ShownBox>{{BoxKind::Plain, Stored}} << QStringLiteral("stored");
            // The window keeps its boxes: the error at once, the silence
            // after the wait.
            QTest::addRow("%s, pulled during the wait", line)
                << line << true << std::vector<ShownBox>{{BoxKind::Plain, ReadError}, {BoxKind::Plain, Timeout}}
                << QStringLiteral("port error (%1)").arg(ReadError);
        }
    }

    void transfer()
    {
        QFETCH(QString, line);
        QFETCH(bool, pulled);
        QFETCH(std::vector<ShownBox>, boxes);
        QFETCH(QString, outcome);
        const std::string name = line.toStdString();
        // This path is the target of the COM2 link, the node expected in the log and the name the
        // device must have again after a pull.
        const std::string node = rig::PluggedNode(name);
        QVERIFY(!node.empty());

        struct Seen {
            std::vector<ShownBox> boxes;
            QStringList log;
            bool back = true;
        };
        const Seen seen = rig::WithoutDroppedRequests([&] {
            Seen s;
            Rig().Reset(name);
            // The byte count runs from the reset above. The pull comes 300 ms after the whole
            // frame has arrived, so that it falls into the wait for the answer.
            if (pulled)
                Rig().PullAfter(name, TransferFrameSize, 300);
            else
                Rig().Answer(name, "\x03");
            WindowHarness h;
            ::symlink(node.c_str(), (h.Ports() + "/COM2").c_str());
            h.SetWorkedExample();
            h.Click("ButtonOpen");
            h.W().Timer1Timer();
            h.Click("btnPrenos");
            PumpUntil([&] { return !h.boxes.empty(); }, 10000);
            if (pulled) {
                Rig().Pulled(name);
                for (int i = 0; i < ReplyTimeoutTicks; ++i)
                    h.W().Timer1Timer();
            }
            // A surplus box or a late log line gets 200 ms to turn up before the copies are taken.
            PumpFor(200);
            s.boxes = h.boxes;
            s.log = LogFields(h);
            h.Click("ButtonClose");
            if (pulled)
                s.back = rig::PluggedNode(name) == node;
            return s;
        });
        QCOMPARE(seen.boxes, boxes);
        // A log line with fewer than four fields compares as empty text and fails here, instead of
        // being indexed past its end.
        QCOMPARE(seen.log.size() >= 4 ? seen.log[2].toStdString() : std::string(), node);
        QCOMPARE(seen.log.size() >= 4 ? seen.log[3] : QString(), outcome);
        QVERIFY(seen.back);
    }
};

int main(int argc, char** argv)
{
    sekvor::test::ProcessConfigHome home;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sekvor"));
    QLocale::setDefault(QLocale::c());
    Rig().Ask("hello");
    WindowOnDrivers test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_drivers_test.moc"
