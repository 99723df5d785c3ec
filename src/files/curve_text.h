#pragma once

#include "characteristic/advance_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace sekvor {

using CurveTexts = std::array<QString, BreakpointCount>;

// Ten numbers as a spreadsheet copies them: one a line (a column), or one
// row separated by tabs or ';', with a decimal comma or point. Each comes
// back written with `separator`, as a field reads it. Nothing when the
// text is anything else: then it is an ordinary paste.
std::optional<CurveTexts> ParseTenValues(const QString& text, char separator);

// The ten texts as a column, one a line, as a spreadsheet pastes it.
QString FormatColumn(const CurveTexts& texts);

// One row of the history's CSV.
struct CsvRow {
    QStringList cells;                        // the columns before the values
    std::optional<AdvanceBreakpoints> values; // file texts; none when unknown
};

// The CSV that LibreOffice opens as it is in a Czech locale: UTF-8 with a
// byte order mark, ';' between cells, CR LF, a decimal comma in the values,
// quotes where a cell holds ';', '"' or a line break. A text cell that
// begins with '=', '+', '-', '@', a tab or CR gets an apostrophe before it,
// so that no spreadsheet reads it as a formula; a value that is a number
// never does.
QByteArray FormatCsv(const QStringList& header, const std::vector<CsvRow>& rows, char separator);
// The same a line at a time, for a long export: the byte order mark and
// the header, then each row's line.
QByteArray CsvHead(const QStringList& header);
QByteArray CsvLine(const CsvRow& row, char separator);

// One curve out of such a CSV (or one a spreadsheet saved with ',' or a
// tab): the first row that ends in ten numbers, or else, in a file with
// ';', the last column that holds numbers when it holds ten (a column of
// speeds before it is no curve).
std::optional<CurveTexts> ParseCsvCurve(const QByteArray& bytes, char separator);

} // namespace sekvor
