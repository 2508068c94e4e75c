#pragma once

#include "api/APIError.h"
#include "api/DownloadedFile.h"
#include "api/LocalUpload.h"
#include "api/SessionVault.h"
#include "api/TolvanAPI.h"
#include "catalog/ResourceCatalog.h"
#include "core/JSONValue.h"
#include "core/OploSection.h"
#include "catalog/ResourceEditing.h"
#include "core/TolvanRecord.h"
#include "preview/PreviewGear.h"
#include "preview/PreviewHost.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The one store of the program: the session, the active crew and its cached lists, the
// permissions derived from them, and every request a view or model makes. Created once at
// launch and shared by every view; everything here runs on the main thread.
//
// Stale results: the session generation (`epoch`) is renewed whenever the session or the
// active crew changes. Every asynchronous operation remembers it before its first wait and
// compares it after each one: the store's own loads drop what arrives late, and the request
// operations throw APIError::changedCrew instead of handing back a reply for a crew that is
// no longer shown.
class OploStore : public QObject, public PreviewHost {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using Headers = QMap<QString, QString>;

    // Everything the store depends on is handed in, so tests can give each its own.
    struct Options {
        // The client; none falls back to the built-in address over the real transport.
        std::optional<TolvanAPI> api;
        // Where the token is kept; none uses the system keyring for the client's address.
        std::shared_ptr<SessionVault> vault;
        bool preview = false;
        // The message of a refused configured address (shown at restore, refuses sign-in).
        std::optional<QString> configurationError;
        // The current moment; none uses the system clock.
        Clock clock;
        // The resource catalogue; none uses the catalogue shipped with the program.
        std::shared_ptr<const ResourceCatalog> catalog;
    };

    // The address used when the configured one is missing or refused.
    static QUrl defaultBaseURL();

    explicit OploStore(Options options, QObject *parent = nullptr);
    ~OploStore() override;

    // --- Constant parts --------------------------------------------------------------------
    const TolvanAPI &api() const { return m_api; }
    const std::optional<QString> &configurationError() const { return m_configurationError; }
    const ResourceCatalog &catalog() const;
    QDateTime now() const;

