// Every request of a view or model: the token and crew header are added here, writes are
// checked against the server's active crew, and nothing is handed back once the session or
// the crew has changed meanwhile.

#include "store/OploStore.h"

#include "api/Replies.h"
#include "core/Async.h"

#include <QPointer>
#include <QScopeGuard>
#include <QRandomGenerator>

namespace {

// Compared case-insensitively against caller-supplied headers in call.
const QByteArray kCrewHeader = QByteArrayLiteral("X-Tolvan-Team");

// Called after each await, so work stops with a cancellation when the store was destroyed while
// suspended.
void throwIfGone(const QPointer<OploStore> &self)
{
    if (!self)
        throw CancellationError();
}

// True only for an APIError of the expired kind; every other error, APIError or not, gives false.
bool isExpiry(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError &apiError) {
        return apiError.kind() == APIError::Kind::expired;
    } catch (...) {
        return false;
    }
}

// The records under "data" of a reply; none when the reply is not an object.
QList<TolvanRecord> dataRecords(const JSONValue &reply)
{
    if (!reply.isObject())
        return {};
    return reply[QStringLiteral("data")].records();
}

// A copy of `list` with `record` replaced in place or appended.
QList<TolvanRecord> upserted(QList<TolvanRecord> list, const TolvanRecord &record)
{
    OploStore::upsert(record, list);
    return list;
}

// Gives the collection path for a fixed editor. save builds its request target from it, and in
// preview builds the path reported by previewWrote.
QString pathOf(EditorRequest::Kind kind)
{
    switch (kind) {
    case EditorRequest::Kind::tour:
        return QStringLiteral("tours");
    case EditorRequest::Kind::event:
        return QStringLiteral("events");
    case EditorRequest::Kind::schedule:
        return QStringLiteral("schedules");
    case EditorRequest::Kind::flight:
        return QStringLiteral("flights");
    case EditorRequest::Kind::hotel:
        return QStringLiteral("hotels");
    }
    return {};
}

} // namespace

// Asks the server which crew the user is active in, using the snapshot's token. changedCrew is
// thrown when the store moved to another epoch during the request, or when the server's crew
// differs from the snapshot's. This includes the case where the server reports no crew while the
// snapshot has one.
QCoro::Task<> OploStore::checkActiveCrew(Snapshot snap)
{
    QPointer<OploStore> self(this);
    const TolvanAPI api = m_api;
    const TolvanRecord serverUser = co_await api.request<TolvanRecord>(
        QStringLiteral("user"), QStringLiteral("GET"), snap.token);
    throwIfGone(self);
    if (!isCurrent(snap))
        throw APIError::changedCrew();
    // Compared with the crew this request was made for, whose header it carries.
    if (serverUser[QStringLiteral("current_team_id")].integer() != snap.crew)
        throw APIError::changedCrew();
}

// Turns late or cancelled outcomes into the errors a caller can act on, then lets expiries sign
// out their own session before rethrowing. A success that arrives after the epoch changed becomes
// changedCrew with status 200, which tookIt recognises as "the server took it".
template <typename T> QCoro::Task<T> OploStore::guarded(Snapshot snap, QCoro::Task<T> request)
{
    QPointer<OploStore> self(this);
    std::optional<T> reply;
    std::exception_ptr failure;
    try {
        reply = co_await std::move(request);
        throwIfGone(self);
        // The server answered: what it took stays taken (`tookIt`), whatever came since.
        if (!isCurrent(snap))
            throw APIError::changedCrew().withStatus(200);
    } catch (...) {
        failure = std::current_exception();
        // Called off because its session or crew ended: as its late reply would read.
        if (self && !isCurrent(snap) && Async::isCancellation(failure))
            failure = std::make_exception_ptr(snap.session != m_session ? APIError::expired()
                                                                        : APIError::changedCrew());
    }
    if (failure) {
        if (self && isExpiry(failure))
            handleExpiry(failure, snap);
        std::rethrow_exception(failure);
    }
    // Reached only when no failure was recorded, which means the awaited request completed and
    // reply holds a value.
    co_return std::move(*reply);
}

// For writes, the crew is checked before anything is sent, so a write never goes out under a crew
// the server no longer has active.
QCoro::Task<JSONValue> OploStore::sendCall(Snapshot snap, QString path, QString method,
                                           std::optional<JSONValue::Object> body, URLQuery query,
                                           QMap<QString, LocalUpload> files, bool checkCrew,
                                           HTTPHeaders headers)
{
    const TolvanAPI api = m_api;
    if (checkCrew)
        co_await checkActiveCrew(snap);
    // A transfer has no whole-exchange limit: it is called off with its session or crew.
    if (!files.isEmpty())
        co_return co_await api.upload(path, method, snap.token, body.value_or(JSONValue::Object{}),
                                      files, headers, snap.cancel);
    co_return co_await api.request<JSONValue>(path, method, snap.token, body, query, headers);
}

