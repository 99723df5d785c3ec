#include "history_model.h"

#include "files/log_field.h"

#include <QFile>
#include <QFont>

namespace sekvor {

HistoryModel::HistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryModel::SetLog(std::shared_ptr<const TransferLog> log)
{
    beginResetModel();
    log_ = std::move(log);
    rows_.clear();
    words_.clear();
    storedOnly_ = false;
    withoutSimulator_ = false;
    cachedRow_ = -1;
    endResetModel();
}

void HistoryModel::Filter(const QString& words, bool storedOnly, bool withoutSimulator)
{
    // A letter typed on only narrows what the last search found.
    const bool narrower = log_ && !words_.isEmpty() && words.startsWith(words_) &&
                          !QStringView(words).mid(words_.size()).contains(QLatin1Char(' ')) &&
                          storedOnly == storedOnly_ && withoutSimulator == withoutSimulator_;
    beginResetModel();
    rows_ = !log_      ? std::vector<int>{}
            : narrower ? log_->SearchWithin(words, storedOnly, rows_)
                       : log_->Search(words, storedOnly);
    if (withoutSimulator && !narrower)
        std::erase_if(rows_, [this](int i) { return log_->Simulated(i); });
    words_ = words;
    storedOnly_ = storedOnly;
    withoutSimulator_ = withoutSimulator;
    cachedRow_ = -1;
    endResetModel();
}

TransferRecord HistoryModel::Record(int row) const
{
    if (row != cachedRow_) {
        cached_ = log_->At(LogIndex(row));
        cachedRow_ = row;
    }
    return cached_;
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::FontRole))
        return {};
    const TransferRecord r = Record(index.row());
    const bool missing =
        index.column() == RestorePoint && !r.restorePoint.isEmpty() && !QFile::exists(log_->RestorePointPath(r));
    if (role == Qt::FontRole) {
        if (!missing)
            return {};
        QFont f;
        f.setItalic(true);
        return f;
    }
    switch (index.column()) {
    case Time:
        // Forged, or the clock was set back since: never taken for a real time.
        return r.FromTheFuture(QDateTime::currentDateTimeUtc()) ? r.time + QStringLiteral(" (v budoucnosti)") : r.time;
    case Port: return r.port;
    case Adapter: return IsolatedText(r.simulated ? r.Adapter() + QStringLiteral(" (simulátor)") : r.Adapter());
    case Outcome: return role == Qt::ToolTipRole ? r.outcome : ShownOutcome(r.outcome); // the log's own words too
    case Note: {
        QString note = IsolatedText(r.NoteText());
        if (role == Qt::DisplayRole)
            note.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
        return note;
    }
    case RestorePoint: return missing ? r.restorePoint + QStringLiteral(" (chybí)") : r.restorePoint;
    default: return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const titles[] = {"Čas", "Port", "Adaptér", "Výsledek", "Poznámka", "Bod obnovení"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

} // namespace sekvor
