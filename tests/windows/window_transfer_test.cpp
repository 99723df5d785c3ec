// The Windows build's main window on a real COM port under Wine: the
// runner (scripts/test-windows) maps COM1 ... COM4 to Linux
// pseudo-terminals, with sekvor-sim answering on COM2, and checks the frame
// the simulator received. Here: the window sends, shows the unit's answer,
// keeps a restore point, and saves files byte for byte as on Linux.

#include "characteristic/reply.h"
#include "event_pump.h"
#include "files/transfer_history.h"
#include "ui/file_dialogs.h"
#include "ui/form_main.h"
#include "ui/qt_translation.h"
#include "ui/window_set.h"
#include "widgets/message_box.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <windows.h>

namespace sekvor {
namespace {

using test::PumpUntil;

// Letters no 8-bit code page of Europe holds: a curve folder named so
// shows whether a name goes through the code page anywhere.
const QString Foreign = QStringLiteral("\u66f2\u7dda"); // 曲線

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Set wide, as Windows keeps the environment, so that names outside the
// code page arrive whole; an empty value unsets.
void SetVariable(const wchar_t* name, const QString& value)
{
    ::_wputenv_s(name, QDir::toNativeSeparators(value).toStdWString().c_str());
}

const QString WorkedExample = QStringLiteral("10\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34");

// The main window with %APPDATA% and %LOCALAPPDATA% in a fresh folder (or
// one named in), and its message boxes recorded.
struct Window {
    QTemporaryDir dir;
    QString roaming = dir.path() + "/Roaming";
    QString local = dir.path() + "/Local";
    QStringList boxes;
    AppWindows windows;

