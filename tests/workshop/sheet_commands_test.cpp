// "Tisk…" and "Uložit PDF…" of the curve sheet, with the dialogs answered
// by the test and the PDF read back with poppler's pdftotext.

#include "curves.h"
#include "temp_dir.h"
#include "widgets/message_box.h"
#include "window_harness.h"
#include "window_test_main.h"
#include "workshop/sheet_commands.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace sekvor;
using namespace sekvor::test;

namespace {

struct Box {
    BoxKind kind;
    QString text;
};

QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Whether the system's print plugin (CUPS on Linux) is in this process.
bool PrintPluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    maps.open(QIODevice::ReadOnly);
    return maps.readAll().contains("printsupport/");
}

CurveSheet Transfer()
{
    SheetTransfer record;
    record.time = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53));
    record.port = QStringLiteral("COM2");
    record.adapter = QStringLiteral("/dev/ttyUSB0");
    record.outcome = QStringLiteral("Nová charakterstika sekvoru byla úspěšně uložena do paměti.");
    record.note = QStringLiteral("Jawa 350, pan Šťastný");
    return TransferSheet(record, WorkedExample(), ".");
}

} // namespace

class SheetCommandsTest : public QObject {
    Q_OBJECT

    std::vector<Box> boxes_;

private slots:
    void init()
    {
        boxes_.clear();
        SetMessageBoxHook([this](BoxKind kind, const QString& text) { boxes_.push_back({kind, text}); });
    }
    void cleanup()
    {
        SetMessageBoxHook(nullptr);
        SetSheetDialogHooks(nullptr, nullptr);
        SetPrinterCountHook(nullptr);
    }

