/*
 * Holds the records of one resource definition for a workspace list, loaded from the definition's
 * endpoint or a given path, plus the selected record's detail and the reference choices its fields
 * need. setRows builds per-row info (id and, for events, zone index, start instant and start day),
 * a sorted order, and title, summary and search-text caches filled on demand for the filter model.
 * load, select and remove are coroutines that check after each await that the model still exists
 * and the store is on the same workspace, calling changed() after each state change. m_loading and
 * m_deleting keep loads and deletes apart.
 */
#include "records/ResourceListModel.h"

#include "api/APIError.h"
#include "core/Async.h"
#include "records/NaturalCompare.h"
#include "store/OploStore.h"
#include "ui/PlainText.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <utility>

ResourceListModel::ResourceListModel(ResourceDefinition definition, std::optional<QString> path,
                                     QObject *parent)
    : QAbstractListModel(parent), m_definition(std::move(definition)), m_path(std::move(path))
{
}

ResourceListModel::~ResourceListModel() = default;

int ResourceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ResourceListModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return title(row);
    case SummaryRole:
        return summary(row);
    case IdRole:
        return m_info[row].id;
    case Qt::ToolTipRole:
        // The title alone when there is no summary, else title and summary on two lines.
        return PlainText::tip(summary(row).isEmpty()
                                  ? title(row)
                                  : title(row) + QLatin1Char('\n') + summary(row));
    default:
        return {};
    }
}

QHash<int, QByteArray> ResourceListModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(IdRole, "recordID");
    names.insert(TitleRole, "title");
    names.insert(SummaryRole, "summary");
    return names;
}

std::optional<TolvanRecord> ResourceListModel::selectedRecord() const
{
    // A loaded detail wins over the list row; otherwise the list row with the selected id, and
    // nothing when that id has left the list.
    if (m_detail)
        return m_detail;
    if (!m_selection)
        return std::nullopt;
    const int row = rowOf(*m_selection);
    if (row < 0)
        return std::nullopt;
    return m_rows[row];
}

void ResourceListModel::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    changed();
}

int ResourceListModel::rowOf(qint64 id) const
{
    // Linear scan over the row info; -1 when the id is absent.
    for (int i = 0; i < m_info.size(); ++i) {
        if (m_info[i].id == id)
            return i;
    }
    return -1;
}

void ResourceListModel::setRows(QList<TolvanRecord> rows, const OploStore *store)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_info.clear();
    m_info.reserve(m_rows.size());
    m_texts.clear();
    // Title and summary caches restart as unfilled slots; the search text list is emptied so
    // searchText rebuilds it for the new rows.
    m_texts.resize(m_rows.size());
    m_searchText.clear();
    m_zones.clear();
    const bool events = m_definition.id == u"events";
    // Maps a zone id to its position in m_zones, so each zone is stored once: events in zones A,
    // B, A get zone 0, 1, 0 and m_zones holds A and B.
    QHash<QByteArray, int> zoneIndex;
    for (const TolvanRecord &record : m_rows) {
        RowInfo info;
        info.id = record.id();
        if (events) {
            // The store has read the starts of the events it holds; only new or changed
            // ones are read here.
            const EventStart *known = store ? store->knownStart(record) : nullptr;
            const EventStart start = known ? *known : record.eventStart();
            auto found = zoneIndex.constFind(start.zone.id());
            if (found == zoneIndex.constEnd()) {
                found = zoneIndex.insert(start.zone.id(), int(m_zones.size()));
                m_zones.append(start.zone);
            }
            info.zone = *found;
            info.startMSecs = start.msecs;
            if (start.known)
                info.startDay = start.start.toTimeZone(start.zone).date();
        }
        m_info.append(std::move(info));
    }
    m_sorted.resize(m_info.size());
    for (int i = 0; i < m_sorted.size(); ++i)
        m_sorted[i] = i;
    if (events) {
        // Events sort by start instant; stable_sort keeps the server's order among equal starts.
        std::stable_sort(m_sorted.begin(), m_sorted.end(),
                         [this](int a, int b) { return m_info[a].startMSecs < m_info[b].startMSecs; });
    } else {
        // Ordered by title: every title is needed now.
        for (int i = 0; i < m_info.size(); ++i)
            title(i);
        std::stable_sort(m_sorted.begin(), m_sorted.end(), [this](int a, int b) {
            // Titles naturalCompare treats as equal keep the server's order.
            return naturalCompare(m_texts[a].title, m_texts[b].title) < 0;
        });
    }
    endResetModel();
}