    // --- Observable state ------------------------------------------------------------------
    bool isPreview() const { return m_isPreview; }
    const std::optional<TolvanRecord> &user() const { return m_user; }
    const QList<TolvanRecord> &teams() const { return m_teams; }
    std::optional<qint64> currentTeamID() const { return m_currentTeamID; }
    const QList<TolvanRecord> &tours() const { return m_tours; }
    const QList<TolvanRecord> &events() const { return m_events; }
    // Each event's start, in the order of events(); worked out once when the events are set.
    const QList<EventStart> &eventStarts() const { return m_eventStarts; }
    // The start already worked out for this record: the one of the listed event with its id
    // when that event has the same start and zone texts; none otherwise.
    const EventStart *knownStart(const TolvanRecord &record) const;
    // The first listed event with this id and its start; null when none is listed.
    const TolvanRecord *eventWithID(qint64 id) const;
    const EventStart *startOfEventWithID(qint64 id) const;
    const QList<TolvanRecord> &members() const { return m_members; }
    const QList<TolvanRecord> &flights() const { return m_flights; }
    const QList<TolvanRecord> &hotels() const { return m_hotels; }
    const QMap<qint64, QList<TolvanRecord>> &schedules() const { return m_schedules; }
    const QSet<qint64> &loadingSchedules() const { return m_loadingSchedules; }
    OploSection section() const { return m_section; }
    std::optional<qint64> focusedEventID() const { return m_focusedEventID; }
    const std::optional<ResourceFocus> &resourceFocus() const { return m_resourceFocus; }
    bool showingHelp() const { return m_showingHelp; }
    const std::optional<EditorRequest> &editor() const { return m_editor; }
    bool isRestoring() const { return m_isRestoring; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingTravel() const { return m_isLoadingTravel; }
    bool travelLoaded() const { return m_travelLoaded; }
    const std::optional<QString> &alert() const { return m_alert; }
    const std::optional<QDateTime> &lastSynced() const { return m_lastSynced; }
    const std::optional<QString> &savedNotice() const { return m_savedNotice; }
    const JSONValue &capabilities() const { return m_capabilities; }
    const QMap<QString, JSONValue> &previewValues() const { return m_previewValues; }
    const QMap<QString, QList<TolvanRecord>> &previewCollections() const
    {
        return m_previewCollections;
    }
    const std::optional<ResourceEditing> &resourceEditing() const { return m_resourceEditing; }
    QUuid workspaceRevision() const { return m_workspaceRevision; }

    // Fields that views and models write directly. Setting the value held changes nothing.
    void setSection(OploSection section);
    void setShowingHelp(bool showing);
    void setFocusedEventID(std::optional<qint64> id);
    void setResourceEditing(std::optional<ResourceEditing> editing);
    void setSavedNotice(std::optional<QString> notice);
    void setAlert(std::optional<QString> alert);
    void setEvents(QList<TolvanRecord> events);
    void setTours(QList<TolvanRecord> tours);
    void setFlights(QList<TolvanRecord> flights);
    void setHotels(QList<TolvanRecord> hotels);
    // Drops the cached schedule lines of one event (after the event was deleted).
    void removeSchedules(qint64 eventID);
    void setResourceFocus(std::optional<ResourceFocus> focus);
    // Only preview mode's modules imitation sets the capabilities from outside the store.
    void setCapabilities(JSONValue value);
    void setPreviewValues(QMap<QString, JSONValue> values);
    void setPreviewValue(const QString &key, JSONValue value);
    void setPreviewCollections(QMap<QString, QList<TolvanRecord>> collections);
    void setPreviewCollection(const QString &resource, QList<TolvanRecord> records);
    // The fixed editor's sheet closes; nothing in the program opens one.
    void clearEditor();

    // --- Session ---------------------------------------------------------------------------
    // Once per launch: the sample workspace in preview mode, else the stored session.
    QCoro::Task<> restore();
    // Throws the login failure or the keyring failure; the refresh that follows reports its
    // own failures in the alert.
    QCoro::Task<> signIn(QString email, QString password, QString code);
    // The local wipe comes first, then the keyring, then the server.
    QCoro::Task<> signOut();
    // Ends the session here without asking the server (after a password change or an
    // account deletion).
    void clearLocalSession();
    // The unsaved entries of an open form (its request with `kept` set), handed over while
    // the session expires (`sessionExpiring`). They live in memory only, never with the token,
    // and open the form again once the same user has signed in again to the same crew;
    // another user or crew drops them.
    void keepUnsavedForm(ResourceEditing editing);
    bool hasUnsavedForm() const;
    // The same for an editor that is opened by hand (a workflow editor, the account), under a
    // key naming it (its kind and context): the entries are taken by the next such editor of
    // the same user and crew (`takeUnsavedEdits`), after signing in again when they were
    // handed over as the session expired, at once when the editor had to go for another
    // reason while its request ran (its screen rebuilt). Another user or crew drops them.
    struct KeptEdits {
        JSONValue::Object entries; // dotted state path -> value
        JSONValue base;            // the state the paths were read in (their rows)
        bool expired = false;      // kept through an expired session (the editor says so)
    };
    void keepUnsavedEdits(const QString &editor, JSONValue::Object entries, JSONValue base);
    std::optional<KeptEdits> takeUnsavedEdits(const QString &editor);
    // The contexts of `kind`'s editors whose entries were kept through an expired session and
    // now wait for this user and crew: the screen that holds such an editor opens it again.
    QList<JSONValue::Object> keptEditorContexts(const QString &kind) const;
    // Work a screen had not finished when it went (gear codes still waiting to be sent), kept
    // in memory under the user and crew it was made for (`workspaceID`), never with the token
    // and through any sign-out, expiry or crew switch: only a screen of `kind` for that same
    // user and crew takes it back (`takeParked`, the earliest parked first; an invalid
    // QVariant when none waits).
    void park(const QString &kind, const QString &workspace, QVariant work);
    QVariant takeParked(const QString &kind);
    // Everything of `kind` parked, for every user and crew (what quitting would lose).
    QList<QVariant> parkedWork(const QString &kind) const;
    // Takes everything of `kind` parked, for every user and crew, each with its workspace:
    // what a confirmation settles wherever it waits (the rest is parked again).
    QList<std::pair<QString, QVariant>> takeAllParked(const QString &kind);

    // A request failed with `changedCrew` only after the server had answered it: a write it
    // carried was taken (the session or crew ended while it was on its way).
    static bool tookIt(const std::exception_ptr &failure);

    // --- Workspace loading (never throw; failures go to the alert) -------------------------
    QCoro::Task<> refresh();
    QCoro::Task<> loadSchedules(TolvanRecord event);
    QCoro::Task<> switchCrew(qint64 crewID);
    QCoro::Task<> loadTravel();

    // --- Roles and permissions -------------------------------------------------------------
    QString role() const;
    QString roleLabel() const;
    // "<user id>:<crew id>", 0 standing for a missing one.
    QString workspaceID() const;
    bool moduleEnabled(const QString &name) const;
    bool allows(const QString &resource, const QString &action) const;
    bool sectionAvailable(OploSection section) const;
    // The active crew's workspace is loading for the first time (a sign-in or a crew switch
    // has started): nothing of its roles and modules is known, and the defaults (every module,
    // "Staff") would show what the crew may lack or the role held in the crew before.
    bool crewLoading() const;
    // Sections that neither a module nor a role of the crew decides: the ones a crew still
    // loading can offer.
    bool everyCrewHas(OploSection section) const;
    // Events from the start of today (local time) on, in start order (stable; events without
    // a start last); the first `limit` of them when a limit is given.
    QList<TolvanRecord> upcomingEvents(qsizetype limit = -1) const;
    qsizetype upcomingCount() const;

    // --- Requests --------------------------------------------------------------------------
    // Any JSON request or multipart upload. `crewScoped` adds the active crew's header and,
    // for anything but "GET", checks first that the server still has that crew active.
    QCoro::Task<JSONValue> call(QString path, QString method = QStringLiteral("GET"),
                                std::optional<JSONValue::Object> body = std::nullopt,
                                URLQuery query = {}, QMap<QString, LocalUpload> files = {},
                                bool crewScoped = true, Headers extraHeaders = {});
    // Every page of a list. Called off when `cancel` fires (the asking screen went) and when
    // the session or crew it was asked for ends: no page goes out after that, and it fails as
    // the crew having changed.
    QCoro::Task<QList<TolvanRecord>> records(QString path, URLQuery query = {},
                                             CancellationToken cancel = {});
    QCoro::Task<DownloadedFile> download(QString path, URLQuery query = {});
    QCoro::Task<QList<TolvanRecord>> referenceOptions(QString name);
    // Merges a record saved by the generic form into the cached lists.
    void didSave(const TolvanRecord &record, const QString &resource);
    // The fixed editor's save.
    QCoro::Task<> save(EditorRequest request, JSONValue::Object body);

    // --- Preview ---------------------------------------------------------------------------
    // The local answer to one request in preview mode. Throws APIError::validation for what
    // preview mode refuses.
    JSONValue previewCall(const QString &path, const QString &method, const JSONValue::Object &body,
                          const URLQuery &query = {});
    // The sample rows of a catalogue resource that has not been edited in preview mode.
    QList<TolvanRecord> previewRows(const QString &resource) const;
    PreviewGearImitation gearImitation() const override { return GearPreview::imitation(); }

    // --- Orderings -------------------------------------------------------------------------
    // Stable; records without a readable start last.
    static QList<TolvanRecord> sortedByStart(QList<TolvanRecord> records);
    // Stable, by the text of "date_time"; records without one first.
    static QList<TolvanRecord> sortedByScheduleTime(QList<TolvanRecord> records);
    // Replaces the record with the same id in place, else appends it.
    static void upsert(const TolvanRecord &record, QList<TolvanRecord> &list);

signals:
    void isPreviewChanged();
    void userChanged();
    void teamsChanged();
    void currentTeamIDChanged();
    void toursChanged();
    void eventsChanged();
    void membersChanged();
    void flightsChanged();
    void hotelsChanged();
    void schedulesChanged();
    void loadingSchedulesChanged();
    void sectionChanged();
    void focusedEventIDChanged();
    void resourceFocusChanged();
    void showingHelpChanged();
    void editorChanged();
    void isRestoringChanged();
    void isLoadingChanged();
    void isLoadingTravelChanged();
    void travelLoadedChanged();
    void alertChanged();
    void lastSyncedChanged();
    void savedNoticeChanged();
    void capabilitiesChanged();
    void previewValuesChanged();
    void previewCollectionsChanged();
    // A write that preview mode kept on this computer, named as it would have gone out
    // ("POST", "events").
    void previewWrote(const QString &method, const QString &path);
    void resourceEditingChanged();
    void workspaceRevisionChanged();
    // The user or the active crew changed (`workspaceID`).
    void workspaceIDChanged();
    // A request met an expired session; the session is wiped right after. Open forms hand
    // their unsaved entries to `keepUnsavedForm` now.
    void sessionExpiring();

private:
    // What a request was started under: taken once, before the first wait, so one request
    // never mixes two sessions or two crews.
    struct Snapshot {
        QString token;
        quint64 epoch = 0;
        quint64 session = 0;
        std::optional<qint64> crew;
        // Fires when the epoch is renewed: the lists asked for under it are called off.
        CancellationToken cancel;
    };
    Snapshot snapshot() const;
    bool isCurrent(const Snapshot &snap) const;
    static HTTPHeaders crewHeader(std::optional<qint64> crew);

    void renewEpoch();
    // Ends the session in memory: new generation, no token, user or crew, workspace cleared.
    void wipeSession();
    void loadPreview();
    void handle(const std::exception_ptr &error);
    // An expired session met by a request: signs out locally, once per session.
    void handleExpiry(const std::exception_ptr &error, const Snapshot &snap);
    void clearWorkspace();
    void removeStoredToken();
    // After a sign-in: the kept form opens again for its own user and crew, else goes.
    void reopenUnsavedForm();
    struct RefreshRun;
    QCoro::Task<> runRefresh(std::shared_ptr<RefreshRun> run);
    QCoro::Task<TolvanRecord> fetchUser(QString token);
    QCoro::Task<> checkActiveCrew(Snapshot snap);
    // Awaits a request started under `snap`: nothing is handed back once the store is gone or
    // the session or crew has changed meanwhile, and an expired session met here signs out.
    template <typename T> QCoro::Task<T> guarded(Snapshot snap, QCoro::Task<T> request);
    // The network side of `call`: the crew check when asked for, then the request or upload.
    QCoro::Task<JSONValue> sendCall(Snapshot snap, QString path, QString method,
                                    std::optional<JSONValue::Object> body, URLQuery query,
                                    QMap<QString, LocalUpload> files, bool checkCrew,
                                    HTTPHeaders headers);
    void mergeSaved(const EditorRequest &request, const TolvanRecord &saved);

    void setIsPreview(bool value);
    void setUser(std::optional<TolvanRecord> value);
    void setTeams(QList<TolvanRecord> value);
    void setCurrentTeamID(std::optional<qint64> value);
    void setMembers(QList<TolvanRecord> value);
    void setSchedules(QMap<qint64, QList<TolvanRecord>> value);
    void setLoadingSchedules(QSet<qint64> value);
    void setEditor(std::optional<EditorRequest> value);
    void setIsRestoring(bool value);
    void setIsLoading(bool value);
    void setIsLoadingTravel(bool value);
    void setTravelLoaded(bool value);
    void setLastSynced(std::optional<QDateTime> value);
    void setWorkspaceRevision(QUuid value);

    template <typename T> void assign(T &field, T value, void (OploStore::*changed)());
    // Where the upcoming events begin in m_startOrder.
    qsizetype firstUpcoming() const;

    TolvanAPI m_api;
    std::optional<QString> m_configurationError;
    std::shared_ptr<SessionVault> m_vault;
    Clock m_clock;
    std::shared_ptr<const ResourceCatalog> m_catalog;

    bool m_isPreview = false;
    std::optional<QString> m_token;
    quint64 m_epoch = 0;
    CancellationSource m_epochLists; // reset with the epoch
    // Renewed only when the session itself ends or starts (sign-in, sign-out, expiry, local
    // wipe, a restored token): late results that must not reach another session check it.
    quint64 m_session = 0;
    bool m_didRestore = false;
    std::optional<TolvanRecord> m_user;
    QList<TolvanRecord> m_teams;
    std::optional<qint64> m_currentTeamID;
    QList<TolvanRecord> m_tours;
    QList<TolvanRecord> m_events;
    QList<EventStart> m_eventStarts;     // parallel to m_events
    QList<int> m_startOrder;             // positions in m_events by start, stable
    QHash<qint64, int> m_eventPositions; // id to position in m_events
    QList<TolvanRecord> m_members;
    QList<TolvanRecord> m_flights;
    QList<TolvanRecord> m_hotels;
    QMap<qint64, QList<TolvanRecord>> m_schedules;
    QSet<qint64> m_loadingSchedules;
    OploSection m_section = OploSection::overview;
    std::optional<qint64> m_focusedEventID;
    std::optional<ResourceFocus> m_resourceFocus;
    bool m_showingHelp = false;
    std::optional<EditorRequest> m_editor;
    bool m_isRestoring = true;
    bool m_isLoading = false;
    bool m_isLoadingTravel = false;
    bool m_travelLoaded = false;
    std::optional<QString> m_alert;
    std::optional<QDateTime> m_lastSynced;
    std::optional<QString> m_savedNotice;
    JSONValue m_capabilities;
    QMap<QString, JSONValue> m_previewValues;
    QMap<QString, QList<TolvanRecord>> m_previewCollections;
    std::optional<ResourceEditing> m_resourceEditing;
    QUuid m_workspaceRevision = QUuid::createUuid();
    struct Unsaved {
        QString workspace;      // the user and crew they were typed under
        bool expired;           // handed over as the session expired
        bool waitsForSignIn;    // and no sign-in has followed yet
        JSONValue::Object entries;
        std::optional<ResourceEditing> form; // the record form, which the store opens again
        JSONValue base = {};                 // an editor's: the state its entries were read in
    };
    void keepUnsaved(const QString &editor, Unsaved unsaved);
    void dropUnsavedOfOtherWorkspaces();
    QMap<QString, Unsaved> m_unsaved;
    QHash<QString, QList<QVariant>> m_parked; // kind and workspace -> work, earliest first
    bool m_expiring = false;
};
