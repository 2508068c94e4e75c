/*
 * Holds the session and the workspace state that views observe, and runs the session's life:
 * restoring a stored token, signing in and out, and wiping state when a session ends or expires.
 * Most setters go through assign, which emits the matching change signal only when the value
 * differs. setEvents also precomputes starts, a start order and id positions for lookups and the
 * upcoming queries. Requests carry a Snapshot of token, epoch, session and crew, so that
 * renewEpoch and the session counter let late replies see they belong to something that has ended.
 * Unsaved edits and parked work are keyed by workspace ID, and are dropped or reopened as the user
 * or crew changes.
 */
#include "store/OploStore.h"

#include "api/SessionTransport.h"
#include "api/TokenVault.h"
#include "core/Async.h"
#include "preview/PreviewData.h"

#include <QPointer>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Shown by signOut when the server logout fails after the local sign-out has already happened.
const QString kSignOutUnconfirmed = QString::fromUtf8(
    "Signed out on this computer. Tolvan couldn\u2019t confirm the server sign-out; you can "
    "revoke this session in your account settings.");

// An injected API is used as given. Otherwise one is built for the default base URL over a
// SessionTransport.
TolvanAPI makeAPI(std::optional<TolvanAPI> api)
{
    if (api)
        return std::move(*api);
    return TolvanAPI(OploStore::defaultBaseURL(), std::make_shared<SessionTransport>());
}

// Tells the server to end a session; nobody waits for the outcome.
QCoro::Task<> logoutQuietly(TolvanAPI api, QString token)
{
    try {
        co_await api.request<std::optional<EmptyReply>>(QStringLiteral("logout"),
                                                        QStringLiteral("POST"), token);
    } catch (...) {
    }
}

// Failures are swallowed; removeStoredToken launches this without waiting.
QCoro::Task<> removeQuietly(std::shared_ptr<SessionVault> vault)
{
    try {
        co_await vault->remove();
    } catch (...) {
    }
}

} // namespace

QUrl OploStore::defaultBaseURL()
{
    return QUrl(QStringLiteral("https://api.tolvan.app/"));
}

// The default vault is built from m_api.baseURL(), so this relies on m_api being declared, and
// therefore initialised, before m_vault.
OploStore::OploStore(Options options, QObject *parent)
    : QObject(parent), m_api(makeAPI(std::move(options.api))),
      m_configurationError(std::move(options.configurationError)),
      m_vault(options.vault ? std::move(options.vault)
                            : std::make_shared<TokenVault>(m_api.baseURL())),
      m_clock(std::move(options.clock)), m_catalog(std::move(options.catalog)),
      m_isPreview(options.preview)
{
}

OploStore::~OploStore() = default;

const ResourceCatalog &OploStore::catalog() const
{
    // An injected catalogue replaces the bundled one for every lookup in the store.
    return m_catalog ? *m_catalog : ResourceCatalog::bundled();
}

