// The line the main window gives the unit when it opens COM2 (a pty here):
// 9600 baud, 8 data bits, no parity, one stop bit, raw. What the window
// asks the serial layer for is recorded at the open, and the pty's own
// settings are read while the port is open: a pty keeps the speed, the stop
// bits and the raw mode it is given, but always says 8 bits and no parity,
// which only the record shows. The serial layer's translation of each
// setting is tested apart (tests/serial, and on real drivers in QEMU).

#include "pty_device.h"
#include "window_harness.h"
#include "window_test_main.h"

#include <QTest>

using namespace sekvor;
using namespace sekvor::test;

class UnitLineTest : public QObject {
    Q_OBJECT

private slots:
    void openingComNGivesTheUnits9600With8N1Raw()
    {
        std::vector<LineSettings> asked;
        WindowHarness h(true, {}, std::nullopt,
                        [&](const std::string& path, int portNum, const LineSettings& settings) {
                            asked.push_back(settings);
                            return OpenPosixDevice(path, portNum, settings);
                        });
        PtyDevice unit(h.Ports(), 2);
        QVERIFY(unit.Ok());
        QVERIFY(LeaveLineOtherwise(unit.MasterFd()));

        h.Click("ButtonOpen");
        QVERIFY(!h.Child<QPushButton>("ButtonOpen")->isEnabled());
        const std::vector<std::string> wrong = UnitLineDifferences(unit.MasterFd());
        h.Click("ButtonClose");

        QCOMPARE(asked.size(), std::size_t{1});
        QCOMPARE(int(asked[0].baudrate), int(Baudrate::br9600));
        QCOMPARE(int(asked[0].databits), int(Databits::db8));
        QCOMPARE(int(asked[0].parity), int(Parity::paNone));
        QCOMPARE(int(asked[0].stopbits), int(Stopbits::sb1));
        QVERIFY2(wrong.empty(), wrong.empty() ? "" : wrong.front().c_str());
    }
};

SEKVOR_WINDOW_TEST_MAIN(UnitLineTest)

#include "unit_line_test.moc"
