#pragma once

// A main window with its three companions, wired to a private config
// folder and port folder, with message boxes recorded instead of shown and
// the tick stopped so that tests run it by hand.

#include "curves.h"
#include "serial/backend_posix.h"
#include "temp_dir.h"
#include "ui/dgraf.h"
#include "ui/form_main.h"
#include "ui/frm_info.h"
#include "ui/napoveda.h"
#include "ui/window_set.h"
#include "widgets/message_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <optional>
#include <utility>
#include <vector>

namespace sekvor::test {

struct ShownBox {
    BoxKind kind;
    QString text;
    bool operator==(const ShownBox&) const = default;
};

class WindowHarness {
public:
    // configHome: start with the config folder of an earlier run (its
    // settings file); by default a fresh one.
    // system: the /dev and /sys the port list looks at (a fake tree); none
    // by default, so that no test can reach a real device.
    // opener: how the port opens its device (a test may wrap the real one
    // to see what the window asks for).
    explicit WindowHarness(bool recordBoxes = true, std::string configHome = {},
                           std::optional<SystemTree> system = std::nullopt,
                           VaComm::DeviceOpener opener = &OpenPosixDevice)
        : home_(configHome.empty() ? dir_.Path() : configHome), ports_(home_ + "/sekvor/ports")
    {
        previousHome_ = qgetenv("XDG_CONFIG_HOME");
        previousData_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", home_.c_str());
        qputenv("XDG_DATA_HOME", (home_ + "/data").c_str()); // the transfer history
        ::mkdir((home_ + "/sekvor").c_str(), 0700);
        ::mkdir(ports_.c_str(), 0700);
        if (recordBoxes)
            SetMessageBoxHook([this](BoxKind kind, const QString& text) { boxes.push_back({kind, text}); });
        windows =
            CreateAppWindows(std::make_unique<VaComm>(PortResolver(ports_, std::move(system)), std::move(opener)));
        Child<QTimer>("Timer1")->stop();
    }

    ~WindowHarness()
    {
        windows = AppWindows{};
        SetMessageBoxHook(nullptr);
        qputenv("XDG_CONFIG_HOME", previousHome_);
        qputenv("XDG_DATA_HOME", previousData_);
    }

    TfrmMain& W() { return *windows.frmMain; }
    const std::string& Ports() const { return ports_; }
    const std::string& ConfigHome() const { return home_; }
    QString HistoryFolder() const { return QString::fromStdString(home_) + "/data/sekvor/history"; }

    template <class T>
    T* Child(const char* name)
    {
        return W().findChild<T*>(QString::fromLatin1(name));
    }

    QLineEdit* Field(int rpm) { return Child<QLineEdit>(("Edit" + std::to_string(rpm)).c_str()); }

    void SetFields(const std::vector<QString>& texts)
    {
        for (int i = 0; i < BreakpointCount; ++i)
            Field(BreakpointSpeeds[i])->setText(texts[i]);
    }

    void SetWorkedExample()
    {
        std::vector<QString> texts;
        for (const std::string& t : WorkedExample())
            texts.push_back(QString::fromStdString(t));
        SetFields(texts);
    }

    // Chooses a list entry as the user does, which runs the change handler.
    void ChoosePort(int index)
    {
        auto* combo = Child<QComboBox>("ComboPortNum");
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    void Click(const char* button) { Child<QPushButton>(button)->click(); }

    QStringList LogLines()
    {
        const QString text = W().findChild<QWidget*>(QStringLiteral("Memo1"))->property("plainText").toString();
        return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
    }

    std::vector<ShownBox> boxes;
    AppWindows windows;

private:
    TempDir dir_;
    QByteArray previousHome_;
    QByteArray previousData_;
    std::string home_;
    std::string ports_;
};

} // namespace sekvor::test
