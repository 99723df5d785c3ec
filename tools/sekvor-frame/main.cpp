// sekvor-frame: shows what "Přenos" would send for a characteristic file,
// without a port or a control unit.

#include "characteristic/advance_table.h"
#include "characteristic/transfer_frame.h"
#include "command_line.h"
#include "console.h"
#include "curve_tool.h"
#include "sheet_tool.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <string>

namespace {

using namespace sekvor::tool;

// Kept at namespace scope because the command line is handed a bare pointer into it, which has to
// stay valid while options are parsed and errors reported.
const std::string Usage =
    std::string("Usage: sekvor-frame [--decimal-separator C] [--table] FILE\n"
                "       sekvor-frame [--decimal-separator C] --sheet FILE.pdf [SHEET OPTIONS] FILE\n"
                "\n"
                "Reads a Sekvor characteristic file (ten lines: the advance in degrees at\n"
                "1000, 1500, 2000, 2500, 3000, 3500, 4000, 5000, 6000 and 7000 rpm) and\n"
                "prints the 93-byte frame that Sekvor would send to the ignition unit, as\n"
                "186 upper-case hex digits.\n"
                "\n"
                "  --decimal-separator C  read numbers with C as decimal separator\n"
                "                         (default: the one of the current locale, as\n"
                "                         the Sekvor window uses it)\n"
                "  --table                print the 125-row table 'rpm advance count'\n"
                "                         instead of the frame\n"
                "  --help                 show this text\n"
                "\n"
                "With --sheet it writes, instead, the curve sheet of what would be sent, marked\n"
                "\"neodesláno\": a curve that cannot be sent gets it as refused, with the reason,\n"
                "and the exit status says why.\n"
                "\n") +
    SheetUsage + SheetNoteUsage +
    "\n"
    "Exit status: 0 done, 1 file unreadable, 2 a value is not a number,\n"
    "3 the curve leaves 0 to 35 degrees, 4 a value is too large,\n"
    "10 the output or the sheet could not be written, 64 bad usage.\n";

// Without a format or precision, to_chars writes the shortest digits that read back as the same
// double, with a point in any locale: 12.5 gives "12.5". It adds no terminating null, so the
// string is built from the end pointer.
std::string FullPrecision(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace

int main(int argc, char** argv)
{
    if (!sekvor::StandardStreamsOpen("sekvor-frame"))
        return ExitOutput;
    sekvor::UseUtf8Console();
    // Has to live until the end of main, since argc and argv are taken from it below.
    sekvor::Utf8Arguments args(argc, argv); // file names outside the code page too
    argc = args.Count();
    argv = args.Values();
    CommandLine line("sekvor-frame", Usage.c_str());
    const QCommandLineOption separatorOption = line.Value("decimal-separator", "C");
    const QCommandLineOption tableOption = line.Switch("table");
    // Built before Parse, because the parser must know the sheet's options by then.
    const SheetOptions sheetOptions(line);
    int status = ExitOk;
    if (!line.Parse(argc, argv, &status))
        return status;
    // An empty string is a valid result here and means the locale's separator; only a missing
    // value is an error.
    const std::optional<std::string> separator = line.Separator(separatorOption, &status);
    if (!separator)
        return status;
    const bool table = line.IsSet(tableOption);
    SheetRequest sheet;
    if (!sheetOptions.Read(line, &sheet, &status))
        return status;
    if (table && !sheet.path.isEmpty())
        return line.UsageError("--table and --sheet go alone");
    if (line.Rest().size() != 1)
        return line.UsageError("expected exactly one FILE");
    const std::string file = line.Rest().front();
    // Filled even when the curve is refused, which is what lets the sheet show the lines of a
    // curve without a frame.
    sekvor::AdvanceBreakpoints texts;
    const std::variant<PreparedCurve, int> prepared = PrepareCurveFile("sekvor-frame", file, *separator, &texts);
    if (!sheet.path.isEmpty()) {
        // A curve that gives no frame still gets its sheet, as refused; the
        // status says why all the same.
        const int* refused = std::get_if<int>(&prepared);
        const int failed = refused != nullptr ? *refused : ExitOk;
        // An unreadable file leaves no lines to draw, so this is the one failure that gets no
        // sheet.
        if (failed == ExitUnreadable)
            return failed;
        const int written = WriteDraftSheet("sekvor-frame", sheet, texts, file, *separator);
        // A failed write outweighs the curve's own failure. A curve above 35 degrees ends with 3
        // if its sheet was written, and with 10 if it was not.
        return written != ExitOk ? written : failed;
    }
    if (const int* failed = std::get_if<int>(&prepared))
        return *failed;
    // The int case has returned above, so the pointer cannot be null. The references below point
    // into prepared and copy nothing.
    const PreparedCurve& curve = *std::get_if<PreparedCurve>(&prepared);
    const sekvor::AdvanceTable& advance = curve.table;
    const sekvor::TransferFrame& frame = curve.frame;

    if (table) {
        // One line per entry in rising k, the fields parted by single spaces; the numbers keep
        // full precision so that a script reading them loses nothing.
        for (int k = 0; k < sekvor::AdvanceTableSize; ++k) {
            std::cout << sekvor::SpeedOfEntry(k) << ' ' << FullPrecision(advance[k].Advance) << ' '
                      << FullPrecision(advance[k].TimerCount) << '\n';
        }
    } else {
        static constexpr char Hex[] = "0123456789ABCDEF";
        std::string digits;
        for (std::uint8_t b : frame) {
            // High half first, so the byte 0xA7 gives "A7". Two digits for each byte turn the
            // 93-byte frame into 186 digits, leading zeros included.
            digits += Hex[b >> 4];
            digits += Hex[b & 0xF];
        }
        std::cout << digits << '\n';
    }
    // Output is buffered, so a full disk or closed pipe may show only when it is finished; without
    // this check a cut-off frame could end with status 0.
    return sekvor::FinishOutput("sekvor-frame") ? ExitOk : ExitOutput;
}