QDateTime OploStore::now() const
{
    // An injected clock replaces the system time for every date the store derives, including the
    // upcoming split and sync times.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// --- Observable state ------------------------------------------------------------------------

template <typename T> void OploStore::assign(T &field, T value, void (OploStore::*changed)())
{
    // Setting an equal value emits nothing, so repeated clears during a wipe signal only the
    // fields that actually changed.
    if (field == value)
        return;
    field = std::move(value);
    emit(this->*changed)();
}

void OploStore::setSection(OploSection section)
{
    assign(m_section, section, &OploStore::sectionChanged);
}
void OploStore::setShowingHelp(bool showing)
{
    assign(m_showingHelp, showing, &OploStore::showingHelpChanged);
}
void OploStore::setFocusedEventID(std::optional<qint64> id)
{
    assign(m_focusedEventID, id, &OploStore::focusedEventIDChanged);
}
void OploStore::setResourceEditing(std::optional<ResourceEditing> editing)
{
    assign(m_resourceEditing, std::move(editing), &OploStore::resourceEditingChanged);
}
void OploStore::setSavedNotice(std::optional<QString> notice)
{
    assign(m_savedNotice, std::move(notice), &OploStore::savedNoticeChanged);
}
void OploStore::setAlert(std::optional<QString> alert)
{
    assign(m_alert, std::move(alert), &OploStore::alertChanged);
}
// Keeps four parallel structures in step: the events, their parsed starts, a start-sorted order of
// positions, and an id-to-position map. The upcoming queries and the id lookups all index through
// these.
void OploStore::setEvents(QList<TolvanRecord> events)
{
    if (m_events == events)
        return;
    // Starts are read once here; an event whose start and zone texts did not change keeps
    // the start read before.
    QList<EventStart> starts;
    starts.reserve(events.size());
    QHash<qint64, int> positions;
    positions.reserve(events.size());
    for (int i = 0; i < events.size(); ++i) {
        const TolvanRecord &event = events.at(i);
        const EventStart *known = knownStart(event);
        starts.append(known ? *known : event.eventStart());
        // With duplicate ids, the first position wins, so the lookups return the earliest entry.
        if (!positions.contains(event.id()))
            positions.insert(event.id(), i);
    }
    // The sort is stable, so equal starts keep their list order. For start values 300, 100 and
    // 300, the order is 1, 0, 2.
    QList<int> order(events.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&starts](int a, int b) { return starts.at(a).msecs < starts.at(b).msecs; });
    // Assigned only after the loop, because knownStart reads the previous events, starts and
    // positions while the new ones are built.
    m_events = std::move(events);
    m_eventStarts = std::move(starts);
    m_startOrder = std::move(order);
    m_eventPositions = std::move(positions);
    emit eventsChanged();
}

// The pointer points into m_events and stays valid only until the next setEvents.
const TolvanRecord *OploStore::eventWithID(qint64 id) const
{
    const auto found = m_eventPositions.constFind(id);
    return found == m_eventPositions.cend() ? nullptr : &m_events.at(*found);
}

const EventStart *OploStore::startOfEventWithID(qint64 id) const
{
    const auto found = m_eventPositions.constFind(id);
    return found == m_eventPositions.cend() ? nullptr : &m_eventStarts.at(*found);
}

// The previous start is reused when the same id was listed before and either the field storage is
// shared or both the start and zone texts match. A key missing on both sides counts as matching.
const EventStart *OploStore::knownStart(const TolvanRecord &record) const
{
    const auto found = m_eventPositions.constFind(record.id());
    if (found == m_eventPositions.cend())
        return nullptr;
    const TolvanRecord &listed = m_events.at(*found);
    if (listed.fields.sharesMembersWith(record.fields))
        return &m_eventStarts.at(*found);
    const auto same = [&](QLatin1StringView key) {
        const auto a = listed.fields.constFind(key);
        const auto b = record.fields.constFind(key);
        if (a == listed.fields.cend() || b == record.fields.cend())
            return (a == listed.fields.cend()) == (b == record.fields.cend());
        return a->text() == b->text();
    };
    if (!same(QLatin1StringView("event_start")) || !same(QLatin1StringView("timezone")))
        return nullptr;
    return &m_eventStarts.at(*found);
}
void OploStore::setTours(QList<TolvanRecord> tours)
{
    assign(m_tours, std::move(tours), &OploStore::toursChanged);
}
void OploStore::setFlights(QList<TolvanRecord> flights)
{
    assign(m_flights, std::move(flights), &OploStore::flightsChanged);
}
void OploStore::setHotels(QList<TolvanRecord> hotels)
{
    assign(m_hotels, std::move(hotels), &OploStore::hotelsChanged);
}
// An event with no schedules emits nothing.
void OploStore::removeSchedules(qint64 eventID)
{
    if (!m_schedules.contains(eventID))
        return;
    auto schedules = m_schedules;
    schedules.remove(eventID);
    setSchedules(std::move(schedules));
}
void OploStore::setResourceFocus(std::optional<ResourceFocus> focus)
{
    assign(m_resourceFocus, std::move(focus), &OploStore::resourceFocusChanged);
}
void OploStore::setPreviewValues(QMap<QString, JSONValue> values)
{
    assign(m_previewValues, std::move(values), &OploStore::previewValuesChanged);
}
void OploStore::setPreviewValue(const QString &key, JSONValue value)
{
    // The map is changed on a copy and then set, so assign compares it with the old map and emits.
    QMap<QString, JSONValue> values = m_previewValues;
    values.insert(key, std::move(value));
    setPreviewValues(std::move(values));
}
void OploStore::setPreviewCollections(QMap<QString, QList<TolvanRecord>> collections)
{
    assign(m_previewCollections, std::move(collections), &OploStore::previewCollectionsChanged);
}
void OploStore::setPreviewCollection(const QString &resource, QList<TolvanRecord> records)
{
    QMap<QString, QList<TolvanRecord>> collections = m_previewCollections;
    collections.insert(resource, std::move(records));
    setPreviewCollections(std::move(collections));
}
void OploStore::clearEditor()
{
    setEditor(std::nullopt);
}

