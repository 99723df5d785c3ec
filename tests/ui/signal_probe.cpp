// A Sekvor process for the signal tests: the real windows and the real
// signal handling, with a characteristic file already opened (through the
// dialog hook) and the port entry "4" chosen, so that the settings file
// shows whether the close path ran.
//   signal_probe FILE [stuck]
// "stuck" keeps the GUI thread busy after start, as a long operation would.

#include "base/termination_signals.h"
#include "serial/va_comm.h"
#include "ui/close_on_signal.h"
#include "ui/file_dialogs.h"
#include "ui/form_main.h"
#include "ui/window_set.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    sekvor::TakeOverProcessSignals();
    if (argc < 2)
        return 64;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sekvor"));
    const QString file = QString::fromLocal8Bit(argv[1]);
    const bool stuck = argc > 2 && std::strcmp(argv[2], "stuck") == 0;

    sekvor::AppWindows windows = sekvor::CreateAppWindows();
    sekvor::CloseOnTerminationSignals(windows.frmMain.get());
    sekvor::CharacteristicDialogs::SetHook(
        [file](sekvor::DialogKind, QFileDialog&) -> std::optional<QString> { return file; });
    windows.frmMain->Open1Click();
    auto* combo = windows.frmMain->findChild<QComboBox*>(QStringLiteral("ComboPortNum"));
    combo->setCurrentIndex(3);
    windows.frmMain->ComboPortNumChange();
    windows.frmMain->show();
    QTimer::singleShot(0, [stuck] {
        std::printf("ready\n");
        std::fflush(stdout);
        while (stuck)
            ::pause(); // a signal interrupts it and comes straight back
    });
    return QApplication::exec();
}
