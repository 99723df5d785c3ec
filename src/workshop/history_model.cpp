#include "history_model.h"

#include "files/log_field.h"

#include <QFile>
#include <QFont>
#include <QTimer>

#include <algorithm>
#include <utility>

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

std::vector<int> FindRecords(const TransferLog& log, const HistoryQuery& query)
{
    std::vector<int> found = log.Search(query.words, query.storedOnly);
    if (query.withoutSimulator)
        std::erase_if(found, [&log](int i) { return log.Simulated(i); });
    return found;
}

HistoryFilter::HistoryFilter(HistoryModel* source, QObject* parent, int step)
    : QAbstractProxyModel(parent), source_(source), step_(step), revealTimer_(new QTimer(this))
{
    setSourceModel(source);
    revealTimer_->setSingleShot(true);
    revealTimer_->setInterval(0);
    connect(revealTimer_, &QTimer::timeout, this, &HistoryFilter::Reveal);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        rows_ = Find(false);
        shown_ = std::min(Found(), std::max(room_, step_));
        endResetModel();
        RevealLater();
    });
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &HistoryFilter::SourceLayoutAboutToChange);
    connect(source, &QAbstractItemModel::layoutChanged, this, &HistoryFilter::SourceLayoutChanged);
}

void HistoryFilter::SetLog(std::shared_ptr<const TransferLog> log, std::optional<std::vector<int>> found)
{
    log_ = std::move(log);
    found_ = std::move(found);
    source_->SetLog(log_); // a new layout or a reset, which the search follows
    found_.reset();
}

void HistoryFilter::Filter(const HistoryQuery& query)
{
    // A letter typed on only narrows what the last search found.
    const bool narrower = log_ && !query_.words.isEmpty() && query.words.startsWith(query_.words) &&
                          !QStringView(query.words).mid(query_.words.size()).contains(QLatin1Char(' ')) &&
                          query.storedOnly == query_.storedOnly && query.withoutSimulator == query_.withoutSimulator;
    query_ = query;
    // One new layout rather than a signal for every run of rows that
    // comes or goes: a letter over a million rows changes many thousands
    // of runs. The selection stays on the records that still pass.
    emit layoutAboutToBeChanged();
    QList<QPersistentModelIndex> sources;
    for (const QModelIndex& i : persistentIndexList())
        sources << QPersistentModelIndex(mapToSource(i));
    Relayout(Find(narrower), sources);
}

void HistoryFilter::SourceLayoutAboutToChange()
{
    // The source's rows move under a new reading: where each persistent
    // index's record goes is read off the source's own persistent indexes.
    emit layoutAboutToBeChanged();
    pending_.clear();
    for (const QModelIndex& i : persistentIndexList())
        pending_ << QPersistentModelIndex(mapToSource(i));
}

void HistoryFilter::SourceLayoutChanged()
{
    // Every record is looked at again: a note edited may now match.
    Relayout(Find(false), std::exchange(pending_, {}));
}

void HistoryFilter::Relayout(std::vector<int> rows, const QList<QPersistentModelIndex>& sources)
{
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    int deepest = -1;
    for (qsizetype k = 0; k < before.size(); ++k) {
        const QModelIndex s = k < sources.size() ? QModelIndex(sources[k]) : QModelIndex();
        const auto at = s.isValid() ? std::lower_bound(rows.begin(), rows.end(), s.row()) : rows.end();
        const bool passes = at != rows.end() && *at == s.row();
        const int row = static_cast<int>(at - rows.begin());
        after << (passes ? createIndex(row, before[k].column()) : QModelIndex());
        if (passes)
            deepest = std::max(deepest, row);
    }
    rows_ = std::move(rows);
    // A selected record the newer ones push down stays in view.
    shown_ = std::min(Found(), std::max({room_, step_, deepest + 1}));
    changePersistentIndexList(before, after);
    emit layoutChanged();
    RevealLater();
}

void HistoryFilter::Reveal()
{
    const int last = std::min(Found(), shown_ + step_) - 1;
    if (last >= shown_) {
        beginInsertRows({}, shown_, last);
        shown_ = last + 1;
        endInsertRows();
    }
    RevealLater();
}

void HistoryFilter::RevealLater()
{
    room_ = std::max(room_, shown_);
    if (shown_ < Found())
        revealTimer_->start(); // the next step in the next turn
    else
        revealTimer_->stop();
}

std::vector<int> HistoryFilter::Find(bool narrower)
{
    if (!log_)
        return {};
    std::vector<int> found = narrower ? log_->SearchWithin(query_.words, query_.storedOnly, rows_)
                             : found_ ? std::move(*found_)
                                      : FindRecords(*log_, query_);
    // The source may still show fewer rows than the log has (it has not
    // taken this reading yet): none beyond them.
    while (!found.empty() && found.back() >= source_->rowCount())
        found.pop_back();
    return found;
}

bool HistoryFilter::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && shown_ > 0;
}

QModelIndex HistoryFilter::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.row() >= shown_)
        return {};
    return source_->index(rows_[static_cast<std::size_t>(proxyIndex.row())], proxyIndex.column());
}

QModelIndex HistoryFilter::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    const auto end = rows_.begin() + shown_;
    const auto at = std::lower_bound(rows_.begin(), end, sourceIndex.row());
    if (at == end || *at != sourceIndex.row())
        return {};
    return createIndex(static_cast<int>(at - rows_.begin()), sourceIndex.column());
}

QModelIndex HistoryFilter::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex HistoryFilter::parent(const QModelIndex& /*child*/) const
{
    return {};
}

int HistoryFilter::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shown_;
}

int HistoryFilter::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : HistoryModel::ColumnCount;
}

TransferRecord HistoryFilter::Record(int row) const
{
    return source_->Record(rows_[static_cast<std::size_t>(row)]);
}

} // namespace sekvor
