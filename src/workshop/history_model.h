#pragma once

#include "files/transfer_log.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace sekvor {

// The rows of the history table: the records of one reading of the log
// that the search lets through, newest first. A record is taken out of its
// line only when a cell of it is shown.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Time, Port, Adapter, Outcome, Note, RestorePoint, ColumnCount };

    explicit HistoryModel(QObject* parent = nullptr);

    void SetLog(std::shared_ptr<const TransferLog> log);
    const std::shared_ptr<const TransferLog>& Log() const { return log_; }
    // withoutSimulator: leave out what went to sekvor-sim.
    void Filter(const QString& words, bool storedOnly, bool withoutSimulator = false);

    // The record of a row.
    TransferRecord Record(int row) const;
    int LogIndex(int row) const { return rows_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::shared_ptr<const TransferLog> log_;
    std::vector<int> rows_;
    QString words_; // what rows_ was found with
    bool storedOnly_ = false;
    bool withoutSimulator_ = false;
    mutable int cachedRow_ = -1; // a row is asked for many times in a paint
    mutable TransferRecord cached_;
};

} // namespace sekvor
