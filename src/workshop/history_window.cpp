#include "history_window.h"

#include "files/characteristic_file.h"
#include "files/curve_compare.h"
#include "files/file_io.h"
#include "files/locale_text.h"
#include "history_model.h"
#include "widgets/chart_widget.h"
#include "widgets/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace sekvor {

namespace {

const QColor SecondColour(0, 0, 200);
constexpr qint64 FirstReadingBytes = 256 << 10; // some 2,000 lines

std::vector<QPointF> PointsOf(const AdvanceBreakpoints& texts, char separator)
{
    const auto values = CurveValues(texts, separator);
    return values ? CurvePoints(*values) : std::vector<QPointF>{};
}

QString ValuesText(const AdvanceBreakpoints& texts)
{
    QString out;
    for (int i = 0; i < BreakpointCount; ++i)
        out += QStringLiteral("%1 ot/min: %2\n").arg(BreakpointSpeeds[i]).arg(TextFromFile(texts[i]));
    return out;
}

} // namespace

HistoryWindow::HistoryWindow(QString folder, QWidget* parent) : QWidget(parent, Qt::Window), folder_(std::move(folder))
{
    setObjectName(QStringLiteral("frmHistorie"));
    setWindowTitle(QStringLiteral("Historie přenosů"));
    resize(1100, 640);
    chooseCsvFile = [this](bool save) {
        const QString filter = QStringLiteral("CSV (*.csv);;Všechny soubory (*)");
        return save ? QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), QString(), filter)
                    : QFileDialog::getOpenFileName(this, QStringLiteral("Import CSV"), QString(), filter);
    };
    askNote = [this](const QString& time, const QString& note) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getMultiLineText(
            this, QStringLiteral("Poznámka"), QStringLiteral("Poznámka k přenosu %1:").arg(time), note, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    Build();
    Connect();
    connect(this, &HistoryWindow::ReadingReady, this, &HistoryWindow::TakeReadings, Qt::QueuedConnection);
    connect(this, &HistoryWindow::ExportDone, this, &HistoryWindow::FinishExport, Qt::QueuedConnection);
    ShowLive();
    Reload();
}

HistoryWindow::~HistoryWindow()
{
    // A reading in progress stops at its next block (it never blocks on a
    // FIFO or a device); it must not outlive the window it reports to.
    closing_ = true;
    CancelExport(); // nothing is written
    if (loader_.joinable())
        loader_.join();
    if (exporter_.joinable())
        exporter_.join();
    // A reading of a large log gives back a few hundred megabytes, which
    // takes the system milliseconds: on a thread of its own, so that the
    // window goes at once. That thread owns the readings and touches
    // nothing else, so it needs no join.
    table_->setModel(nullptr);
    std::vector<std::shared_ptr<const TransferLog>> readings{std::move(log_)};
    for (Reading& r : readings_)
        readings.push_back(std::move(r.log));
    model_->SetLog(nullptr);
    std::thread([dropped = std::move(readings)] {}).detach();
}

void HistoryWindow::Reload()
{
    if (loading_) {
        reloadAgain_ = true; // the file changed while it was read
        return;
    }
    loading_ = true;
    reloadAgain_ = false;
    ShowStatus();
    const quint64 generation = ++generation_;
    const bool first = !log_;
    if (loader_.joinable())
        loader_.join(); // the last one has handed its reading over already
    // The window waits for the thread before it goes (its destructor), so
    // the thread may use it; what it read crosses under the mutex.
    // The search over the new reading too is worked out here, for the
    // search as it stands; typed on meanwhile, the window searches anew.
    loader_ = std::thread([this, folder = folder_, generation, first, query = model_->Query()] {
        const auto post = [&](std::shared_ptr<const TransferLog> log, bool complete) {
            std::vector<int> found = FindRecords(*log, query);
            {
                const std::lock_guard<std::mutex> lock(readingsMutex_);
                readings_.push_back({std::move(log), generation, complete, query, std::move(found)});
            }
            emit ReadingReady();
        };
        // The newest lines first, at once, while the rest is read: the
        // table shows newest first, so they are what is seen.
        if (first)
            post(std::make_shared<const TransferLog>(TransferLog::Load(folder, FirstReadingBytes, &closing_)), false);
        auto log =
            std::make_shared<const TransferLog>(TransferLog::Load(folder, TransferLog::DefaultCapBytes, &closing_));
        if (!closing_)
            post(std::move(log), true);
    });
}

void HistoryWindow::TakeReadings()
{
    std::vector<Reading> readings;
    {
        const std::lock_guard<std::mutex> lock(readingsMutex_);
        readings.swap(readings_);
    }
    for (Reading& r : readings)
        TakeLog(std::move(r));
}

