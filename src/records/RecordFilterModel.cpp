/*
 * Maps each shown row to a row of the ResourceListModel through m_rows, reading data and ids
 * straight from the source through that map. The map is rebuilt whenever the source resets or the
 * search, date filter or clock changes. Each rebuild resets this model and then emits filtered.
 */
#include "records/RecordFilterModel.h"

#include "records/ResourceListModel.h"

RecordFilterModel::RecordFilterModel(ResourceListModel *source, QObject *parent)
    : QAbstractListModel(parent), m_source(source)
{
    // A source reset replaces every source row, so the map must be rebuilt each time.
    connect(source, &QAbstractItemModel::modelReset, this, &RecordFilterModel::rebuild);
    rebuild();
}

int RecordFilterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordFilterModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    // Once the source is destroyed, data, rowOfID and idAt report nothing instead of reading it.
    if (!m_source)
        return {};
    return m_source->data(m_source->index(m_rows[index.row()]), role);
}

void RecordFilterModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    rebuild();
}

void RecordFilterModel::setDateFilter(const QString &filter)
{
    if (filter == m_dateFilter)
        return;
    m_dateFilter = filter;
    rebuild();
}

void RecordFilterModel::setClock(Clock clock)
{
    m_clock = std::move(clock);
    rebuild();
}

int RecordFilterModel::rowOfID(qint64 id) const
{
    if (!m_source)
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_source->info(m_rows[i]).id == id)
            return i;
    }
    return -1;
}

qint64 RecordFilterModel::idAt(int row) const
{
    return m_source ? m_source->info(m_rows[row]).id : 0;
}

void RecordFilterModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    if (m_source) {
        const QString needle = m_search.toCaseFolded();
        // Any value other than "All dates" filters by date, and only for events; "Upcoming" keeps
        // rows from today on, any other value keeps earlier ones.
        const bool byDate = m_source->definition().id == u"events" &&
                            m_dateFilter != QLatin1String("All dates");
        const bool upcoming = m_dateFilter == QLatin1String("Upcoming");
        // Today in each zone the events use: a handful of zones, however many rows.
        QList<QDate> today;
        if (byDate) {
            // With no clock set, the current local moment is used.
            const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
            for (const QTimeZone &zone : m_source->zones())
                today.append(now.toTimeZone(zone).date());
        }
        // Walking the source's sorted order keeps the shown rows in display order.
        const QList<int> &order = m_source->sortedOrder();
        m_rows.reserve(order.size());
        for (int row : order) {
            const ResourceListModel::RowInfo &info = m_source->info(row);
            if (!needle.isEmpty() && !m_source->searchText(row).contains(needle))
                continue;
            if (byDate) {
                // No readable start counts as upcoming, never as past.
                const bool fromToday = !info.startDay.isValid() || info.startDay >= today[info.zone];
                if (fromToday != upcoming)
                    continue;
            }
            m_rows.append(row);
        }
    }
    endResetModel();
    emit filtered();
}
