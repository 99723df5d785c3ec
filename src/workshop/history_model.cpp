#include "history_model.h"

#include "files/log_field.h"

#include <QFile>
#include <QFont>

namespace sekvor {

HistoryModel::HistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryModel::SetLog(std::shared_ptr<const TransferLog> log)
{
    records_.clear();
    const std::optional<TransferLog::Growth> growth = log_ && log ? log->GrowthOf(*log_) : std::nullopt;
    if (!growth) {
        beginResetModel();
        log_ = std::move(log);
        shown_ = log_ ? log_->Count() : 0;
        endResetModel();
        return;
    }
    // One new layout: the rows that were there move down by the newer
    // ones and keep their records (a selection and every persistent index
    // with them); those the size cap now leaves out are gone. Inserting
    // a million rows read after the first screenful, or announcing a note
    // edited on any of them, would cost a filter and a view far more.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    const int kept = shown_ - growth->leftOut;
    for (const QModelIndex& i : before)
        after << (i.row() < kept ? createIndex(i.row() + growth->newer, i.column()) : QModelIndex());
    log_ = std::move(log);
    shown_ = log_->Count();
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

TransferRecord HistoryModel::Record(int row) const
{
    if (const TransferRecord* known = records_.object(row))
        return *known;
    auto* r = new TransferRecord(log_->At(row));
    records_.insert(row, r);
    return *r;
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shown_;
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

HistoryFilter::HistoryFilter(HistoryModel* source, QObject* parent) : QSortFilterProxyModel(parent), source_(source)
{
    setSourceModel(source);
}

void HistoryFilter::SetLog(std::shared_ptr<const TransferLog> log)
{
    // What passes is known for the new rows before the source announces
    // them; the rows that were there are looked at again after (a note
    // edited may now match).
    log_ = std::move(log);
    Find(false);
    source_->SetLog(log_); // a new layout or a reset: the proxy maps its rows anew
}

void HistoryFilter::Filter(const QString& words, bool storedOnly, bool withoutSimulator)
{
    // A letter typed on only narrows what the last search found.
    const bool narrower = log_ && !words_.isEmpty() && words.startsWith(words_) &&
                          !QStringView(words).mid(words_.size()).contains(QLatin1Char(' ')) &&
                          storedOnly == storedOnly_ && withoutSimulator == withoutSimulator_;
    words_ = words;
    storedOnly_ = storedOnly;
    withoutSimulator_ = withoutSimulator;
    Find(narrower);
    // One new layout rather than a signal for every run of rows that
    // comes or goes: a letter over a million rows changes many thousands
    // of runs. The selection stays on the records that still pass.
    invalidate();
}

void HistoryFilter::Find(bool narrower)
{
    if (!log_) {
        found_.clear();
        accepted_.clear();
        return;
    }
    found_ = narrower ? log_->SearchWithin(words_, storedOnly_, found_) : log_->Search(words_, storedOnly_);
    if (withoutSimulator_ && !narrower)
        std::erase_if(found_, [this](int i) { return log_->Simulated(i); });
    accepted_.assign(static_cast<std::size_t>(log_->Count()), 0);
    for (const int i : found_)
        accepted_[static_cast<std::size_t>(i)] = 1;
}

bool HistoryFilter::filterAcceptsRow(int sourceRow, const QModelIndex& /*sourceParent*/) const
{
    return sourceRow >= 0 && static_cast<std::size_t>(sourceRow) < accepted_.size() &&
           accepted_[static_cast<std::size_t>(sourceRow)] != 0;
}

TransferRecord HistoryFilter::Record(int row) const
{
    return source_->Record(mapToSource(index(row, 0)).row());
}

} // namespace sekvor