void HistoryWindow::TakeLog(Reading reading)
{
    const bool complete = reading.complete;
    if (reading.generation != generation_ || (!complete && !loading_))
        return;
    loading_ = !complete;
    const std::vector<TransferRecord> selected = Selected();
    log_ = std::move(reading.log);
    curves_.clear();
    // A reading of the same log with lines added keeps the selected rows
    // where they are (persistent indexes); another log is looked through
    // for them, among its newest rows.
    model_->SetLog(log_, reading.query == model_->Query() ? std::optional(std::move(reading.found)) : std::nullopt);
    if (table_->selectionModel()->selectedRows().isEmpty()) {
        for (const TransferRecord& s : selected) {
            for (int row = 0; row < model_->rowCount() && row < 1000; ++row) {
                if (model_->Record(row).id == s.id) {
                    table_->selectionModel()->select(model_->index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
                    break;
                }
            }
        }
    }
    FindLastStored();
    ShowStatus();
    ShowSelection();
    // Watched from the first reading on; a file made later is seen through
    // the folder.
    QDir().mkpath(folder_);
    for (const QString& name : {QStringLiteral("/transfers.log"), QStringLiteral("/notes.log")}) {
        if (QFile::exists(folder_ + name) && !watcher_->files().contains(folder_ + name))
            watcher_->addPath(folder_ + name);
    }
    if (!watcher_->directories().contains(folder_) && QFileInfo(folder_).isDir())
        watcher_->addPath(folder_);
    ShowLive();
    if (!complete)
        return;
    emit Loaded();
    if (reloadAgain_)
        Reload();
}

void HistoryWindow::ApplyFilter()
{
    model_->Filter({search_->text(), storedOnly_->isChecked(), withoutSimulator_->isChecked()});
    ShowStatus();
    ShowSelection();
}

void HistoryWindow::ShowStatus()
{
    if (!log_) {
        status_->setText(QStringLiteral("Načítám historii…"));
        return;
    }
    QString text = TransfersText(model_->Found());
    if (model_->Found() != log_->Count())
        text += QStringLiteral(" z %1").arg(log_->Count());
    const LogProblems& p = log_->Problems();
    QStringList skipped;
    if (p.unreadableLines)
        skipped << QStringLiteral("nečitelné řádky: %1").arg(p.unreadableLines);
    if (p.truncatedLines)
        skipped << QStringLiteral("useknutý poslední řádek");
    if (p.leftOutBytes)
        skipped << QStringLiteral("starší část záznamu (%1 MiB) nenačtena")
                       .arg(double(p.leftOutBytes) / (1 << 20), 0, 'f', 1);
    for (const QString& e : p.errors)
        skipped << QStringLiteral("nelze číst %1").arg(QDir::toNativeSeparators(e));
    if (!skipped.isEmpty())
        text += QStringLiteral(" — vynecháno: ") + skipped.join(QStringLiteral("; "));
    if (loading_)
        text += QStringLiteral(" (načítám…)");
    status_->setText(text);
}

std::vector<TransferRecord> HistoryWindow::Selected() const
{
    std::vector<TransferRecord> out;
    if (!log_)
        return out;
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows) {
        if (out.size() == 2)
            break;
        out.push_back(model_->Record(i.row()));
    }
    return out;
}

StoredCurve HistoryWindow::CurveOf(const TransferRecord& record) const
{
    return ReadStoredCurve(folder_, record);
}

StoredCurve HistoryWindow::ShownCurveOf(const TransferRecord& record) const
{
    // What is loaded, copied or printed is read when asked for; what is
    // shown beside the fields as one types is read once per reading.
    if (const auto known = curves_.constFind(record.id); known != curves_.cend() && !record.id.isEmpty())
        return *known;
    StoredCurve c = ReadStoredCurve(folder_, record);
    curves_.insert(record.id, c);
    return c;
}

void HistoryWindow::FindLastStored()
{
    lastStored_.reset();
    if (log_ && adapter_)
        lastStored_ = LastStoredCurve(*log_, folder_, *adapter_);
}

