// The history window over a log of 100,000 transfers: the time from asking
// for the window to its first rows on the screen, the time of the search
// at each keystroke, and the memory the window adds. Prints three lines
// with their goals. Runs in a scratch data folder of its own.
//
//   history_bench [lines]

#include "process_counts.h"
#include "ui/form_main.h"
#include "workshop/history_window.h"
#include "ui/window_set.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Lines as the program writes them: adapters, outcomes and notes vary.
void WriteLog(const QString& folder, int lines)
{
    QDir().mkpath(folder);
    QFile f(folder + "/transfers.log");
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    const char* const adapters[] = {"FTDI FT232R USB UART A10K3BZ9", "1a86 USB Serial", "Prolific PL2303 B7"};
    const char* const notes[] = {"Octavia 1.6 p. Novák", "Fabia, zákazník Dvořák, klepání", "", "zkušební stav"};
    QByteArray bytes;
    for (int i = 0; i < lines; ++i) {
        const bool stored = i % 3 != 0;
        bytes += QStringLiteral(
                     "2026-%1-%2 %3:%4:%5 | COM%6 | /dev/ttyUSB%7 | %8 | %9 | id=%10 | adapter=%11 | note=%12 %13\n")
                     .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                     .arg(i % 24, 2, 10, QLatin1Char('0'))
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(1 + i % 4)
                     .arg(i % 3)
                     .arg(stored ? QStringLiteral("stored") : QStringLiteral("no answer"))
                     .arg(stored ? QStringLiteral("2026-12-16 14-03-27.txt") : QString())
                     .arg(i, 16, 16, QLatin1Char('0'))
                     .arg(QString::fromUtf8(adapters[i % 3]))
                     .arg(QString::fromUtf8(notes[i % 4]))
                     .arg(i)
                     .toUtf8();
    }
    f.write(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (scratch.path() + "/data").toUtf8());
    WriteLog(scratch.path() + "/data/sekvor/history", lines);

    QApplication app(argc, argv);
    sekvor::AppWindows windows = sekvor::CreateAppWindows();
    windows.frmMain->show();
    QApplication::processEvents();
    const long before = sekvor::test::StatusKiB("VmRSS");

    QElapsedTimer t;
    t.start();
    windows.frmMain->HistorieClick();
    sekvor::HistoryWindow* w = windows.frmMain->HistoryWin();
    auto* table = w->findChild<QTableView*>(QStringLiteral("Table"));
    while (table->model()->rowCount() == 0 && t.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    table->viewport()->repaint(); // the rows drawn, not only known
    const double firstRows = static_cast<double>(t.nsecsElapsed()) / 1e6;
    QApplication::processEvents();
    const long after = sekvor::test::StatusKiB("VmRSS");

    // A word typed letter by letter, then cleared back: each keystroke
    // filters all the rows.
    auto* search = w->findChild<QLineEdit*>(QStringLiteral("Search"));
    const QString word = QStringLiteral("dvořák 2026-0");
    std::vector<double> keystrokes;
    for (int round = 0; round < 3; ++round) {
        for (int i = 1; i <= word.size(); ++i) {
            t.restart();
            search->setText(word.left(i));
            table->viewport()->repaint();
            keystrokes.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        search->clear();
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf("history window, %d log lines: first rows %.0f ms (goal < 200 ms)\n", lines, firstRows);
    std::printf("history search, a keystroke over %d rows: median %.1f ms, slowest %.1f ms (goal < 50 ms)\n", lines,
                keystrokes[keystrokes.size() / 2], keystrokes.back());
    std::printf("history window memory: %.1f MiB more than without it (goal < 50 MiB)\n",
                static_cast<double>(after - before) / 1024.0);
    return 0;
}
