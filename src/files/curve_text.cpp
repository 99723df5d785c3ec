#include "curve_text.h"

#include "locale_text.h"

#include <QRegularExpression>

#include <utility>

namespace sekvor {

namespace {

// A number as spreadsheets write it: a sign, digits, a comma or point and
// digits; blanks and a no-break space around it are no part of it.
std::optional<QString> NumberCell(QString cell, char separator)
{
    cell.replace(QChar(0xA0), QLatin1Char(' '));
    cell = cell.trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    if (!number.match(cell).hasMatch())
        return std::nullopt;
    cell.replace(QLatin1Char(','), QLatin1Char(separator)).replace(QLatin1Char('.'), QLatin1Char(separator));
    return cell;
}

std::optional<CurveTexts> TenNumbers(const QStringList& cells, char separator)
{
    if (cells.size() != BreakpointCount)
        return std::nullopt;
    CurveTexts out;
    for (int i = 0; i < BreakpointCount; ++i) {
        const std::optional<QString> n = NumberCell(cells[i], separator);
        if (!n)
            return std::nullopt;
        out[i] = *n;
    }
    return out;
}

// A text cell a spreadsheet would take for a formula (=, +, -, @) or whose
// leading tab or CR it would drop to find one: with an apostrophe before
// it, LibreOffice and Excel show it as text. A note such as
// =HYPERLINK(...) must never become a live link in the export.
QString AsText(QString cell)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!cell.isEmpty() && formulaStarts.contains(cell.front()))
        cell.prepend(QLatin1Char('\''));
    return cell;
}

QString CsvCell(QString cell)
{
    if (!cell.contains(QLatin1Char(';')) && !cell.contains(QLatin1Char('"')) && !cell.contains(QLatin1Char('\n')) &&
        !cell.contains(QLatin1Char('\r')))
        return cell;
    cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

// RFC 4180 with the delimiter given: quoted cells may hold anything.
std::vector<QStringList> CsvRows(const QString& text, QChar delimiter)
{
    std::vector<QStringList> rows(1);
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == delimiter) {
            rows.back() << std::exchange(cell, {});
        } else if (c == QLatin1Char('\n')) {
            rows.back() << std::exchange(cell, {});
            rows.emplace_back();
        } else if (c != QLatin1Char('\r')) {
            cell += c;
        }
    }
    rows.back() << cell;
    return rows;
}

// The header of the history's export names the speeds: no curve.
bool IsSpeedHeader(const CurveTexts& texts)
{
    for (int i = 0; i < BreakpointCount; ++i) {
        if (texts[i] != QString::number(BreakpointSpeeds[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<CurveTexts> ParseTenValues(const QString& text, char separator)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    if (t.contains(QLatin1Char('\n')))
        return TenNumbers(t.split(QLatin1Char('\n')), separator);
    static const QRegularExpression cellSeparator(QStringLiteral("[\t;]"));
    QStringList cells = t.split(cellSeparator);
    while (!cells.isEmpty() && cells.back().trimmed().isEmpty())
        cells.removeLast(); // a row copied with its end
    return TenNumbers(cells, separator);
}

QString FormatColumn(const CurveTexts& texts)
{
    QString out;
    for (const QString& t : texts)
        out += t + QLatin1Char('\n');
    return out;
}

namespace {

QByteArray CsvLineOf(const QStringList& cells)
{
    QStringList quoted;
    for (const QString& c : cells)
        quoted << CsvCell(c);
    return (quoted.join(QLatin1Char(';')) + QStringLiteral("\r\n")).toUtf8();
}

QStringList CsvTexts(const QStringList& cells)
{
    QStringList out;
    for (const QString& c : cells)
        out << AsText(c);
    return out;
}

} // namespace

QByteArray CsvHead(const QStringList& header)
{
    return QByteArray("\xEF\xBB\xBF") + CsvLineOf(CsvTexts(header));
}

QByteArray CsvLine(const CsvRow& row, char separator)
{
    QStringList cells = CsvTexts(row.cells);
    for (int i = 0; i < BreakpointCount; ++i) {
        const QString value = row.values ? TextFromFile((*row.values)[i]) : QString();
        // The spreadsheet reads a Czech decimal comma, and a number,
        // signed or not, stays a number; a text that is no number is
        // a text like any other.
        if (std::optional<QString> n = NumberCell(value, separator))
            cells << n->replace(QLatin1Char(separator), QLatin1Char(','));
        else
            cells << AsText(value);
    }
    return CsvLineOf(cells);
}

QByteArray FormatCsv(const QStringList& header, const std::vector<CsvRow>& rows, char separator)
{
    QByteArray bytes = CsvHead(header);
    for (const CsvRow& row : rows)
        bytes += CsvLine(row, separator);
    return bytes;
}

std::optional<CurveTexts> ParseCsvCurve(const QByteArray& bytes, char separator)
{
    QString text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    for (const QChar delimiter : {QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char(',')}) {
        const std::vector<QStringList> rows = CsvRows(text, delimiter);
        for (const QStringList& row : rows) {
            if (row.size() >= BreakpointCount) {
                auto curve = TenNumbers(row.mid(row.size() - BreakpointCount), separator);
                if (curve && !IsSpeedHeader(*curve))
                    return curve;
            }
        }
        if (delimiter != QLatin1Char(';'))
            continue;
        // A column: the advance comes after the speed ("otáčky;sekvor"),
        // as a row's values end it, so the curve is the last column that
        // holds numbers; never one before it, which would be the speeds.
        qsizetype last = -1;
        for (const QStringList& row : rows) {
            for (qsizetype c = row.size() - 1; c > last; --c) {
                if (NumberCell(row[c], separator)) {
                    last = c;
                    break;
                }
            }
        }
        QStringList column;
        for (const QStringList& row : rows) {
            if (last >= 0 && last < row.size() && NumberCell(row[last], separator))
                column << row[last];
        }
        if (column.size() == BreakpointCount)
            return TenNumbers(column, separator);
    }
    return std::nullopt;
}

} // namespace sekvor
