/*
 * Builds the record behind a printed curve page, works out its figures and turns it into PDF bytes
 * or a file. A sheet keeps the typed texts together with the separator they are read with, and
 * drafts and past transfers go through the same refusal test. WorkOut converts the texts afresh
 * when the page is drawn, so the sheet itself stores no frame. For a PDF, the page size and
 * resolution are set first, then the sheet is painted in memory, and the bytes are written last.
 */
#include "curve_sheet.h"

#include "characteristic/decimal.h"
#include "characteristic/reply.h"
#include "files/file_io.h"
#include "files/locale_text.h"
#include "files/native_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPdfWriter>

#include <cmath>

namespace sekvor {

namespace {

QString FromView(std::string_view text)
{
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Why the curve has no frame, or nothing when it has one.
std::optional<QString> Refusal(const AdvanceBreakpoints& texts, std::string_view separator)
{
    AdvanceTable table{};
    try {
        // Failure comes in two forms: an empty result gives the range message, and the two
        // exceptions caught below give their own. The table is scratch here; WorkOut prepares its
        // own.
        if (!PrepareTransferFrame(table, texts, separator))
            return FromView(RangeErrorText);
    } catch (const ConversionError&) {
        return FromView(ConversionErrorText);
    } catch (const ArithmeticError&) {
        return QStringLiteral("Hodnota leží mimo rozsah čísel, se kterými program počítá.");
    }
    return std::nullopt;
}

} // namespace

CurveSheet DraftSheet(const AdvanceBreakpoints& texts, std::string_view separator, const QString& fileName)
{
    CurveSheet sheet;
    sheet.texts = texts;
    sheet.separator = std::string(separator);
    sheet.fileName = fileName;
    sheet.draft = true;
    if (const std::optional<QString> why = Refusal(texts, separator)) {
        sheet.refused = true;
        sheet.refusedReason = *why;
    }
    return sheet;
}

CurveSheet NotSentSheet(const AdvanceBreakpoints& texts, std::string_view separator, const QString& fileName,
                        const QString& port, const QString& reason)
{
    // Starting from the draft keeps its stamp and any refusal, and leaves the transfer time
    // invalid.
    CurveSheet sheet = DraftSheet(texts, separator, fileName);
    sheet.port = port;
    sheet.outcome = QStringLiteral("neodesláno: %1").arg(reason);
    return sheet;
}

QString SheetOutcomeText(const QString& outcome)
{
    for (const AnswerMeaning& m : AnswerMeanings) {
        const QString word = LogWord(m.word);
        // The word must stand alone or be followed by a blank, so a longer word with the same
        // beginning does not match. Meanings without a text fall through to the cases below.
        if (m.text.empty() || (outcome != word && !outcome.startsWith(word + QLatin1Char(' '))))
            continue;
        const QString text = FromView(m.text);
        // The cut leaves the blank at the front of the remark, so the two parts join without
        // another.
        return outcome == word ? text : text + ShownOutcome(outcome.mid(word.size()));
    }
    // The frame left; what became of it nobody knows.
    constexpr QLatin1StringView PortError = LogWord(OutcomeWord::PortError);
    if (outcome.startsWith(PortError)) {
        return QStringLiteral("Chyba portu po odeslání: zda jednotka křivku uložila, není známo.") +
               outcome.mid(PortError.size());
    }
    if (outcome == LogWord(OutcomeWord::Interrupted))
        return QStringLiteral("Přerušeno po odeslání, před odpovědí jednotky: zda křivku uložila, není známo.");
    return ShownOutcome(outcome);
}

SheetTransfer SheetTransferOf(const TransferRecord& record)
{
    SheetTransfer t;
    t.time = record.at.toLocalTime();
    t.port = record.port;
    t.adapter = record.Adapter();
    t.outcome = SheetOutcomeText(record.outcome);
    t.note = record.NoteText();
    // The page's file row names the restore point for a logged transfer.
    t.fileName = record.restorePoint;
    t.simulated = record.simulated;
    return t;
}

CurveSheet TransferSheet(const SheetTransfer& record, const AdvanceBreakpoints& texts, std::string_view separator)
{
    CurveSheet sheet;
    sheet.transferTime = record.time;
    sheet.port = record.port;
    sheet.adapter = record.adapter;
    sheet.outcome = record.outcome;
    sheet.note = record.note;
    sheet.fileName = record.fileName;
    sheet.simulated = record.simulated;
    sheet.texts = texts;
    sheet.separator = std::string(separator);
    // A frame that went out was built from these texts; should they not
    // give one now (read with another separator), the sheet says so rather
    // than show a check list of some other curve.
    if (const std::optional<QString> why = Refusal(texts, separator)) {
        sheet.refused = true;
        sheet.refusedReason = *why;
    }
    return sheet;
}

SheetFigures WorkOut(const CurveSheet& sheet)
{
    SheetFigures f;
    std::array<double, BreakpointCount> degrees{};
    bool converted = true;
    for (int i = 0; i < BreakpointCount && converted; ++i) {
        const DecimalResult r = ParseDecimal(sheet.texts[i], sheet.separator);
        converted = r.status == DecimalStatus::Ok;
        degrees[i] = r.value;
    }
    // Set before the range is judged: a value of 36 converts, so the chart can still be drawn
    // although the curve gets no frame. One text that fails leaves this empty.
    if (converted)
        f.degrees = degrees;
    if (const std::optional<QString> why = Refusal(sheet.texts, sheet.separator)) {
        f.refusedReason = *why;
    } else {
        // Refusal has just made this call with the same inputs, so its exceptions are not caught
        // again here.
        AdvanceTable table{};
        f.frame = PrepareTransferFrame(table, sheet.texts, sheet.separator);
        f.table = table;
    }
    for (int rpm : sheet.checkSpeeds) {
        CheckRow row{rpm, std::nullopt};
        // The frame and the table are set together, so testing one covers both. Without them the
        // row is still added, and the page shows dashes for that speed.
        if (f.frame)
            row.expected = ExpectedAdvanceAt(*f.table, *f.frame, rpm);
        f.rows.push_back(row);
    }
    return f;
}

QString SheetNumber(double v, int decimals, std::string_view separator)
{
    // The same count as minimum and maximum fixes the places: 12.5 with 2 decimals becomes 12.50.
    return FormatDecimal(v, {separator, decimals, decimals});
}

QPageSize::PageSizeId DefaultSheetPageSize()
{
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4;
}

QByteArray CurveSheetPdf(const CurveSheet& sheet, QPageSize::PageSizeId page)
{
    QByteArray bytes;
    {
        // The buffer is declared before the writer so that it is destroyed after it and can still
        // take the writer's last output.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        // Lengths in the drawing are pixels of 96 dpi, as on the screen.
        pdf.setResolution(96);
        // PaintCurveSheet reads the layout and the resolution, so both must be set before it runs.
        // At 96 dpi it paints straight onto the writer instead of through an image. A4 less the
        // margins leaves 180 by 267 mm, about 680 by 1009 pixels.
        pdf.setPageLayout(
            QPageLayout(QPageSize(page), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        pdf.setTitle(QStringLiteral("Charakteristika sekvoru"));
        pdf.setCreator(QStringLiteral("Sekvor " SEKVOR_VERSION));
        PaintCurveSheet(pdf, sheet);
    } // the writer finishes the file when it goes
    return bytes;
}

void SaveCurveSheetPdf(const QString& fileName, const CurveSheet& sheet, QPageSize::PageSizeId page)
{
    // A FIFO or a device would take the bytes somewhere nobody keeps them,
    // and a rename would silently put a file in its place: neither is what
    // the user asked for.
    const QFileInfo existing(fileName);
    // A name that does not exist yet passes.
    if (existing.exists() && !existing.isFile())
        throw FileError(fileName, NotRegularFileReason());
    // The whole PDF is made before the target is touched, so a failure while painting leaves an
    // old file as it was.
    const QByteArray pdf = CurveSheetPdf(sheet, page);
    WriteWholeFile(fileName, pdf.toStdString());
}

} // namespace sekvor
