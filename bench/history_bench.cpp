// The history at the size a series shop reaches: the window over a log of
// a million transfers (realistic lines, Czech notes), the longest the
// window's thread goes without looking at its events while the user types,
// pastes, opens the port, presses "Přenos" and closes, and a line with a
// note of megabytes. Prints each figure beside its goal. Runs in a scratch
// data folder of its own.
//
//   history_bench [lines]
//   history_bench --write-log FOLDER LINES   writes such a log (for the
//                                             --diff figures of bench/run)

#include "files/log_index.h"
#include "process_counts.h"
#include "serial/backend_posix.h"
#include "ui/form_main.h"
#include "ui/window_set.h"
#include "widgets/message_box.h"
#include "workshop/difference_box.h"
#include "workshop/history_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Lines as the program writes them: four adapters, every outcome, a note
// of a few Czech words on most, some 170 bytes a line.
void WriteLog(const QString& folder, int lines)
{
    QDir().mkpath(folder);
    QFile f(folder + "/transfers.log");
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    const char* const adapters[] = {"FTDI FT232R USB UART A10K3BZ9", "1a86 USB Serial", "Prolific PL2303 B7",
                                    "FTDI FT232R USB UART A9XK2L1Q"};
    const char* const outcomes[] = {"stored",    "stored",         "stored",
                                    "no answer", "transfer error", "stored (late answer)"};
    const char* const notes[] = {
        "Škoda Octavia 1.6, p. Novák, výměna zapalování", "Fabia, zákazník Dvořák, klepání při zátěži", "",
        "zkušební stav, motor Jawa 350 č. 4471", "Felicie 1.3 MPI – předstih podle dílenské příručky, ověřeno lampou"};
    QByteArray bytes;
    bytes.reserve(1 << 24);
    for (int i = 0; i < lines; ++i) {
        const int minute = i / 2; // two transfers a minute, back over the years
        const QDateTime at =
            QDateTime(QDate(2022, 1, 3), QTime(8, 0), Qt::OffsetFromUTC, 3600).addSecs(minute * 60 + i % 2 * 17);
        const char* outcome = outcomes[i % 6];
        const bool stored = QByteArray(outcome).startsWith("stored");
        bytes +=
            QStringLiteral("%1+01:00 | COM%2 | /dev/ttyUSB%3 | %4 | %5 | id=%6 | adapter=%7 | note=%8 %9\n")
                .arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                .arg(1 + i % 4)
                .arg(i % 4)
                .arg(QString::fromLatin1(outcome))
                .arg(stored ? at.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) + QStringLiteral(".txt") : QString())
                .arg(i, 16, 16, QLatin1Char('0'))
                .arg(QString::fromUtf8(adapters[i % 4]))
                .arg(QString::fromUtf8(notes[i % 5]))
                .arg(i)
                .toUtf8();
        if (bytes.size() > (1 << 24)) {
            f.write(bytes);
            bytes.clear();
        }
    }
    f.write(bytes);
}