    // Before anything is printed, no print plugin is loaded: saving a PDF
    // needs none. A process of its own runs this alone, so that it holds
    // whatever order the tests run in (-functions, --shuffle, one by name).
    void printSupportWaitsUntilPrinting()
    {
        if (!qEnvironmentVariableIsSet("SEKVOR_SHEET_FRESH_PROCESS")) {
            QProcess alone;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("SEKVOR_SHEET_FRESH_PROCESS"), QStringLiteral("1"));
            alone.setProcessEnvironment(env);
            alone.setProcessChannelMode(QProcess::MergedChannels);
            alone.start(QCoreApplication::applicationFilePath(), {QStringLiteral("printSupportWaitsUntilPrinting")});
            QVERIFY(alone.waitForFinished(60000));
            QVERIFY2(alone.exitStatus() == QProcess::NormalExit && alone.exitCode() == 0, alone.readAll().constData());
            return;
        }
        QVERIFY(!PrintPluginLoaded()); // this process has printed nothing yet
        TempDir dir;
        const QString pdf = QString::fromStdString(dir.Path()) + QStringLiteral("/a.pdf");
        SetSheetDialogHooks([&](QFileDialog&) { return std::optional<QString>(pdf); }, nullptr);
        SaveSheetPdf(nullptr, Transfer());
        QVERIFY(QFile::exists(pdf));
        QVERIFY(!PrintPluginLoaded());
        // The first printer made brings it in: the probe sees it.
        SetPrinterCountHook([] { return 1; });
        SetSheetDialogHooks(nullptr, [](QPrintDialog&) { return false; });
        PrintSheet(nullptr, Transfer());
        QVERIFY(PrintPluginLoaded());
    }

    void saveWritesTheSheetUnderTheChosenName()
    {
        TempDir dir;
        const QString folder = QString::fromStdString(dir.Path());
        QString offered;
        SetSheetDialogHooks(
            [&](QFileDialog& d) {
                offered = d.selectedFiles().value(0);
                return std::optional<QString>(folder + QStringLiteral("/list.pdf"));
            },
            nullptr);
        SaveSheetPdf(nullptr, Transfer());
        QVERIFY(boxes_.empty());
        QVERIFY2(offered.endsWith(QStringLiteral("sekvor 2026-03-14 09-26-53.pdf")), qPrintable(offered));
        const QString text = PdfText(folder + QStringLiteral("/list.pdf"));
        QVERIFY2(text.contains(QStringLiteral("Jawa 350, pan Šťastný")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("14. 3. 2026, 09:26:53")));
        QVERIFY(text.contains(QStringLiteral("COM2, adaptér /dev/ttyUSB0")));
        QVERIFY(text.contains(QStringLiteral("(XOR): D1")));
        QVERIFY(!text.contains(QStringLiteral("neodesláno")));
    }

    void aCancelledSaveWritesNothing()
    {
        SetSheetDialogHooks([](QFileDialog&) { return std::optional<QString>(); }, nullptr);
        SaveSheetPdf(nullptr, Transfer());
        QVERIFY(boxes_.empty());
    }

    // A FIFO or a folder under the chosen name: an error box with the
    // reason, and the name keeps what it was.
    void aNameThatCannotTakeAFileIsReported()
    {
        TempDir dir;
        const QString fifo = QString::fromStdString(dir.Path()) + QStringLiteral("/fifo.pdf");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        SetSheetDialogHooks([&](QFileDialog&) { return std::optional<QString>(fifo); }, nullptr);
        SaveSheetPdf(nullptr, Transfer());
        QCOMPARE(boxes_.size(), std::size_t{1});
        QCOMPARE(boxes_.front().kind, BoxKind::Error);
        QVERIFY2(boxes_.front().text.startsWith(
                     QStringLiteral("Soubor %1 nelze uložit.\nNení to obyčejný soubor").arg(fifo)),
                 qPrintable(boxes_.front().text));
        QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    }

    void withoutAPrinterPrintingSaysSo()
    {
        SetPrinterCountHook([] { return 0; });
        bool dialogShown = false;
        SetSheetDialogHooks(nullptr, [&](QPrintDialog&) { return dialogShown = true; });
        PrintSheet(nullptr, Transfer());
        QVERIFY(!dialogShown);
        QCOMPARE(boxes_.size(), std::size_t{1});
        QVERIFY(boxes_.front().text.contains(QStringLiteral("Není nainstalována žádná tiskárna.")));
        QVERIFY(boxes_.front().text.contains(QStringLiteral("Uložit PDF…")));
    }

    // What the dialog's printer gets is the same page as the PDF: printed
    // to a file here, the text is all there.
    void printingPaintsTheSheetOnTheChosenPrinter()
    {
        TempDir dir;
        const QString out = QString::fromStdString(dir.Path()) + QStringLiteral("/printed.pdf");
        SetPrinterCountHook([] { return 1; });
        SetSheetDialogHooks(nullptr, [&](QPrintDialog& d) {
            d.printer()->setOutputFormat(QPrinter::PdfFormat);
            d.printer()->setOutputFileName(out);
            return true;
        });
        PrintSheet(nullptr, Transfer());
        QVERIFY(boxes_.empty());
        const QString text = PdfText(out);
        QVERIFY2(text.contains(QStringLiteral("Kontrola stroboskopickou lampou")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("(XOR): D1")));
        QVERIFY(text.contains(QStringLiteral("24.01")));
    }

    // The main window's fields before any transfer, a curve the window
    // would refuse among them.
    void theFieldsMakeADraftOrARefusedDraft()
    {
        const CurveSheet draft = DraftSheet(WorkedExample(), ".", QStringLiteral("/x/rising.txt"));
        QVERIFY(draft.draft && !draft.refused);
        QCOMPARE(draft.fileName, QStringLiteral("/x/rising.txt"));
        QCOMPARE(SuggestedSheetName(draft), QStringLiteral("sekvor koncept.pdf"));
        AdvanceBreakpoints high = WorkedExample();
        high[9] = "35.5";
        const CurveSheet refused = DraftSheet(high, ".");
        QVERIFY(refused.draft && refused.refused);
        QCOMPARE(refused.refusedReason, QStringLiteral("Zadaný sekvor není v požadovaném intervalu <0,35>!"));
        AdvanceBreakpoints comma = WorkedExample();
        comma[0] = "10,5";
        QCOMPARE(DraftSheet(comma, ".").refusedReason,
                 QStringLiteral("Chybně zadaná hodnota! Zkuste změnit des.oddělovač."));
        QVERIFY(!DraftSheet(comma, ",").refused);
    }

    // The main window's fields as they stand, the typed text as it is.
    void theMainWindowGivesTheSheetOfItsFields()
    {
        WindowHarness h;
        h.SetWorkedExample();
        CurveSheet sheet = h.W().FieldsSheet();
        QVERIFY(sheet.draft && !sheet.refused);
        QVERIFY(sheet.texts == WorkedExample());
        h.Field(7000)->setText(QStringLiteral("36"));
        sheet = h.W().FieldsSheet();
        QVERIFY(sheet.refused);
        QCOMPARE(sheet.refusedReason, QStringLiteral("Zadaný sekvor není v požadovaném intervalu <0,35>!"));
        QVERIFY(h.boxes.empty()); // a sheet is no transfer: no range box
    }
};

SEKVOR_WINDOW_TEST_MAIN_LOCALE(SheetCommandsTest)
#include "sheet_commands_test.moc"
