// Open, save and save as, and the settings file that carries the last file
// and the port to the next run.

#include "event_pump.h"
#include "temp_dir.h"
#include "ui/file_dialogs.h"
#include "window_harness.h"
#include "window_test_main.h"

#include <QAction>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

// Checks how the ten breakpoint fields are opened from and saved to text files, and how the last
// file name and the port reach the next run, by working the real window and then comparing bytes
// on disk. DialogScript hooks into CharacteristicDialogs and supplies prepared names; tests that
// need the real QFileDialog set no hook and drive it from a timer while the command blocks.
// MakeSpecialFile and FileSizeLimit produce odd input and failing writes. Tests about a second run
// give two harnesses the same TempDir, and the first must be gone before the second starts.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // The marker keeps a missing file apart from an empty one, which would otherwise both read as
    // no bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Replaces whatever the file held. The folder must exist, as none is created; the bytes are on
// disk when this returns, because the QFile closes at the end of the scope.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failure is recorded for the running test, but the return leaves this helper alone and the
    // caller goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Answers every dialog with the next prepared name (an empty one cancels)
// and remembers which dialogs were shown.
struct DialogScript {
    // Used from the front, one name for each dialog, so the order must match the order of the
    // commands in the test.
    std::vector<QString> answers;
    std::vector<DialogKind> shown;
    // This and the two fields below hold what the latest dialog showed; each new dialog overwrites
    // them.
    QStringList filters;
    QString suffix;
    // Two entries: the folder the dialog starts in, then the text of its name field.
    QStringList preselected;

    DialogScript()
    {
        // The hook keeps a pointer to this object, so a script has to stay where it was built. It
        // is set for the whole class of dialogs, so a second script alive at the same time would
        // replace the first.
        CharacteristicDialogs::SetHook([this](DialogKind kind, QFileDialog& d) -> std::optional<QString> {
            shown.push_back(kind);
            filters = d.nameFilters();
            suffix = d.defaultSuffix();
            // "fileNameEdit" is the object name inside Qt's own dialog; if there is no such child,
            // the name is recorded as empty.
            const auto* nameEdit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            preselected = QStringList{d.directory().absolutePath(), nameEdit ? nameEdit->text() : QString()};
            // A spent script cancels just as an empty name does, but only a queued empty name is
            // removed. With {"", file} the first dialog is cancelled and the second gets file;
            // with no answers left every further dialog is cancelled.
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
    // Without this the hook would go on using a destroyed object in the next test that opens a
    // dialog.
    ~DialogScript() { CharacteristicDialogs::SetHook(nullptr); }
};

// A file no window may wait on or swallow: "fifo", "zero" (a link to
// /dev/zero) or "huge" (a sparse regular file past the read cap).
void MakeSpecialFile(const QString& path, const QByteArray& kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == "fifo") {
        // mkfifo and symlink both fail if the path already exists, so the name must be new.
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == "zero") {
        QCOMPARE(::symlink("/dev/zero", name.constData()), 0);
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 2097152 bytes, twice the 1 MiB that the error text gives as the limit; resize sets the
        // length without writing the content.
        QVERIFY(f.resize(2 * 1024 * 1024));
    }
}

// Every write to a regular file past `bytes` fails with EFBIG while this
// lives: the file-size limit with SIGXFSZ ignored, as a full disk fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process; with the signal ignored, the write returns an error
        // that the program can handle.
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        // Only the soft limit goes down. The hard limit keeps its old value, so the destructor may
        // raise the soft one again without special rights.
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }

private:
    // The limit and the handler from before, put back by the destructor; instances that overlap
    // must therefore end in reverse order.
    rlimit old_{};
    sighandler_t oldHandler_ = nullptr;
};

