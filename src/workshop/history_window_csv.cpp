// The history window's curves in and out of a spreadsheet.

#include "files/file_io.h"
#include "files/locale_text.h"
#include "history_model.h"
#include "history_window.h"
#include "widgets/message_box.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QTableView>

namespace sekvor {

void HistoryWindow::ExportCsv()
{
    if (!log_)
        return;
    // The records as the table shows them now, taken before the dialog:
    // while it is open the log may be read again (an answer, another
    // program's transfer, a note), and the rows then hold other records.
    // The selected rows, or the whole table as the search shows it.
    QModelIndexList selected = table_->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<TransferRecord> records;
    for (const QModelIndex& i : selected)
        records.push_back(model_->Record(i.row()));
    if (records.empty()) {
        for (int r = 0; r < model_->Found(); ++r)
            records.push_back(model_->Record(r));
    }
    const QString name = chooseCsvFile(true);
    if (name.isEmpty())
        return;
    QStringList header{QStringLiteral("Čas"),      QStringLiteral("Port"),     QStringLiteral("Adaptér"),
                       QStringLiteral("Výsledek"), QStringLiteral("Poznámka"), QStringLiteral("Bod obnovení")};
    for (const int rpm : BreakpointSpeeds)
        header << QString::number(rpm);
    std::vector<CsvRow> out;
    out.reserve(records.size());
    for (const TransferRecord& record : records) {
        const StoredCurve c =
            record.restorePoint.isEmpty() ? StoredCurve{record, std::nullopt, {}} : ReadStoredCurve(folder_, record);
        out.push_back(
            {{record.time, record.port, record.Adapter(), record.outcome, record.NoteText(), record.restorePoint},
             c.texts});
    }
    try {
        const QByteArray csv = FormatCsv(header, out, separator_);
        WriteWholeFile(name, csv.toStdString());
    } catch (const FileError& e) {
        ShowMessageBox(
            BoxKind::Error,
            QStringLiteral("Soubor %1 nelze uložit.\n%2").arg(QDir::toNativeSeparators(e.FileName()), e.Reason()));
    }
}

void HistoryWindow::ImportCsv()
{
    const QString name = chooseCsvFile(false);
    if (name.isEmpty())
        return;
    std::optional<CurveTexts> curve;
    try {
        curve = ParseCsvCurve(QByteArray::fromStdString(ReadWholeFile(name)), separator_);
    } catch (const FileError& e) {
        ShowMessageBox(
            BoxKind::Error,
            QStringLiteral("Soubor %1 nelze otevřít.\n%2").arg(QDir::toNativeSeparators(e.FileName()), e.Reason()));
        return;
    }
    if (!curve) {
        ShowMessageBox(
            BoxKind::Error,
            QStringLiteral("V souboru %1 není řádek ani sloupec deseti čísel.").arg(QDir::toNativeSeparators(name)));
        return;
    }
    AdvanceBreakpoints texts;
    for (int i = 0; i < BreakpointCount; ++i)
        texts[i] = TextToFile((*curve)[i]);
    emit LoadRequested(texts);
}

} // namespace sekvor
