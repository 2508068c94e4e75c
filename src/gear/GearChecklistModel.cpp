/*
 * Shows a list of GearRow values as a table whose visible rows are source positions kept in
 * m_visible, so view row 2 reads m_rows[m_visible[2]]. Each setter that changes the rows, filter
 * or search resets the model around rebuild. rebuild first makes one search string per row, but
 * only once a search is active, and then keeps the positions that pass both the filter and the
 * search. A time zone change only alters the recorded-by column, so it emits dataChanged instead
 * of a reset.
 */
#include "gear/GearChecklistModel.h"

#include "gear/GearTime.h"
#include "ui/PlainText.h"

GearChecklistModel::GearChecklistModel(QObject *parent) : QAbstractTableModel(parent) {}

void GearChecklistModel::setRows(const QList<GearRow> &rows)
{
    beginResetModel();
    m_rows = rows;
    // rebuild remakes the search strings only when their count differs from the row count, so a
    // new list of the same length would otherwise be searched with the old texts.
    m_searchText.clear(); // made on the first search: most openings never search
    rebuild();
    endResetModel();
}

void GearChecklistModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    rebuild();
    endResetModel();
}

void GearChecklistModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    beginResetModel();
    m_search = search;
    rebuild();
    endResetModel();
}

void GearChecklistModel::setTimeZone(const QTimeZone &zone)
{
    if (zone == m_zone)
        return;
    m_zone = zone;
    // The guard is needed because an empty view has no row 0 to start the range from.
    if (!m_visible.isEmpty())
        emit dataChanged(index(0, recordedByColumn), index(rowCount() - 1, recordedByColumn));
}

bool GearChecklistModel::passes(qsizetype source) const
{
    const GearRow &row = m_rows.at(source);
    // Any filter other than these two, such as "All", lets every row through. The search reads
    // m_searchText at the same source position, so that list must already be built whenever
    // m_search is non-empty.
    if (m_filter == QLatin1String("Remaining") && row.remaining() < 1)
        return false;
    if (m_filter == QLatin1String("Recorded") && row.loaded < 1)
        return false;
    return m_search.isEmpty() || m_searchText.at(source).contains(m_search, Qt::CaseInsensitive);
}

void GearChecklistModel::rebuild()
{
    // With 40 rows loaded and no search, nothing is built. Typing a search builds 40 strings once,
    // and later searches over the same rows reuse them.
    if (!m_search.isEmpty() && m_searchText.size() != m_rows.size()) {
        m_searchText.clear();
        m_searchText.reserve(m_rows.size());
        for (const GearRow &row : std::as_const(m_rows))
            m_searchText.append(row.name() + QLatin1Char(' ') + GearText::of(row.record["code"]) +
                                QLatin1Char(' ') + row.description());
    }
    m_visible.clear();
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (passes(i))
            m_visible.append(i);
}

const GearRow &GearChecklistModel::gearRow(int visibleRow) const
{
    // visibleRow is a view row and must be below rowCount(); it is mapped through m_visible to its
    // source row.
    return m_rows.at(m_visible.at(visibleRow));
}

QString GearChecklistModel::emptyText() const
{
    if (!m_visible.isEmpty())
        return {};
    // This separates an empty manifest from a filter or search that hides every row.
    return m_rows.isEmpty() ? QStringLiteral("No equipment on this event\u2019s tour manifest.")
                            : QStringLiteral("No matching equipment.");
}

int GearChecklistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

int GearChecklistModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant GearChecklistModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const GearRow &row = gearRow(index.row());
    switch (role) {
    case CaseRole:
        return row.isCase;
    case RemainingRole:
        return row.remaining();
    case LoadedRole:
        return row.loaded;
    case RowIDRole:
        return row.id();
    case Qt::DisplayRole:
        switch (index.column()) {
        case gearColumn:
            return row.name();
        case stageColumn:
            // A row with remaining 0 shows "Recorded"; a row with 3 left shows "3 remaining".
            return row.remaining() < 1
                       ? QStringLiteral("Recorded")
                       : QString::number(row.remaining()) + QStringLiteral(" remaining");
        case locationColumn:
            return row.location();
        case recordedByColumn: {
            // An em dash appears both when nothing is loaded and when the movement names no one.
            if (row.loaded < 1)
                return QStringLiteral("\u2014");
            const QString by = GearText::of(row.movement["by"]);
            return by.isEmpty() ? QStringLiteral("\u2014") : by;
        }
        default:
            return {};
        }
    case SecondaryRole:
        switch (index.column()) {
        case gearColumn:
            return row.description();
        case stageColumn:
            // Cases get no unit caption; an item with 2 of 5 loaded shows "2 / 5 units".
            if (row.isCase)
                return QString();
            return QString::number(row.loaded) + QStringLiteral(" / ") +
                   QString::number(row.expected) + QStringLiteral(" units");
        case locationColumn: {
            const JSONValue last = row.record["last"];
            return last.isObject() ? GearText::of(last["truck"]) : QString();
        }
        case recordedByColumn: {
            const auto at = row.movement["at"].text();
            // The time appears only when something is loaded and the movement has an "at" text. It
            // is shown in m_zone, which is why setTimeZone repaints this column.
            if (row.loaded < 1 || !at)
                return QString();
            return GearTime::display(*at, m_zone);
        }
        default:
            return {};
        }
    case Qt::ToolTipRole:
        if (index.column() == gearColumn)
            return PlainText::tip(row.description());
        return {};
    case Qt::AccessibleTextRole:
        // The action column has no display text, so it names its action instead: "Record" while
        // units remain, "Correct <name>" once all are loaded, and empty when nothing is loaded.
        if (index.column() != actionColumn)
            return data(index, Qt::DisplayRole);
        if (row.remaining() >= 1)
            return QStringLiteral("Record");
        return row.loaded >= 1 ? QStringLiteral("Correct ") + row.name() : QString();
    default:
        return {};
    }
}

QVariant GearChecklistModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The action column falls through to an empty title.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case gearColumn:
        return QStringLiteral("Case / equipment");
    case stageColumn:
        return QStringLiteral("Stage");
    case locationColumn:
        return QStringLiteral("Location");
    case recordedByColumn:
        return QStringLiteral("Recorded by");
    default:
        return QString();
    }
}