QStringList FolderEntries(const QString& folder)
{
    // Hidden and system entries are included so that a leftover temporary file shows whatever its
    // name. Folders are left out, so "sekvor" does not appear beside curve.txt, and sorting by
    // name gives a list that can be compared.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The texts as shown, in the order of BreakpointSpeeds, so first() is the 1000 rpm field and
// last() the 7000 rpm one.
QStringList Fields(WindowHarness& h)
{
    QStringList texts;
    for (int rpm : BreakpointSpeeds)
        texts << h.Field(rpm)->text();
    return texts;
}

} // namespace

// A slot ending in _data fills the rows for the test of the same name, which QTest then runs once
// for each row. QFETCH gets the columns by name and type, so both must match addColumn.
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
        // CR LF stands between the lines and not after the last. The empty 2000 rpm field became
        // 0, and "34,5" keeps its comma because the field goes out as text.
        QCOMPARE(ReadAll(file), QByteArray("10\r\n15\r\n0\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34,5"));
        QCOMPARE(h.Field(2000)->text(), QString()); // the field itself stays empty
        QCOMPARE(h.W().CurrentFileName, file);
        QCOMPARE(dialogs.filters, QStringList({"Text file (*.txt)", "All file (*.*)"}));
        QCOMPARE(dialogs.suffix, QStringLiteral("txt"));
        // With no file so far the dialog suggests "Data"; index 1 is the name, index 0 the folder.
        QCOMPARE(dialogs.preselected.value(1), QStringLiteral("Data"));

        // Cleared first, so the values checked below can only have come from the file.
        h.SetFields({"", "", "", "", "", "", "", "", "", ""});
        dialogs.answers = {file};
        h.Child<QAction>("Open1")->trigger();
        QCOMPARE(Fields(h), QStringList({"10", "15", "0", "24", "27", "29", "30", "32", "33", "34,5"}));
        // The first label differs between the dialogs: "Text File" when opening, "Text file" when
        // saving.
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
        // Three saves but two dialogs: the cancelled one and the one that got a name. The third
        // save used CurrentFileName.
        QCOMPARE(dialogs.shown, (std::vector<DialogKind>{DialogKind::Save, DialogKind::Save}));
        // Plain save writes an empty field as an empty line, where save as writes 0. The two line
        // ends in a row keep the later values on their own lines.
        QCOMPARE(ReadAll(file), QByteArray("1.5\r\n\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10"));
    }

    // The name "Ulož" writes to goes with the fields through undo and redo:
    // undoing "Otevři..." never writes the earlier fields over that file.
    void undoingAnOpenBringsBackTheName()
    {
        WindowHarness h;
        DialogScript dialogs;
        const QString a = QString::fromStdString(h.ConfigHome()) + "/a.txt";
        const QString b = QString::fromStdString(h.ConfigHome()) + "/b.txt";
        const QByteArray bytesB("11\r\n12\r\n13\r\n14\r\n15\r\n16\r\n17\r\n18\r\n19\r\n20");
        WriteAll(a, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10");
        WriteAll(b, bytesB);
        dialogs.answers = {a, b};
        h.W().Open1Click();
        h.W().Open1Click();
        // One undo takes back the whole second open, all ten fields and the name together, not a
        // single field.
        h.W().UndoFields(); // back to a's fields
        QCOMPARE(h.W().CurrentFileName, a);
        h.Field(1000)->setText(QStringLiteral("1.5"));
        h.W().SaveClick();
        // The save after the undo must go to a; if the name had stayed at b, this file would now
        // hold a's values.
        QCOMPARE(ReadAll(b), bytesB);
        QCOMPARE(ReadAll(a), QByteArray("1.5\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10"));
        // The text set by the test and the save in between do not use up the redo step: b is still
        // there to go forward to.
        h.W().RedoFields();
        QCOMPARE(h.W().CurrentFileName, b);
        h.W().UndoFields();
        // Two opens need two undos: the first leaves b for a, the second leaves a for the state
        // without a file.
        h.W().UndoFields(); // before any file: "Ulož" asks for a name
        QVERIFY(h.W().CurrentFileName.isEmpty());
        h.W().SaveClick();
        // Both answers went to the two opens, so the dialog of this last save is cancelled and
        // nothing is written.
        QCOMPARE(dialogs.shown, (std::vector<DialogKind>{DialogKind::Open, DialogKind::Open, DialogKind::Save}));
    }

    void openReadsAnyLineEnds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("fields");
        const QStringList ten{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
        QTest::newRow("CR LF") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10") << ten;
        // The line end after "10" must not count as an eleventh line or shift the values.
        QTest::newRow("LF, final line end") << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n") << ten;
        QTest::newRow("CR") << QByteArray("1\r2\r3\r4\r5\r6\r7\r8\r9\r10") << ten;
        // Lines beyond the tenth are dropped without an error.
        QTest::newRow("twelve lines") << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12") << ten;
        // A short file is accepted too: the fields it has no line for become empty instead of
        // keeping their old text.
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
        // Every field starts as "x", so a field expected to be empty proves that opening cleared
        // it.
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
        // "10" is the first value of the worked example, which the cancelled dialog must leave in
        // place.
        QCOMPARE(Fields(h).first(), QStringLiteral("10"));
        QVERIFY(h.W().CurrentFileName.isEmpty());
    }

    void aWriteThatFailsLeavesTheOldFile_data()
    {
        QTest::addColumn<QString>("how");      // "save", "save as" or "settings"
        QTest::addColumn<int>("limit");        // bytes a file may grow to
        QTest::addColumn<int>("newFieldSize"); // characters in the 7000 rpm field
        // With a limit of 0 the very first byte fails.
        QTest::newRow("save, nothing can be written") << "save" << 0 << 4;
        // The new text is nine lines of 3 bytes and 50 digits, 27 + 50 = 77 bytes, so it breaks
        // off after 40.
        QTest::newRow("save, half the new curve fits") << "save" << 40 << 50;
        // Here 27 + 10240 = 10267 bytes meet a limit of 4096, so the write fails after a larger
        // part has gone through.
        QTest::newRow("save as, 4 KiB of a 10 KiB text fit") << "save as" << 4096 << 10240;
        QTest::newRow("settings at close, nothing fits") << "settings" << 0 << 4;
        QTest::newRow("settings at close, part fits") << "settings" << 20 << 4;
    }

    // The old file stays byte for byte whatever step of the write fails; a
    // characteristic file says so in its box, the settings file stays quiet.
    void aWriteThatFailsLeavesTheOldFile()
    {
        QFETCH(QString, how);
        QFETCH(int, limit);
        QFETCH(int, newFieldSize);
        TempDir home;
        const QString folder = QString::fromStdString(home.Path());
        const QString curve = folder + "/curve.txt";
        const QString settings = folder + "/sekvor/Param.txt";
        const QByteArray oldCurve("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10"); // 29 bytes
        const QByteArray oldSettings("/some/where/else.txt\r\n0");
        WriteAll(curve, oldCurve);
        {
            WindowHarness h(true, home.Path());
            // Written after the harness is up: WriteAll creates no folder, and by now "sekvor"
            // exists. The window has also finished its start by then, so these bytes serve only
            // for the comparison at the end.
            WriteAll(settings, oldSettings);
            DialogScript dialogs;
            // The first name answers the open, the second the save as. In the other rows no second
            // dialog comes and the name is left over.
            dialogs.answers = {curve, curve};
            h.W().Open1Click();
            h.Field(7000)->setText(QString(newFieldSize, QLatin1Char('9')));
            {
                // The limit applies to the whole process, test output to a file included, so the
                // block holds just the one command and ends before any check can print.
                FileSizeLimit fsize(static_cast<rlim_t>(limit));
                if (how == "save")
                    h.W().SaveClick();
                else if (how == "save as")
                    h.W().SaveAsClick();
                else
                    h.W().close();
            }
            if (how == "settings") {
                QVERIFY(h.boxes.empty());
            } else {
                QCOMPARE(h.boxes.size(), std::size_t{1});
                QCOMPARE(h.boxes.front().kind, BoxKind::Error);
                QVERIFY2(h.boxes.front().text.contains(QStringLiteral("nelze uložit")),
                         qPrintable(h.boxes.front().text));
                QCOMPARE(h.Field(7000)->text().size(), newFieldSize); // the fields stay as they were
            }
        }
        // Compared once the harness is gone, so anything written while the window is torn down
        // counts as well.
        QCOMPARE(ReadAll(curve), oldCurve);
        QCOMPARE(ReadAll(settings), oldSettings);
        // No temporary file is left behind either.
        QCOMPARE(FolderEntries(folder), QStringList{"curve.txt"});
        QCOMPARE(FolderEntries(folder + "/sekvor"), QStringList{"Param.txt"});
    }

    void aFileThatIsNoRegularFileIsRefusedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a FIFO") << QByteArray("fifo") << "Není to obyčejný soubor";
        // The link itself is harmless to look at; what counts is the device it leads to, so the
        // check has to follow it.
        QTest::newRow("a link to /dev/zero") << QByteArray("zero") << "Není to obyčejný soubor";
        // This one is a regular file, so it is the size that gets it refused, with a reason of its
        // own.
        QTest::newRow("2 MiB") << QByteArray("huge") << "Soubor je větší než 1 MiB.";
    }

    // A FIFO without a writer would block the window, /dev/zero would fill
    // memory: both get the error box at once and nothing changes.
    void aFileThatIsNoRegularFileIsRefusedAtOnce()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, reason);
        WindowHarness h;
        DialogScript dialogs;
        const QString file = QString::fromStdString(h.ConfigHome()) + "/special.txt";
        MakeSpecialFile(file, kind);
        h.SetWorkedExample();
        dialogs.answers = {file};
        h.W().Open1Click();
        QCOMPARE(h.boxes.size(), std::size_t{1});
        QCOMPARE(h.boxes.front().kind, BoxKind::Error);
        // Only the beginning is fixed: path, line break, reason. The two-argument arg() fills both
        // places in one pass, so a percent sign in the path is not taken for a place to fill.
        QVERIFY2(h.boxes.front().text.startsWith(QStringLiteral("Soubor %1 nelze otevřít.\n%2").arg(file, reason)),
                 qPrintable(h.boxes.front().text));
        QCOMPARE(Fields(h).first(), QStringLiteral("10"));
        QVERIFY(h.W().CurrentFileName.isEmpty());
    }

    void unchangedFieldsGoBackByteForByte_data()
    {
        // In the first row the literal is split after the second \xF8 because a hex escape takes
        // in every hex digit that follows: "enos" starts with e, which would be read as part of
        // the number. "ivka" starts with no hex digit and needs no split.
        QTest::addColumn<QByteArray>("file");
        // Windows-1250 "křivka" and "přenos": no valid UTF-8.
        QTest::newRow("Windows-1250 letters") << QByteArray("10\r\nk\xF8ivka\r\n20\r\n24\r\n27\r\n29\r\np\xF8"
                                                            "enos\r\n32\r\n33\r\n34");
        QTest::newRow("a line of 100,000 characters")
            << (QByteArray("10\r\n") + QByteArray(100000, '7') + "\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34");
    }

    void unchangedFieldsGoBackByteForByte()
    {
        QFETCH(QByteArray, file);
        WindowHarness h;
        DialogScript dialogs;
        const QString path = QString::fromStdString(h.ConfigHome()) + "/curve.txt";
        WriteAll(path, file);
        dialogs.answers = {path};
        h.W().Open1Click();
        // The byte F8 does not survive a plain trip through UTF-8 decoding and back, so this save
        // can only match if the line's original bytes were kept beside the text shown.
        h.W().SaveClick();
        QVERIFY(h.boxes.empty());
        QCOMPARE(ReadAll(path), file);
        // An edited field is written as it is shown; the others still pass
        // through untouched.
        h.Field(1000)->setText(QStringLiteral("11"));
        h.W().SaveClick();
        QByteArray edited = file;
        // Swaps the two bytes at offset 0, the "10" of the first line. The rest of the expected
        // content stays as it was, the undecodable bytes and the long line among them.
        edited.replace(0, 2, "11");
        QCOMPARE(ReadAll(path), edited);
    }

    // "All file (*.*)" keeps its label but lists names without a dot, and a
    // typed name that exists opens as typed, without ".txt" added.
    void aNameWithoutAnExtensionCanBeOpened()
    {
        WindowHarness h;
        const QString folder = QString::fromStdString(h.ConfigHome());
        WriteAll(folder + "/noext", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10");
        WriteAll(folder + "/with.txt", "x");
        QStringList listed;
        // No DialogScript here, so Open1Click runs the real dialog; the timer is started first and
        // fires while that dialog is open.
        QTimer::singleShot(100, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->setDirectory(folder);
            auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(combo);
            // As a user's pick does: the index first, then the text.
            combo->setCurrentIndex(1);
            // Setting the index from code does not send activated or textActivated, which
            // QComboBox keeps for the user's own choice, so the test sends both itself.
            emit combo->activated(1);
            emit combo->textActivated(combo->itemText(1));
            auto* view = d->findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY(view);
            // The file system model reads the folder in the background. The list is built anew on
            // each try, which avoids duplicates, and is still filled for the message below if the
            // wait runs out.
            PumpUntil([&] {
                listed.clear();
                const QModelIndex root = view->rootIndex();
                for (int r = 0; r < view->model()->rowCount(root); ++r)
                    listed << view->model()->index(r, 0, root).data().toString();
                return listed.contains(QStringLiteral("noext")) && listed.contains(QStringLiteral("with.txt"));
            });
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("noext"));
            // accept() is protected in QFileDialog but public in QDialog. The cast only makes the
            // call possible; being virtual, it still runs the version of the file dialog.
            static_cast<QDialog*>(d)->accept();
        });
        h.W().Open1Click();
        QVERIFY2(listed.contains(QStringLiteral("noext")), qPrintable(listed.join(',')));
        QCOMPARE(h.W().CurrentFileName, folder + "/noext");
        QCOMPARE(Fields(h).last(), QStringLiteral("10"));
        QVERIFY(h.boxes.empty());
    }

    // Both dialogs list the transfer history in their side bar, under its
    // own name, so a restore point is one click away.
    void theHistoryIsAPlaceInBothDialogs()
    {
        WindowHarness h;
        QStringList seen;
        // Set directly instead of through DialogScript, because the side bar has to be read while
        // the dialog exists. Returning nullopt cancels, so neither command touches a file.
        CharacteristicDialogs::SetHook([&](DialogKind, QFileDialog& d) -> std::optional<QString> {
            auto* sidebar = d.findChild<QListView*>(QStringLiteral("sidebar"));
            if (sidebar == nullptr)
                return std::nullopt;
            for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
                const QModelIndex index = sidebar->model()->index(row, 0);
                // The side bar's model keeps the place's URL under this role. Matching on the URL
                // finds the entry whatever its label is, and the label is then checked on its own.
                if (index.data(Qt::UserRole + 1).toUrl() == QUrl::fromLocalFile(h.HistoryFolder()))
                    seen << index.data().toString();
            }
            return std::nullopt;
        });
        h.W().Open1Click();
        h.W().SaveAsClick();
        // The hook refers to locals of this test and must be gone before they are.
        CharacteristicDialogs::SetHook(nullptr);
        // One entry from the open dialog and one from the save dialog; a place listed twice in
        // either would make the list longer.
        QCOMPARE(seen, QStringList({"Historie přenosů", "Historie přenosů"}));
    }

    // What a user sees of the real dialog: a side bar wide enough for
    // "Historie přenosů", and the file name's completion list gone with the
    // dialog when Enter in it opens the file (it is a window of its own and
    // stayed over the main window).
    void theRealOpenDialogLeavesNothingBehind()
    {
        WindowHarness h;
        const QString folder = QString::fromStdString(h.ConfigHome());
        WriteAll(folder + "/rising.txt", "10\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34");
        // A QPointer turns null if the popup is destroyed, so it can be tested after the dialog
        // has ended.
        QPointer<QAbstractItemView> completions;
        int labelWidth = 0;
        int sidebarWidth = 0;
        QTimer::singleShot(100, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->setDirectory(folder);
            auto* sidebar = d->findChild<QListView*>(QStringLiteral("sidebar"));
            QVERIFY(sidebar);
            for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
                const QModelIndex index = sidebar->model()->index(row, 0);
                // Found by its label; labelWidth stays 0 if no row has it.
                if (index.data().toString() == QStringLiteral("Historie přenosů"))
                    labelWidth = sidebar->sizeHintForIndex(index).width();
            }
            sidebarWidth = sidebar->viewport()->width();
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit && edit->completer());
            auto* view = d->findChild<QListView*>(QStringLiteral("listView"));
            // The folder is read in the background, so typing must wait until the view has rows.
            QVERIFY(PumpUntil([&] { return view->model()->rowCount(view->rootIndex()) > 0; }));
            // The completer serves the name field only while it has focus.
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            edit->setFocus();
            QVERIFY(PumpUntil([&] { return edit->hasFocus(); }));
            // As for a user who types into a folder already read: the
            // completer's model reads it on its first question.
            edit->completer()->setCompletionPrefix(QStringLiteral("ri"));
            // Waits for the completer's own model, apart from the wait for the list view above.
            // Keys typed before it has an answer would bring up no popup.
            QVERIFY(PumpUntil([&] { return edit->completer()->completionCount() > 0; }));
            QTest::keyClicks(edit, QStringLiteral("ri"));
            completions = edit->completer()->popup();
            QVERIFY(PumpUntil([&] { return completions->isVisible(); }));
            // The open popup receives the keys and the completer passes them on to the name field,
            // so "ri" and "sing.txt" add up to rising.txt.
            QTest::keyClicks(completions, QStringLiteral("sing.txt"));
            QTest::keyClick(completions, Qt::Key_Return);
        });
        h.W().Open1Click();
        QCOMPARE(h.W().CurrentFileName, folder + "/rising.txt");
        // The popup object has to be still there and hidden: a null pointer would make the
        // visibility check below meaningless.
        QVERIFY(completions);
        QVERIFY(!completions->isVisible());
        // Rules out the 0 of an entry that was not found, which would pass the width comparison
        // below.
        QVERIFY(labelWidth > 0);
        QVERIFY2(labelWidth <= sidebarWidth, qPrintable(QStringLiteral("%1 > %2").arg(labelWidth).arg(sidebarWidth)));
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
        // The box shows the path with the platform's own separators, so the expected text is
        // converted the same way.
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
        // The box must name the path that was chosen, and the checks after it show that fields and
        // file name are as before.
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
            // The file name has to be set before the window closes: a run without one writes no
            // settings.
            h.W().SaveAsClick();
            h.ChoosePort(3); // "4"
            h.W().close();
        }
        const QString settings = QString::fromStdString(home.Path()) + "/sekvor/Param.txt";
        // Two lines joined by CR LF: the full path, then the index of the port entry. Index 3 is
        // the entry "4", so 3 is stored and not the port number.
        QCOMPARE(ReadAll(settings), (file + "\r\n3").toLocal8Bit());
        WindowHarness next(true, home.Path());
        DialogScript dialogs;
        // The stored 3 is read back as an index: it selects the entry "4", and the port number
        // becomes 4.
        QCOMPARE(next.Child<QComboBox>("ComboPortNum")->currentText(), QStringLiteral("4"));
        QCOMPARE(next.W().Comm().PortNum(), 4);
        QVERIFY(next.W().CurrentFileName.isEmpty()); // the first save asks again
        // The script has no answers, so this open is cancelled; the hook has noted the folder and
        // name by then.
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
            // Choosing a port is not enough to have the settings written at close; a file must
            // have been opened or saved in that run.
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
        // The second run chose index 0, yet the stored 2 stays, as does the old path.
        QCOMPARE(ReadAll(settings), QByteArray("/old/file.txt\r\n2"));
    }

    void startUpReadsTheSettingsFile_data()
    {
        // A longer value that starts with "-" names a special file instead of content: "-fifo"
        // makes a FIFO at the settings path.
        QTest::addColumn<QByteArray>("content"); // "-" for no file
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("portNum");
        QTest::newRow("no file") << QByteArray("-") << "2" << 2;
        QTest::newRow("first entry") << QByteArray("/x.txt\r\n0") << "1" << 1;
        // Without a second line the port falls back to the entry "2", port number 2, the same as
        // with no file at all.
        QTest::newRow("one line") << QByteArray("/x.txt") << "2" << 2;
        // A number outside the list selects nothing and gives port 0; it is not replaced by the
        // default.
        QTest::newRow("outside 0 to 3") << QByteArray("/x.txt\r\n7") << "" << 0;
        QTest::newRow("none selected") << QByteArray("/x.txt\r\n-1") << "" << 0;
        QTest::newRow("not a number") << QByteArray("/x.txt\r\nCOM3") << "2" << 2;
        // Too large for an int but still a number, so it ends like 7 with nothing selected, while
        // "COM3" above falls back to the default.
        QTest::newRow("beyond int") << QByteArray("/x.txt\r\n99999999999") << "" << 0;
        // Refused as no regular file: read as missing, never waited on.
        QTest::newRow("a FIFO") << QByteArray("-fifo") << "2" << 2;
        QTest::newRow("a link to /dev/zero") << QByteArray("-zero") << "2" << 2;
        QTest::newRow("larger than the cap") << QByteArray("-huge") << "2" << 2;
    }

    void startUpReadsTheSettingsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, entry);
        QFETCH(int, portNum);
        TempDir home;
        ::mkdir((home.Path() + "/sekvor").c_str(), 0700);
        const QString settings = QString::fromStdString(home.Path()) + "/sekvor/Param.txt";
        // The file has to be in place before the harness is built, because the window reads it
        // while starting. mid(1) cuts off the "-" and leaves the kind for MakeSpecialFile.
        if (!content.startsWith('-'))
            WriteAll(settings, content);
        else if (content != "-")
            MakeSpecialFile(settings, content.mid(1));
        WindowHarness h(true, home.Path());
        QCOMPARE(h.Child<QComboBox>("ComboPortNum")->currentText(), entry);
        QCOMPARE(h.W().Comm().PortNum(), portNum);
        // With nothing selected the window still starts quietly; the bad port is reported when the
        // user tries to open it, as COM0.
        if (portNum == 0) {
            h.Click("ButtonOpen");
            QCOMPARE(h.boxes.back().text, QStringLiteral("Invalid port number (COM0)"));
        }
    }

    void settingsThatCannotBeWrittenAreNotReported()
    {
        TempDir home;
        // A plain file takes the name of the settings folder, so the folder cannot be made and
        // Param.txt has nowhere to go.
        WriteAll(QString::fromStdString(home.Path()) + "/sekvor", "a file where the folder should be");
        WindowHarness h(true, home.Path());
        DialogScript dialogs;
        const QString file = QString::fromStdString(home.Path()) + "/c.txt";
        dialogs.answers = {file};
        h.W().SaveAsClick();
        h.W().close();
        // c.txt lies directly in the home folder and is saved normally, so an empty list shows
        // that the settings failing at close stay quiet.
        QVERIFY(h.boxes.empty());
    }

    void throughTheRealFileDialog()
    {
        WindowHarness h;
        const QString folder = QString::fromStdString(h.ConfigHome());
        h.SetWorkedExample();
        QStringList filters;
        // Queued before SaveAsClick, which blocks until the dialog is accepted inside this lambda.
        QTimer::singleShot(100, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            // Copied now, while the dialog is open, and compared after the command has returned.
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

SEKVOR_WINDOW_TEST_MAIN(FilesTest)

#include "files_test.moc"
