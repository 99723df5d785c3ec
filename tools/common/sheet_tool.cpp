/*
 * Turns the sheet's options into a checked SheetRequest and packs it, with the curve's texts, into
 * the SheetJob that RunSheetJob takes to the writer. A SheetOptions has to be built before the
 * command line is parsed, since its constructor adds the options to that line; Read comes after
 * the parse and stops at the first bad value. The two Write functions differ in what the job says
 * of a transfer: nothing, the record of one, or a port and the reason nothing left.
 */
#include "sheet_tool.h"

#include "characteristic/advance_table.h"
#include "characteristic/check_list.h"
#include "files/locale_text.h"
#include "sheet_job.h"

#include <QFile>
#include <QStringList>

namespace sekvor::tool {

namespace {

constexpr std::size_t MaxCheckSpeeds = 20; // what one page holds

std::optional<std::vector<int>> ParseSpeeds(const QString& text)
{
    std::vector<int> speeds;
    // Splitting keeps empty parts, and an empty part is no number, so "1000,,2000" refuses the
    // whole list; "1000, 1500" passes because each part is trimmed.
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int rpm = part.trimmed().toInt(&ok);
        if (!ok || rpm < LowestCheckSpeed || rpm > HighestCheckSpeed)
            return std::nullopt;
        speeds.push_back(rpm);
    }
    if (speeds.empty() || speeds.size() > MaxCheckSpeeds)
        return std::nullopt;
    return speeds;
}

std::optional<double> ParseTolerance(QString text)
{
    bool ok = false;
    // A decimal comma works in any locale: "1,5" becomes "1.5" and gives 1.5.
    const double v = text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // Negated so that NaN, for which no comparison holds, is refused as well.
    if (!ok || !(v >= 0.0) || v > sekvor::MaxAllowedAdvance)
        return std::nullopt;
    return v;
}

} // namespace

SheetOptions::SheetOptions(CommandLine& line, bool noteOfTheRecord)
    : sheet_(line.Value("sheet", "FILE.pdf")), page_(line.Value("page", "A4|Letter")),
      speeds_(line.Value("check-speeds", "LIST")), tolerance_(line.Value("tolerance", "DEG")),
      note_(line.Value("note", "TEXT")), noteOfTheRecord_(noteOfTheRecord)
{}

bool SheetOptions::Read(const CommandLine& line, SheetRequest* request, int* status) const
{
    const auto fail = [&](const std::string& why) {
        *status = line.UsageError(why);
        return false;
    };
    if (line.IsSet(sheet_)) {
        request->path = line.TextOf(sheet_);
        if (request->path.isEmpty())
            return fail("--sheet takes a file name");
        // A PDF is no text for a pipe; "-" would otherwise be a file of that name.
        if (request->path == QLatin1String("-"))
            return fail("--sheet takes a file name, not '-' (a PDF is not written to standard output)");
    } else if (line.IsSet(page_) || line.IsSet(speeds_) || line.IsSet(tolerance_)) {
        // Without a sheet these would have no effect, so they are refused rather than ignored.
        return fail("--page, --check-speeds and --tolerance go with --sheet");
    } else if (line.IsSet(note_) && !noteOfTheRecord_) {
        return fail("--note goes with --sheet");
    }
    if (line.IsSet(page_)) {
        const QString page = line.TextOf(page_).toLower();
        if (page == QStringLiteral("a4"))
            request->paper = SheetRequest::Paper::A4;
        else if (page == QStringLiteral("letter"))
            request->paper = SheetRequest::Paper::Letter;
        else
            return fail("--page takes A4 or Letter, not '" + line.ValueOf(page_) + "'");
    }
    // When the option is absent the list stays empty, which keeps the default speeds. The message
    // below spells the limits out, so it has to change along with the constants.
    if (line.IsSet(speeds_)) {
        const std::optional<std::vector<int>> speeds = ParseSpeeds(line.TextOf(speeds_));
        if (!speeds)
            return fail("--check-speeds takes 1 to 20 speeds from 800 to 7000 rpm, separated by commas");
        request->speeds = *speeds;
    }
    if (line.IsSet(tolerance_)) {
        request->tolerance = ParseTolerance(line.TextOf(tolerance_));
        if (!request->tolerance)
            return fail("--tolerance takes degrees from 0 to 35, not '" + line.ValueOf(tolerance_) + "'");
    }
    request->note = line.TextOf(note_);
    return true;
}

namespace {

QString FileNameOf(const std::string& path)
{
    return path == "-" ? QString() : QFile::decodeName(path.c_str());
}

std::string SeparatorOf(std::string_view separator)
{
    // The empty separator is resolved here, so the job carries the actual character and the writer
    // needs no rule for "the locale's".
    return separator.empty() ? std::string(1, LocaleDecimalSeparator()) : std::string(separator);
}

} // namespace

int WriteDraftSheet(const char* program, const SheetRequest& request, const AdvanceBreakpoints& texts,
                    const std::string& curveFile, std::string_view separator)
{
    // No record and an empty reason: the writer takes this pair as a plain draft.
    const SheetJob job{program, request, texts, SeparatorOf(separator), FileNameOf(curveFile), std::nullopt, {}, {}};
    return RunSheetJob(job);
}

int WriteTransferSheet(const char* program, const SheetRequest& request, const AdvanceBreakpoints& texts,
                       const std::string& curveFile, std::string_view separator, const SentCurve& sent)
{
    SheetJob job{program, request, texts, SeparatorOf(separator), FileNameOf(curveFile), sent.record, {}, {}};
    // The writer reads port and reason just when there is no record; port 2 becomes "COM2". It
    // tells this case from a plain draft by the reason being non-empty.
    if (!sent.record) {
        job.port = QStringLiteral("COM%1").arg(sent.port);
        job.notSentReason = sent.notSentReason;
    }
    return RunSheetJob(job);
}

} // namespace sekvor::tool
