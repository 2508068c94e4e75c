/*
 * Holds the events for a picker and a filtered copy that the view shows as its rows. setEvents
 * stores the events and builds one search string per event, made of the name plus the detail line,
 * and then calls rebuild. rebuild copies each event whose string contains the search, ignoring
 * case. setSearch reruns only that filter. data and filtered() both read m_filtered, so they match
 * what the view lists.
 */
#include "gear/GearEventListModel.h"

#include "gear/GearRow.h"

GearEventListModel::GearEventListModel(QObject *parent) : QAbstractListModel(parent) {}

QString GearEventListModel::detail(const TolvanRecord &event)
{
    QString place;
    if (const auto city = event["city"].text())
        place = *city; // an empty city still wins over the address
    else
        place = GearText::of(event["address_address"]);
    const QStringList parts{
        event.kindLabel(),
        TourDate::display(event.start(), event.timezone(), QStringLiteral("EEE, d MMM yyyy")),
        place,
        GearText::of(event["location"]),
    };
    QStringList shown;
    for (const QString &part : parts)
        if (!part.isEmpty())
            shown << part;
    // An event with a kind and a place, but no date text or location, gives "kind · place".
    return shown.join(QStringLiteral(" \u00b7 "));
}

void GearEventListModel::setEvents(const QList<TolvanRecord> &events, qint64 selected)
{
    beginResetModel();
    m_events = events;
    m_selected = selected;
    m_searchText.clear();
    // m_searchText stays in step with m_events, because rebuild reads it at the same index.
    for (const TolvanRecord &event : events)
        m_searchText << GearText::of(event["name"]) + QLatin1Char(' ') + detail(event);
    rebuild();
    endResetModel();
}

void GearEventListModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    beginResetModel();
    m_search = search;
    rebuild();
    endResetModel();
}

void GearEventListModel::rebuild()
{
    m_filtered.clear();
    for (qsizetype i = 0; i < m_events.size(); ++i)
        if (m_search.isEmpty() || m_searchText.at(i).contains(m_search, Qt::CaseInsensitive))
            m_filtered.append(m_events.at(i));
}

int GearEventListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_filtered.size());
}

QVariant GearEventListModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const TolvanRecord &event = m_filtered.at(index.row());
    // An event without an integer id reads as 0, both for IDRole and for the selection test.
    const qint64 id = event["id"].integer().value_or(0);
    switch (role) {
    case Qt::DisplayRole:
        return GearText::of(event["name"]);
    case DetailRole:
        return detail(event);
    case IDRole:
        return id;
    case SelectedRole:
        return id == m_selected;
    default:
        return {};
    }
}