const QString &ResourceListModel::title(int row) const
{
    // Filled on first request and kept until the next setRows.
    Texts &texts = m_texts[row];
    if (!texts.titled) {
        texts.title = m_definition.titleOf(m_rows[row]);
        texts.titled = true;
    }
    return texts.title;
}

const QString &ResourceListModel::summary(int row) const
{
    Texts &texts = m_texts[row];
    if (!texts.summed) {
        const RowInfo &info = m_info[row];
        // Events rebuild the start they were sorted and filtered by from the stored milliseconds
        // and zone; an unknown start is passed as farFuture with known false.
        if (info.zone >= 0) {
            // The start read at the load, as it was read.
            const QTimeZone &zone = m_zones[info.zone];
            const bool known = info.startDay.isValid();
            const EventStart start{known ? QDateTime::fromMSecsSinceEpoch(info.startMSecs, zone)
                                         : TolvanRecord::farFuture(),
                                   zone, info.startMSecs, known};
            texts.summary = m_definition.summaryOf(m_rows[row], start);
        } else {
            texts.summary = m_definition.summaryOf(m_rows[row]);
        }
        texts.summed = true;
    }
    return texts.summary;
}

const QString &ResourceListModel::searchText(int row) const
{
    // Built for all rows at once on the first call after setRows; each entry is the case-folded
    // title, a space and the summary, matched against RecordFilterModel's case-folded needle.
    if (m_searchText.size() != m_info.size()) {
        m_searchText.clear();
        m_searchText.reserve(m_info.size());
        for (int i = 0; i < m_info.size(); ++i)
            m_searchText.append((title(i) + QLatin1Char(' ') + summary(i)).toCaseFolded());
    }
    return m_searchText.at(row);
}

void ResourceListModel::updateCore(OploStore *store)
{
    // Only a top-level list (no path) of events, tours, flights or hotels pushes its rows to the
    // store.
    if (m_path || !store)
        return;
    const QString &id = m_definition.id;
    if (id == u"events")
        store->setEvents(m_rows);
    else if (id == u"tours")
        store->setTours(m_rows);
    else if (id == u"flights")
        store->setFlights(m_rows);
    else if (id == u"hotels")
        store->setHotels(m_rows);
}