void OploStore::setIsPreview(bool value)
{
    assign(m_isPreview, value, &OploStore::isPreviewChanged);
}
// When the user change alters the workspace ID, unsaved entries of other workspaces go first, then
// the ID change is announced. For example, signing user 7 out moves "7:3" to "0:3".
void OploStore::setUser(std::optional<TolvanRecord> value)
{
    const QString before = workspaceID();
    assign(m_user, std::move(value), &OploStore::userChanged);
    if (workspaceID() != before) {
        dropUnsavedOfOtherWorkspaces();
        emit workspaceIDChanged();
    }
}
void OploStore::setTeams(QList<TolvanRecord> value)
{
    assign(m_teams, std::move(value), &OploStore::teamsChanged);
}
void OploStore::setCurrentTeamID(std::optional<qint64> value)
{
    const QString before = workspaceID();
    assign(m_currentTeamID, value, &OploStore::currentTeamIDChanged);
    if (workspaceID() != before) {
        dropUnsavedOfOtherWorkspaces();
        emit workspaceIDChanged();
    }
}
void OploStore::setMembers(QList<TolvanRecord> value)
{
    assign(m_members, std::move(value), &OploStore::membersChanged);
}
void OploStore::setSchedules(QMap<qint64, QList<TolvanRecord>> value)
{
    assign(m_schedules, std::move(value), &OploStore::schedulesChanged);
}
void OploStore::setLoadingSchedules(QSet<qint64> value)
{
    assign(m_loadingSchedules, std::move(value), &OploStore::loadingSchedulesChanged);
}
void OploStore::setEditor(std::optional<EditorRequest> value)
{
    assign(m_editor, std::move(value), &OploStore::editorChanged);
}
void OploStore::setIsRestoring(bool value)
{
    assign(m_isRestoring, value, &OploStore::isRestoringChanged);
}
void OploStore::setIsLoading(bool value)
{
    assign(m_isLoading, value, &OploStore::isLoadingChanged);
}
void OploStore::setIsLoadingTravel(bool value)
{
    assign(m_isLoadingTravel, value, &OploStore::isLoadingTravelChanged);
}
void OploStore::setTravelLoaded(bool value)
{
    assign(m_travelLoaded, value, &OploStore::travelLoadedChanged);
}
void OploStore::setLastSynced(std::optional<QDateTime> value)
{
    assign(m_lastSynced, std::move(value), &OploStore::lastSyncedChanged);
}
void OploStore::setCapabilities(JSONValue value)
{
    assign(m_capabilities, std::move(value), &OploStore::capabilitiesChanged);
}
void OploStore::setWorkspaceRevision(QUuid value)
{
    assign(m_workspaceRevision, value, &OploStore::workspaceRevisionChanged);
}

// --- Generations -----------------------------------------------------------------------------

OploStore::Snapshot OploStore::snapshot() const
{
    // A missing token is captured as an empty text; call, records, download and save refuse before
    // taking a snapshot without one.
    return Snapshot{m_token.value_or(QString()), m_epoch, m_session, m_currentTeamID,
                    m_epochLists.token()};
}

