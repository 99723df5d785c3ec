// Ending Sekvor by a signal, with real processes: the close runs as for
// "Ukonči", and a second signal during a close that hangs ends it at once.

#include "event_pump.h"
#include "temp_dir.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace sekvor::test;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Probe {
    TempDir home;
    QString file = QString::fromStdString(home.Path()) + "/curve.txt";
    QString settings = QString::fromStdString(home.Path()) + "/sekvor/Param.txt";
    QProcess process;

    bool Start(const QStringList& extra = {}, const QString& shellBefore = {})
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10") < 0)
            return false;
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home.Path()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (shellBefore.isEmpty())
            process.start(QStringLiteral(SEKVOR_SIGNAL_PROBE_EXE), QStringList{file} + extra);
        else
            process.start(QStringLiteral("/bin/sh"),
                          QStringList{QStringLiteral("-c"), shellBefore + QStringLiteral("; exec \"$0\" \"$@\""),
                                      QStringLiteral(SEKVOR_SIGNAL_PROBE_EXE), file} +
                              extra);
        return process.waitForStarted() &&
               PumpUntil([&] { return process.readAllStandardOutput().contains("ready"); }, 20000);
    }
    void Send(int sig) { ::kill(static_cast<pid_t>(process.processId()), sig); }
};

} // namespace

class SignalTest : public QObject {
    Q_OBJECT

private slots:
    void aSignalClosesAsUkonciDoes_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int{SIGTERM};
        QTest::newRow("SIGINT") << int{SIGINT};
        QTest::newRow("SIGHUP") << int{SIGHUP};
    }

    void aSignalClosesAsUkonciDoes()
    {
        QFETCH(int, sig);
        Probe p;
        QVERIFY(p.Start());
        p.Send(sig);
        QVERIFY(p.process.waitForFinished(20000));
        QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process.exitCode(), 0);
        QCOMPARE(ReadAll(p.settings), (p.file + "\r\n3").toLocal8Bit());
    }

    // nohup sekvor, or trap '' in the script that starts it: the ignored
    // signal stays ignored, and the others still close as "Ukonči" does.
    void aSignalIgnoredAtStartStaysIgnored_data()
    {
        QTest::addColumn<int>("sig");
        QTest::addColumn<QString>("trap");
        QTest::newRow("SIGHUP") << int{SIGHUP} << "HUP";
        QTest::newRow("SIGINT") << int{SIGINT} << "INT";
    }

    void aSignalIgnoredAtStartStaysIgnored()
    {
        QFETCH(int, sig);
        QFETCH(QString, trap);
        Probe p;
        QVERIFY(p.Start({}, QStringLiteral("trap '' ") + trap));
        p.Send(sig);
        QVERIFY(!p.process.waitForFinished(500));
        p.Send(SIGTERM);
        QVERIFY(p.process.waitForFinished(20000));
        QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process.exitCode(), 0);
        QCOMPARE(ReadAll(p.settings), (p.file + "\r\n3").toLocal8Bit());
    }

    // A file-size limit makes the settings file fail to write, which is not
    // reported; it must not kill the program on its way out.
    void aFileSizeLimitEndsNothing()
    {
        Probe p;
        QVERIFY(p.Start({}, QStringLiteral("ulimit -f 0")));
        p.Send(SIGTERM);
        QVERIFY(p.process.waitForFinished(20000));
        QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process.exitCode(), 0);
        QCOMPARE(ReadAll(p.settings), QByteArray("<missing>"));
    }

    void aSecondSignalEndsAHangingCloseAtOnce()
    {
        Probe p;
        QVERIFY(p.Start({QStringLiteral("stuck")}));
        p.Send(SIGTERM);
        // The GUI thread is busy: the first signal waits for it.
        QVERIFY(!p.process.waitForFinished(300));
        p.Send(SIGTERM);
        QVERIFY(p.process.waitForFinished(20000));
        QCOMPARE(p.process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(ReadAll(p.settings), QByteArray("<missing>"));
    }
};

QTEST_GUILESS_MAIN(SignalTest)

#include "signal_test.moc"