    explicit Window(const QString& roamingFolder = {}, const QString& localFolder = {})
    {
        if (!roamingFolder.isEmpty())
            roaming = roamingFolder;
        if (!localFolder.isEmpty())
            local = localFolder;
        SetVariable(L"APPDATA", roaming);
        SetVariable(L"LOCALAPPDATA", local);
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
        // The native name, as the old program wrote it.
        EXPECT_EQ(ReadAll(w.roaming + "/sekvor/Param.txt"), QDir::toNativeSeparators(saved).toLocal8Bit() + "\r\n2");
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
    const QByteArray expected = QDir::toNativeSeparators(w.dir.path()).toLatin1() + "\\k\xF8ivka.txt\r\n1";
    EXPECT_EQ(ReadAll(w.roaming + "/sekvor/Param.txt").toHex(' '), expected.toHex(' '));
    EXPECT_TRUE(w.boxes.isEmpty()) << w.boxes.join(" | ").toStdString();
}

// Until Sekvor has written its own settings, the old program's file is
// read: the one it wrote in c:\Program files, or the copy Windows kept in
// the user's VirtualStore when it could not write there; the first that
// exists, in this order. None of them is ever written.
TEST(WindowUnderWine, TheOldProgramsSettingsAreReadUntilSekvorHasItsOwn)
{
    struct Case {
        const char* where;
        QStringList files; // relative to %LOCALAPPDATA%, or absolute
        int expectedPort;
    };
    const Case cases[] = {
        {"c:\\Program files", {"c:/Program files/Param.txt"}, 3},
        {"VirtualStore\\Program Files", {"VirtualStore/Program Files/Param.txt"}, 3},
        {"VirtualStore\\Program Files (x86)", {"VirtualStore/Program Files (x86)/Param.txt"}, 3},
        {"c:\\Program files and VirtualStore",
         {"c:/Program files/Param.txt", "VirtualStore/Program Files/Param.txt"},
         1},
        {"both VirtualStore copies",
         {"VirtualStore/Program Files/Param.txt", "VirtualStore/Program Files (x86)/Param.txt"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QTemporaryDir local;
        QStringList paths;
        for (int i = 0; i < c.files.size(); ++i) {
            paths << (QDir::isAbsolutePath(c.files[i]) ? c.files[i] : local.path() + "/" + c.files[i]);
            // The first holds the port expected, later ones another.
            ASSERT_TRUE(
                WriteAll(paths.back(), "c:\\krivky\\moje.txt\r\n" + QByteArray::number(i == 0 ? c.expectedPort : 0)));
        }
        {
            Window w({}, local.path());
            EXPECT_EQ(w.Child<QComboBox>("ComboPortNum")->currentIndex(), c.expectedPort);
            // A file opened: the settings are written at close, into Sekvor's own file only.
            const QString curve = w.dir.path() + "/k.txt";
            ASSERT_TRUE(WriteAll(curve, WorkedExample.toLatin1()));
            CharacteristicDialogs::SetHook([&](DialogKind, QFileDialog&) { return std::optional<QString>(curve); });
            w.Child<QAction>("Open1")->trigger();
            w.windows.frmMain->close();
            EXPECT_TRUE(QFile::exists(w.roaming + "/sekvor/Param.txt"));
        }
        for (int i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(ReadAll(paths[i]), "c:\\krivky\\moje.txt\r\n" + QByteArray::number(i == 0 ? c.expectedPort : 0));
            QFile::remove(paths[i]);
        }
    }
}

// Both forms of a file name in Param.txt lead the dialogs to its folder:
// the native one Sekvor and the old program write, and the '/' one Sekvor
// wrote before.
TEST(WindowUnderWine, TheSettingsFilesNameIsReadWithEitherSeparator)
{
    for (const bool native : {true, false}) {
        Window w;
        const QString folder = w.dir.path() + "/krivky";
        QDir().mkpath(folder);
        const QString name = folder + "/moje.txt";
        ASSERT_TRUE(WriteAll(w.roaming + "/sekvor/Param.txt",
                             (native ? QDir::toNativeSeparators(name) : name).toLocal8Bit() + "\r\n1"));
        w.windows = AppWindows{};
        w.windows = CreateAppWindows();
        QString start;
        CharacteristicDialogs::SetHook([&](DialogKind, QFileDialog& d) {
            start = d.directory().absolutePath();
            return std::optional<QString>();
        });
        w.Child<QAction>("Open1")->trigger();
        EXPECT_EQ(start, folder) << (native ? "native" : "with /");
    }
}

// A curve in a folder named outside the code page opens, and so does the
// settings file in a profile named so; only the files' contents follow the
// code page.
TEST(WindowUnderWine, NamesOutsideTheCodePageOpen)
{
    QTemporaryDir top;
    const QString roaming = top.path() + "/" + Foreign + "/Roaming";
    QString curve;
    {
        Window w(roaming);
        curve = w.dir.path() + "/" + Foreign + "/k.txt";
        ASSERT_TRUE(WriteAll(curve, WorkedExample.toLatin1()));
        CharacteristicDialogs::SetHook([&](DialogKind, QFileDialog&) { return std::optional<QString>(curve); });
        w.Child<QAction>("Open1")->trigger();
        EXPECT_TRUE(w.boxes.isEmpty()) << w.boxes.join(" | ").toStdString();
        EXPECT_EQ(w.Child<QLineEdit>("Edit7000")->text(), QStringLiteral("34"));
        w.ChoosePort(3);
        w.windows.frmMain->close();
        ASSERT_TRUE(QFile::exists(roaming + "/sekvor/Param.txt"));
    }
    Window again(roaming); // reads the settings from the profile named so
    EXPECT_EQ(again.Child<QComboBox>("ComboPortNum")->currentIndex(), 3);
}

// %LOCALAPPDATA% unset: the restore points go to the shell's own local
// folder, not to the roaming one.
TEST(WindowUnderWine, WithoutLocalAppDataTheLocalFolderIsTheShells)
{
    QTemporaryDir dir;
    SetVariable(L"APPDATA", dir.path() + "/Roaming");
    SetVariable(L"LOCALAPPDATA", QString());
    const QString history = HistoryFolder();
    EXPECT_FALSE(history.startsWith(dir.path())) << history.toStdString();
    EXPECT_TRUE(history.endsWith("/AppData/Local/sekvor/history")) << history.toStdString();
}

// Qt's own words in the system's language (Czech here, as the runner sets
// it), from the translation built into the program; the program's own
// texts stay as they are.
TEST(WindowUnderWine, TheFileDialogsSpeakTheSystemsLanguage)
{
    if (::GetACP() != 1250)
        GTEST_SKIP() << "not a Czech system (the runner sets LC_ALL=cs_CZ.UTF-8)";
    Window w;
    QString title, cancel, filter;
    CharacteristicDialogs::SetHook([&](DialogKind, QFileDialog& d) {
        title = d.windowTitle();
        auto* buttons = d.findChild<QDialogButtonBox*>();
        cancel = buttons && buttons->button(QDialogButtonBox::Cancel)
                     ? buttons->button(QDialogButtonBox::Cancel)->text()
                     : QString();
        filter = d.nameFilters().front();
        return std::optional<QString>();
    });
    w.Child<QAction>("Open1")->trigger();
    EXPECT_EQ(title, QStringLiteral("Otev\u0159\u00edt")); // Otevřít
    EXPECT_EQ(cancel, QStringLiteral("Zru\u0161it"));      // Zrušit
    EXPECT_EQ(filter, QStringLiteral("Text File (*.txt)"));
    EXPECT_EQ(w.Child<QPushButton>("ButtonOpen")->text(), QStringLiteral("Otev\u0159i")); // Otevři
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
    sekvor::InstallQtTranslation(app); // as the program does
    return RUN_ALL_TESTS();
}
