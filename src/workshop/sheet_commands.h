#pragma once

#include "paint/curve_sheet.h"

#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class QPrintDialog;
class QWidget;

namespace sekvor {

// The curve sheet from the windows: "Tisk…" through the system's print
// dialog and "Uložit PDF…" through a save dialog. Qt Print Support is
// linked, but nothing of it (no printer, no printer list, no dialog) is
// made before the user prints: asking for the printers loads the system's
// print plugin (CUPS), which a window that only shows the history must not
// pay for.

// The print dialog, then the page on the chosen printer. With no printer
// at all it says so and points to "Uložit PDF…".
void PrintSheet(QWidget* parent, const CurveSheet& sheet);

// A save dialog for a .pdf file, then the PDF written in one step; a file
// that cannot be written is reported in an error box with the reason.
void SaveSheetPdf(QWidget* parent, const CurveSheet& sheet);

// The name the save dialog offers: the transfer's time, or "koncept".
QString SuggestedSheetName(const CurveSheet& sheet);

// Tests answer here instead of a user: the dialog is set up as for one.
// The save hook returns the chosen file (nothing: cancelled); the print
// hook whether the user pressed "Tisk".
using SheetSaveHook = std::function<std::optional<QString>(QFileDialog&)>;
using SheetPrintHook = std::function<bool(QPrintDialog&)>;
void SetSheetDialogHooks(SheetSaveHook save, SheetPrintHook print);

// How many printers the system offers; tests replace the count, as the
// machines that run them have none.
using PrinterCountHook = std::function<int()>;
void SetPrinterCountHook(PrinterCountHook hook);

} // namespace sekvor
