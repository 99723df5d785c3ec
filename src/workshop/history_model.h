#pragma once

#include "files/log_index.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QSortFilterProxyModel>

#include <memory>
#include <vector>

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

// The rows the search lets through. What passes is worked out once for
// each change of the search (narrowing what the last search found when a
// letter is typed on) and each new reading; the proxy only looks it up.
class HistoryFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit HistoryFilter(HistoryModel* source, QObject* parent = nullptr);

    // A new reading of the log, and the search over it.
    void SetLog(std::shared_ptr<const TransferLog> log);
    // withoutSimulator: leave out what went to sekvor-sim.
    void Filter(const QString& words, bool storedOnly, bool withoutSimulator);

    TransferRecord Record(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void Find(bool narrower);

    HistoryModel* source_;
    std::shared_ptr<const TransferLog> log_;
    std::vector<int> found_;     // log indexes, newest first
    std::vector<char> accepted_; // by log index
    QString words_;
    bool storedOnly_ = false;
    bool withoutSimulator_ = false;
};

} // namespace sekvor