// Only the epoch is compared. The session is checked separately, by guarded and handleExpiry.
bool OploStore::isCurrent(const Snapshot &snap) const
{
    return snap.epoch == m_epoch;
}

HTTPHeaders OploStore::crewHeader(std::optional<qint64> crew)
{
    // No crew means no header at all, rather than an empty one.
    if (!crew)
        return {};
    return {{QByteArrayLiteral("X-Tolvan-Team"), QByteArray::number(*crew)}};
}

void OploStore::renewEpoch()
{
    ++m_epoch;
    // Lists of the old session or crew are called off: their next page would go out with the
    // old token or crew header.
    m_epochLists.reset();
}

// The epoch is renewed first, so requests in flight already count as stale while state is cleared.
// Unsaved entries kept during sessionExpiring are waiting for sign-in, so they survive the drop
// that the user and crew changes trigger.
void OploStore::wipeSession()
{
    renewEpoch();
    ++m_session;
    m_token.reset();
    setUser(std::nullopt);
    setCurrentTeamID(std::nullopt);
    setTeams({});
    setIsLoading(false);
    clearWorkspace();
}

// Clears the workspace data and view state but leaves the token, user and crew alone. signIn
// relies on this to clear before installing the new session.
void OploStore::clearWorkspace()
{
    setTours({});
    setEvents({});
    setMembers({});
    setFlights({});
    setHotels({});
    setSchedules({});
    setLoadingSchedules({});
    setTravelLoaded(false);
    setIsLoadingTravel(false);
    setEditor(std::nullopt);
    setLastSynced(std::nullopt);
    setSavedNotice(std::nullopt);
    setFocusedEventID(std::nullopt);
    setResourceFocus(std::nullopt);
    setCapabilities(JSONValue());
    setPreviewValues({});
    setPreviewCollections({});
    setResourceEditing(std::nullopt);
}

void OploStore::removeStoredToken()
{
    // Fire and forget: the keyring removal is not awaited.
    Async::launchCatching(this, removeQuietly(m_vault), {});
}

// --- Errors ----------------------------------------------------------------------------------

void OploStore::handle(const std::exception_ptr &error)
{
    // A null error or a cancellation is neither alerted nor treated as an expiry.
    if (!error || Async::isCancellation(error))
        return;
    try {
        std::rethrow_exception(error);
    } catch (const APIError &apiError) {
        if (apiError.kind() == APIError::Kind::expired) {
            // m_expiring is true only while sessionExpiring is emitted. Edits kept by its handlers
            // through keepUnsavedEdits are therefore marked expired and waiting for sign-in before
            // the wipe clears the workspace.
            m_expiring = true;
            emit sessionExpiring();
            m_expiring = false;
            wipeSession();
            removeStoredToken();
        }
    } catch (...) {
    }
    // Every other error is alerted, expiries included.
    setAlert(Async::errorMessage(error));
}

void OploStore::handleExpiry(const std::exception_ptr &error, const Snapshot &snap)
{
    // Only the session the request was made with can expire: a late 401 for a session that
    // has already ended must not sign out the one that followed it, and several requests
    // failing together sign out once.
    if (snap.session != m_session)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const APIError &apiError) {
        if (apiError.kind() == APIError::Kind::expired)
            handle(error);
    } catch (...) {
    }
}

// --- Session ---------------------------------------------------------------------------------

void OploStore::loadPreview()
{
    setUser(PreviewData::user());
    setTeams({PreviewData::team()});
    // The crew is the sample team's id, or 0 when it has none.
    setCurrentTeamID(PreviewData::team()[QStringLiteral("id")].integer().value_or(0));
    setTours(PreviewData::tours());
    setEvents(PreviewData::events(now()));
    setMembers(PreviewData::members());
    setFlights(PreviewData::flights());
    setHotels(PreviewData::hotels());
    setTravelLoaded(true);
    setLastSynced(now());
    // An empty module map leaves every module enabled, and with no "resources" entry, allows falls
    // back to the role rules.
    setCapabilities(JSONValue(JSONValue::Object{
        {QStringLiteral("version"), 2},
        {QStringLiteral("modules"), JSONValue(JSONValue::Object{})},
    }));
}

