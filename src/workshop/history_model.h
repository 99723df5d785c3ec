#pragma once

#include "files/log_index.h"

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QCache>

#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace sekvor {

// Every record of one reading of the log, newest first. A record is read
// back from its line only when a cell of it is shown, and kept for the
// next paints. A new reading of a log that only grew is a new layout in
// which every row keeps its record, so that a selection and every
// persistent index stay on their records.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Time, Port, Adapter, Outcome, Note, RestorePoint, ColumnCount };

    explicit HistoryModel(QObject* parent = nullptr);

    void SetLog(std::shared_ptr<const TransferLog> log);
    // The record of a row (a row is its index in the log).
    TransferRecord Record(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::shared_ptr<const TransferLog> log_;
    int shown_ = 0;                                    // the rows of log_ the views know of: fewer while rows come in
    mutable QCache<int, TransferRecord> records_{512}; // a screenful many times over
};

// What the history's search asks for.
struct HistoryQuery {
    QString words;
    bool storedOnly = false;
    bool withoutSimulator = false; // leave out what went to sekvor-sim
    bool operator==(const HistoryQuery&) const = default;
};

// The indexes (ascending: newest first) of the log's records that pass.
// It reads only the log: a thread may call it for a reading it made.
std::vector<int> FindRecords(const TransferLog& log, const HistoryQuery& query);

// The rows the search lets through, a proxy over HistoryModel.
//
// Not a QSortFilterProxyModel: that one asks filterAcceptsRow of every
// source row and maps them all anew at each change of the search or of
// the log, which over a million rows kept the window's thread for 50 ms
// and more at each keystroke. Here the search yields the rows that pass
// (log indexes, in order), and a change is one new layout that moves only
// the persistent indexes (a selection, the current row) to their records'
// new rows; a record that no longer passes, or that the size cap leaves
// out, loses its index.
//
// Views are given the rows a step at a time, one step per turn of the
// event loop, beyond as many as they have held before: a view keeps memory
// for each row, and taking a million at once held the window's thread for
// 25 ms. The search and the records know all the rows at once.
//
// The source only resets or changes its layout (a new reading); the proxy
// follows both and does not forward row or data signals.
class HistoryFilter : public QAbstractProxyModel {
    Q_OBJECT

public:
    static constexpr int DefaultStep = 1 << 16;

    explicit HistoryFilter(HistoryModel* source, QObject* parent = nullptr, int step = DefaultStep);

    // A new reading of the log, and the search over it: `found`, when
    // FindRecords gave it for this log and Query() (off the window's
    // thread), or worked out here.
    void SetLog(std::shared_ptr<const TransferLog> log, std::optional<std::vector<int>> found = std::nullopt);
    void Filter(const HistoryQuery& query);
    const HistoryQuery& Query() const { return query_; }

    // Every row that passes, also those not yet given to the views; a row
    // below Found() has its Record().
    int Found() const { return static_cast<int>(rows_.size()); }
    // The log index of every row that passes, in order.
    const std::vector<int>& Rows() const { return rows_; }
    TransferRecord Record(int row) const;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

private:
    std::vector<int> Find(bool narrower);
    void SourceLayoutAboutToChange();
    void SourceLayoutChanged();
    // Shows `rows` in one new layout; each persistent index goes to where
    // its source row (or none) now is among them.
    void Relayout(std::vector<int> rows, const QList<QPersistentModelIndex>& sources);
    // Gives the views the next step of rows; the one after in a later turn.
    void Reveal();
    void RevealLater();

    HistoryModel* source_;
    std::shared_ptr<const TransferLog> log_;
    std::vector<int> rows_;                 // the source rows (log indexes) that pass, newest first
    QList<QPersistentModelIndex> pending_;  // over a layout change of the source
    std::optional<std::vector<int>> found_; // for the reading the source is taking
    HistoryQuery query_;
    int step_;
    int shown_ = 0; // the rows the views know of
    int room_ = 0;  // the most they have held
    QTimer* revealTimer_;
};

} // namespace sekvor
