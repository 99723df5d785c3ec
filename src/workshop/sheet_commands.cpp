/*
 * Carries out the two commands for a curve sheet, printing it and saving it as a PDF. Each sets up
 * its dialog, waits for the answer, returns quietly when the user cancels, and only then has the
 * sheet painted or written. The answers and the printer count can come from hooks kept in one
 * object for the whole process. An empty hook means that the real dialog or the system's printer
 * list is asked, and a hook stays in force until it is replaced.
 */
#include "sheet_commands.h"

#include "files/file_io.h"
#include "files/transfer_history.h"
#include "widgets/message_box.h"

#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

namespace sekvor {

namespace {

struct Hooks {
    SheetSaveHook save;
    SheetPrintHook print;
    PrinterCountHook printers;
};

Hooks& TheHooks()
{
    static Hooks hooks;
    return hooks;
}

int PrinterCount()
{
    // The hook is asked first, so that with one set the system's printer list is not touched.
    if (TheHooks().printers)
        return TheHooks().printers();
    return static_cast<int>(QPrinterInfo::availablePrinterNames().size());
}

// Where the save dialog starts: the documents folder, else the home.
QString StartFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

std::optional<QString> ChooseFile(QWidget* parent, const CurveSheet& sheet)
{
    QFileDialog d(parent, QStringLiteral("Uložit list jako PDF"));
    // Qt's own dialog, as the program's other file dialogs: the same on
    // every desktop, and testable.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setNameFilters({QStringLiteral("PDF (*.pdf)"), QStringLiteral("Všechny soubory (*)")});
    // Added only when the typed name has no suffix: "list" becomes "list.pdf".
    d.setDefaultSuffix(QStringLiteral("pdf"));
    d.setDirectory(StartFolder());
    d.selectFile(SuggestedSheetName(sheet));
    // The hook comes after all the settings, so it sees the dialog a user would; its empty answer
    // is passed on as a cancel.
    if (TheHooks().save)
        return TheHooks().save(d);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return std::nullopt;
    return d.selectedFiles().constFirst();
}

} // namespace

QString SuggestedSheetName(const CurveSheet& sheet)
{
    if (!sheet.transferTime.isValid())
        return QStringLiteral("sekvor koncept.pdf");
    // The time is turned into local time, so the name matches the user's clock.
    return QStringLiteral("sekvor %1.pdf").arg(sheet.transferTime.toLocalTime().toString(FileNameTimeFormat));
}

void SetSheetDialogHooks(SheetSaveHook save, SheetPrintHook print)
{
    TheHooks().save = std::move(save);
    TheHooks().print = std::move(print);
}

void SetPrinterCountHook(PrinterCountHook hook)
{
    TheHooks().printers = std::move(hook);
}

void SaveSheetPdf(QWidget* parent, const CurveSheet& sheet)
{
    const std::optional<QString> name = ChooseFile(parent, sheet);
    if (!name)
        return;
    try {
        SaveCurveSheetPdf(*name, sheet, DefaultSheetPageSize());
    } catch (const FileError& e) {
        ShowMessageBox(
            BoxKind::Error,
            QStringLiteral("Soubor %1 nelze uložit.\n%2").arg(QDir::toNativeSeparators(e.FileName()), e.Reason()));
    }
}

void PrintSheet(QWidget* parent, const CurveSheet& sheet)
{
    // Asked before a QPrinter or a dialog is made, neither of which is needed without a printer.
    if (PrinterCount() == 0) {
        ShowMessageBox(BoxKind::Plain, QStringLiteral("Není nainstalována žádná tiskárna.\n"
                                                      "List lze uložit jako PDF tlačítkem „Uložit PDF…“."));
        return;
    }
    // The dialog keeps a pointer to this printer and writes the user's choices into it. So the
    // printer is declared first, and the settings below are what the dialog starts from.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(DefaultSheetPageSize()));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    printer.setDocName(QStringLiteral("Charakteristika sekvoru"));
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Tisk listu"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    const bool accepted = TheHooks().print ? TheHooks().print(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    // Drawn in pixels of 96 dpi, as on the screen; a printer that keeps a
    // resolution of its own gets the page through an image.
    printer.setResolution(96);
    PaintCurveSheet(printer, sheet);
}

} // namespace sekvor