QCoro::Task<TolvanRecord> OploStore::fetchUser(QString token)
{
    // The API is copied so that nothing after the suspension touches the store.
    const TolvanAPI api = m_api;
    co_return co_await api.request<TolvanRecord>(QStringLiteral("user"), QStringLiteral("GET"),
                                                 token);
}

QCoro::Task<> OploStore::restore()
{
    // Runs once per store; later calls return at once.
    if (m_didRestore)
        co_return;
    m_didRestore = true;

    if (m_isPreview) {
        loadPreview();
        setIsRestoring(false);
        co_return;
    }
    if (m_configurationError) {
        setAlert(*m_configurationError);
        setIsRestoring(false);
        co_return;
    }

    QPointer<OploStore> self(this);
    const std::shared_ptr<SessionVault> vault = m_vault;
    const TolvanAPI api = m_api;

    // A sign-in or sign-out while the keyring is read makes the stored token stale.
    const quint64 session = m_session;
    std::optional<QString> stored;
    std::exception_ptr failure;
    try {
        stored = co_await vault->read();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (session != m_session) {
        setIsRestoring(false);
        co_return;
    }
    // With no stored token, failure is null and handle returns without alerting, so restoring
    // simply ends signed out.
    if (failure || !stored) {
        handle(failure);
        setIsRestoring(false);
        co_return;
    }

    // The stored token opens a new session counter value, so a sign-in or sign-out during the user
    // fetch is detected below.
    m_token = *stored;
    ++m_session;
    const Snapshot snap = snapshot();
    std::optional<TolvanRecord> fetched;
    try {
        fetched = co_await api.request<TolvanRecord>(QStringLiteral("user"), QStringLiteral("GET"),
                                                     snap.token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (snap.session != m_session) {
        // Signed in or out meanwhile: this launch's session is no longer the one shown.
        setIsRestoring(false);
        co_return;
    }
    // For example, an expired stored token reaches handle, which wipes the session and removes the
    // token from the keyring.
    if (failure) {
        handle(failure);
        setIsRestoring(false);
        co_return;
    }

    setUser(*fetched);
    // The crew is the one the server reports as active, or none if it has no integer.
    setCurrentTeamID((*fetched)[QStringLiteral("current_team_id")].integer());
    co_await refresh();
    if (!self)
        co_return;
    setIsRestoring(false);
}

QCoro::Task<> OploStore::signIn(QString email, QString password, QString code)
{
    // A configuration error refuses sign-in before anything is sent.
    if (m_configurationError)
        throw APIError::invalidConfiguration();

    QPointer<OploStore> self(this);
    const TolvanAPI api = m_api;
    const std::shared_ptr<SessionVault> vault = m_vault;

    const JSONValue::Object body{
        {QStringLiteral("email"), email.trimmed()},
        {QStringLiteral("password"), password},
        {QStringLiteral("code"), code},
    };
    // The login request carries no token.
    const LoginReply reply = co_await api.request<LoginReply>(
        QStringLiteral("login"), QStringLiteral("POST"), std::nullopt, body);
    if (!self)
        throw CancellationError();

    std::exception_ptr keyringFailure;
    try {
        co_await vault->write(reply.token);
    } catch (...) {
        keyringFailure = std::current_exception();
    }
    if (keyringFailure) {
        // The new session could not be kept, so it should not stay open on the server.
        Async::launchCatching(nullptr, logoutQuietly(api, reply.token), {});
        std::rethrow_exception(keyringFailure);
    }
    if (!self)
        throw CancellationError();

    // The epoch is renewed and the session counter raised before anything new is installed, so
    // replies for the earlier token count as stale.
    renewEpoch();
    ++m_session;
    // A refresh still running for the earlier token (from a failed launch) drops its results
    // now, but it would keep the loading flag and so block this session's refresh for good;
    // what it has already loaded belongs to that token.
    setIsLoading(false);
    clearWorkspace();
    // The token is set after clearWorkspace, since clearing does not touch it.
    m_token = reply.token;
    // The user is built from the login reply's fields rather than from a separate user fetch.
    setUser(TolvanRecord(JSONValue::Object{
        {QStringLiteral("id"), reply.id},
        {QStringLiteral("name"), reply.name},
        {QStringLiteral("email"), reply.email},
    }));
    setCurrentTeamID(reply.current_team_id);
    co_await refresh();
    // Kept edits are reconciled only after the refresh, so they reopen against the new workspace's
    // data.
    if (self)
        reopenUnsavedForm();
}

namespace {
const QString recordFormKey = QStringLiteral("record-form");
}

// Nothing is kept without a user. An entry for the same editor is replaced.
void OploStore::keepUnsaved(const QString &editor, Unsaved unsaved)
{
    if (!m_user)
        return;
    m_unsaved.insert(editor, std::move(unsaved));
}

void OploStore::keepUnsavedForm(ResourceEditing editing)
{
    // A form with nothing kept is not stored, and any earlier stored form stays.
    if (editing.kept.isEmpty())
        return;
    JSONValue::Object entries = editing.kept;
    // Both flags are set to true, so the form waits for sign-in and is reopened only by
    // reopenUnsavedForm.
    keepUnsaved(recordFormKey,
                {workspaceID(), true, true, std::move(entries), std::move(editing)});
}

bool OploStore::hasUnsavedForm() const
{
    return m_unsaved.contains(recordFormKey);
}

void OploStore::keepUnsavedEdits(const QString &editor, JSONValue::Object entries,
                                 JSONValue base)
{
    // Empty edits are not stored, and any earlier entry for the editor stays.
    if (entries.isEmpty())
        return;
    // Both flags follow m_expiring. Edits kept during sessionExpiring wait for the next sign-in,
    // while others can be taken back at once in the same workspace.
    keepUnsaved(editor, {workspaceID(), m_expiring, m_expiring, std::move(entries), std::nullopt,
                         std::move(base)});
}

std::optional<OploStore::KeptEdits> OploStore::takeUnsavedEdits(const QString &editor)
{
    const auto found = m_unsaved.constFind(editor);
    // An entry waiting for sign-in or belonging to another workspace is left in place and nothing
    // is returned.
    if (found == m_unsaved.cend() || found->waitsForSignIn || found->workspace != workspaceID())
        return std::nullopt;
    Unsaved unsaved = m_unsaved.take(editor);
    return KeptEdits{std::move(unsaved.entries), std::move(unsaved.base), unsaved.expired};
}

// Keys have the form "kind <JSON object>". Only expired entries of this workspace that no longer
// wait for sign-in count. For example, a key "schedule {"event":4}" yields {"event":4}, and
// malformed or non-object JSON is skipped.
QList<JSONValue::Object> OploStore::keptEditorContexts(const QString &kind) const
{
    QList<JSONValue::Object> contexts;
    const QString prefix = kind + QLatin1Char(' ');
    const QString now = workspaceID();
    for (auto it = m_unsaved.cbegin(); it != m_unsaved.cend(); ++it) {
        if (!it->expired || it->waitsForSignIn || it->workspace != now ||
            !it.key().startsWith(prefix))
            continue;
        try {
            const JSONValue context = JSONValue::decode(it.key().mid(prefix.size()).toUtf8());
            if (const JSONValue::Object *object = context.objectPointer())
                contexts.append(*object);
        } catch (const std::exception &) {
            // Keys are written by WorkflowModel::editorKey; anything else names no editor.
        }
    }
    return contexts;
}

namespace {
QString parkedKey(const QString &kind, const QString &workspace)
{
    // For example, kind "upload" in workspace "7:3" gives "upload 7:3".
    return kind + QLatin1Char(' ') + workspace;
}
} // namespace

void OploStore::park(const QString &kind, const QString &workspace, QVariant work)
{
    // The sample workspace's ids may be a real user's and crew's.
    if (m_isPreview)
        return;
    m_parked[parkedKey(kind, workspace)].append(std::move(work));
}

// Collects the work of every workspace for the kind, without removing any.
QList<QVariant> OploStore::parkedWork(const QString &kind) const
{
    QList<QVariant> work;
    const QString prefix = kind + QLatin1Char(' ');
    for (auto it = m_parked.cbegin(); it != m_parked.cend(); ++it)
        if (it.key().startsWith(prefix))
            work += it.value();
    return work;
}

// Removes all of a kind's work and pairs each item with its workspace ID. Items come out in key
// order, and in append order within a workspace.
QList<std::pair<QString, QVariant>> OploStore::takeAllParked(const QString &kind)
{
    QList<std::pair<QString, QVariant>> taken;
    const QString prefix = kind + QLatin1Char(' ');
    for (auto it = m_parked.begin(); it != m_parked.end();) {
        if (!it.key().startsWith(prefix)) {
            ++it;
            continue;
        }
        for (QVariant &work : it.value())
            taken.append({it.key().mid(prefix.size()), std::move(work)});
        it = m_parked.erase(it);
    }
    return taken;
}

// Only the current workspace's queue is used, first in first out, and only with a user and a crew.
// An emptied queue is removed from the map.
QVariant OploStore::takeParked(const QString &kind)
{
    if (m_isPreview || !m_user || !m_currentTeamID)
        return {};
    const auto found = m_parked.find(parkedKey(kind, workspaceID()));
    if (found == m_parked.end())
        return {};
    QVariant work = found->takeFirst();
    if (found->isEmpty())
        m_parked.erase(found);
    return work;
}

// Entries waiting for sign-in are kept whatever their workspace, so edits saved during an expiry
// survive the wipe.
void OploStore::dropUnsavedOfOtherWorkspaces()
{
    const QString now = workspaceID();
    for (auto it = m_unsaved.begin(); it != m_unsaved.end();) {
        if (!it->waitsForSignIn && it->workspace != now)
            it = m_unsaved.erase(it);
        else
            ++it;
    }
}

// After sign-in, entries of other workspaces are erased, or all of them when there is no user or
// crew. The remaining entries stop waiting for sign-in.
void OploStore::reopenUnsavedForm()
{
    const QString now = workspaceID();
    for (auto it = m_unsaved.begin(); it != m_unsaved.end();) {
        if (!m_user || !m_currentTeamID || it->workspace != now) {
            it = m_unsaved.erase(it);
            continue;
        }
        it->waitsForSignIn = false;
        ++it;
    }
    if (!m_unsaved.contains(recordFormKey))
        return;
    Unsaved form = m_unsaved.take(recordFormKey);
    if (!form.form)
        return;
    ResourceEditing editing = std::move(*form.form);
    // A fresh id makes the reopened form a new editing session for the views.
    editing.id = QUuid::createUuid();
    setResourceEditing(std::move(editing));
}

QCoro::Task<> OploStore::signOut()
{
    // Captured before the wipe, because wipeSession resets the token.
    const std::optional<QString> token = m_token;
    wipeSession();
    // Leaving preview needs no keyring or server work.
    if (m_isPreview) {
        setIsPreview(false);
        co_return;
    }

    QPointer<OploStore> self(this);
    const TolvanAPI api = m_api;
    const std::shared_ptr<SessionVault> vault = m_vault;

    std::exception_ptr keyringFailure;
    try {
        co_await vault->remove();
    } catch (...) {
        keyringFailure = std::current_exception();
    }
    if (!self)
        co_return;
    // A keyring failure is alerted, but the server logout is still attempted.
    if (keyringFailure)
        setAlert(Async::errorMessage(keyringFailure));

    // Without a token there is no server session to end.
    if (!token)
        co_return;
    bool confirmed = true;
    try {
        co_await api.request<EmptyReply>(QStringLiteral("logout"), QStringLiteral("POST"), *token);
    } catch (...) {
        confirmed = false;
    }
    if (!self)
        co_return;
    if (!confirmed)
        setAlert(kSignOutUnconfirmed);
}

// Signs out on this computer only; no server logout is sent.
void OploStore::clearLocalSession()
{
    wipeSession();
    if (m_isPreview)
        setIsPreview(false);
    else
        removeStoredToken();
}
