// The Windows build's main window on a real COM port under Wine: the
// runner (scripts/test-windows) maps COM1 ... COM4 to Linux
// pseudo-terminals, with sekvor-sim answering on COM2, and checks the frame
// the simulator received. Here: the window sends, shows the unit's answer,
// keeps a restore point, and saves files byte for byte as on Linux.

#include "characteristic/reply.h"
#include "event_pump.h"
#include "ui/app_windows.h"
#include "ui/file_dialogs.h"
#include "ui/form_main.h"
#include "ui/message_box.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <windows.h>

namespace sekvor {
namespace {

using test::PumpUntil;

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The main window with %APPDATA% and %LOCALAPPDATA% in a fresh folder and
// its message boxes recorded.
struct Window {
    QTemporaryDir dir;
    QString roaming = dir.path() + "/Roaming";
    QString local = dir.path() + "/Local";
    QStringList boxes;
    AppWindows windows;

    Window()
    {
        qputenv("APPDATA", QDir::toNativeSeparators(roaming).toLocal8Bit());
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(local).toLocal8Bit());
        SetMessageBoxHook([this](BoxKind, const QString& text) { boxes << text; });
        windows = CreateAppWindows();
        Child<QTimer>("Timer1")->stop();
        windows.frmMain->show();
    }
    ~Window()
    {
        windows = AppWindows{};
        SetMessageBoxHook(nullptr);
        CharacteristicDialogs::SetHook(nullptr);
    }

    template <class T>
    T* Child(const char* name)
    {
        return windows.frmMain->findChild<T*>(QString::fromLatin1(name));
    }

    void SetWorkedExample()
    {
        const char* texts[] = {"10", "15", "20", "24", "27", "29", "30", "32", "33", "34"};
        for (int i = 0; i < BreakpointCount; ++i)
            Child<QLineEdit>(("Edit" + std::to_string(BreakpointSpeeds[i])).c_str())
                ->setText(QString::fromLatin1(texts[i]));
    }

    void ChoosePort(int index)
    {
        auto* combo = Child<QComboBox>("ComboPortNum");
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
};

TEST(WindowUnderWine, PrenosSendsTheFrameAndShowsTheUnitsAnswer)
{
    Window w;
    w.SetWorkedExample();
    w.ChoosePort(1); // COM2, where the simulated unit is
    w.Child<QPushButton>("ButtonOpen")->click();
    ASSERT_TRUE(w.boxes.isEmpty()) << w.boxes.join(" | ").toStdString();
    w.windows.frmMain->Timer1Timer();
    auto* prenos = w.Child<QPushButton>("btnPrenos");
    ASSERT_TRUE(prenos->isEnabled());
    prenos->click();
    ASSERT_TRUE(PumpUntil([&] { return !w.boxes.isEmpty(); }, 10000));
    EXPECT_EQ(w.boxes, QStringList{QString::fromUtf8(ReplyMessageText(ReplyMessage::Stored))});

    // The restore point under %LOCALAPPDATA%, and the log line naming COM2.
    const QDir history(w.local + "/sekvor/history");
    ASSERT_TRUE(PumpUntil([&] { return history.entryList({"*.txt"}, QDir::Files).size() == 1; }));
    const QString point = history.filePath(history.entryList({"*.txt"}, QDir::Files).front());
    EXPECT_EQ(ReadAll(point), QByteArray("10\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34"));
    EXPECT_TRUE(ReadAll(history.filePath("transfers.log")).contains("| COM2 | \\\\.\\COM2 | stored |"))
        << ReadAll(history.filePath("transfers.log")).toStdString();
    w.Child<QPushButton>("ButtonClose")->click();
}

// "Ulož jako..." writes the same bytes as the Linux build (CR LF, the
// texts as typed, no line end after the last), and "Otevři..." reads them
// back; the settings file goes to %APPDATA%\sekvor.
TEST(WindowUnderWine, SavedFilesAreTheLinuxBuildsBytesAndSettingsGoToAppData)
{
    QString saved;
    {
        Window w;
        saved = w.dir.path() + "/krivka.txt";
        w.SetWorkedExample();
        w.Child<QLineEdit>("Edit1000")->setText(QStringLiteral("1,5"));
        CharacteristicDialogs::SetHook([&](DialogKind, QFileDialog&) { return std::optional<QString>(saved); });
        w.ChoosePort(2);
        w.Child<QAction>("SaveAs")->trigger();
        EXPECT_EQ(ReadAll(saved), QByteArray("1,5\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34"));
        w.windows.frmMain->close();
        EXPECT_EQ(ReadAll(w.roaming + "/sekvor/Param.txt"), QFile::encodeName(saved) + "\r\n2");
        EXPECT_TRUE(w.boxes.isEmpty()) << w.boxes.join(" | ").toStdString();
    }
}

// On a Czech Windows the 8-bit texts are in Windows-1250, the system code
// page: the last file's name goes into Param.txt in it, as the old tool
// wrote it, and comes back from it.
TEST(WindowUnderWine, FileNamesInTheSettingsFileAreInTheSystemCodePage)
{
    if (::GetACP() != 1250)
        GTEST_SKIP() << "not a Czech code page (the runner sets LC_ALL=cs_CZ.UTF-8)";
    Window w;
    const QString curve = w.dir.path() + QStringLiteral("/k\u0159ivka.txt"); // křivka.txt
    QFile f(curve);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << curve.toStdString() << ": " << f.errorString().toStdString();
    f.write("10\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34");
    f.close();
    CharacteristicDialogs::SetHook([&](DialogKind, QFileDialog&) { return std::optional<QString>(curve); });
    w.Child<QAction>("Open1")->trigger();
    EXPECT_EQ(w.Child<QLineEdit>("Edit7000")->text(), QStringLiteral("34"));
    w.windows.frmMain->close();
    const QByteArray expected = w.dir.path().toLatin1() + "/k\xF8ivka.txt\r\n1";
    EXPECT_EQ(ReadAll(w.roaming + "/sekvor/Param.txt").toHex(' '), expected.toHex(' '));
    EXPECT_TRUE(w.boxes.isEmpty()) << w.boxes.join(" | ").toStdString();
}

// Until Sekvor has written its own settings, the old tool's file in
// c:\Program files is read (never written).
TEST(WindowUnderWine, TheOldToolsSettingsFileIsReadUntilSekvorHasItsOwn)
{
    const QString former = QStringLiteral("c:/Program files/Param.txt");
    QFile f(former);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << "the prefix's c:\\Program files is writable under Wine";
    f.write("c:\\krivky\\moje.txt\r\n3");
    f.close();
    {
        Window w;
        EXPECT_EQ(w.Child<QComboBox>("ComboPortNum")->currentIndex(), 3);
    }
    QFile::remove(former);
}

} // namespace
} // namespace sekvor

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // A fresh prefix started in another language may name a %TEMP% it has
    // not made yet.
    QDir().mkpath(QDir::tempPath());
    return RUN_ALL_TESTS();
}
