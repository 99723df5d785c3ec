#pragma once

#include "characteristic/advance_table.h"
#include "files/curve_text.h"
#include "files/history_options.h"
#include "files/log_index.h"
#include "files/stored_curve.h"
#include "history_model.h"

#include <QWidget>

#include <QHash>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QTableView;
class QTimer;
class QVBoxLayout;

namespace sekvor {

class ChartWidget;

// What the sheet is made of: a record and its curve, or the main window's
// fields as a draft (no row selected).
struct HistoryCurve {
    TransferRecord record;                   // empty for a draft
    std::optional<AdvanceBreakpoints> texts; // file texts; none when the restore point is missing
    bool draft = false;
};

// "Historie přenosů": every transfer of the log, newest first, searched as
// one types; a row's curve in the chart, two rows (or a row and the fields)
// compared; the note for the next transfer and notes of past ones; the
// option to be shown the difference before "Přenos".
//
// The log is read in the background when the window is first shown and
// whenever it or its notes change, so the main window never waits for it.
class HistoryWindow : public QWidget {
    Q_OBJECT

public:
    explicit HistoryWindow(QString folder, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // The main window's fields (file texts), read with separator.
    void SetFields(const AdvanceBreakpoints& fileTexts, char separator);
    // The adapter of the open port, or none while it is closed.
    void SetPortAdapter(const std::optional<QString>& adapter);

    // The note the next transfer carries. It stays for every attempt until
    // one is stored: NoteStored(the note that went) empties the field,
    // unless it has been changed since for another car.
    QByteArray NextNote() const;
    void NoteStored(const QByteArray& carried);

    HistoryOptions Options() const;
    void Reload();
    // The reading shown, and whether a newer one is on its way.
    const std::shared_ptr<const TransferLog>& Log() const { return log_; }
    bool Loading() const { return loading_; }
    // An export is being read and written; its records have been read.
    bool Exporting() const { return exporting_; }
    bool ExportRead() const { return exportRead_; }

    // The selected records (at most the first two), newest first.
    std::vector<TransferRecord> Selected() const;

    // The questions the window asks, a file dialog and a text box unless
    // tests answer them: a file name (empty: cancelled), a note (none:
    // cancelled).
    std::function<QString(bool save)> chooseCsvFile;
    std::function<std::optional<QString>(const QString& time, const QString& note)> askNote;

signals:
    void LoadRequested(const sekvor::AdvanceBreakpoints& fileTexts);
    void SheetRequested(const sekvor::HistoryCurve& curve, bool pdf);
    void Loaded(); // a reading is shown
    // The reader thread has put a reading in readings_ (it carries nothing:
    // the reading crosses under the mutex, not through Qt's queue).
    void ReadingReady();
    // The exporter thread is done: what went wrong, if anything.
    void ExportDone(const QString& failure);

private:
    void Build();
    void BuildLowerPart(QVBoxLayout& layout);
    void Connect();
    struct Reading;
    void TakeLog(Reading reading);
    void TakeReadings();
    void ApplyFilter();
    void ShowSelection();
    void ShowLive();
    void ShowStatus();
    void LoadIntoFields();
    void CopyValues();
    void EditNote();
    void ExportCsv();
    // On the exporter thread: the records read, then written once named;
    // what went wrong, if anything.
    QString ExportRecords(const TransferLog& log, const std::vector<int>& indexes, const QString& folder,
                          char separator);
    void CancelExport();
    void FinishExport(const QString& failure);
    void ImportCsv();
    void RequestSheet(bool pdf);
    void StoreOptions();
    StoredCurve CurveOf(const TransferRecord& record) const;
    StoredCurve ShownCurveOf(const TransferRecord& record) const;
    void FindLastStored();

    QString folder_;
    std::shared_ptr<const TransferLog> log_;
    HistoryFilter* model_ = nullptr;
    QLineEdit* search_ = nullptr;
    QCheckBox* storedOnly_ = nullptr;
    QCheckBox* withoutSimulator_ = nullptr;
    QLabel* status_ = nullptr;
    QTableView* table_ = nullptr;
    ChartWidget* chart_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    QLabel* live_ = nullptr;
    QLineEdit* note_ = nullptr;
    QCheckBox* showDifference_ = nullptr;
    QDoubleSpinBox* warnDegrees_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* editNote_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* pdf_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* reloadTimer_ = nullptr;
    // A plain thread: it needs no event loop, and is joined, never deleted
    // behind the window's back.
    std::thread loader_;
    std::atomic<bool> closing_{false}; // the reader stops between two blocks
    struct Reading {
        std::shared_ptr<const TransferLog> log;
        quint64 generation = 0;
        bool complete = false;
        HistoryQuery query;     // the search as it stood when the reading began
        std::vector<int> found; // and what it finds in the reading
    };
    std::mutex readingsMutex_;
    std::vector<Reading> readings_; // handed over by the reader thread
    std::thread exporter_;          // joined like the reader
    std::atomic<bool> exportCancelled_{false};
    std::atomic<bool> exportRead_{false};
    std::atomic<int> exported_{0};
    std::mutex exportMutex_;
    std::condition_variable exportNamed_;
    std::optional<QString> exportName_; // under exportMutex_
    QProgressDialog* exportProgress_ = nullptr;
    bool exporting_ = false;
    quint64 generation_ = 0;
    bool loading_ = false;
    bool reloadAgain_ = false;

    AdvanceBreakpoints fields_{};
    char separator_ = '.';
    std::optional<QString> adapter_;
    // Worked out once for each reading and each port, not at every
    // keystroke in the fields: the adapter's last stored curve, and the
    // restore points of the rows looked at.
    std::optional<StoredCurve> lastStored_;
    mutable QHash<QString, StoredCurve> curves_;
};

// "1 přenos", "2 přenosy", "5 přenosů".
QString TransfersText(int count);

} // namespace sekvor