void HistoryWindow::ShowSelection()
{
    const std::vector<TransferRecord> selected = Selected();
    chart_->Clear();
    chart_->SetOverlay({});
    // What needs the row's curve waits for a row that has one (its restore
    // point there), rather than leading to an error box.
    const bool curve = selected.empty() || ShownCurveOf(selected.front()).texts.has_value();
    load_->setEnabled(selected.size() == 1 && curve);
    for (QPushButton* b : {copy_, print_, pdf_})
        b->setEnabled(curve);
    editNote_->setEnabled(selected.size() == 1);
    if (selected.empty()) {
        // What a selected transfer will be held against, rather than an
        // empty frame of axes.
        chart_->SetOverlay({ChartSeries{PointsOf(fields_, separator_), SecondColour, Qt::DashLine}});
        detail_->setPlainText(
            QStringLiteral("Vyberte přenos; dva vybrané přenosy se porovnají.\nModře: pole hlavního okna."));
        return;
    }
    const StoredCurve newer = ShownCurveOf(selected.front());
    // Two rows: the older against the newer. One row: the row against the
    // fields, as they would go out now.
    StoredCurve older = selected.size() == 2 ? ShownCurveOf(selected.back()) : StoredCurve{};
    QString text;
    if (!newer.texts) {
        text = newer.problem;
    } else {
        for (const QPointF& p : PointsOf(*newer.texts, separator_))
            chart_->AddPoint(p.x(), p.y());
        const AdvanceBreakpoints other = selected.size() == 2 ? older.texts.value_or(AdvanceBreakpoints{}) : fields_;
        if (selected.size() == 2 && !older.texts) {
            text = ValuesText(*newer.texts) + QLatin1Char('\n') + older.problem;
        } else {
            chart_->SetOverlay({ChartSeries{PointsOf(other, separator_), SecondColour, Qt::DashLine}});
            const auto changes = selected.size() == 2 ? CompareCurves(other, *newer.texts, separator_)
                                                      : CompareCurves(*newer.texts, other, separator_);
            const std::vector<QString> lines = DescribeChanges(changes, separator_);
            // The difference first: it is what was asked for, and the box
            // shows only its first lines without scrolling.
            text = selected.size() == 2 ? QStringLiteral("Proti přenosu %1 (modře):").arg(selected.back().time)
                                        : QStringLiteral("Proti polím hlavního okna (modře):");
            for (const QString& l : lines)
                text += QLatin1Char('\n') + l;
            if (lines.empty())
                text += QStringLiteral("\nbez rozdílu");
            text += QStringLiteral("\n\nHodnoty přenosu %1 (červeně):\n").arg(selected.front().time) +
                    ValuesText(*newer.texts).chopped(1);
        }
    }
    if (!selected.front().note.isEmpty())
        text += QStringLiteral("\n\nPoznámka: ") + selected.front().NoteText();
    detail_->setPlainText(text);
}

void HistoryWindow::SetFields(const AdvanceBreakpoints& fileTexts, char separator)
{
    fields_ = fileTexts;
    separator_ = separator;
    ShowLive();
    if (Selected().size() < 2) // the fields are on show
        ShowSelection();
}

void HistoryWindow::SetPortAdapter(const std::optional<QString>& adapter)
{
    adapter_ = adapter;
    FindLastStored();
    ShowLive();
}

void HistoryWindow::ShowLive()
{
    if (!adapter_) {
        live_->setText(QStringLiteral("Port je zavřený: pole se porovnají s poslední uloženou křivkou adaptéru, "
                                      "až bude port otevřen."));
        return;
    }
    if (!log_) {
        live_->setText(QStringLiteral("Načítám historii…"));
        return;
    }
    const DifferenceReport r = ReportDifference(lastStored_, *adapter_, fields_, separator_, warnDegrees_->value());
    live_->setText(r.Text());
}

QByteArray HistoryWindow::NextNote() const
{
    return note_->text().toUtf8();
}

void HistoryWindow::NoteStored(const QByteArray& carried)
{
    if (NextNote() == carried)
        note_->clear();
}

HistoryOptions HistoryWindow::Options() const
{
    return {showDifference_->isChecked(), warnDegrees_->value()};
}

void HistoryWindow::StoreOptions()
{
    if (!StoreHistoryOptions(Options()))
        ShowMessageBox(BoxKind::Error, QStringLiteral("Nastavení historie nelze uložit."));
}

void HistoryWindow::LoadIntoFields()
{
    const std::vector<TransferRecord> selected = Selected();
    if (selected.size() != 1)
        return;
    const StoredCurve c = CurveOf(selected.front());
    if (!c.texts) {
        ShowMessageBox(BoxKind::Error, c.problem);
        return;
    }
    emit LoadRequested(*c.texts);
}

void HistoryWindow::CopyValues()
{
    const std::vector<TransferRecord> selected = Selected();
    CurveTexts texts;
    AdvanceBreakpoints source = fields_;
    if (!selected.empty()) {
        const StoredCurve c = CurveOf(selected.front());
        if (!c.texts) {
            ShowMessageBox(BoxKind::Error, c.problem);
            return;
        }
        source = *c.texts;
    }
    for (int i = 0; i < BreakpointCount; ++i)
        texts[i] = TextFromFile(source[i]);
    QGuiApplication::clipboard()->setText(FormatColumn(texts));
}

void HistoryWindow::EditNote()
{
    const std::vector<TransferRecord> selected = Selected();
    if (selected.size() != 1)
        return;
    const std::optional<QString> note = askNote(selected.front().time, selected.front().NoteText());
    if (!note)
        return;
    try {
        AppendNoteEdit(folder_, selected.front().id, note->toUtf8());
    } catch (const FileError& e) {
        ShowMessageBox(
            BoxKind::Error,
            QStringLiteral("Poznámku nelze uložit do %1.\n%2").arg(QDir::toNativeSeparators(e.FileName()), e.Reason()));
        return;
    }
    Reload();
}

void HistoryWindow::RequestSheet(bool pdf)
{
    const std::vector<TransferRecord> selected = Selected();
    if (selected.empty()) {
        emit SheetRequested(HistoryCurve{TransferRecord{}, fields_, true}, pdf);
        return;
    }
    const StoredCurve c = CurveOf(selected.front());
    emit SheetRequested(HistoryCurve{c.record, c.texts, false}, pdf);
}

} // namespace sekvor
