// Start-up probe: shows either Sekvor's windows or a bare Qt Widgets window,
// prints the wall-clock time of the first paint and the peak memory, and
// exits. bench/run subtracts the time it started the process.
//
//   startup_probe sekvor|label|bare
//
// "label" is a Qt window showing one Czech label: the yardstick for the
// instructions Sekvor executes before its first paint (bench/run).

#include "process_counts.h"
#include "ui/app_style.h"
#include "ui/form_main.h"
#include "ui/window_set.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            // Let the paint finish, then report and leave at once: tearing
            // the windows down is no part of the start, and callgrind
            // (bench/run) counts until the process ends.
            QTimer::singleShot(0, [ns] {
                std::printf("%lld %ld\n", static_cast<long long>(ns), sekvor::test::StatusKiB("VmHWM"));
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    const bool sekvor = argc > 1 && std::strcmp(argv[1], "sekvor") == 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sekvor"));
    QApplication::setStyle(sekvor::MakeAppStyle());
    FirstPaint probe;
    if (sekvor) {
        sekvor::AppWindows windows = sekvor::CreateAppWindows();
        windows.frmMain->installEventFilter(&probe);
        windows.frmMain->show();
        return QApplication::exec();
    }
    QWidget bare;
    bare.resize(366, 349);
    if (argc > 1 && std::strcmp(argv[1], "label") == 0) {
        auto* label = new QLabel(QStringLiteral("Předstih zážehu"), &bare);
        label->move(8, 8);
    }
    bare.installEventFilter(&probe);
    bare.show();
    return QApplication::exec();
}
