// Open, save and save as, and the settings file that carries the last file
// and the port to the next run.

#include "ui/file_dialogs.h"
#include "window_harness.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTest>

using namespace sekvor;
using namespace sekvor::test;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Answers every dialog with the next prepared name (an empty one cancels)
// and remembers which dialogs were shown.
struct DialogScript {
    std::vector<QString> answers;
    std::vector<DialogKind> shown;
    QStringList filters;
    QString suffix;
    QStringList preselected;

    DialogScript()
    {
        CharacteristicDialogs::SetHook([this](DialogKind kind, QFileDialog& d) -> std::optional<QString> {
            shown.push_back(kind);
            filters = d.nameFilters();
            suffix = d.defaultSuffix();
            const auto* nameEdit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            preselected = QStringList{d.directory().absolutePath(), nameEdit ? nameEdit->text() : QString()};
            if (answers.empty() || answers.front().isEmpty()) {
                if (!answers.empty())
                    answers.erase(answers.begin());
                return std::nullopt;
            }
            const QString name = answers.front();
            answers.erase(answers.begin());
            return name;
        });
    }
    ~DialogScript() { CharacteristicDialogs::SetHook(nullptr); }
};

QStringList Fields(WindowHarness& h)
{
    QStringList texts;
    for (int rpm : BreakpointSpeeds)
        texts << h.Field(rpm)->text();
    return texts;
}

} // namespace

class FilesTest : public QObject {
    Q_OBJECT

private slots:
    void saveAsWritesZeroForEmptyAndOpenBringsItBack()
    {
        WindowHarness h;
        DialogScript dialogs;
        const QString file = QString::fromStdString(h.ConfigHome()) + "/curve.txt";
        h.SetFields({"10", "15", "", "24", "27", "29", "30", "32", "33", "34,5"});
        dialogs.answers = {file};
        h.Child<QAction>("SaveAs")->trigger();
        QCOMPARE(ReadAll(file), QByteArray("10\r\n15\r\n0\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34,5"));
        QCOMPARE(h.Field(2000)->text(), QString()); // the field itself stays empty
        QCOMPARE(h.W().CurrentFileName, file);
        QCOMPARE(dialogs.filters, QStringList({"Text file (*.txt)", "All file (*.*)"}));
        QCOMPARE(dialogs.suffix, QStringLiteral("txt"));
        QCOMPARE(dialogs.preselected.value(1), QStringLiteral("Data"));

        h.SetFields({"", "", "", "", "", "", "", "", "", ""});
        dialogs.answers = {file};
        h.Child<QAction>("Open1")->trigger();
        QCOMPARE(Fields(h), QStringList({"10", "15", "0", "24", "27", "29", "30", "32", "33", "34,5"}));
        QCOMPARE(dialogs.filters, QStringList({"Text File (*.txt)", "All file (*.*)"}));
        QVERIFY(h.boxes.empty());
    }

    void saveAsksForANameUntilOneIsChosen()
    {
        WindowHarness h;
        DialogScript dialogs;
        const QString file = QString::fromStdString(h.ConfigHome()) + "/a.txt";
        h.SetFields({"1", "", "3", "4", "5", "6", "7", "8", "9", "10"});
        dialogs.answers = {QString(), file};
        h.W().SaveClick(); // cancelled: nothing happens
        QVERIFY(h.W().CurrentFileName.isEmpty());
        QVERIFY(!QFile::exists(file));
        h.W().SaveClick();
        h.Field(1500)->setText(QString());
        h.Field(1000)->setText(QStringLiteral("1.5"));
        h.W().SaveClick(); // now without a dialog, empty field unchanged
        QCOMPARE(dialogs.shown, (std::vector<DialogKind>{DialogKind::Save, DialogKind::Save}));
        QCOMPARE(ReadAll(file), QByteArray("1.5\r\n\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10"));
    }