QCoro::Task<> ResourceListModel::load(OploStore *storePointer, std::optional<qint64> preferID)
{
    QPointer<ResourceListModel> self(this);
    QPointer<OploStore> store(storePointer);
    if (!store)
        co_return;
    if (preferID)
        m_wanted = Wanted{*preferID, store->workspaceID()};
    // One load at a time and none during a delete; later calls only leave their preferred id.
    if (m_loading || m_deleting)
        co_return;
    // A workspace switch clears rows, detail, selection, references and notice at once, so nothing
    // of the previous crew shows while the new list loads.
    if (!m_workspace || *m_workspace != store->workspaceID()) {
        setRows({}, store);
        m_detail.reset();
        m_selection.reset();
        m_references.clear();
        m_notice.reset();
        m_listed = false;
        m_workspace = store->workspaceID();
    }
    // Kept to drop replies that arrive after the store switched workspace.
    const QString workspace = store->workspaceID();
    m_loading = true;
    m_ready = false;
    m_error.reset();
    changed();

    QList<TolvanRecord> result;
    std::exception_ptr failure;
    try {
        result = co_await store->records(m_path.value_or(m_definition.endpoint), {}, m_lists.token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // An error shows only when the store is still on the same workspace and the failure is not
        // a cancellation.
        if (store && store->workspaceID() == workspace && !Async::isCancellation(failure))
            m_error = Async::errorMessage(failure);
        m_loading = false;
        changed();
        co_return;
    }
    if (!store || store->workspaceID() != workspace) {
        m_loading = false;
        changed();
        co_return;
    }
    setRows(std::move(result), store);
    m_listed = true;
    m_ready = true;
    updateCore(store);
    // A wanted id present in the fresh rows replaces the selection; otherwise the earlier
    // selection stays if its record is still listed.
    if (const auto wanted = takeWanted(workspace))
        m_selection = wanted;
    // A selection whose record left the list is cleared with its detail, ending the load.
    if (!m_selection || rowOf(*m_selection) < 0) {
        m_selection.reset();
        m_detail.reset();
        m_detailReady = false;
        m_loading = false;
        changed();
        co_return;
    }
    changed();
    // The load stays marked loading until the selection's detail fetch ends, so deletion() and
    // further loads wait for it.
    co_await select(m_selection, store);
    if (!self)
        co_return;
    // Asked for while the detail loaded: that record is the one to show.
    if (const auto wanted = store ? takeWanted(store->workspaceID()) : std::nullopt;
        wanted && *wanted != m_selection) {
        co_await select(wanted, store);
        if (!self)
            co_return;
    }
    m_loading = false;
    changed();
}

std::optional<qint64> ResourceListModel::takeWanted(const QString &workspace)
{
    // The wish is consumed either way: one for another workspace or an id not in the rows is
    // dropped.
    const std::optional<Wanted> wanted = std::exchange(m_wanted, std::nullopt);
    if (!wanted || wanted->workspace != workspace || rowOf(wanted->id) < 0)
        return std::nullopt;
    return wanted->id;
}

namespace {
// The record of a detail reply: its "data" object, else the reply itself when it carries an
// integer id; it must be the record asked for.
std::optional<TolvanRecord> recordOfReply(const JSONValue &reply, qint64 id)
{
    JSONValue candidate;
    // Both {"data": {"id": 7}} and {"id": 7} yield the record with id 7 when 7 was asked for; id
    // 8, or no integer id, yields nothing.
    if (reply.isObject() && reply[QStringLiteral("data")].isObject())
        candidate = reply[QStringLiteral("data")];
    else if (reply.isObject() && reply[QStringLiteral("id")].integer())
        candidate = reply;
    else
        return std::nullopt;
    const auto found = candidate[QStringLiteral("id")].integer();
    if (!found || *found != id)
        return std::nullopt;
    return TolvanRecord(candidate.objectValue());
}
} // namespace

QCoro::Task<> ResourceListModel::select(std::optional<qint64> id, OploStore *storePointer)
{
    QPointer<ResourceListModel> self(this);
    QPointer<OploStore> store(storePointer);
    if (!store || m_deleting)
        co_return;
    if (!m_workspace || *m_workspace != store->workspaceID())
        co_return;
    m_selection = id;
    m_detail.reset();
    m_detailReady = false;
    // The store's focused event follows the selection, including a cleared one.
    if (m_definition.id == u"events")
        store->setFocusedEventID(id);
    // A fresh version per select lets current() notice a newer select, a delete of the selected
    // row or a workspace switch during an await.
    const QUuid version = QUuid::createUuid();
    m_detailVersion = version;
    changed();
    if (!id)
        co_return;

    const auto current = [&] {
        return self && store && m_detailVersion == version && m_workspace &&
               *m_workspace == store->workspaceID();
    };
    const QString path = m_definition.endpoint + QLatin1Char('/') + QString::number(*id);
    std::optional<TolvanRecord> record;
    std::exception_ptr failure;
    try {
        const JSONValue reply = co_await store->call(path);
        // A stale reply is dropped without an error.
        if (!current() || m_selection != id)
            co_return;
        record = recordOfReply(reply, *id);
        if (!record)
            throw APIError::invalidResponse();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (current() && !Async::isCancellation(failure)) {
            // Set only while this request is current, so a superseded select cannot overwrite the
            // newer one's state.
            m_error = QStringLiteral("Couldn’t load all details. ") + Async::errorMessage(failure);
            changed();
        }
        co_return;
    }

    m_detail = record;
    m_detailReady = true;
    m_error.reset();
    // Tours and events come from the store's held lists and need no request.
    m_references.insert(QStringLiteral("tours"), store->tours());
    m_references.insert(QStringLiteral("events"), store->events());
    changed();

    QSet<QString> seen;
    QStringList wanted;
    for (const ResourceField &field : m_definition.updateFields) {
        // Each referenced resource is asked for once, in sorted order, and skipped when already
        // held, including the tours and events inserted above.
        if (field.reference && !seen.contains(*field.reference)) {
            seen.insert(*field.reference);
            wanted.append(*field.reference);
        }
    }
    std::sort(wanted.begin(), wanted.end());
    for (const QString &reference : wanted) {
        if (m_references.contains(reference))
            continue;
        QList<TolvanRecord> choices;
        bool ok = true;
        try {
            choices = co_await store->referenceOptions(reference);
        } catch (...) {
            ok = false; // tried again at the next selection
        }
        if (!self)
            co_return;
        // Choices arriving after another select or a workspace switch are discarded.
        if (ok && current()) {
            m_references.insert(reference, std::move(choices));
            changed();
        }
    }
}

std::optional<ResourceDeletion> ResourceListModel::deletion(OploStore *store) const
{
    // Offered only when list and detail have loaded, nothing else runs, the store is on this
    // list's workspace and grants delete, and a record is selected.
    if (!store || !m_ready || !m_detailReady || m_loading || m_deleting)
        return std::nullopt;
    if (!m_workspace || *m_workspace != store->workspaceID())
        return std::nullopt;
    if (!store->allows(m_definition.id, QStringLiteral("delete")))
        return std::nullopt;
    const auto record = selectedRecord();
    if (!record)
        return std::nullopt;
    ResourceDeletion request;
    request.resource = m_definition.id;
    request.record = *record;
    request.workspace = store->workspaceID();
    return request;
}

QCoro::Task<bool> ResourceListModel::remove(ResourceDeletion request, OploStore *storePointer)
{
    QPointer<ResourceListModel> self(this);
    QPointer<OploStore> store(storePointer);
    // Rechecked against the current state, since the workspace or rights may have changed after
    // deletion() built the request.
    if (!store || !m_ready || m_loading || m_deleting || request.resource != m_definition.id ||
        !m_workspace || *m_workspace != request.workspace ||
        store->workspaceID() != request.workspace ||
        !store->allows(m_definition.id, QStringLiteral("delete")))
        co_return false;
    m_deleting = true;
    m_error.reset();
    changed();

    const qint64 id = request.record.id();
    const QString path = m_definition.endpoint + QLatin1Char('/') + QString::number(id);
    std::exception_ptr failure;
    try {
        co_await store->call(path, QStringLiteral("DELETE"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        if (!Async::isCancellation(failure))
            m_error = Async::errorMessage(failure);
        m_deleting = false;
        changed();
        co_return false;
    }
    // The delete went through but the store switched crews meanwhile; local lists stay untouched
    // and the changedCrew text is shown.
    if (!store || store->workspaceID() != request.workspace) {
        m_error = QString::fromUtf8(APIError::changedCrew().what());
        m_deleting = false;
        changed();
        co_return false;
    }

    QList<TolvanRecord> kept;
    kept.reserve(m_rows.size());
    for (const TolvanRecord &row : std::as_const(m_rows)) {
        if (row.id() != id)
            kept.append(row);
    }
    // setRows runs only when the id was listed; otherwise rows and caches stay as they were.
    if (kept.size() != m_rows.size())
        setRows(std::move(kept), store);
    if (m_selection == id) {
        m_selection.reset();
        m_detail.reset();
        m_detailReady = false;
        // A new version makes any select still awaiting a reply treat it as stale.
        m_detailVersion = QUuid::createUuid();
    }
    // Pushes the shorter list to the store for top-level lists.
    updateCore(store);
    if (m_definition.id == u"events") {
        if (store->focusedEventID() == id)
            store->setFocusedEventID(std::nullopt);
        if (store->schedules().contains(id))
            store->removeSchedules(id);
    }
    if (m_definition.id == u"tours") {
        QList<TolvanRecord> events = store->events();
        // Events of a deleted tour stay, with tour_id and tour_leg_id set to JSON null in the
        // store's copy.
        for (TolvanRecord &event : events) {
            if (event[QStringLiteral("tour_id")].integer() == id) {
                event.fields.insert(QStringLiteral("tour_id"), JSONValue());
                event.fields.insert(QStringLiteral("tour_leg_id"), JSONValue());
            }
        }
        store->setEvents(std::move(events));
    }
    // A resource focus on the deleted record is cleared.
    if (const auto &focus = store->resourceFocus();
        focus && focus->resource == m_definition.id && focus->id == id)
        store->setResourceFocus(std::nullopt);
    // A record titled "Oslo" in preview gives "Oslo deleted in preview."; the text is kept here
    // and passed to the store.
    const QString notice =
        m_definition.titleOf(request.record) + QStringLiteral(" deleted") +
        (store->isPreview() ? QStringLiteral(" in preview") : QStringLiteral(" from Tolvan")) +
        QLatin1Char('.');
    m_notice = notice;
    store->setSavedNotice(notice);
    m_deleting = false;
    changed();
    co_return true;
}