// The longest time the window's thread left a posted event waiting: a
// thread posts one every millisecond and the event notes how late it came.
class StallProbe {
public:
    explicit StallProbe(QObject* receiver) : receiver_(receiver)
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                const Clock::time_point posted = Clock::now();
                QMetaObject::invokeMethod(
                    receiver_,
                    [this, posted] {
                        const double late = Ms(Clock::now() - posted);
                        if (late > longest_)
                            longest_ = late;
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~StallProbe()
    {
        stop_ = true;
        thread_.join();
    }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // The longest stall since the last call.
    double Take()
    {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        return std::exchange(longest_, 0.0);
    }

private:
    QObject* receiver_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    double longest_ = 0.0; // touched on the window's thread only
};

// A key pressed and released, through the event filters as typed.
void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(w, &release);
}

// Events for a while, as the user waits.
void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void PrintLongNoteFigure()
{
    // One line with a 10 MiB note of Czech letters, then a line of the
    // adapter asked for: reading it and finding the last curve.
    QTemporaryDir scratch;
    QFile f(scratch.path() + "/transfers.log");
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    QByteArray note;
    while (note.size() < (10 << 20))
        note += "Žluťoučký kůň úpěl ďábelské ódy. ";
    f.write("2026-12-16 14:03:27+01:00 | COM1 | /dev/ttyUSB0 | stored | a.txt | id=1 | adapter=FTDI A1 | note=" + note +
            "\n");
    f.close();
    QElapsedTimer t;
    t.start();
    const sekvor::TransferLog log = sekvor::TransferLog::Load(scratch.path());
    const double read = static_cast<double>(t.nsecsElapsed()) / 1e6;
    t.restart();
    const auto found = sekvor::FindLastStored(scratch.path(), QStringLiteral("FTDI A1"));
    const double last = static_cast<double>(t.nsecsElapsed()) / 1e6;
    t.restart();
    const std::vector<int> hits = log.Search(QStringLiteral("ďábelské"), false);
    const double search = static_cast<double>(t.nsecsElapsed()) / 1e6;
    std::printf("a line with a 10 MiB Czech note: read for the window %.0f ms, searched %.0f ms, its curve found "
                "from the end %.0f ms (goal <= 1000 ms each)%s\n",
                read, search, last, log.Count() == 1 && found && hits.size() == 1 ? "" : " WRONG RESULT");
}

// sekvor-send --diff from start to exit, median of seven.
double DiffMs(const QString& scratch, const QString& data)
{
    std::vector<double> runs;
    for (int i = 0; i < 7; ++i) {
        QProcess send;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("SEKVOR_SYSTEM_ROOT"), scratch + QStringLiteral("/no-system"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        send.setProcessEnvironment(env);
        const Clock::time_point start = Clock::now();
        send.start(QStringLiteral(SEKVOR_SEND_EXE),
                   {QStringLiteral("--diff"), QStringLiteral("--port"), QStringLiteral("2"), scratch + "/curve.txt"});
        if (!send.waitForFinished(60000) || send.exitCode() != 0)
            return -1.0;
        runs.push_back(Ms(Clock::now() - start));
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void PrintDiffFigures(const QString& scratch, const QString& bigData, int lines, const QString& device)
{
    // The same stored line at the end of a log of ten lines and of the
    // big one: the last curve is found among the last lines of both.
    QDir().mkpath(scratch + "/no-system");
    QFile curve(scratch + "/curve.txt");
    if (!curve.open(QIODevice::WriteOnly))
        std::exit(1);
    curve.write("10\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34\r\n");
    curve.close();
    const double neverStored = DiffMs(scratch, bigData);
    const QString smallData = scratch + QStringLiteral("/small");
    WriteLog(smallData + "/sekvor/history", 10);
    const QByteArray stored = "2026-12-17 10:00:00+01:00 | COM2 | " + device.toUtf8() +
                              " | stored | last.txt | id=last | adapter=" + device.toUtf8() + "\n";
    for (const QString& data : {smallData, bigData}) {
        QFile log(data + "/sekvor/history/transfers.log");
        QFile point(data + "/sekvor/history/last.txt");
        if (!log.open(QIODevice::Append) || !point.open(QIODevice::WriteOnly))
            std::exit(1);
        log.write(stored);
        point.write("10\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n30");
    }
    const double small = DiffMs(scratch, smallData);
    const double big = DiffMs(scratch, bigData);
    std::printf("sekvor-send --diff, the last curve among the last lines: %.1f ms on %d lines, %.1f ms on 10: %.2fx "
                "(goal <= 2x); through an adapter that never stored, the whole log read: %.0f ms (goal <= 1000 ms)\n",
                big, lines, small, big / small, neverStored);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--write-log") {
        WriteLog(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--read") {
        QElapsedTimer t;
        t.start();
        const sekvor::TransferLog log = sekvor::TransferLog::Load(QString::fromLocal8Bit(argv[2]));
        std::printf("%d records read in %.0f ms\n", log.Count(), static_cast<double>(t.nsecsElapsed()) / 1e6);
        return 0;
    }
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (scratch.path() + "/data").toUtf8());
    WriteLog(scratch.path() + "/data/sekvor/history", lines);
    const qint64 logBytes = QFileInfo(scratch.path() + "/data/sekvor/history/transfers.log").size();

    // COM2 is a pseudo-terminal nobody has stored a curve through: the
    // difference reads the whole log.
    const QString ports = scratch.path() + "/config/sekvor/ports";
    QDir().mkpath(ports);
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 ||
        ::symlink(::ttyname(slave), (ports + "/COM2").toLocal8Bit().constData()) != 0)
        return 1;

    QApplication app(argc, argv);
    // A box would wait for a click: said on standard error instead.
    sekvor::SetMessageBoxHook(
        [](sekvor::BoxKind, const QString& text) { std::fprintf(stderr, "box: %s\n", qPrintable(text)); });
    sekvor::AppWindows windows = sekvor::CreateAppWindows(
        std::make_unique<sekvor::VaComm>(sekvor::PortResolver(ports.toStdString(), false), &sekvor::OpenPosixDevice));
    sekvor::TfrmMain& main = *windows.frmMain;
    main.show();
    QApplication::processEvents();
    const long before = sekvor::test::StatusKiB("VmRSS");

    QObject probeTarget; // outlives the windows, which the last figure ends
    StallProbe probe(&probeTarget);
    probe.Take();
    QElapsedTimer t;
    t.start();
    main.HistorieClick();
    sekvor::HistoryWindow* w = main.HistoryWin();
    auto* table = w->findChild<QTableView*>(QStringLiteral("Table"));
    while (table->model()->rowCount() == 0 && t.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    table->viewport()->repaint(); // the rows drawn, not only known
    const double firstRows = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const double building = probe.Take(); // Qt's widgets made, laid out and painted: the same for any log
    while (w->Loading() && t.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double searchable = static_cast<double>(t.nsecsElapsed()) / 1e6;
    while (table->model()->rowCount() < w->Log()->Count() && t.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5); // the table given every row
    const double reading = probe.Take();                               // the readings taken in
    QApplication::processEvents();
    const long after = sekvor::test::StatusKiB("VmRSS");

    // A word typed letter by letter, then cleared back: each keystroke
    // filters all the rows.
    auto* search = w->findChild<QLineEdit*>(QStringLiteral("Search"));
    const QString word = QStringLiteral("dvořák 2026-0");
    std::vector<double> keystrokes;
    probe.Take();
    for (int round = 0; round < 3; ++round) {
        for (qsizetype i = 1; i <= word.size(); ++i) {
            t.restart();
            search->setText(word.left(i));
            table->viewport()->repaint();
            keystrokes.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        search->clear();
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    probe.Take();

    // Every row exported, read and written beside the window.
    const QString csv = scratch.path() + QStringLiteral("/export.csv");
    w->chooseCsvFile = [&](bool) { return csv; };
    probe.Take();
    t.restart();
    w->findChild<QPushButton*>(QStringLiteral("ExportCsv"))->click();
    while (w->Exporting() && t.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double exportMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const double exporting = probe.Take();
    const double exportMB = static_cast<double>(QFileInfo(csv).size()) / 1e6;
    QFile::remove(csv);

    // The window's thread while the user works in the main window.
    probe.Take();
    auto* field = main.findChild<QLineEdit*>(QStringLiteral("Edit3000"));
    field->setFocus();
    for (int i = 0; i < 8; ++i) {
        Key(field, Qt::Key_Backspace);
        Key(field, Qt::Key_0 + i, Qt::NoModifier, QString::number(i));
        Pump(5);
    }
    const double typing = probe.Take();
    QGuiApplication::clipboard()->setText(QStringLiteral("10\n15\n20\n24\n27\n29\n30\n32\n33\n34"));
    Key(field, Qt::Key_V, Qt::ControlModifier);
    Pump(50);
    Key(field, Qt::Key_Z, Qt::ControlModifier);
    Pump(50);
    const double pasting = probe.Take();
    Key(field, Qt::Key_V, Qt::ControlModifier); // ten values again, for "Přenos"
    Pump(50);
    probe.Take();
    main.findChild<QComboBox*>(QStringLiteral("ComboPortNum"))->setCurrentIndex(1);
    main.findChild<QPushButton*>(QStringLiteral("ButtonOpen"))->click();
    Pump(200);
    const double opening = probe.Take();

    w->findChild<QCheckBox*>(QStringLiteral("ShowDifference"))->setChecked(true);
    bool boxShown = false;
    sekvor::SetDifferenceBoxHook([&](const sekvor::DifferenceReport&) { return boxShown = true, false; });
    auto* prenos = main.findChild<QPushButton*>(QStringLiteral("btnPrenos"));
    for (int i = 0; i < 20 && !prenos->isEnabled(); ++i)
        Pump(50); // enabled at the next tick of the window's timer
    probe.Take();
    const Clock::time_point pressed = Clock::now();
    prenos->click();
    const double toBox = Ms(Clock::now() - pressed);
    const double transfer = probe.Take();

    // Closing while a reading goes on: the window goes at once.
    w->Reload();
    Pump(100);
    const Clock::time_point closing = Clock::now();
    delete w;
    const double closed = Ms(Clock::now() - closing);
    windows = sekvor::AppWindows{};

    std::printf("history window, %d log lines (%.0f MB): first rows %.0f ms (goal <= 200 ms), everything "
                "searchable %.0f ms (goal <= 3000 ms)\n",
                lines, static_cast<double>(logBytes) / 1e6, firstRows, searchable);
    std::printf("history search, a keystroke over %d rows: median %.1f ms, slowest %.1f ms (goal <= 50 ms)\n", lines,
                keystrokes[keystrokes.size() / 2], keystrokes.back());
    std::printf("history window memory: %.1f MiB more than without it (goal <= 150 MiB)\n",
                static_cast<double>(after - before) / 1024.0);
    std::printf("window's thread with %d log lines, longest stall: typing %.1f ms, pasting and undoing %.1f ms, "
                "opening the port %.1f ms, \"Přenos\" with the difference %.1f ms, the readings taken in %.1f ms "
                "(goal <= 16 ms each); the window built and shown with its first rows, as for any log: %.1f ms\n",
                lines, typing, pasting, opening, transfer, reading, building);
    std::printf("\"Přenos\" to the difference box through an adapter that never stored: %.0f ms%s; closing "
                "during a reading: %.1f ms (goal <= 16 ms)\n",
                toBox, boxShown ? "" : " (NO BOX)", closed);
    std::printf("export of every row (%.0f MB of CSV): %.1f s; the window's thread meanwhile, longest stall: %.1f ms "
                "(goal <= 16 ms)\n",
                exportMB, exportMs / 1000.0, exporting);
    PrintDiffFigures(scratch.path(), scratch.path() + "/data", lines,
                     QFileInfo(QString::fromLocal8Bit(::ttyname(slave))).canonicalFilePath());
    PrintLongNoteFigure();
    ::close(master);
    ::close(slave);
    return 0;
}