// Preview answers everything locally, and a missing token fails at once as an expiry. Otherwise
// the headers are built and the call runs under guarded for the current snapshot.
QCoro::Task<JSONValue> OploStore::call(QString path, QString method,
                                       std::optional<JSONValue::Object> body, URLQuery query,
                                       QMap<QString, LocalUpload> files, bool crewScoped,
                                       Headers extraHeaders)
{
    if (m_isPreview)
        co_return previewCall(path, method, body.value_or(JSONValue::Object{}), query);
    if (!m_token)
        throw APIError::expired();

    const Snapshot snap = snapshot();

    HTTPHeaders headers;
    // A crew-scoped call made with no current crew sends no crew header, and a caller's own crew
    // header then passes through unchanged.
    const bool withCrew = crewScoped && snap.crew.has_value();
    for (auto it = extraHeaders.cbegin(); it != extraHeaders.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        // The store's crew header wins over a caller's, whatever its spelling: header names
        // are case-insensitive on the wire.
        if (withCrew && name.compare(kCrewHeader, Qt::CaseInsensitive) == 0)
            continue;
        headers.append({name, it.value().toUtf8()});
    }
    if (withCrew)
        headers.append({kCrewHeader, QByteArray::number(*snap.crew)});

    // Reads skip the extra round trip; only crew-scoped writes are checked.
    const bool checkCrew = crewScoped && method != QStringLiteral("GET");
    co_return co_await guarded(snap, sendCall(snap, std::move(path), std::move(method),
                                              std::move(body), std::move(query), std::move(files),
                                              checkCrew, std::move(headers)));
}

// The list can be called off by either the epoch's token or the caller's token. The lambda holds
// calledOff by reference, so the scope guard disconnects it when the coroutine ends, before
// calledOff goes away.
QCoro::Task<QList<TolvanRecord>> OploStore::records(QString path, URLQuery query,
                                                    CancellationToken cancel)
{
    if (m_isPreview)
        co_return dataRecords(previewCall(path, QStringLiteral("GET"), {}, query));
    if (!m_token)
        throw APIError::expired();

    const Snapshot snap = snapshot();
    // Fires with the epoch's token or the caller's, whichever goes first.
    CancellationSource calledOff(snap.cancel);
    const QMetaObject::Connection callerLink =
        cancel.subscribe(this, [&calledOff] { calledOff.cancel(); });
    const auto unlink = qScopeGuard([callerLink] { QObject::disconnect(callerLink); });
    co_return co_await guarded(
        snap, m_api.list(path, snap.token, query, crewHeader(snap.crew), calledOff.token()));
}

QCoro::Task<DownloadedFile> OploStore::download(QString path, URLQuery query)
{
    // Exporting is refused in preview with a validation error, since there is no real data to
    // download.
    if (m_isPreview)
        throw APIError::validation(QStringLiteral("Sign in to export your real Tolvan records."));
    if (!m_token)
        throw APIError::expired();

    const Snapshot snap = snapshot();
    // Called off with its session or crew, as a list is: a file may take minutes.
    co_return co_await guarded(
        snap, m_api.download(path, snap.token, query, crewHeader(snap.crew), snap.cancel));
}

// Crew, events and tours come from memory, crew groups come from their own endpoint, and any other
// name is listed from its catalogue endpoint. A name not in the catalogue gives an empty list.
QCoro::Task<QList<TolvanRecord>> OploStore::referenceOptions(QString name)
{
    // Copies: QCoro's co_return moves from a non-const lvalue, which would empty the cache.
    if (name == QStringLiteral("crew"))
        co_return QList<TolvanRecord>(m_members);
    if (name == QStringLiteral("events"))
        co_return QList<TolvanRecord>(m_events);
    if (name == QStringLiteral("tours"))
        co_return QList<TolvanRecord>(m_tours);
    if (name == QStringLiteral("crew-groups"))
        co_return dataRecords(
            co_await call(QStringLiteral("oplo/crew/groups"), QStringLiteral("GET")));
    const std::optional<ResourceDefinition> definition = catalog().resource(name);
    if (!definition)
        co_return QList<TolvanRecord>();
    co_return co_await records(definition->endpoint);
}