    void openReadsAnyLineEnds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("fields");
        const QStringList ten{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
        QTest::newRow("CR LF") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10") << ten;
        QTest::newRow("LF, final line end") << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n") << ten;
        QTest::newRow("CR") << QByteArray("1\r2\r3\r4\r5\r6\r7\r8\r9\r10") << ten;
        QTest::newRow("twelve lines") << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12") << ten;
        QTest::newRow("five lines") << QByteArray("1\n2\n3\n4\n5")
                                    << QStringList({"1", "2", "3", "4", "5", "", "", "", "", ""});
        QTest::newRow("empty") << QByteArray() << QStringList({"", "", "", "", "", "", "", "", "", ""});
        QTest::newRow("long line whole") << QByteArray("123456789 too long\n2\n3\n4\n5\n6\n7\n8\n9\n10")
                                         << QStringList(
                                                {"123456789 too long", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
        QTest::newRow("from Windows") << QByteArray("10,5\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34")
                                      << QStringList({"10,5", "15", "20", "24", "27", "29", "30", "32", "33", "34"});
    }

    void openReadsAnyLineEnds()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, fields);
        WindowHarness h;
        DialogScript dialogs;
        const QString file = QString::fromStdString(h.ConfigHome()) + "/in.txt";
        WriteAll(file, content);
        h.SetFields({"x", "x", "x", "x", "x", "x", "x", "x", "x", "x"});
        dialogs.answers = {file};
        h.W().Open1Click();
        QCOMPARE(Fields(h), fields);
        QCOMPARE(h.W().CurrentFileName, file);
    }

    void cancelledOpenChangesNothing()
    {
        WindowHarness h;
        DialogScript dialogs;
        h.SetWorkedExample();
        dialogs.answers = {QString()};
        h.W().Open1Click();
        QCOMPARE(Fields(h).first(), QStringLiteral("10"));
        QVERIFY(h.W().CurrentFileName.isEmpty());
    }

    void aFileThatCannotBeWrittenIsReported()
    {
        WindowHarness h;
        DialogScript dialogs;
        const QString blocker = QString::fromStdString(h.ConfigHome()) + "/plain-file";
        WriteAll(blocker, "x");
        const QString file = blocker + "/curve.txt"; // below a file: no folder there
        h.SetWorkedExample();
        dialogs.answers = {file};
        h.W().SaveAsClick();
        QCOMPARE(h.boxes.size(), std::size_t{1});
        QCOMPARE(h.boxes.front().kind, BoxKind::Error);
        QVERIFY2(h.boxes.front().text.contains(QDir::toNativeSeparators(file)), qPrintable(h.boxes.front().text));
        QCOMPARE(h.W().CurrentFileName, file); // as the user chose it
        QCOMPARE(Fields(h).first(), QStringLiteral("10"));
    }

    void aFileThatCannotBeReadIsReported()
    {
        WindowHarness h;
        DialogScript dialogs;
        const QString folder = QString::fromStdString(h.ConfigHome()); // a folder reads as nothing
        h.SetWorkedExample();
        dialogs.answers = {folder};
        h.W().Open1Click();
        QCOMPARE(h.boxes.size(), std::size_t{1});
        QVERIFY(h.boxes.front().text.contains(folder));
        QCOMPARE(Fields(h).first(), QStringLiteral("10"));
        QVERIFY(h.W().CurrentFileName.isEmpty());
    }

    void thePortAndTheLastFileCarryOverToTheNextRun()
    {
        TempDir home;
        const QString file = QString::fromStdString(home.Path()) + "/curve.txt";
        {
            WindowHarness h(true, home.Path());
            DialogScript dialogs;
            h.SetWorkedExample();
            dialogs.answers = {file};
            h.W().SaveAsClick();
            h.ChoosePort(3); // "4"
            h.W().close();
        }
        const QString settings = QString::fromStdString(home.Path()) + "/sekvor/Param.txt";
        QCOMPARE(ReadAll(settings), (file + "\r\n3").toLocal8Bit());
        WindowHarness next(true, home.Path());
        DialogScript dialogs;
        QCOMPARE(next.Child<QComboBox>("ComboPortNum")->currentText(), QStringLiteral("4"));
        QCOMPARE(next.W().Comm().PortNum(), 4);
        QVERIFY(next.W().CurrentFileName.isEmpty()); // the first save asks again
        next.W().Open1Click();
        // The dialog starts in the folder of the last file, with it chosen.
        QCOMPARE(dialogs.preselected, QStringList({QString::fromStdString(home.Path()), "curve.txt"}));
    }

