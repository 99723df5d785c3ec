// The transfer as the user feels it: from the click on "Přenos" to the 93rd
// byte readable at the unit's end of the line, and from the unit's reply
// byte to its message box. Runs the real main window (offscreen) against a
// pseudo-terminal that plays the unit.
//
//   transfer_bench [repetitions]

#include "serial/backend_posix.h"
#include "ui/form_main.h"
#include "ui/window_set.h"
#include "widgets/message_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::atoi(argv[1]) : 100;

    char dir[] = "/tmp/sekvor-transfer-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return 1;
    const std::string ports = std::string(dir) + "/ports";
    // Restore points go to the scratch folder, not the user's history.
    qputenv("XDG_DATA_HOME", QByteArray(dir) + "/data");
    ::mkdir(ports.c_str(), 0700);
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 ||
        ::symlink(::ttyname(slave), (ports + "/COM2").c_str()) != 0)
        return 1;

    Clock::time_point boxShown;
    QEventLoop loop;
    sekvor::SetMessageBoxHook([&](sekvor::BoxKind, const QString&) {
        boxShown = Clock::now();
        loop.quit();
    });
    sekvor::AppWindows windows = sekvor::CreateAppWindows(
        std::make_unique<sekvor::VaComm>(sekvor::PortResolver(ports, false), &sekvor::OpenPosixDevice));
    sekvor::TfrmMain& w = *windows.frmMain;
    const char* values[] = {"10", "15", "20", "24", "27", "29", "30", "32", "33", "34"};
    const char* names[] = {"Edit1000", "Edit1500", "Edit2000", "Edit2500", "Edit3000",
                           "Edit3500", "Edit4000", "Edit5000", "Edit6000", "Edit7000"};
    for (int i = 0; i < 10; ++i)
        w.findChild<QLineEdit*>(QString::fromLatin1(names[i]))->setText(QString::fromLatin1(values[i]));
    w.findChild<QPushButton*>(QStringLiteral("ButtonOpen"))->click();
    w.Timer1Timer();
    auto* prenos = w.findChild<QPushButton*>(QStringLiteral("btnPrenos"));

    std::vector<double> clickToLastByte;
    std::vector<double> replyToBox;
    for (int i = 0; i < reps; ++i) {
        const Clock::time_point click = Clock::now();
        prenos->click();
        // The unit's end: wait until all 93 bytes can be read.
        for (int queued = 0; queued < 93;) {
            pollfd p{master, POLLIN, 0};
            ::poll(&p, 1, 1000);
            ::ioctl(master, FIONREAD, &queued);
        }
        clickToLastByte.push_back(Ms(Clock::now() - click));
        char frame[93];
        if (::read(master, frame, sizeof frame) != 93)
            return 1;

        QTimer ceiling;
        ceiling.setSingleShot(true);
        QObject::connect(&ceiling, &QTimer::timeout, &loop, &QEventLoop::quit);
        ceiling.start(2000);
        const Clock::time_point reply = Clock::now();
        if (::write(master, "\x03", 1) != 1)
            return 1;
        loop.exec();
        replyToBox.push_back(Ms(boxShown - reply));
        // The restore point is written once the box is up; let it finish
        // before the next round, as it does while a user reads the box.
        QCoreApplication::processEvents();
    }
    std::printf("click on Přenos -> 93rd byte at the unit: median %.3f ms (goal < 2 ms)\n", Median(clickToLastByte));
    std::printf("reply byte -> message box: median %.3f ms (goal < 5 ms)\n", Median(replyToBox));

    windows = sekvor::AppWindows{};
    ::close(master);
    ::close(slave);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