// The matching list is updated for events, tours, flights and hotels; a saved event also becomes
// the focused event. The resource focus and sync time are set for any resource, including those
// with no list here.
void OploStore::didSave(const TolvanRecord &record, const QString &resource)
{
    if (resource == QStringLiteral("events")) {
        setEvents(upserted(m_events, record));
        setFocusedEventID(record.id());
    } else if (resource == QStringLiteral("tours")) {
        setTours(upserted(m_tours, record));
    } else if (resource == QStringLiteral("flights")) {
        setFlights(upserted(m_flights, record));
    } else if (resource == QStringLiteral("hotels")) {
        setHotels(upserted(m_hotels, record));
    }
    setResourceFocus(ResourceFocus{resource, record.id()});
    setLastSynced(now());
}

// --- Fixed-editor save -----------------------------------------------------------------------

QCoro::Task<> OploStore::save(EditorRequest request, JSONValue::Object body)
{
    // The path is needed before the preview branch, which reports it through previewWrote.
    const QString path = pathOf(request.kind);

    if (m_isPreview) {
        // An existing record keeps its id, or 0 when it has none. A new one gets a random id from
        // 1000 to 999999, since bounded(999000) gives 0 to 998999.
        const qint64 id = request.record
                              ? (*request.record)[QStringLiteral("id")].integer().value_or(0)
                              : 1000 + qint64(QRandomGenerator::global()->bounded(999000));
        body.insert(QStringLiteral("id"), id);
        // The body's fields are laid over the old record's fields, so fields the editor did not
        // send keep their earlier values.
        JSONValue::Object fields = request.record ? request.record->fields : JSONValue::Object{};
        for (auto it = body.cbegin(); it != body.cend(); ++it)
            fields.insert(it.key(), it.value());
        mergeSaved(request, TolvanRecord(std::move(fields)));
        setLastSynced(now());
        setSavedNotice(QStringLiteral("Saved in preview"));
        if (request.record)
            emit previewWrote(QStringLiteral("PUT"), path + u'/' + QString::number(id));
        else
            emit previewWrote(QStringLiteral("POST"), path);
        co_return;
    }
    if (!m_token)
        throw APIError::expired();

    QPointer<OploStore> self(this);
    const TolvanAPI api = m_api;
    const Snapshot snap = snapshot();

    // A failure of the crew check reaches the caller as it is.
    co_await checkActiveCrew(snap);

    // With a record this is a PUT to "path/id"; without one it is a POST to the collection.
    const bool update = request.record.has_value();
    const QString target =
        update ? QStringLiteral("%1/%2").arg(path).arg(request.record->id()) : path;
    std::optional<Resource> reply;
    std::exception_ptr failure;
    try {
        reply = co_await api.request<Resource>(
            target, update ? QStringLiteral("PUT") : QStringLiteral("POST"), snap.token, body, {},
            crewHeader(snap.crew));
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before any failure is handled, so a destroyed store never reaches handleExpiry.
    throwIfGone(self);
    if (failure) {
        if (isExpiry(failure))
            handleExpiry(failure, snap);
        std::rethrow_exception(failure);
    }
    // The save reached the server, but the workspace has moved on, so the reply is not merged into
    // the new workspace's lists.
    if (!isCurrent(snap))
        throw APIError::changedCrew();

    mergeSaved(request, reply->data);
    setLastSynced(now());
    setSavedNotice(QStringLiteral("Saved to Tolvan"));
}

// Events are re-sorted by start and schedules by schedule time after the upsert. A schedule with
// no event is not merged. The schedule map is copied and then set, so assign sees a new value and
// emits.
void OploStore::mergeSaved(const EditorRequest &request, const TolvanRecord &saved)
{
    switch (request.kind) {
    case EditorRequest::Kind::event:
        setEvents(sortedByStart(upserted(m_events, saved)));
        break;
    case EditorRequest::Kind::tour:
        setTours(upserted(m_tours, saved));
        break;
    case EditorRequest::Kind::schedule: {
        if (!request.event)
            break;
        const qint64 eventID = request.event->id();
        auto schedules = m_schedules;
        schedules.insert(eventID,
                         sortedByScheduleTime(upserted(m_schedules.value(eventID), saved)));
        setSchedules(std::move(schedules));
        break;
    }
    case EditorRequest::Kind::flight:
        setFlights(upserted(m_flights, saved));
        break;
    case EditorRequest::Kind::hotel:
        setHotels(upserted(m_hotels, saved));
        break;
    }
}

// True only for changedCrew carrying status 200, which guarded throws when the server answered
// after the epoch had changed. A null failure or any other error gives false.
bool OploStore::tookIt(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const APIError &error) {
        return error.kind() == APIError::Kind::changedCrew && error.status() == 200;
    } catch (...) {
    }
    return false;
}