    void aRunWithoutAFileLeavesTheSettingsAlone()
    {
        TempDir home;
        const QString settings = QString::fromStdString(home.Path()) + "/sekvor/Param.txt";
        {
            WindowHarness h(true, home.Path());
            h.ChoosePort(0);
            h.W().close();
        }
        QVERIFY(!QFile::exists(settings));
        WriteAll(settings, "/old/file.txt\r\n2");
        {
            WindowHarness h(true, home.Path());
            h.ChoosePort(0);
            h.W().close();
        }
        QCOMPARE(ReadAll(settings), QByteArray("/old/file.txt\r\n2"));
    }

    void startUpReadsTheSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-" for no file
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("portNum");
        QTest::newRow("no file") << QByteArray("-") << "2" << 2;
        QTest::newRow("first entry") << QByteArray("/x.txt\r\n0") << "1" << 1;
        QTest::newRow("one line") << QByteArray("/x.txt") << "2" << 2;
        QTest::newRow("outside 0 to 3") << QByteArray("/x.txt\r\n7") << "" << 0;
        QTest::newRow("none selected") << QByteArray("/x.txt\r\n-1") << "" << 0;
        QTest::newRow("not a number") << QByteArray("/x.txt\r\nCOM3") << "2" << 2;
    }

    void startUpReadsTheSettingsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, entry);
        QFETCH(int, portNum);
        TempDir home;
        ::mkdir((home.Path() + "/sekvor").c_str(), 0700);
        if (content != "-")
            WriteAll(QString::fromStdString(home.Path()) + "/sekvor/Param.txt", content);
        WindowHarness h(true, home.Path());
        QCOMPARE(h.Child<QComboBox>("ComboPortNum")->currentText(), entry);
        QCOMPARE(h.W().Comm().PortNum(), portNum);
        if (portNum == 0) {
            h.Click("ButtonOpen");
            QCOMPARE(h.boxes.back().text, QStringLiteral("Invalid port number (COM0)"));
        }
    }

    void settingsThatCannotBeWrittenAreNotReported()
    {
        TempDir home;
        WriteAll(QString::fromStdString(home.Path()) + "/sekvor", "a file where the folder should be");
        WindowHarness h(true, home.Path());
        DialogScript dialogs;
        const QString file = QString::fromStdString(home.Path()) + "/c.txt";
        dialogs.answers = {file};
        h.W().SaveAsClick();
        h.W().close();
        QVERIFY(h.boxes.empty());
    }

    void throughTheRealFileDialog()
    {
        WindowHarness h;
        const QString folder = QString::fromStdString(h.ConfigHome());
        h.SetWorkedExample();
        QStringList filters;
        QTimer::singleShot(100, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            filters = d->nameFilters();
            d->setDirectory(folder);
            // Typed as a user would, without an extension: "txt" is added.
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("curve"));
            static_cast<QDialog*>(d)->accept(); // as the OK button does
        });
        h.W().SaveAsClick();
        QCOMPARE(filters, QStringList({"Text file (*.txt)", "All file (*.*)"}));
        QCOMPARE(h.W().CurrentFileName, folder + "/curve.txt");
        QCOMPARE(ReadAll(folder + "/curve.txt"),
                 QByteArray("10\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34"));
    }
};

int main(int argc, char** argv)
{
    sekvor::test::ProcessConfigHome home;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sekvor"));
    QLocale::setDefault(QLocale::c());
    FilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "files_test.moc"
