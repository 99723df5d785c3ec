// Sekvor: programs the ignition-advance curve of an ignition control unit.

#include "base/termination_signals.h"
#include "ui/app_style.h"
#include "ui/close_on_signal.h"
#include "ui/form_main.h"
#include "ui/qt_translation.h"
#include "ui/window_set.h"

#include <QApplication>
#include <QSysInfo>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt prints a page of plugin errors and aborts; one line
// that says what to do serves better. Windows always has its desktop.
bool DisplayAvailable()
{
    if (QSysInfo::kernelType() == QLatin1String("winnt"))
        return true;
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv)
{
    sekvor::TakeOverProcessSignals(); // before Qt starts any thread
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "sekvor: no display found (DISPLAY is not set); without one, run it as "
                     "'xvfb-run -a %s' (Debian package xvfb).\n",
                     argv[0]);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sekvor"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    // One look everywhere: the pixel layout was made for a classic style.
    QApplication::setStyle(sekvor::MakeAppStyle());
    sekvor::InstallQtTranslation(app); // the dialogs' own words; ours stay as they are

    sekvor::AppWindows windows = sekvor::CreateAppWindows();
    sekvor::CloseOnTerminationSignals(windows.frmMain.get());
    windows.frmMain->show();
    return QApplication::exec();
}
