// The history window's curves in and out of a spreadsheet.

#include "files/file_io.h"
#include "files/locale_text.h"
#include "history_model.h"
#include "history_window.h"
#include "widgets/message_box.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace sekvor {

namespace {

QStringList CsvHeader()
{
    QStringList header{QStringLiteral("Čas"),      QStringLiteral("Port"),     QStringLiteral("Adaptér"),
                       QStringLiteral("Výsledek"), QStringLiteral("Poznámka"), QStringLiteral("Bod obnovení")};
    for (const int rpm : BreakpointSpeeds)
        header << QString::number(rpm);
    return header;
}

} // namespace

void HistoryWindow::ExportCsv()
{
    if (!log_ || exporting_)
        return;
    // The records as the table shows them now: the selected rows, or the
    // whole table as the search shows it. They are read from this reading
    // on a thread of its own from the press on (a million rows and their
    // restore points take a while), while the dialog is open: meanwhile the
    // log may be read again (an answer, another program's transfer, a
    // note), and the rows then hold other records. The file is written
    // once a name is chosen; the window waits for the thread only when it
    // closes (a cancel stops it between two records, and nothing is
    // written then).
    QModelIndexList selected = table_->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int> indexes;
    for (const QModelIndex& i : selected)
        indexes.push_back(model_->Rows()[static_cast<std::size_t>(i.row())]);
    if (indexes.empty())
        indexes = model_->Rows();
    const int count = static_cast<int>(indexes.size());
    exporting_ = true;
    export_->setEnabled(false);
    exportCancelled_ = false;
    exportRead_ = false;
    exported_ = 0;
    exportName_.reset();
    if (exporter_.joinable())
        exporter_.join(); // the last one has reported already
    exporter_ = std::thread([this, log = log_, indexes = std::move(indexes), folder = folder_, separator = separator_] {
        emit ExportDone(ExportRecords(*log, indexes, folder, separator));
    });
    const QString name = chooseCsvFile(true);
    if (name.isEmpty()) {
        CancelExport();
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(exportMutex_);
        exportName_ = name;
    }
    exportNamed_.notify_all();
    exportProgress_ = new QProgressDialog(QStringLiteral("Export CSV: %1").arg(TransfersText(count)),
                                          QStringLiteral("Zrušit"), 0, count, this);
    exportProgress_->setWindowModality(Qt::WindowModal);
    exportProgress_->setMinimumDuration(500);
    exportProgress_->setAutoReset(false);
    exportProgress_->setValue(exported_);
    connect(exportProgress_, &QProgressDialog::canceled, this, &HistoryWindow::CancelExport);
    auto* tick = new QTimer(exportProgress_);
    connect(tick, &QTimer::timeout, this, [this] { exportProgress_->setValue(exported_); });
    tick->start(100);
}

QString HistoryWindow::ExportRecords(const TransferLog& log, const std::vector<int>& indexes, const QString& folder,
                                     char separator)
{
    try {
        // Formatted as read, in pieces of a megabyte: a million rows are a
        // few hundred megabytes as cells, a tenth of that as text.
        std::vector<std::string> pieces{CsvHead(CsvHeader()).toStdString()};
        for (const int index : indexes) {
            if (exportCancelled_)
                break;
            const TransferRecord record = log.At(index);
            const StoredCurve c =
                record.restorePoint.isEmpty() ? StoredCurve{record, std::nullopt, {}} : ReadStoredCurve(folder, record);
            if (pieces.back().size() >= (std::size_t{1} << 20))
                pieces.emplace_back();
            pieces.back() += CsvLine({{record.time, record.port, record.Adapter(), ShownOutcome(record.outcome),
                                       record.NoteText(), record.restorePoint},
                                      c.texts},
                                     separator)
                                 .toStdString();
            ++exported_;
        }
        exportRead_ = true;
        QString name;
        {
            std::unique_lock<std::mutex> lock(exportMutex_);
            exportNamed_.wait(lock, [this] { return exportName_ || exportCancelled_; });
            if (!exportCancelled_)
                name = *exportName_;
        }
        if (!name.isEmpty())
            WriteWholeFile(name, pieces, &exportCancelled_);
    } catch (const FileError& e) {
        return QStringLiteral("Soubor %1 nelze uložit.\n%2").arg(QDir::toNativeSeparators(e.FileName()), e.Reason());
    }
    return {};
}

void HistoryWindow::CancelExport()
{
    {
        const std::lock_guard<std::mutex> lock(exportMutex_);
        exportCancelled_ = true;
    }
    exportNamed_.notify_all();
}

void HistoryWindow::FinishExport(const QString& failure)
{
    exporting_ = false;
    export_->setEnabled(true);
    delete exportProgress_;
    exportProgress_ = nullptr;
    if (!failure.isEmpty())
        ShowMessageBox(BoxKind::Error, failure);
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
