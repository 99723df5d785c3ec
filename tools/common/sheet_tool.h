#pragma once

// The curve sheet from the command line: --sheet FILE.pdf and the options
// that shape it, the same in sekvor-frame and sekvor-send. The PDF is drawn
// with Qt Gui on the offscreen platform, so no display is needed. On Linux
// the drawing lives in a module of its own, loaded only when a sheet is
// asked for: linking Qt Gui, its 30 libraries are loaded at every start,
// which made sekvor-frame half as fast again (sheet_job.h).

#include "command_line.h"
#include "curve_tool.h"
#include "files/transfer_log.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace sekvor::tool {

// What --sheet and its companions asked for.
struct SheetRequest {
    QString path; // empty: no sheet
    enum class Paper { Locale, A4, Letter } paper = Paper::Locale;
    std::vector<int> speeds; // empty: the default check speeds
    std::optional<double> tolerance;
    QString note;
};

// The options' lines for --help.
inline constexpr const char* SheetUsage =
    "  --sheet FILE.pdf       also write the curve sheet: the values, the chart\n"
    "                         and the timing-light check list, one page, as PDF\n"
    "  --page A4|Letter       the sheet's paper (default: the locale's)\n"
    "  --check-speeds LIST    the check list's speeds in rpm, 800 to 7000, e.g.\n"
    "                         1000,2000,3000 (default 1000,1500,2000,2500,3000,\n"
    "                         3500,4000,5000,6000)\n"
    "  --tolerance DEG        the check list's tolerance in degrees (default 1)\n";
inline constexpr const char* SheetNoteUsage = "  --note TEXT            the note on the sheet (vehicle, customer)\n";

class SheetOptions {
public:
    // noteOfTheRecord: --note is the transfer record's note as well, so it
    // needs no --sheet (sekvor-send).
    explicit SheetOptions(CommandLine& line, bool noteOfTheRecord = false);
    const QCommandLineOption& Note() const { return note_; }

    // False after bad usage (reported; *status set).
    bool Read(const CommandLine& line, SheetRequest* request, int* status) const;

private:
    QCommandLineOption sheet_, page_, speeds_, tolerance_, note_;
    bool noteOfTheRecord_;
};

// The draft sheet of a curve file: what would be sent. ExitOk, or
// ExitOutput when the PDF could not be written (the reason said).
int WriteDraftSheet(const char* program, const SheetRequest& request, const AdvanceBreakpoints& texts,
                    const std::string& curveFile, std::string_view separator);

// The sheet after sekvor-send's transfer, whatever its outcome: the record
// of the frame that left, or, when nothing left, a draft that says
// "neodesláno" and why. ExitOk, or ExitOutput as above.
struct SentCurve {
    int port = 0;
    std::optional<TransferRecord> record; // none: no byte of the frame left
    QString notSentReason;                // then: why
};
int WriteTransferSheet(const char* program, const SheetRequest& request, const AdvanceBreakpoints& texts,
                       const std::string& curveFile, std::string_view separator, const SentCurve& sent);

} // namespace sekvor::tool
