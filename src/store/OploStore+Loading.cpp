// Workspace loading: refresh, an event's schedules, crew switching and travel.

#include "store/OploStore.h"

#include "api/Replies.h"
#include "core/Async.h"
#include "preview/PreviewData.h"

#include <QPointer>

#include <algorithm>
#include <type_traits>
#include <vector>

struct OploStore::RefreshRun {
    QPointer<OploStore> self;
    TolvanAPI api;
    QString token;
    quint64 generation = 0;
};

namespace {

// Awaits a child task, keeping only the first failure met; the first failure cancels the
// children not yet awaited, which are still awaited so none outlives the parent.
template <typename T>
QCoro::Task<std::optional<T>> awaitChild(QCoro::Task<T> task, std::exception_ptr *first,
                                         CancellationSource *children)
{
    try {
        T value = co_await std::move(task);
        if (*first)
            co_return std::nullopt;
        co_return value;
    } catch (...) {
        if (!*first) {
            *first = std::current_exception();
            children->cancel();
        }
    }
    co_return std::nullopt;
}

// The records in a stable order of `keyOf`, worked out once per record.
template <typename KeyOf>
QList<TolvanRecord> stableSortedBy(const QList<TolvanRecord> &records, KeyOf keyOf)
{
    using Key = std::invoke_result_t<KeyOf, const TolvanRecord &>;
    std::vector<std::pair<Key, qsizetype>> keys;
    keys.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        keys.emplace_back(keyOf(records.at(i)), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<TolvanRecord> sorted;
    sorted.reserve(records.size());
    for (const auto &key : keys)
        sorted.append(records.at(key.second));
    return sorted;
}

void throwIfGone(const QPointer<OploStore> &self)
{
    if (!self)
        throw CancellationError();
}

} // namespace

// --- Orderings -------------------------------------------------------------------------------

QList<TolvanRecord> OploStore::sortedByStart(QList<TolvanRecord> records)
{
    // Records without a start count as the distant future.
    const qint64 farFuture = TolvanRecord::farFuture().toMSecsSinceEpoch();
    return stableSortedBy(records, [farFuture](const TolvanRecord &record) {
        const QDateTime start = record.start();
        return start.isValid() ? start.toMSecsSinceEpoch() : farFuture;
    });
}

QList<TolvanRecord> OploStore::sortedByScheduleTime(QList<TolvanRecord> records)
{
    // Compared by Unicode scalar values of the composed text, which for the wire form
    // "yyyy-MM-dd HH:mm:ss" is chronological. A missing or non-text value is the empty text.
    return stableSortedBy(records, [](const TolvanRecord &record) {
        const JSONValue value = record[QStringLiteral("date_time")];
        QString text;
        if (value.isString() || value.isNumber())
            text = value.text().value_or(QString());
        return text.normalized(QString::NormalizationForm_C).toUcs4();
    });
}

void OploStore::upsert(const TolvanRecord &record, QList<TolvanRecord> &list)
{
    const qint64 id = record.id();
    for (TolvanRecord &existing : list) {
        if (existing.id() == id) {
            existing = record;
            return;
        }
    }
    list.append(record);
}

// --- Refresh ---------------------------------------------------------------------------------

QCoro::Task<> OploStore::refresh()
{
    if (m_isLoading)
        co_return;
    if (m_isPreview) {
        setLastSynced(now());
        setWorkspaceRevision(QUuid::createUuid());
        co_return;
    }
    if (!m_token)
        co_return;

    setIsLoading(true);
    setSavedNotice(std::nullopt);
    auto run = std::make_shared<RefreshRun>(RefreshRun{this, m_api, *m_token, m_epoch});

    std::exception_ptr failure;
    try {
        co_await runRefresh(run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!run->self)
        co_return;
    if (failure && m_epoch == run->generation)
        handle(failure);
    // A sign-out, expiry or wipe meanwhile has reset the flag itself.
    if (m_epoch == run->generation)
        setIsLoading(false);
}

QCoro::Task<> OploStore::runRefresh(std::shared_ptr<RefreshRun> run)
{
    const TolvanRecord me = co_await run->api.request<TolvanRecord>(
        QStringLiteral("user"), QStringLiteral("GET"), run->token);
    throwIfGone(run->self);
    if (m_epoch != run->generation)
        co_return;

    const std::optional<qint64> serverCrew = me[QStringLiteral("current_team_id")].integer();
    if (serverCrew != m_currentTeamID) {
        // The active crew was switched elsewhere: nothing of the old crew may stay or arrive.
        renewEpoch();
        run->generation = m_epoch;
        clearWorkspace();
    }
    setUser(me);
    setCurrentTeamID(serverCrew);

    const quint64 session = m_session;
    // Called off with the epoch as well: no page of the old session or crew goes out.
    CancellationSource children(snapshot().cancel);
    auto crewsTask = run->api.request<QList<TolvanRecord>>(QStringLiteral("list-user-teams"),
                                                           QStringLiteral("GET"), run->token,
                                                           std::nullopt, {}, {}, children.token());

    if (!serverCrew) {
        const QList<TolvanRecord> crews = co_await std::move(crewsTask);
        throwIfGone(run->self);
        // Only for the session it was asked for: after a sign-out it would show one user's
        // crews to the next.
        if (session == m_session)
            setTeams(crews);
        co_return;
    }

    const HTTPHeaders headers = crewHeader(serverCrew);
    auto toursTask =
        run->api.list(QStringLiteral("tours"), run->token, {}, headers, children.token());
    auto eventsTask =
        run->api.list(QStringLiteral("events"), run->token, {}, headers, children.token());
    auto crewTask =
        run->api.request<CrewReply>(QStringLiteral("crew"), QStringLiteral("GET"), run->token,
                                    std::nullopt, {}, headers, children.token());

    // Awaited in this fixed order: the failure reported is the first in this order, not the
    // first in time.
    std::exception_ptr first;
    auto crews = co_await awaitChild(std::move(crewsTask), &first, &children);
    auto tours = co_await awaitChild(std::move(toursTask), &first, &children);
    auto events = co_await awaitChild(std::move(eventsTask), &first, &children);
    auto crew = co_await awaitChild(std::move(crewTask), &first, &children);
    throwIfGone(run->self);
    if (first)
        std::rethrow_exception(first);
    if (m_epoch != run->generation)
        co_return;
    if (!m_currentTeamID || crew->crew.id() != *m_currentTeamID)
        throw APIError::changedCrew();

    setTeams(std::move(*crews));
    setTours(std::move(*tours));
    setEvents(sortedByStart(std::move(*events)));
    setMembers(std::move(crew->members));

    std::optional<JSONValue> capabilities;
    try {
        capabilities = co_await run->api.request<std::optional<JSONValue>>(
            QStringLiteral("oplo/capabilities"), QStringLiteral("GET"), run->token, std::nullopt,
            {}, headers);
    } catch (const APIError &error) {
        if (error.kind() != APIError::Kind::notFound)
            throw;
    }
    throwIfGone(run->self);
    if (m_epoch != run->generation)
        co_return;

    setCapabilities(capabilities.value_or(JSONValue()));
    setSchedules({});
    setLoadingSchedules({});
    setLastSynced(now());
    setWorkspaceRevision(QUuid::createUuid());

    if (m_focusedEventID) {
        for (const TolvanRecord &event : std::as_const(m_events)) {
            if (event.id() == *m_focusedEventID) {
                co_await loadSchedules(event);
                break;
            }
        }
    }
}

// --- Schedules -------------------------------------------------------------------------------

QCoro::Task<> OploStore::loadSchedules(TolvanRecord event)
{
    const qint64 id = event.id();
    if (m_loadingSchedules.contains(id) || m_schedules.contains(id))
        co_return;
    if (m_isPreview) {
        auto schedules = m_schedules;
        schedules.insert(id, PreviewData::schedule(event));
        setSchedules(std::move(schedules));
        co_return;
    }
    if (!m_token)
        co_return;

    QPointer<OploStore> self(this);
    const TolvanAPI api = m_api;
    const Snapshot snap = snapshot();
    {
        auto loading = m_loadingSchedules;
        loading.insert(id);
        setLoadingSchedules(std::move(loading));
    }

    std::optional<QList<TolvanRecord>> list;
    std::exception_ptr failure;
    try {
        list = co_await api.list(QStringLiteral("events/%1/schedules").arg(id), snap.token, {},
                                 crewHeader(snap.crew), snap.cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isCurrent(snap))
        co_return;
    if (list) {
        auto schedules = m_schedules;
        schedules.insert(id, sortedByScheduleTime(std::move(*list)));
        setSchedules(std::move(schedules));
    } else {
        handle(failure);
    }
    if (isCurrent(snap)) {
        auto loading = m_loadingSchedules;
        loading.remove(id);
        setLoadingSchedules(std::move(loading));
    }
}

// --- Crew switch -----------------------------------------------------------------------------

QCoro::Task<> OploStore::switchCrew(qint64 crewID)
{
    if (m_currentTeamID == crewID || m_isLoading || m_isPreview || !m_token)
        co_return;

    renewEpoch();
    clearWorkspace();
    setIsLoading(true);

    QPointer<OploStore> self(this);
    const TolvanAPI api = m_api;
    const Snapshot snap = snapshot();

    // The id travels as a text of digits.
    JSONValue::Object body;
    body.insert(QStringLiteral("current_team_id"), QString::number(crewID));
    std::optional<TolvanRecord> switched;
    std::exception_ptr failure;
    try {
        switched = co_await api.request<TolvanRecord>(QStringLiteral("switch-user-team"),
                                                      QStringLiteral("POST"), snap.token, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The session this switch belonged to has ended (signed out, expired, wiped, or another
    // user signed in): its reply must not bring back a signed-in-looking workspace, and its
    // failure must not sign out whoever came next.
    if (snap.session != m_session)
        co_return;

    if (switched) {
        const std::optional<qint64> crew = (*switched)[QStringLiteral("current_team_id")].integer();
        // Requests started during the switch carry the previous crew's header: they must not
        // land in the new crew's workspace, and a travel load that is still waiting must not
        // keep its busy flag once its result is dropped.
        if (crew != m_currentTeamID) {
            renewEpoch();
            clearWorkspace();
        }
        setUser(*switched);
        setCurrentTeamID(crew);
    } else {
        handle(failure);
    }
    setIsLoading(false);
    co_await refresh();
}

// --- Travel ----------------------------------------------------------------------------------

QCoro::Task<> OploStore::loadTravel()
{
    if (m_isLoadingTravel)
        co_return;
    if (m_isPreview) {
        setTravelLoaded(true);
        co_return;
    }
    if (!m_token)
        co_return;

    QPointer<OploStore> self(this);
    const TolvanAPI api = m_api;
    const Snapshot snap = snapshot();
    setIsLoadingTravel(true);

    const HTTPHeaders headers = crewHeader(snap.crew);
    CancellationSource children(snap.cancel);
    auto flightsTask =
        api.list(QStringLiteral("flights"), snap.token, {}, headers, children.token());
    auto hotelsTask = api.list(QStringLiteral("hotels"), snap.token, {}, headers, children.token());

    std::exception_ptr first;
    auto flights = co_await awaitChild(std::move(flightsTask), &first, &children);
    auto hotels = co_await awaitChild(std::move(hotelsTask), &first, &children);
    if (!self || !isCurrent(snap))
        co_return;
    if (first) {
        handle(first);
    } else {
        setFlights(std::move(*flights));
        setHotels(std::move(*hotels));
        setTravelLoaded(true);
    }
    if (isCurrent(snap))
        setIsLoadingTravel(false);
}
