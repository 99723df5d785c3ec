#pragma once

#include "characteristic/advance_table.h"
#include "characteristic/check_list.h"
#include "characteristic/transfer_frame.h"
#include "files/transfer_log.h"

#include <QByteArray>
#include <QDateTime>
#include <QPageSize>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPagedPaintDevice;

namespace sekvor {

// One page that records what went into the unit and how to check it with
// a timing light: the transfer, the ten values, the chart, the expected
// advance at a few speeds worked back from the frame, and the frame's XOR
// byte, so that the paper can be matched to its restore point.
struct CurveSheet {
    // The transfer; all empty for a draft.
    QDateTime transferTime; // invalid: not sent
    QString port;           // "COM2"
    QString adapter;        // the device behind it
    QString outcome;        // what the unit answered, in words
    QString note;           // vehicle, customer
    QString fileName;       // the curve's file, where there is one
    bool simulated = false; // sent to sekvor-sim: no unit has this curve

    AdvanceBreakpoints texts;    // as the fields or the file hold them (file bytes)
    std::string separator = "."; // the decimal separator they were typed with

    bool draft = false;    // made before any transfer: "neodesláno"
    bool refused = false;  // this curve cannot be sent at all
    QString refusedReason; // why, in the window's own words

    std::vector<int> checkSpeeds{DefaultCheckSpeeds.begin(), DefaultCheckSpeeds.end()}; // rpm
    double tolerance = 1.0;                                                             // ± degrees
};

// The sheet of the main window's fields before any transfer. A curve that
// does not convert or leaves 0 ... 35 degrees is marked refused, with the
// window's message as the reason.
CurveSheet DraftSheet(const AdvanceBreakpoints& texts, std::string_view separator, const QString& fileName = {});

// The draft of a transfer that was asked for and never began: nothing left
// for the unit (no device, a port held by another program, a signal
// before the write). It says so, and why, and shows no transfer time.
CurveSheet NotSentSheet(const AdvanceBreakpoints& texts, std::string_view separator, const QString& fileName,
                        const QString& port, const QString& reason);

// The sheet of a past transfer: the restore point's ten texts and the
// record of the transfer as the history keeps it.
struct SheetTransfer {
    QDateTime time;
    QString port;
    QString adapter;
    QString outcome;
    QString note;
    QString fileName;
    bool simulated = false;
};
CurveSheet TransferSheet(const SheetTransfer& record, const AdvanceBreakpoints& texts, std::string_view separator);

// What a sheet says of a record of the log, the same from the window and
// from sekvor-send: the adapter by its name, the outcome in the window's
// words with the log's remarks ("nejisté: …") in Czech.
SheetTransfer SheetTransferOf(const TransferRecord& record);
QString SheetOutcomeText(const QString& loggedOutcome);

// One line of the check list.
struct CheckRow {
    int rpm = 0;
    std::optional<ExpectedAdvance> expected; // none: no table there, or no frame
};

// What the sheet works out from its texts: the frame as it was (or would
// be) sent, and the check list from it.
struct SheetFigures {
    std::optional<std::array<double, BreakpointCount>> degrees; // when all ten convert
    std::optional<AdvanceTable> table;                          // with counts, when the curve can be sent
    std::optional<TransferFrame> frame;
    std::vector<CheckRow> rows;
    QString refusedReason; // why there is no frame
};
SheetFigures WorkOut(const CurveSheet& sheet);

// A number as the sheet prints it: `decimals` places, the sheet's decimal
// separator, never "-0".
QString SheetNumber(double v, int decimals, std::string_view separator);

// Paints the sheet on one page of the device (a QPdfWriter, a QPrinter),
// laid out for the device's page size (A4 and Letter, portrait).
void PaintCurveSheet(QPagedPaintDevice& device, const CurveSheet& sheet);

// A4, or Letter where the system's measurements are American.
QPageSize::PageSizeId DefaultSheetPageSize();

// The sheet as the bytes of a PDF file: vector text, fonts embedded.
QByteArray CurveSheetPdf(const CurveSheet& sheet, QPageSize::PageSizeId page);

// Writes the PDF in one step (the old file or the new one, never a torn
// one); throws FileError with the system's reason. A name held by anything
// but a regular file (a FIFO, a device, a folder) is refused.
void SaveCurveSheetPdf(const QString& fileName, const CurveSheet& sheet, QPageSize::PageSizeId page);

} // namespace sekvor
