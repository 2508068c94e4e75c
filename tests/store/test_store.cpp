/*
 * Drives OploStore through sign-in, sign-out, refresh, crew switches, requests, permissions,
 * preview mode and event orderings, with a ScriptedTransport standing in for the server and an
 * in-memory keyring vault. Each slot builds its own Harness, which wires the transport, an
 * ObservingVault, a fixed clock and a small resource catalog into OploStore::Options, so no state
 * passes from one test to the next. Replies are scripted per method and path; a reply marked held
 * stays in flight until released, so a test can sign out, switch crew or destroy the store while a
 * request waits. Coroutines finish either in place through awaitSync or in the background through
 * runInBackground, polled with QTRY_VERIFY. Assertions read the store's state and signals, the
 * transport's request log and headers, and the vault's read, write and remove counters.
 */
#include "api/APIError.h"
#include "api/SessionVault.h"
#include "api/TolvanAPI.h"
#include "core/Async.h"
#include "preview/PreviewData.h"
#include "store/OploStore.h"
#include "support/AwaitSync.h"
#include "support/ScriptedTransport.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

// JSON written with single quotes, to keep the literals readable.
JSONValue json(const char *text)
{
    // Every single quote becomes a double quote before decoding, so a fixture written this way
    // cannot hold an apostrophe inside a string value.
    return JSONValue::decode(QByteArray(text).replace('\'', '"'));
}

// The same quote swap as json(), wrapped as a scripted reply; the status defaults to 200, and a
// test passes 401 or 500 to script expiry or a server failure.
ScriptedTransport::Reply reply(const char *text, int status = 200)
{
    return ScriptedTransport::json(QByteArray(text).replace('\'', '"'), status);
}

// Wraps a row array in the paged envelope with last_page 1, so one request ends the list;
// page("[{'id': 1}]") becomes {"data": [{"id": 1}], "meta": {"last_page": 1}}.
ScriptedTransport::Reply page(const char *rows)
{
    QByteArray body = QByteArray("{'data': ") + rows + ", 'meta': {'last_page': 1}}";
    return ScriptedTransport::json(body.replace('\'', '"'));
}

ScriptedTransport::Reply failing(const char *message, int status = 500)
{
    // The message goes into the body without a quote swap or escaping, so it must not contain a
    // double quote; several tests expect this text as the store's alert, as failing("down") shows
    // up as the alert "down".
    return ScriptedTransport::json(QByteArray("{\"message\": \"") + message + "\"}", status);
}

QString text(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("<none>"));
}

qint64 number(std::optional<qint64> value)
{
    // No value maps to -1, which no fixture id uses, so a missing crew or event id never matches
    // an expected id.
    return value.value_or(-1);
}

QList<qint64> ids(const QList<TolvanRecord> &records)
{
    // Keeps the records' order, so a comparison of id lists checks order as well as membership.
    QList<qint64> result;
    for (const TolvanRecord &record : records)
        result.append(record.id());
    return result;
}

ResourceField field(const QString &key, const QString &kind,
                    QList<ResourceField::Choice> options = {})
{
    // The label repeats the key; only key, kind and options matter to the tests that read fields.
    ResourceField f;
    f.key = key;
    f.label = key;
    f.kind = kind;
    f.options = std::move(options);
    return f;
}

ResourceDefinition definition(const QString &id, const QString &group, const QString &module,
                              QList<ResourceField> fields = {}, const QString &title = {})
{
    // The title falls back to the id and the endpoint is the id itself; group and module decide
    // which roles and capability modules govern the resource in the permission tests.
    ResourceDefinition d;
    d.id = id;
    d.title = title.isEmpty() ? id : title;
    d.endpoint = id;
    d.group = group;
    d.module = module;
    d.fields = std::move(fields);
    return d;
}

std::shared_ptr<const ResourceCatalog> testCatalog()
{
    // Planning resources have no module, items sits under the gear module and finances under
    // money, users is in the Administration group, and set-lists carries one field of each kind
    // that previewRows fills in; secrets holds a single secret field.
    auto catalog = std::make_shared<ResourceCatalog>();
    catalog->resources = {
        definition(QStringLiteral("tours"), QStringLiteral("Planning"), {}),
        definition(QStringLiteral("events"), QStringLiteral("Planning"), {}),
        definition(QStringLiteral("venues"), QStringLiteral("Planning"), {}),
        definition(QStringLiteral("items"), QStringLiteral("Gear"), QStringLiteral("gear")),
        definition(QStringLiteral("finances"), QStringLiteral("Money"), QStringLiteral("money")),
        definition(QStringLiteral("set-lists"), QStringLiteral("Library"), {},
                   {field(QStringLiteral("name"), QStringLiteral("text")),
                    field(QStringLiteral("is_public"), QStringLiteral("boolean")),
                    field(QStringLiteral("event_id"), QStringLiteral("reference")),
                    field(QStringLiteral("songs"), QStringLiteral("multiReference")),
                    field(QStringLiteral("played_on"), QStringLiteral("date")),
                    field(QStringLiteral("kind"), QStringLiteral("choice"),
                          {{QStringLiteral("main"), QStringLiteral("Main")}}),
                    field(QStringLiteral("mood"), QStringLiteral("choice")),
                    field(QStringLiteral("notes"), QStringLiteral("longText")),
                    field(QStringLiteral("sheet"), QStringLiteral("file"))},
                   QStringLiteral("Set Lists")),
        definition(QStringLiteral("secrets"), QStringLiteral("Settings"), {},
                   {field(QStringLiteral("api_key"), QStringLiteral("secret"))}),
        definition(QStringLiteral("users"), QStringLiteral("Administration"), {}),
    };
    return catalog;
}

// A transport that must never be used (preview mode).
class ForbiddenTransport : public HTTPTransport {
public:
    // Counted so the preview test can assert that the store made no attempt at all, in addition to
    // the test failure send raises.
    int uses = 0;
    // Fails the current test with the requested URL, then throws a connection-refused
    // TransportError so the caller gets an error rather than a reply; the co_return after the
    // throw is never reached, and its presence is what makes the body a coroutine.
    QCoro::Task<HTTPReply> send(HTTPRequest request, CancellationToken) override
    {
        ++uses;
        QTest::qFail(
            qPrintable(QStringLiteral("request sent in preview: ") + request.url.toString()),
            __FILE__, __LINE__);
        throw TransportError(TransportError::ConnectionRefused, QStringLiteral("forbidden"));
        co_return HTTPReply{};
    }
};

// A vault that notes what the store looked like when the token was removed, and can keep a
// read waiting.
class ObservingVault : public InMemoryVault {
public:
    using InMemoryVault::InMemoryVault;
    // Runs before the base removal, while the token is still stored, so a sign-out test can
    // capture the store's state at the moment the keyring is cleared.
    std::function<void()> onRemove;
    // While true, read() polls every 5 ms instead of returning, keeping a restore suspended inside
    // its keyring read until the test clears it.
    bool holdReads = false;
    QCoro::Task<std::optional<QString>> read() override
    {
        // The normal path leaves read counting to InMemoryVault; the held path below does its own
        // counting because it never calls the base read.
        if (!holdReads)
            co_return co_await InMemoryVault::read();
        // What the keyring held when the read began.
        const std::optional<QString> stored = token;
        while (holdReads)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // Counted only once the wait ends, matching one completed read.
        ++reads;
        co_return stored;
    }
    QCoro::Task<> remove() override
    {
        // The callback runs before InMemoryVault::remove, so it observes the vault still holding
        // the token.
        if (onRemove)
            onRemove();
        co_await InMemoryVault::remove();
    }
};

// Every Harness clock returns this instant, so lastSynced compares exactly with it and the
// upcoming-event tests derive local midnight from it.
const QDateTime kNow(QDate(2030, 5, 1), QTime(12, 0), QTimeZone::utc());

// Members are destroyed in reverse order, so the store goes before the vault and transport it
// holds shared pointers to; storeDestroyedWhileWaiting resets store alone while both stay alive.
struct Harness {
    // Shared with TolvanAPI below, so the test and the store see the same scripted routes and
    // request log.
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<ObservingVault> vault;
    std::unique_ptr<OploStore> store;

    // token preloads the vault, preview puts the store in preview mode, and configurationError
    // makes restore report that message and read nothing from the vault.
    explicit Harness(std::optional<QString> token = std::nullopt, bool preview = false,
                     std::optional<QString> configurationError = std::nullopt)
        : vault(std::make_shared<ObservingVault>(token))
    {
        OploStore::Options options;
        // The API uses the scripted transport's own base URL, so every request the store builds is
        // routed to and logged by that transport.
        options.api = TolvanAPI(transport->baseURL(), transport);
        options.vault = vault;
        options.preview = preview;
        options.configurationError = configurationError;
        // A fixed clock keeps lastSynced and the upcoming-event cut-off independent of when the
        // test runs.
        options.clock = [] { return kNow; };
        options.catalog = testCatalog();
        store = std::make_unique<OploStore>(std::move(options));
    }

    // A signed-in user 5 in crew 7, whose owner is user 9.
    void scriptWorkspace(int crew = 7)
    {
        // The user reply without a crew is registered first; when crew is non-zero a second
        // registration for the same route follows, and the tests with crew 7 show the later one is
        // what the store receives.
        transport->on("GET", QStringLiteral("user"),
                      ScriptedTransport::json(json("{'id': 5, 'name': 'Ana'}").encode()));
        if (crew)
            transport->on(
                "GET", QStringLiteral("user"),
                ScriptedTransport::json(
                    QStringLiteral("{\"id\": 5, \"name\": \"Ana\", \"current_team_id\": %1}")
                        .arg(crew)
                        .toUtf8()));
        // Crew 7 is owned by user 9, not the signed-in user 5, so user 5's role comes from the
        // crew member list instead of the owner rule.
        transport->on(
            "GET", QStringLiteral("list-user-teams"),
            reply("[{'id': 7, 'name': 'Seven', 'user_id': 9}, {'id': 8, 'name': 'Eight'}]"));
        transport->on("GET", QStringLiteral("tours"), page("[{'id': 1, 'name': 'Spring'}]"));
        // Events arrive out of start order and one has no start; the restore test expects 11, 12,
        // 13, as 11 starts a day before 12 and 13 sorts last.
        transport->on(
            "GET", QStringLiteral("events"),
            page("[{'id': 12, 'event_start': '2030-05-03 20:00:00', 'timezone': 'UTC'},"
                 " {'id': 13},"
                 " {'id': 11, 'event_start': '2030-05-02 20:00:00', 'timezone': 'UTC'}]"));
        // The member entry gives user 5 the role admin with the label Administrator, which
        // roleAndLabel reads back after signedIn.
        transport->on(
            "GET", QStringLiteral("crew"),
            ScriptedTransport::json(
                QStringLiteral(
                    "{\"crew\": {\"id\": %1}, \"members\": [{\"id\": 5, \"role\": \"admin\", "
                    "\"role_label\": \"Administrator\"}]}")
                    .arg(crew)
                    .toUtf8()));
        // Version 3 marks the capabilities as the ones the restore fetched; refresh tests compare
        // against it to tell whether later capabilities replaced them.
        transport->on("GET", QStringLiteral("oplo/capabilities"), reply("{'version': 3}"));
    }

    // Restores the workspace with user 5 as `role` in crew 7 ("owner": the crew's owner, whatever
    // the member list says) and, when given, `capabilities` (single-quoted JSON) as the server's
    // capabilities. The vault must hold a token.
    void restoreAs(const QString &role, const std::optional<QString> &capabilities = std::nullopt)
    {
        // The full workspace is scripted first and one route is replaced after it, relying on the
        // later registration taking over.
        scriptWorkspace();
        // The crew list now names user 5 as crew 7's owner, while the members list from
        // scriptWorkspace still says admin; role() must then report owner.
        if (role == QStringLiteral("owner")) {
            transport->on("GET", QStringLiteral("list-user-teams"),
                          reply("[{'id': 7, 'user_id': 5}]"));
        } else {
            // Any other role, including the empty string used for no role, is placed in the member
            // list with no role label.
            transport->on(
                "GET", QStringLiteral("crew"),
                ScriptedTransport::json(
                    QStringLiteral(
                        "{\"crew\": {\"id\": 7}, \"members\": [{\"id\": 5, \"role\": \"%1\"}]}")
                        .arg(role)
                        .toUtf8()));
        }
        // The string "null" also takes this path and decodes to a JSON null body, which the
        // permission rows use for no server capabilities.
        if (capabilities)
            transport->on("GET", QStringLiteral("oplo/capabilities"),
                          ScriptedTransport::json(capabilities->toUtf8().replace('\'', '"')));
        // restore loads nothing without a token, so the Harness must be built with one before
        // calling restoreAs.
        awaitSync(store->restore());
    }

    void signedIn(int crew = 7)
    {
        // The token is placed straight into the vault instead of signing in, so the login route
        // never needs scripting; crew 0 leaves the user without current_team_id.
        vault->token = QStringLiteral("tok");
        scriptWorkspace(crew);
        awaitSync(store->restore());
        // Cleared after the restore so each test's log and counts start from its own requests
        // only.
        transport->clearRequests();
    }
};

// A download of `path`, or an upload to it; `*failure` gets the kind of its APIError.
QCoro::Task<> sendTransfer(OploStore *store, bool upload, QString path,
                           std::optional<APIError::Kind> *failure)
{
    // An upload sends this one-file form through call with POST; a download sends only the path.
    QMap<QString, LocalUpload> files;
    files.insert(QStringLiteral("file"),
                 LocalUpload{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), "%PDF"});
    // Only an APIError is caught and recorded; any other exception propagates out of the task.
    try {
        if (upload)
            co_await store->call(path, QStringLiteral("POST"), std::nullopt, {}, files);
        else
            co_await store->download(path);
    } catch (const APIError &error) {
        *failure = error.kind();
    }
}

// Starts `task` without waiting for it; `*done` turns true once it has finished.
void runInBackground(QCoro::Task<> task, bool *done)
{
    // task and done are passed as coroutine parameters instead of lambda captures: parameters are
    // moved into the coroutine frame, while captures would live in the temporary lambda object
    // that is gone once this statement ends. done must outlive the task, so callers use a local
    // bool and wait on it with QTRY_VERIFY.
    Async::launch(nullptr, [](QCoro::Task<> task, bool *done) -> QCoro::Task<> {
        co_await std::move(task);
        *done = true;
    }(std::move(task), done));
}

template <typename T> std::optional<APIError> apiError(QCoro::Task<T> task)
{
    // Runs the task to completion and returns the APIError it threw, or nothing when it finished
    // normally.
    return awaitError<APIError>(std::move(task));
}

// The kind of the APIError a task threw; a value of no kind when it threw none.
template <typename T> APIError::Kind errorKind(QCoro::Task<T> task)
{
    const std::optional<APIError> error = apiError(std::move(task));
    // The -1 cast lets QCOMPARE against an expected kind fail visibly when the task threw no
    // APIError.
    return error ? error->kind() : static_cast<APIError::Kind>(-1);
}

} // namespace

// Each slot builds a fresh Harness or store; the _data slots supply rows that the matching slot
// reads with QFETCH, one run per row.
class TestStore : public QObject {
    Q_OBJECT

private slots:
    // --- Restore and sign-in -------------------------------------------------------------------

    void restoreWithoutTokenMakesNoRequest()
    {
        // The store reports restoring from construction, before restore is even called.
        Harness h;
        QVERIFY(h.store->isRestoring());
        awaitSync(h.store->restore());
        QVERIFY(!h.store->isRestoring());
        QVERIFY(!h.store->user());
        QCOMPARE(h.transport->requests().size(), 0);
        // One keyring read that finds nothing, with no request sent, is the whole restore when no
        // token is stored.
        QCOMPARE(h.vault->reads, 1);
    }

    void restoreWithTokenLoadsTheWorkspace()
    {
        // The vault already holds "tok", so restore goes straight to loading the user and
        // workspace with that bearer token.
        Harness h(QStringLiteral("tok"));
        h.scriptWorkspace();
        awaitSync(h.store->restore());

        QVERIFY(!h.store->isRestoring());
        QCOMPARE(h.store->user()->id(), 5);
        QCOMPARE(number(h.store->currentTeamID()), qint64(7));
        // The user request comes first in the log; the later loads depend on knowing the user and
        // active crew.
        QCOMPARE(h.transport->log().first(), QStringLiteral("GET user"));
        QCOMPARE(h.transport->requests().first().header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(ids(h.store->teams()), (QList<qint64>{7, 8}));
        QCOMPARE(ids(h.store->events()), (QList<qint64>{11, 12, 13}));
        QCOMPARE(h.store->members().size(), 1);
        QCOMPARE(h.store->capabilities(), json("{'version': 3}"));
        // lastSynced is set from the fixed clock once the full workspace load succeeds.
        QCOMPARE(*h.store->lastSynced(), kNow);

        // A second restore does nothing at all.
        h.transport->clearRequests();
        // The log is cleared just before this call so the zero count covers only the second
        // restore.
        awaitSync(h.store->restore());
        QCOMPARE(h.transport->requests().size(), 0);
    }

    void restoreWithRefusedAddress()
    {
        // A configuration error replaces the whole restore: the message becomes the alert, the
        // keyring is never read, and sign-in fails with invalidConfiguration before any request
        // goes out.
        const QString message = APIError::invalidConfiguration().errorDescription();
        Harness h(QStringLiteral("tok"), false, message);
        awaitSync(h.store->restore());
        QCOMPARE(text(h.store->alert()), message);
        QVERIFY(!h.store->isRestoring());
        QCOMPARE(h.vault->reads, 0);

        const auto error =
            apiError(h.store->signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"), {}));
        QVERIFY(error);
        QCOMPARE(error->kind(), APIError::Kind::invalidConfiguration);
        QCOMPARE(h.transport->requests().size(), 0);
    }

    void restoreFailures_data()
    {
        // Rows: a failing keyring read keeps the token and shows the vault message; a 401 on the
        // user request removes the token and shows the expired text; a 500 keeps the token and
        // shows the server's message "down".
        QTest::addColumn<bool>("keyringFails");
        QTest::addColumn<int>("userStatus");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<bool>("tokenKept");
        QTest::newRow("keyring") << true << 200 << VaultError::message() << true;
        QTest::newRow("expired") << false << 401 << APIError::expired().errorDescription() << false;
        QTest::newRow("server") << false << 500 << QStringLiteral("down") << true;
    }
    void restoreFailures()
    {
        QFETCH(bool, keyringFails);
        QFETCH(int, userStatus);
        QFETCH(QString, alert);
        QFETCH(bool, tokenKept);
        Harness h(QStringLiteral("tok"));
        h.vault->failReads = keyringFails;
        // With keyringFails set the user route is never reached, so the scripted failure only
        // matters in the other two rows.
        h.transport->on("GET", QStringLiteral("user"), failing("down", userStatus));
        awaitSync(h.store->restore());
        QCOMPARE(text(h.store->alert()), alert);
        QVERIFY(!h.store->user());
        QVERIFY(!h.store->isRestoring());
        // Polled, because the token's removal after a 401 may complete after restore has returned.
        QTRY_COMPARE(h.vault->token.has_value(), tokenKept);
    }

    void signInSendsTrimmedCredentials()
    {
        Harness h;
        // The login reply itself carries the user, so the store can show a session before its
        // follow-up user request answers.
        h.transport->on("POST", QStringLiteral("login"),
                        reply("{'token': 'new', 'id': 5, 'name': 'Ana', 'email': 'a@b.c'}"));
        // Held so the test can look at the store between the login reply and the refresh that
        // follows it.
        h.transport->on("GET", QStringLiteral("user"), reply("{'id': 5}").held());
        h.transport->on("GET", QStringLiteral("list-user-teams"), reply("[{'id': 7}]"));
        const QUuid revision = h.store->workspaceRevision();

        // The email is trimmed of spaces and the newline, while the password is sent exactly as
        // given, " pw " with its spaces; the empty third argument goes out as code ''.
        auto signIn = h.store->signIn(QStringLiteral("  a@b.c\n"), QStringLiteral(" pw "), {});
        QVERIFY(h.transport->waitForHeld(1));
        // The session as the login reply gave it, until the refresh's user replaces it.
        QCOMPARE(h.store->user()->value(), json("{'id': 5, 'name': 'Ana', 'email': 'a@b.c'}"));
        h.transport->releaseAll();
        awaitSync(std::move(signIn));

        const auto login = h.transport->requests("POST", QStringLiteral("login")).first();
        QCOMPARE(login.json(), json("{'email': 'a@b.c', 'password': ' pw ', 'code': ''}"));
        // The login request must not carry a bearer header, since no session exists yet.
        QVERIFY(!login.hasHeader("Authorization"));
        QCOMPARE(text(h.vault->token), QStringLiteral("new"));
        // The login reply and the user reply name no crew, so no crew is active after sign-in.
        QVERIFY(!h.store->currentTeamID());
        // Without an active crew only the crews are loaded.
        QCOMPARE(h.transport->log(),
                 (QStringList{QStringLiteral("POST login"), QStringLiteral("GET user"),
                              QStringLiteral("GET list-user-teams")}));
        QCOMPARE(ids(h.store->teams()), QList<qint64>{7});
        // No crew means no full workspace sync: the revision stays as it was and lastSynced stays
        // unset, and workspaceID reads "5:0", user 5 with crew 0.
        QCOMPARE(h.store->workspaceRevision(), revision);
        QVERIFY(!h.store->lastSynced());
        QCOMPARE(h.store->workspaceID(), QStringLiteral("5:0"));
    }

    void signInWithFailingKeyringKeepsNothing()
    {
        Harness h;
        // The keyring refuses to store the new token, so the session cannot be kept.
        h.vault->failWrites = true;
        h.transport->on("POST", QStringLiteral("login"),
                        reply("{'token': 'new', 'id': 5, 'name': 'Ana', 'email': 'a@b.c', "
                              "'current_team_id': 7}"));
        h.transport->on("POST", QStringLiteral("logout"), reply("{}"));

        // signIn throws the VaultError instead of an APIError.
        QVERIFY(awaitError<VaultError>(
            h.store->signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"), {})));
        // The store then signs the unsaved session out on the server using the token from the
        // login reply; polled because this happens after signIn has thrown.
        QTRY_COMPARE(h.transport->count("POST", QStringLiteral("logout")), 1);
        QCOMPARE(
            h.transport->requests("POST", QStringLiteral("logout")).first().header("Authorization"),
            QByteArray("Bearer new"));
        QVERIFY(!h.store->user());
        QVERIFY(!h.store->currentTeamID());
        QVERIFY(!h.store->alert());
        // No alert is raised and the store stays signed out, so later calls fail as expired.
        QCOMPARE(errorKind(h.store->call(QStringLiteral("tours"))), APIError::Kind::expired);
    }

    void signInWhileTheKeyringIsReadWins()
    {
        // The vault starts with "old" and the restore below stalls inside its keyring read, having
        // already captured that token.
        Harness h(QStringLiteral("old"));
        h.vault->holdReads = true;
        bool restored = false;
        runInBackground(h.store->restore(), &restored);

        h.transport->on("POST", QStringLiteral("login"),
                        reply("{'token': 'new', 'id': 5, 'name': 'Ana', 'email': 'a@b.c'}"));
        h.transport->on("GET", QStringLiteral("user"), reply("{'id': 5}"));
        h.transport->on("GET", QStringLiteral("list-user-teams"), reply("[{'id': 7}]"));
        // Sign-in completes while the restore is still stuck, storing "new".
        awaitSync(h.store->signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"), {}));
        h.transport->clearRequests();

        // The token read before the sign-in is stale: the restore ends without using it.
        h.vault->holdReads = false;
        QTRY_VERIFY(restored);
        QVERIFY(!h.store->isRestoring());
        // The restore sent no requests at all, so the stale token never reached the server.
        QCOMPARE(h.transport->requests().size(), 0);
        QCOMPARE(h.store->user()->id(), 5);
        h.transport->on("GET", QStringLiteral("things"), reply("{}"));
        awaitSync(h.store->call(QStringLiteral("things")));
        // The bearer header proves the session in use is the sign-in's, not the one the stalled
        // restore read.
        QCOMPARE(h.transport->last().header("Authorization"), QByteArray("Bearer new"));
    }

    void signInDuringAStaleRefreshLoadsTheNewSession()
    {
        // The launch kept its token but could not fetch the user; a refresh with that token
        // is still running when someone signs in.
        Harness h(QStringLiteral("old"));
        // The first user request fails, so restore keeps the token but has no user; the once route
        // applies only to that request.
        h.transport->once("GET", QStringLiteral("user"), failing("down"));
        awaitSync(h.store->restore());
        // The next user request answers as user 4 in crew 3 but is held, leaving the refresh using
        // the old session in flight.
        h.transport->once("GET", QStringLiteral("user"),
                          reply("{'id': 4, 'current_team_id': 3}").held());
        bool staleDone = false;
        runInBackground(h.store->refresh(), &staleDone);
        QVERIFY(h.transport->waitForHeld(1));

        h.transport->on("POST", QStringLiteral("login"),
                        reply("{'token': 'new', 'id': 5, 'name': 'Ana', 'email': 'a@b.c'}"));
        h.transport->on("GET", QStringLiteral("user"), reply("{'id': 5}"));
        h.transport->on("GET", QStringLiteral("list-user-teams"), reply("[{'id': 7}]"));
        awaitSync(h.store->signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"), {}));
        // Released only after sign-in completes, so the stale reply arrives last and must not
        // replace the new session.
        h.transport->releaseAll();
        QTRY_VERIFY(staleDone);

        // Only the new session's data remains: teams from its crew list, user 5, no active crew,
        // and loading finished.
        QCOMPARE(ids(h.store->teams()), QList<qint64>{7});
        QCOMPARE(h.store->user()->id(), 5);
        QVERIFY(!h.store->currentTeamID());
        QVERIFY(!h.store->isLoading());
        // The newest crew-list request used the new token, so the sign-in's own reload was not
        // suppressed by the stale refresh.
        QCOMPARE(h.transport->requests("GET", QStringLiteral("list-user-teams"))
                     .last()
                     .header("Authorization"),
                 QByteArray("Bearer new"));
    }

    // --- Sign-out --------------------------------------------------------------------------------

    void signOutWipesFirstThenKeyringThenServer()
    {
        Harness h;
        h.signedIn();
        h.transport->on("POST", QStringLiteral("logout"), reply("{}"));
        bool wipedBeforeRemove = false;
        int logoutsBeforeRemove = -1;
        // The snapshot is taken while the vault still holds the token, so it shows the order of
        // the three steps.
        h.vault->onRemove = [&] {
            wipedBeforeRemove = !h.store->user() && h.store->events().isEmpty() &&
                                h.store->teams().isEmpty() && !h.store->currentTeamID();
            logoutsBeforeRemove = h.transport->count("POST", QStringLiteral("logout"));
        };

        awaitSync(h.store->signOut());

        QVERIFY(wipedBeforeRemove);
        // No logout had been sent when the keyring was cleared, so the server sign-out comes last.
        QCOMPARE(logoutsBeforeRemove, 0);
        QVERIFY(!h.vault->token);
        QCOMPARE(h.transport->log(), QStringList{QStringLiteral("POST logout")});
        // The logout still carries the old token although the local state and keyring were already
        // wiped.
        QCOMPARE(h.transport->last().header("Authorization"), QByteArray("Bearer tok"));
        QVERIFY(!h.store->alert());
        // "0:0" is the signed-out workspace id, no user and no crew.
        QCOMPARE(h.store->workspaceID(), QStringLiteral("0:0"));
    }

    void signOutFailures_data()
    {
        QTest::addColumn<bool>("keyringFails");
        QTest::addColumn<int>("logoutStatus");
        QTest::addColumn<QString>("alert");
        // The text shown when the server sign-out cannot be confirmed.
        const QString unconfirmed = QString::fromUtf8(
            "Signed out on this computer. Tolvan couldn\u2019t confirm the server sign-out; you "
            "can revoke this session in your account settings.");
        QTest::newRow("keyring") << true << 200 << VaultError::message();
        QTest::newRow("server") << false << 500 << unconfirmed;
        // When both the keyring and the server fail, the alert shows the server text; a 401 on
        // logout counts as unconfirmed like a 500.
        QTest::newRow("both: server text wins") << true << 401 << unconfirmed;
    }
    void signOutFailures()
    {
        QFETCH(bool, keyringFails);
        QFETCH(int, logoutStatus);
        QFETCH(QString, alert);
        Harness h;
        h.signedIn();
        h.vault->failRemoves = keyringFails;
        h.transport->on("POST", QStringLiteral("logout"), failing("nope", logoutStatus));
        awaitSync(h.store->signOut());
        QCOMPARE(text(h.store->alert()), alert);
        // Whatever failed, the local session ends.
        QVERIFY(!h.store->user());
    }

    // --- Refresh ---------------------------------------------------------------------------------

    void refreshRunsFourChildrenTogether()
    {
        Harness h;
        h.signedIn();
        // Set before refreshing to show that a refresh clears the saved notice when it starts.
        h.store->setSavedNotice(QStringLiteral("Saved to Tolvan."));
        const QUuid revision = h.store->workspaceRevision();
        // Each of the four child requests is held once, so none can answer before all have been
        // sent.
        for (const char *path : {"list-user-teams", "tours", "events", "crew"}) {
            h.transport->once("GET", QString::fromLatin1(path),
                              path == QByteArray("list-user-teams")
                                  ? reply("[{'id': 7}]").held()
                                  : (path == QByteArray("crew")
                                         ? reply("{'crew': {'id': 7}, 'members': []}").held()
                                         : page("[]").held()));
        }
        bool done = false;
        runInBackground(h.store->refresh(), &done);

        // Four held requests at once means the children are sent together rather than one after
        // another.
        QVERIFY(h.transport->waitForHeld(4));
        QVERIFY(h.store->isLoading());
        QVERIFY(!h.store->savedNotice());
        // Capabilities are asked for only after the four children finish.
        QCOMPARE(h.transport->count("GET", QStringLiteral("oplo/capabilities")), 0);
        // Account-level requests, the user and the crew list, carry no crew header; every
        // crew-scoped child carries the active crew 7.
        for (const auto &request : h.transport->requests()) {
            if (request.path == QStringLiteral("user") ||
                request.path == QStringLiteral("list-user-teams"))
                QVERIFY(!request.hasHeader("X-Tolvan-Team"));
            else
                QCOMPARE(request.header("X-Tolvan-Team"), QByteArray("7"));
        }
        // A second refresh while one runs sends nothing.
        const auto sent = h.transport->requests().size();
        // A refresh started while one is running returns without sending anything.
        awaitSync(h.store->refresh());
        QCOMPARE(h.transport->requests().size(), sent);

        h.transport->releaseAll();
        QTRY_VERIFY(done);
        QVERIFY(!h.store->isLoading());
        // After release the capabilities request comes last in the log, events are replaced by the
        // empty page, and the workspace revision changes because the refresh succeeded.
        QCOMPARE(h.transport->log().last(), QStringLiteral("GET oplo/capabilities"));
        QVERIFY(h.store->events().isEmpty());
        QVERIFY(h.store->workspaceRevision() != revision);
    }

    void refreshChildFailures_data()
    {
        // Rows: each child failing alone reports its own server message; the ordered row holds
        // tours while crew fails, and the alert still names tours; a capabilities failure reports
        // its own message.
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QString>("heldPath");
        QTest::addColumn<QString>("alert");
        QTest::newRow("crews") << QStringList{"list-user-teams"} << QString()
                               << "list-user-teams down";
        QTest::newRow("tours") << QStringList{"tours"} << QString() << "tours down";
        QTest::newRow("events") << QStringList{"events"} << QString() << "events down";
        QTest::newRow("crew") << QStringList{"crew"} << QString() << "crew down";
        // The crew request fails first in time, but tours comes first in the fixed order.
        QTest::newRow("order, not time") << QStringList{"tours", "crew"} << "tours"
                                         << "tours down";
        QTest::newRow("capabilities")
            << QStringList{"oplo/capabilities"} << QString() << "oplo/capabilities down";
    }
    void refreshChildFailures()
    {
        QFETCH(QStringList, failures);
        QFETCH(QString, heldPath);
        QFETCH(QString, alert);
        Harness h;
        h.signedIn();
        // Emptied so the test can tell whether the refresh's events page, id 40, was applied.
        h.store->setEvents({});
        const QUuid revision = h.store->workspaceRevision();
        h.transport->on("GET", QStringLiteral("events"), page("[{'id': 40}]"));
        h.transport->on("GET", QStringLiteral("crew"), reply("{'crew': {'id': 7}, 'members': []}"));
        h.transport->on("GET", QStringLiteral("oplo/capabilities"), reply("{'version': 4}"));
        for (const QString &path : failures) {
            // The failure message is the path plus " down", which is also each row's expected
            // alert.
            auto answer = failing(qPrintable(path + QStringLiteral(" down")));
            h.transport->on("GET", path, path == heldPath ? answer.held() : answer);
        }

        bool done = false;
        runInBackground(h.store->refresh(), &done);
        if (!heldPath.isEmpty()) {
            QVERIFY(h.transport->waitForHeld(1));
            QTest::qWait(20); // let the crew failure arrive first
            h.transport->releaseAll();
        }
        QTRY_VERIFY(done);

        QCOMPARE(text(h.store->alert()), alert);
        QVERIFY(!h.store->isLoading());
        // Any failure leaves the workspace revision unchanged.
        QCOMPARE(h.store->workspaceRevision(), revision);
        // A capabilities failure comes after the lists are applied, so events hold 40 while
        // capabilities keep the restored version 3; a child failure applies nothing and never asks
        // for capabilities.
        if (failures.first() == QStringLiteral("oplo/capabilities")) {
            // The lists are already replaced; the rest keeps its values.
            QCOMPARE(ids(h.store->events()), QList<qint64>{40});
            QCOMPARE(h.store->capabilities(), json("{'version': 3}"));
        } else {
            QVERIFY(h.store->events().isEmpty());
            QCOMPARE(h.transport->count("GET", QStringLiteral("oplo/capabilities")), 0);
        }
    }

    void refreshCapabilitiesNotFoundCompletes()
    {
        Harness h;
        h.signedIn();
        // A 404 for capabilities counts as a server without them, not as a failure.
        h.transport->on("GET", QStringLiteral("oplo/capabilities"), failing("none", 404));
        const QUuid revision = h.store->workspaceRevision();
        awaitSync(h.store->refresh());
        QVERIFY(!h.store->alert());
        QVERIFY(h.store->capabilities().isNull());
        // No alert, capabilities cleared to null, and the revision advances as for a full success.
        QVERIFY(h.store->workspaceRevision() != revision);
    }

    void refreshWithCrewReplyNamingAnotherCrew()
    {
        Harness h;
        h.signedIn();
        // The crew reply names crew 8 while crew 7 is active, although the user reply still says
        // 7.
        h.transport->on("GET", QStringLiteral("crew"), reply("{'crew': {'id': 8}, 'members': []}"));
        h.transport->on("GET", QStringLiteral("tours"), page("[{'id': 2}]"));
        awaitSync(h.store->refresh());
        QCOMPARE(text(h.store->alert()), APIError::changedCrew().errorDescription());
        // The mismatch raises changedCrew and discards the refresh: tours stay at the restored id
        // 1 instead of the new page's 2, and the member list keeps its one member.
        QCOMPARE(ids(h.store->tours()), QList<qint64>{1});
        QCOMPARE(h.store->members().size(), 1);
    }

    void refreshNoticesCrewChangedOnServer()
    {
        Harness h;
        h.signedIn();
        // A focused event, to check that it is cleared along with the old crew's workspace.
        h.store->setFocusedEventID(11);
        // A read of the old crew is still on its way.
        h.transport->once("GET", QStringLiteral("venues"), page("[{'id': 3}]").held());
        auto venues = h.store->records(QStringLiteral("venues"));
        QVERIFY(h.transport->waitForHeld(1));

        // The user now reports crew 8, and the crew reply agrees, so the change is adopted, not
        // refused.
        h.transport->on("GET", QStringLiteral("user"), reply("{'id': 5, 'current_team_id': 8}"));
        h.transport->on("GET", QStringLiteral("crew"), reply("{'crew': {'id': 8}, 'members': []}"));
        h.transport->on("GET", QStringLiteral("events"), page("[{'id': 50}]"));
        QSignalSpy cleared(h.store.get(), &OploStore::eventsChanged);
        awaitSync(h.store->refresh());

        // The store switches to crew 8, clears the workspace, and reloads the events under the new
        // crew.
        QCOMPARE(number(h.store->currentTeamID()), qint64(8));
        QVERIFY(!h.store->focusedEventID()); // cleared with the workspace
        // Two eventsChanged signals: one when the workspace is emptied, one when crew 8's events
        // arrive.
        QCOMPARE(cleared.size(), 2);         // emptied, then loaded
        QCOMPARE(ids(h.store->events()), QList<qint64>{50});
        QCOMPARE(
            h.transport->requests("GET", QStringLiteral("tours")).last().header("X-Tolvan-Team"),
            QByteArray("8"));
        // The held venues read was sent for crew 7, so once released it fails with changedCrew
        // instead of returning crew 7's rows.
        h.transport->releaseAll();
        const auto error = apiError(std::move(venues));
        QVERIFY(error);
        QCOMPARE(error->kind(), APIError::Kind::changedCrew);
    }

    void refreshReloadsTheFocusedEventsSchedules()
    {
        Harness h;
        h.signedIn();
        h.store->setFocusedEventID(12);
        // Rows without a date_time sort first, then by time, with equal times keeping the reply's
        // order: 2 has none, 1 and 4 share 09:00 in that order, and 3 is at 19:00, giving 2, 1, 4,
        // 3.
        h.transport->on("GET", QStringLiteral("events/12/schedules"),
                        page("[{'id': 3, 'date_time': '2030-05-03 19:00:00'},"
                             " {'id': 1, 'date_time': '2030-05-03 09:00:00'},"
                             " {'id': 2}, {'id': 4, 'date_time': '2030-05-03 09:00:00'}]"));
        awaitSync(h.store->refresh());
        // The refresh loads the focused event's schedules exactly once.
        QCOMPARE(h.transport->count("GET", QStringLiteral("events/12/schedules")), 1);
        QCOMPARE(ids(h.store->schedules().value(12)), (QList<qint64>{2, 1, 4, 3}));
        QVERIFY(h.store->loadingSchedules().isEmpty());
        // Cached: a second load asks nothing.
        awaitSync(h.store->loadSchedules(h.store->events().at(1)));
        QCOMPARE(h.transport->count("GET", QStringLiteral("events/12/schedules")), 1);

        // 99 names no loaded event, so the next refresh asks for no schedules.
        h.store->setFocusedEventID(99);
        h.transport->clearRequests();
        awaitSync(h.store->refresh());
        QVERIFY(!h.transport->log().join(' ').contains(QStringLiteral("schedules")));
    }

    void refreshWithoutTokenChangesNothing()
    {
        Harness h;
        // restore without a token leaves the store signed out.
        awaitSync(h.store->restore());
        h.store->setSavedNotice(QStringLiteral("x"));
        QSignalSpy loading(h.store.get(), &OploStore::isLoadingChanged);
        awaitSync(h.store->refresh());
        // No loading change, the saved notice kept, and nothing sent: a refresh without a session
        // does nothing.
        QCOMPARE(loading.size(), 0);
        QCOMPARE(text(h.store->savedNotice()), QStringLiteral("x"));
        QCOMPARE(h.transport->requests().size(), 0);
    }

    // --- Late results ----------------------------------------------------------------------------

    void refreshResultsAfterSignOutAreDropped()
    {
        Harness h;
        h.signedIn();
        h.transport->on("POST", QStringLiteral("logout"), reply("{}"));
        // The events request fails, but only after sign-out, when the release comes.
        h.transport->once("GET", QStringLiteral("events"), failing("late", 500).held());
        bool done = false;
        runInBackground(h.store->refresh(), &done);
        QVERIFY(h.transport->waitForHeld(1));
        awaitSync(h.store->signOut());
        h.transport->releaseAll();
        QTRY_VERIFY(done);
        // The late failure raises no alert, and no list comes back after the sign-out emptied
        // them.
        QVERIFY(!h.store->alert());
        QVERIFY(!h.store->user());
        QVERIFY(h.store->teams().isEmpty());
        QVERIFY(h.store->tours().isEmpty());
        QVERIFY(!h.store->isLoading());
    }

    void crewsWithoutActiveCrewAfterSignOutAreDropped()
    {
        Harness h;
        // Signed in without an active crew, so the refresh loads only the crew list, held here.
        h.signedIn(0);
        h.transport->on("POST", QStringLiteral("logout"), reply("{}"));
        h.transport->once("GET", QStringLiteral("list-user-teams"), reply("[{'id': 7}]").held());
        bool done = false;
        runInBackground(h.store->refresh(), &done);
        QVERIFY(h.transport->waitForHeld(1));
        awaitSync(h.store->signOut());
        h.transport->releaseAll();
        QTRY_VERIFY(done);
        // The crew list that arrives after sign-out is not applied.
        QVERIFY(h.store->teams().isEmpty());
    }

    void crewSwitchReplyAfterSignOutIsDropped_data()
    {
        // Both a successful switch reply and an expired one arrive after sign-out.
        QTest::addColumn<int>("status");
        QTest::newRow("success") << 200;
        QTest::newRow("expired") << 401;
    }
    void crewSwitchReplyAfterSignOutIsDropped()
    {
        QFETCH(int, status);
        Harness h;
        h.signedIn();
        h.transport->on("POST", QStringLiteral("logout"), reply("{}"));
        h.transport->once("POST", QStringLiteral("switch-user-team"),
                          reply("{'id': 5, 'current_team_id': 8}", status).held());
        bool done = false;
        runInBackground(h.store->switchCrew(8), &done);
        QVERIFY(h.transport->waitForHeld(1));
        awaitSync(h.store->signOut());
        // Removals are counted after sign-out, so the check shows a late 401 does not remove the
        // token a second time.
        const int removes = h.vault->removes;
        h.transport->releaseAll();
        QTRY_VERIFY(done);
        // No user or crew is restored by the late success, and no alert is raised by the late 401.
        QVERIFY(!h.store->user());
        QVERIFY(!h.store->currentTeamID());
        QVERIFY(!h.store->alert());
        QCOMPARE(h.vault->removes, removes);
    }

    // A paged list, or an event's schedules, asked for under one session or crew asks for no
    // page after that session or crew ends: its next page would carry the old token or crew.
    void listIsCalledOffWithItsSessionOrCrew_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("signOut"); // else a crew switch
        QTest::newRow("records, sign-out") << QStringLiteral("venues") << true;
        QTest::newRow("records, crew switch") << QStringLiteral("venues") << false;
        QTest::newRow("schedules, sign-out") << QStringLiteral("events/11/schedules") << true;
        QTest::newRow("schedules, crew switch") << QStringLiteral("events/11/schedules") << false;
    }
    void listIsCalledOffWithItsSessionOrCrew()
    {
        QFETCH(QString, path);
        QFETCH(bool, signOut);
        Harness h;
        h.signedIn();
        // Each page claims last_page 3, so a finished first page would lead the loader to ask for
        // page 2.
        const auto pageOf = [](int number) {
            return ScriptedTransport::json(
                QStringLiteral("{\"data\": [{\"id\": %1}], \"meta\": {\"last_page\": 3}}")
                    .arg(number)
                    .toUtf8());
        };
        // Only the first page is held; a second request would get page 2 at once and show up in
        // the count.
        h.transport->once("GET", path, pageOf(1).held());
        h.transport->on("GET", path, pageOf(2));
        h.transport->on("POST", QStringLiteral("logout"), reply("{}"));
        h.transport->on("POST", QStringLiteral("switch-user-team"),
                        reply("{'id': 5, 'current_team_id': 8}"));
        h.transport->on("GET", QStringLiteral("user"), reply("{'id': 5, 'current_team_id': 8}"));
        h.transport->on("GET", QStringLiteral("crew"), reply("{'crew': {'id': 8}, 'members': []}"));

        // Paths ending in schedules go through loadSchedules on an event; any other path is a
        // records list.
        const bool records = !path.endsWith(QLatin1String("schedules"));
        std::optional<QCoro::Task<QList<TolvanRecord>>> list;
        bool schedulesDone = false;
        if (records) {
            list.emplace(h.store->records(path));
        } else {
            // events().value(0) is event 11, first in the sorted restored list; its id is checked
            // before the schedules load starts.
            const TolvanRecord event = h.store->events().value(0);
            QCOMPARE(event.id(), qint64(11));
            runInBackground(h.store->loadSchedules(event), &schedulesDone);
        }
        QVERIFY(h.transport->waitForHeld(1));
        if (signOut)
            awaitSync(h.store->signOut());
        else
            awaitSync(h.store->switchCrew(8));
        // The held page was called off with it; nothing was left waiting to be let go.
        QCOMPARE(h.transport->heldCount(), 0);
        // A records list fails as expired after sign-out and as changedCrew after a switch; the
        // schedules load finishes without an error the test checks.
        if (records)
            QCOMPARE(errorKind(std::move(*list)),
                     signOut ? APIError::Kind::expired : APIError::Kind::changedCrew);
        else
            QTRY_VERIFY(schedulesDone);
        // One request for the path shows no second page was asked for, and no schedules for event
        // 11 were cached.
        QCOMPARE(h.transport->count("GET", path), 1);
        QVERIFY(!h.store->schedules().contains(11));
        QVERIFY(!h.store->alert());
    }

    // A download or an upload (no whole-exchange limit: a file may take minutes) is called
    // off with its session or crew, as a list is.
    void transferIsCalledOffWithItsSessionOrCrew_data()
    {
        QTest::addColumn<bool>("upload");  // else a download
        QTest::addColumn<bool>("signOut"); // else a crew switch
        QTest::newRow("download, sign-out") << false << true;
        QTest::newRow("download, crew switch") << false << false;
        QTest::newRow("upload, sign-out") << true << true;
        QTest::newRow("upload, crew switch") << true << false;
    }
    void transferIsCalledOffWithItsSessionOrCrew()
    {
        QFETCH(bool, upload);
        QFETCH(bool, signOut);
        Harness h;
        h.signedIn();
        // A download reads a file path; an upload posts a form to a collection path.
        const QString path = upload ? QStringLiteral("photos") : QStringLiteral("sheet.pdf");
        h.transport->once(upload ? "POST" : "GET", path, reply("{}").held());
        if (upload) // the crew check before a write
            h.transport->once("GET", QStringLiteral("user"),
                              reply("{'id': 5, 'current_team_id': 7}"));
        // After the write's crew check, the user reports crew 8, which the switch's own reload
        // expects.
        h.transport->on("GET", QStringLiteral("user"), reply("{'id': 5, 'current_team_id': 8}"));
        h.transport->on("POST", QStringLiteral("logout"), reply("{}"));
        h.transport->on("POST", QStringLiteral("switch-user-team"),
                        reply("{'id': 5, 'current_team_id': 8}"));
        h.transport->on("GET", QStringLiteral("crew"), reply("{'crew': {'id': 8}, 'members': []}"));

        std::optional<APIError::Kind> failure;
        bool done = false;
        // sendTransfer records the error kind in failure, and done turns true when it returns.
        runInBackground(sendTransfer(h.store.get(), upload, path, &failure), &done);
        QVERIFY(h.transport->waitForHeld(1));
        if (signOut)
            awaitSync(h.store->signOut());
        else
            awaitSync(h.store->switchCrew(8));
        QCOMPARE(h.transport->heldCount(), 0); // called off, not left waiting
        QTRY_VERIFY(done);
        QVERIFY(failure);
        // Sign-out ends the transfer as expired and a crew switch as changedCrew, with no alert in
        // either case.
        QCOMPARE(*failure, signOut ? APIError::Kind::expired : APIError::Kind::changedCrew);
        QVERIFY(!h.store->alert());
    }

    void crewSwitch()
    {
        Harness h;
        h.signedIn();
        h.transport->on("POST", QStringLiteral("switch-user-team"),
                        reply("{'id': 5, 'current_team_id': 8}"));
        h.transport->on("GET", QStringLiteral("user"), reply("{'id': 5, 'current_team_id': 8}"));
        h.transport->on("GET", QStringLiteral("crew"), reply("{'crew': {'id': 8}, 'members': []}"));

        // Same crew: nothing happens.
        awaitSync(h.store->switchCrew(7));
        QCOMPARE(h.transport->requests().size(), 0);

        h.transport->once("POST", QStringLiteral("switch-user-team"),
                          reply("{'id': 5, 'current_team_id': 8}").held());
        bool done = false;
        runInBackground(h.store->switchCrew(8), &done);
        QVERIFY(h.transport->waitForHeld(1));
        // The switch empties the event list and reports loading before the server answers.
        QVERIFY(h.store->events().isEmpty()); // cleared at once
        QVERIFY(h.store->isLoading());
        // A read started during the switch still carries the old crew's header: it must not
        // be handed back once the new crew is active.
        h.transport->once("GET", QStringLiteral("venues"), page("[]").held());
        auto venues = h.store->records(QStringLiteral("venues"));
        QVERIFY(h.transport->waitForHeld(2));
        // Only the switch reply is released here; the venues read stays held until the switch has
        // finished.
        h.transport->release("POST", QStringLiteral("switch-user-team"));
        QTRY_VERIFY(done);
        h.transport->releaseAll();
        QCOMPARE(errorKind(std::move(venues)), APIError::Kind::changedCrew);

        const auto body =
            h.transport->requests("POST", QStringLiteral("switch-user-team")).last().json();
        // The new crew id goes to the server as the string "8", not the number 8.
        QCOMPARE(body, json("{'current_team_id': '8'}"));
        // The switch request carries no crew header, while the crew reload after it carries the
        // new crew 8.
        QVERIFY(!h.transport->requests("POST", QStringLiteral("switch-user-team"))
                     .last()
                     .hasHeader("X-Tolvan-Team"));
        QCOMPARE(number(h.store->currentTeamID()), qint64(8));
        QCOMPARE(
            h.transport->requests("GET", QStringLiteral("crew")).last().header("X-Tolvan-Team"),
            QByteArray("8"));
        QVERIFY(!h.store->isLoading());
    }

    void travelOfTheOldCrewIsDroppedBySwitch_data()
    {
        // Rows: the old crew's flights reply is held past the switch, or it arrives before the
        // switch reply does.
        QTest::addColumn<bool>("heldUntilSwitched");
        QTest::newRow("still loading") << true;
        QTest::newRow("loaded before the reply") << false;
    }
    void travelOfTheOldCrewIsDroppedBySwitch()
    {
        QFETCH(bool, heldUntilSwitched);
        Harness h;
        h.signedIn();
        h.transport->on("GET", QStringLiteral("user"), reply("{'id': 5, 'current_team_id': 8}"));
        h.transport->on("GET", QStringLiteral("crew"), reply("{'crew': {'id': 8}, 'members': []}"));
        // Hotels answer at once; flights decide whether the travel load finishes before or after
        // the switch.
        h.transport->on("GET", QStringLiteral("hotels"), page("[{'id': 3}]"));
        h.transport->once("POST", QStringLiteral("switch-user-team"),
                          reply("{'id': 5, 'current_team_id': 8}").held());
        // The first flights reply is the old crew's, id 2; any later request gets id 9.
        h.transport->once("GET", QStringLiteral("flights"),
                          heldUntilSwitched ? page("[{'id': 2}]").held() : page("[{'id': 2}]"));
        h.transport->on("GET", QStringLiteral("flights"), page("[{'id': 9}]"));

        bool switched = false;
        runInBackground(h.store->switchCrew(8), &switched);
        QVERIFY(h.transport->waitForHeld(1));
        // The toolbar's travel load while the switch waits still goes out for the old crew.
        bool travelled = false;
        runInBackground(h.store->loadTravel(), &travelled);
        if (heldUntilSwitched)
            QVERIFY(h.transport->waitForHeld(2));
        else
            QTRY_VERIFY(travelled);
        h.transport->release("POST", QStringLiteral("switch-user-team"));
        QTRY_VERIFY(switched);
        h.transport->releaseAll();
        QTRY_VERIFY(travelled);

        // Whichever row, the old crew's travel is dropped: both lists empty, not marked loaded,
        // and not loading.
        QVERIFY(h.store->flights().isEmpty());
        QVERIFY(h.store->hotels().isEmpty());
        QVERIFY(!h.store->travelLoaded());
        QVERIFY(!h.store->isLoadingTravel());
        // A fresh load after the switch uses crew 8 and gets the newer reply, id 9.
        awaitSync(h.store->loadTravel());
        QCOMPARE(ids(h.store->flights()), QList<qint64>{9});
        QCOMPARE(
            h.transport->requests("GET", QStringLiteral("flights")).last().header("X-Tolvan-Team"),
            QByteArray("8"));
    }

    void loadTravel()
    {
        Harness h;
        h.signedIn();
        h.transport->on("GET", QStringLiteral("flights"), page("[{'id': 2}, {'id': 1}]"));
        // Flights succeed but hotels fail with the message "hotels down".
        h.transport->on("GET", QStringLiteral("hotels"), failing("hotels down"));
        awaitSync(h.store->loadTravel());
        QCOMPARE(text(h.store->alert()), QStringLiteral("hotels down"));
        // Neither list is applied when one fails, so flights stay empty despite their successful
        // reply.
        QVERIFY(h.store->flights().isEmpty());
        QVERIFY(!h.store->travelLoaded());
        QVERIFY(!h.store->isLoadingTravel());

        h.transport->on("GET", QStringLiteral("hotels"), page("[{'id': 3}]"));
        awaitSync(h.store->loadTravel());
        // Retried with hotels answering, both lists load in the server's order, flights 2 then 1,
        // not re-sorted.
        QCOMPARE(ids(h.store->flights()), (QList<qint64>{2, 1}));
        QCOMPARE(ids(h.store->hotels()), QList<qint64>{3});
        QVERIFY(h.store->travelLoaded());
        QCOMPARE(
            h.transport->requests("GET", QStringLiteral("hotels")).last().header("X-Tolvan-Team"),
            QByteArray("7"));
    }

    void storeDestroyedWhileWaiting()
    {
        Harness h;
        h.signedIn();
        // Events, venues and flights are held with `on`, so every request to those paths waits.
        h.transport->on("GET", QStringLiteral("events"), page("[]").held());
        h.transport->on("GET", QStringLiteral("venues"), page("[]").held());
        h.transport->on("GET", QStringLiteral("flights"), page("[]").held());
        bool done = false;
        runInBackground(h.store->refresh(), &done);
        auto venues = h.store->records(QStringLiteral("venues"));
        auto travel = h.store->loadTravel();
        // Three held requests: the refresh's events, the venues list and the travel flights.
        QVERIFY(h.transport->waitForHeld(3));
        // The store is destroyed while all three wait; the transport and vault stay alive in the
        // Harness.
        h.store.reset();
        h.transport->releaseAll();
        QTRY_VERIFY(done);
        // The refresh still completes, the records list ends with CancellationError, and the
        // travel load finishes without throwing.
        QVERIFY(awaitError<CancellationError>(std::move(venues)));
        awaitSync(std::move(travel));
    }

    // --- Requests --------------------------------------------------------------------------------

    void crewCheckRefusesWrite()
    {
        Harness h;
        h.signedIn();
        // The server now reports crew 8 while the store still has 7 active.
        h.transport->on("GET", QStringLiteral("user"), reply("{'id': 5, 'current_team_id': 8}"));
        h.transport->on("PUT", QStringLiteral("events/11"), reply("{}"));
        // A write is preceded by a user request, and the mismatch refuses the PUT before it is
        // sent.
        const auto error = apiError(
            h.store->call(QStringLiteral("events/11"), QStringLiteral("PUT"), JSONValue::Object{}));
        QVERIFY(error);
        QCOMPARE(error->kind(), APIError::Kind::changedCrew);
        QCOMPARE(error->errorDescription(),
                 QStringLiteral(
                     "Your active crew changed in Tolvan. Refresh before saving this change."));
        // Only the user request went out, and it carries no crew header.
        QCOMPARE(h.transport->log(), QStringList{QStringLiteral("GET user")});
        QVERIFY(!h.transport->last().hasHeader("X-Tolvan-Team"));

        // The fixed editor's save is refused the same way.
        EditorRequest request;
        request.kind = EditorRequest::Kind::event;
        request.record = h.store->events().first();
        QCOMPARE(errorKind(h.store->save(request, {})), APIError::Kind::changedCrew);
        QCOMPARE(h.transport->count("PUT", QStringLiteral("events/11")), 0);
    }

    void callHeaders_data()
    {
        // Rows vary the method spelling and whether the call is crew-scoped; checksCrew says
        // whether a user request precedes it and crewHeader what crew header is sent.
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("crewScoped");
        QTest::addColumn<bool>("checksCrew");
        QTest::addColumn<QByteArray>("crewHeader");
        QTest::newRow("GET") << "GET" << true << false << QByteArray("7");
        // The method is matched case-sensitively, so "get" is not treated as a read and gets a
        // crew check like a write.
        QTest::newRow("lower-case get is a write") << "get" << true << true << QByteArray("7");
        QTest::newRow("POST") << "POST" << true << true << QByteArray("7");
        // A call that is not crew-scoped keeps the caller's lower-case "x-tolvan-team: mine" and
        // has no crew check.
        QTest::newRow("account POST") << "POST" << false << false << QByteArray("mine");
    }
    void callHeaders()
    {
        QFETCH(QString, method);
        QFETCH(bool, crewScoped);
        QFETCH(bool, checksCrew);
        QFETCH(QByteArray, crewHeader);
        Harness h;
        h.signedIn();
        h.transport->on(method.toUtf8(), QStringLiteral("things"), reply("{'ok': true}"));
        // Arguments are path, method, body, query, files, crewScoped and extra headers;
        // crew-scoped calls send the active crew 7 in place of the caller's header whatever its
        // case.
        const JSONValue result = awaitSync(
            h.store->call(QStringLiteral("things"), method, std::nullopt, {}, {}, crewScoped,
                          {{QStringLiteral("x-tolvan-team"), QStringLiteral("mine")},
                           {QStringLiteral("Idempotency-Key"), QStringLiteral("k1")}}));
        QCOMPARE(result, json("{'ok': true}"));
        QCOMPARE(h.transport->count("GET", QStringLiteral("user")), checksCrew ? 1 : 0);
        const auto sent = h.transport->last();
        QCOMPARE(sent.header("X-Tolvan-Team"), crewHeader);
        // The idempotency key and bearer token are sent in every row.
        QCOMPARE(sent.header("Idempotency-Key"), QByteArray("k1"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok"));
    }

    void callWithoutActiveCrewKeepsCallerHeader()
    {
        Harness h;
        // Signed in without a crew, so the crew check compares no crew against no crew.
        h.signedIn(0);
        h.transport->on("PUT", QStringLiteral("things"), reply("{}"));
        awaitSync(h.store->call(QStringLiteral("things"), QStringLiteral("PUT"),
                                JSONValue::Object{}, {}, {}, true,
                                {{QStringLiteral("X-Tolvan-Team"), QStringLiteral("3")}}));
        // None on both sides passes the crew check.
        QCOMPARE(h.transport->log(),
                 (QStringList{QStringLiteral("GET user"), QStringLiteral("PUT things")}));
        // With no active crew, the caller's own crew header "3" goes out unchanged.
        QCOMPARE(h.transport->last().header("X-Tolvan-Team"), QByteArray("3"));
    }

    void signedOutRequestsFailWithoutSideEffects()
    {
        Harness h;
        // restore without a token leaves the store signed out.
        awaitSync(h.store->restore());
        // A call, a records list and a download all fail as expired.
        QCOMPARE(errorKind(h.store->call(QStringLiteral("x"))), APIError::Kind::expired);
        QCOMPARE(errorKind(h.store->records(QStringLiteral("x"))), APIError::Kind::expired);
        QCOMPARE(errorKind(h.store->download(QStringLiteral("x"))), APIError::Kind::expired);
        QVERIFY(!h.store->alert());
        QCOMPARE(h.vault->removes, 0);
        // No alert, no keyring removal and no request: signed-out calls fail without touching
        // anything.
        QCOMPARE(h.transport->requests().size(), 0);
    }

    void expiryOnSeveralCallsSignsOutOnce()
    {
        Harness h;
        h.signedIn();
        // Three held 401s on three request kinds, so their expiries arrive together when released.
        for (const char *path : {"a", "b", "c"})
            h.transport->on("GET", QString::fromLatin1(path), failing("gone", 401).held());
        h.transport->on("GET", QStringLiteral("d"), failing("gone", 401));
        auto a = h.store->call(QStringLiteral("a"));
        auto b = h.store->records(QStringLiteral("b"));
        auto c = h.store->download(QStringLiteral("c"));
        QVERIFY(h.transport->waitForHeld(3));
        // The spies start after the requests are held, so they count only the effects of the three
        // 401s.
        QSignalSpy alerts(h.store.get(), &OploStore::alertChanged);
        QSignalSpy users(h.store.get(), &OploStore::userChanged);
        h.transport->releaseAll();
        QCOMPARE(errorKind(std::move(a)), APIError::Kind::expired);
        QCOMPARE(errorKind(std::move(b)), APIError::Kind::expired);
        QCOMPARE(errorKind(std::move(c)), APIError::Kind::expired);

        // One userChanged and one alertChanged: three expiries sign the user out once.
        QCOMPARE(users.size(), 1);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(text(h.store->alert()), APIError::expired().errorDescription());
        QVERIFY(!h.store->user());
        // The keyring removal may finish after the calls return, so the test waits briefly before
        // counting one removal.
        QTest::qWait(10);
        QCOMPARE(h.vault->removes, 1);
        QVERIFY(!h.vault->token);
    }

    void uploadSkipsQuery()
    {
        Harness h;
        h.signedIn();
        h.transport->on("POST", QStringLiteral("files"), reply("{'data': {'id': 1}}"));
        const QMap<QString, LocalUpload> files{
            {QStringLiteral("file"),
             LocalUpload{QStringLiteral("a.txt"), QStringLiteral("text/plain"), "hi"}}};
        // The query item is given alongside the files.
        awaitSync(h.store->call(QStringLiteral("files"), QStringLiteral("POST"), std::nullopt,
                                {{QStringLiteral("q"), QStringLiteral("1")}}, files));
        const auto sent = h.transport->last();
        // An upload drops the query items, goes out as multipart form data, and still carries the
        // crew header.
        QVERIFY(sent.queryItems().isEmpty());
        QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data"));
        QCOMPARE(sent.header("X-Tolvan-Team"), QByteArray("7"));
    }

    void referenceOptions()
    {
        Harness h;
        h.signedIn();
        // crew, events and an unknown resource are answered from the loaded workspace, with no
        // request sent; the unknown one yields an empty list.
        QCOMPARE(ids(awaitSync(h.store->referenceOptions(QStringLiteral("crew")))),
                 QList<qint64>{5});
        QCOMPARE(ids(awaitSync(h.store->referenceOptions(QStringLiteral("events")))),
                 (QList<qint64>{11, 12, 13}));
        QCOMPARE(awaitSync(h.store->referenceOptions(QStringLiteral("nothing"))).size(), 0);
        QCOMPARE(h.transport->requests().size(), 0);

        // crew-groups is read from oplo/crew/groups, and the bare number 2 in its data yields no
        // option, leaving only id 4.
        h.transport->on("GET", QStringLiteral("oplo/crew/groups"),
                        reply("{'data': [{'id': 4}, 2]}"));
        QCOMPARE(ids(awaitSync(h.store->referenceOptions(QStringLiteral("crew-groups")))),
                 QList<qint64>{4});
        // venues are not cached, so their options come from a request.
        h.transport->on("GET", QStringLiteral("venues"), page("[{'id': 6}]"));
        QCOMPARE(ids(awaitSync(h.store->referenceOptions(QStringLiteral("venues")))),
                 QList<qint64>{6});
    }

    void didSave()
    {
        Harness h;
        h.signedIn();
        // Event 12 already exists, so its record is replaced in place and the list order is
        // unchanged.
        h.store->didSave(TolvanRecord(json("{'id': 12, 'name': 'edited'}").objectValue()),
                         QStringLiteral("events"));
        QCOMPARE(ids(h.store->events()), (QList<qint64>{11, 12, 13}));
        QCOMPARE(h.store->events().at(1).text(QStringLiteral("name")), QStringLiteral("edited"));
        // Saving an event focuses it.
        QCOMPARE(number(h.store->focusedEventID()), qint64(12));
        // An unknown id is appended at the end without re-sorting, and the resource focus moves to
        // it.
        h.store->didSave(TolvanRecord(json("{'id': 1}").objectValue()), QStringLiteral("events"));
        QCOMPARE(ids(h.store->events()), (QList<qint64>{11, 12, 13, 1}));
        QVERIFY(h.store->resourceFocus() == (ResourceFocus{QStringLiteral("events"), 1}));
    }

    void fixedEditorSave()
    {
        Harness h;
        h.signedIn();
        // The server's reply moves event 13 to 08:00 UTC, before events 11 and 12.
        h.transport->on("PUT", QStringLiteral("events/13"),
                        reply("{'data': {'id': 13, 'event_start': '2030-05-01 08:00:00', "
                              "'timezone': 'UTC'}}"));
        EditorRequest request;
        request.kind = EditorRequest::Kind::event;
        request.record = h.store->events().last();
        awaitSync(h.store->save(request, json("{'name': 'x'}").objectValue()));
        // The PUT body is exactly the edited fields, and it carries the crew header 7.
        QCOMPARE(h.transport->last().json(), json("{'name': 'x'}"));
        QCOMPARE(h.transport->last().header("X-Tolvan-Team"), QByteArray("7"));
        // The saved event takes its place by the reply's start, giving 13, 11, 12.
        QCOMPARE(ids(h.store->events()), (QList<qint64>{13, 11, 12}));
        QCOMPARE(text(h.store->savedNotice()), QStringLiteral("Saved to Tolvan"));

        // A schedule without its event reaches the server but changes no cached list.
        h.transport->on("POST", QStringLiteral("schedules"), reply("{'data': {'id': 70}}"));
        EditorRequest schedule;
        schedule.kind = EditorRequest::Kind::schedule;
        awaitSync(h.store->save(schedule, {}));
        QVERIFY(h.store->schedules().isEmpty());
    }

    // --- Roles and permissions -------------------------------------------------------------------

    void allows_data()
    {
        // Each row restores the workspace with a role and server capabilities and checks one
        // resource action.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("allowed");
        const QString none = QStringLiteral("null");
        // An explicit false from the server refuses even the owner.
        QTest::newRow("owner delete, refused by server")
            << "owner"
            << "{'resources': {'events': {'delete': false}}}"
            << "events"
            << "delete" << false;
        // An action the server does not mention falls back to the role's rule, which allows the
        // owner.
        QTest::newRow("owner update, not mentioned")
            << "owner"
            << "{'resources': {'events': {'delete': false}}}"
            << "events"
            << "update" << true;
        // With no role, update is refused by default, so these rows show the server flags 1 and
        // '1' granting it.
        QTest::newRow("flag 1") << ""
                                << "{'resources': {'events': {'update': 1}}}"
                                << "events"
                                << "update" << true;
        QTest::newRow("flag '1'") << ""
                                  << "{'resources': {'events': {'update': '1'}}}"
                                  << "events"
                                  << "update" << true;
        // The flag 2 refuses even the owner, so only the listed values count as true.
        QTest::newRow("flag 2") << "owner"
                                << "{'resources': {'events': {'update': 2}}}"
                                << "events"
                                << "update" << false;
        QTest::newRow("crewmember read") << "crewmember" << none << "events"
                                         << "read" << true;
        QTest::newRow("crewmember create") << "crewmember" << none << "events"
                                           << "create" << true;
        QTest::newRow("crewmember delete") << "crewmember" << none << "events"
                                           << "delete" << false;
        // finances sits under the money module, which crewmembers cannot read.
        QTest::newRow("crewmember money") << "crewmember" << none << "finances"
                                          << "read" << false;
        QTest::newRow("admin money") << "admin" << none << "finances"
                                     << "delete" << true;
        // set-lists in the Library group is open to musicians and closed to crewmembers.
        QTest::newRow("musician music") << "musician" << none << "set-lists"
                                        << "update" << true;
        QTest::newRow("crewmember music") << "crewmember" << none << "set-lists"
                                          << "read" << false;
        // An unrecognised role such as roadie can read but not update.
        QTest::newRow("other role read") << "roadie" << none << "events"
                                         << "read" << true;
        QTest::newRow("other role update") << "roadie" << none << "events"
                                           << "update" << false;
        QTest::newRow("no role read") << "" << none << "venues"
                                      << "read" << true;
        QTest::newRow("no role create") << "" << none << "venues"
                                        << "create" << false;
        // The Administration group is refused even to the owner unless the server allows it.
        QTest::newRow("administration") << "owner" << none << "users"
                                        << "read" << false;
        QTest::newRow("administration, allowed by server")
            << ""
            << "{'resources': {'users': {'read': true}}}"
            << "users"
            << "read" << true;
        // The server's key "Read" does not match the action "read", so the owner's default allow
        // holds.
        QTest::newRow("case counts") << "owner"
                                     << "{'resources': {'events': {'Read': false}}}"
                                     << "events"
                                     << "read" << true;
    }
    void allows()
    {
        QFETCH(QString, role);
        QFETCH(QString, capabilities);
        QFETCH(QString, resource);
        QFETCH(QString, action);
        QFETCH(bool, allowed);
        Harness h(QStringLiteral("tok"));
        h.restoreAs(role, capabilities);
        // role() reports the role as set up by restoreAs, including owner from the crew owner
        // rule.
        QCOMPARE(h.store->role(), role);
        QCOMPARE(h.store->allows(resource, action), allowed);
    }

    void sectionAvailable_data()
    {
        // Each row restores a role and capabilities and checks one section's availability.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("available");
        QTest::newRow("crew messages, admin") << "admin"
                                              << "null" << int(OploSection::crewMessages) << true;
        QTest::newRow("crew messages, crewmember")
            << "crewmember"
            << "null" << int(OploSection::crewMessages) << false;
        QTest::newRow("master tour, crewmember") << "crewmember"
                                                 << "null" << int(OploSection::masterTour) << false;
        // An empty modules object leaves gear available.
        QTest::newRow("gear on") << ""
                                 << "{'modules': {}}" << int(OploSection::gear) << true;
        // Turning off the gear module closes gear, and also equipment in the next row, to an admin
        // as well.
        QTest::newRow("gear off") << "admin"
                                  << "{'modules': {'gear': false}}" << int(OploSection::gear)
                                  << false;
        QTest::newRow("equipment, gear off")
            << "admin"
            << "{'modules': {'gear': 0}}" << int(OploSection::equipment) << false;
        // The money module, off with 0, closes pay and per diem sections even to an admin.
        QTest::newRow("my pay, money off")
            << "admin"
            << "{'modules': {'money': 0}}" << int(OploSection::myPay) << false;
        QTest::newRow("expenses, money on")
            << "crewmember"
            << "{'modules': {'money': 1}}" << int(OploSection::expenses) << true;
        QTest::newRow("pay sheet, crewmember") << "crewmember"
                                               << "null" << int(OploSection::paySheet) << false;
        QTest::newRow("per diem, admin, money off")
            << "admin"
            << "{'modules': {'money': 0}}" << int(OploSection::perDiem) << false;
        QTest::newRow("per diem, admin") << "admin"
                                         << "null" << int(OploSection::perDiem) << true;
        QTest::newRow("finances, crewmember") << "crewmember"
                                              << "null" << int(OploSection::finances) << false;
        QTest::newRow("system users") << "owner"
                                      << "null" << int(OploSection::users) << false;
        // A server refusal of read on events closes the events section.
        QTest::newRow("events, read refused")
            << "admin"
            << "{'resources': {'events': {'read': 0}}}" << int(OploSection::events) << false;
        // documents has no definition in the test catalog and is still available.
        QTest::newRow("definition missing") << ""
                                            << "null" << int(OploSection::documents) << true;
        // The overview stays available with both modules off.
        QTest::newRow("overview") << ""
                                  << "{'modules': {'money': 0, 'gear': 0}}"
                                  << int(OploSection::overview) << true;
    }
    void sectionAvailable()
    {
        QFETCH(QString, role);
        QFETCH(QString, capabilities);
        QFETCH(int, section);
        QFETCH(bool, available);
        Harness h(QStringLiteral("tok"));
        h.restoreAs(role, capabilities);
        QCOMPARE(h.store->sectionAvailable(OploSection(OploSection::Case(section))), available);
    }

    void roleAndLabel()
    {
        Harness h;
        // Before sign-in, role is empty, the label is Staff, and the workspace id is "0:0".
        QCOMPARE(h.store->role(), QString());
        QCOMPARE(h.store->roleLabel(), QStringLiteral("Staff"));
        QCOMPARE(h.store->workspaceID(), QStringLiteral("0:0"));

        h.signedIn();
        // After sign-in the role and label come from the member entry, and the workspace id is
        // user 5 with crew 7.
        QCOMPARE(h.store->role(), QStringLiteral("admin"));
        QCOMPARE(h.store->roleLabel(), QStringLiteral("Administrator"));
        QCOMPARE(h.store->workspaceID(), QStringLiteral("5:7"));

        // The owner of the active crew is "owner", whatever the member list says.
        Harness owner(QStringLiteral("tok"));
        owner.restoreAs(QStringLiteral("owner"));
        QCOMPARE(owner.store->role(), QStringLiteral("owner"));
        // The owner's label is "Owner" although restoreAs left no role label in the member list.
        QCOMPARE(owner.store->roleLabel(), QStringLiteral("Owner"));
    }

    void upcomingEvents()
    {
        Harness h;
        // The events are set directly, without a sign-in, out of start order and with one lacking
        // a start.
        h.store->setEvents({
            TolvanRecord(json("{'id': 1, 'event_start': '2030-04-30 23:00:00', 'timezone': 'UTC'}")
                             .objectValue()),
            TolvanRecord(json("{'id': 2}").objectValue()),
            TolvanRecord(json("{'id': 3, 'event_start': '2030-05-02 10:00:00', 'timezone': 'UTC'}")
                             .objectValue()),
            TolvanRecord(json("{'id': 4, 'event_start': '2030-05-01 00:00:00', 'timezone': 'UTC'}")
                             .objectValue()),
        });
        // The start of today is local midnight; an event at that moment or later is upcoming.
        const QDateTime midnight(kNow.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
        QList<qint64> expected;
        // The expected list comes from the rule itself because local midnight depends on the
        // machine's zone; with a UTC zone, event 1 at 23:00 the day before is dropped, 4 at
        // exactly midnight is kept, and the order is 4, 3, 2.
        for (const TolvanRecord &event : OploStore::sortedByStart(h.store->events())) {
            if (event.start() >= midnight)
                expected.append(event.id());
        }
        QCOMPARE(ids(h.store->upcomingEvents()), expected);
        // The last id 2 shows an event without a start counts as upcoming and sorts last.
        QCOMPARE(ids(h.store->upcomingEvents()).last(), 2);
    }

    // The upcoming events come from an index kept beside the events; whatever changed the
    // list, they must equal the plain rule: the events from local midnight on, stably sorted.
    void upcomingIndex_data()
    {
        // Rows give the event list, the records saved after it, and the expected upcoming ids.
        QTest::addColumn<QString>("events");
        QTest::addColumn<QStringList>("saves");
        QTest::addColumn<QList<qint64>>("expected");

        // 12:00Z three ways: equal instants keep the list's order.
        QTest::newRow("ties")
            << "[{'id': 1, 'event_start': '2030-05-02 12:00:00', 'timezone': 'UTC'},"
               " {'id': 2, 'event_start': '2030-05-02 14:00:00', 'timezone': 'Europe/Paris'},"
               " {'id': 3, 'event_start': '2030-05-02 08:00:00', 'timezone': 'America/New_York'},"
               " {'id': 4, 'event_start': '2030-05-01 12:00:00', 'timezone': 'UTC'}]"
            << QStringList() << QList<qint64>{4, 1, 2, 3};
        // A save puts the event in place, so the list itself is no longer in start order.
        QTest::newRow("saves change starts")
            << "[{'id': 1, 'event_start': '2030-05-02 00:00:00', 'timezone': 'UTC'},"
               " {'id': 2, 'event_start': '2030-05-03 00:00:00', 'timezone': 'UTC'},"
               " {'id': 3, 'event_start': '2030-05-04 00:00:00', 'timezone': 'UTC'},"
               " {'id': 5}]"
            << QStringList{"{'id': 1, 'event_start': '2030-06-01 00:00:00', 'timezone': 'UTC'}",
                           "{'id': 3, 'event_start': '2020-01-01 00:00:00', 'timezone': 'UTC'}",
                           "{'id': 6, 'event_start': '2030-05-01 12:00:00', 'timezone': 'UTC'}"}
            << QList<qint64>{6, 2, 1, 5};
        // The three events whose start is missing, empty or unreadable come last in list order,
        // after those with a start.
        QTest::newRow("without a start or zone")
            << "[{'id': 1}, {'id': 2, 'event_start': ''}, {'id': 3, 'event_start': 'soon'},"
               " {'id': 4, 'event_start': '2030-05-02 00:00:00', 'timezone': 'Mars/Base'},"
               " {'id': 5, 'event_start': '2030-05-02 03:00:00', 'timezone': 'UTC'},"
               " {'id': 6, 'event_start': '2030-05-02 05:00:00'}]"
            << QStringList() << QList<qint64>{5, 4, 6, 1, 2, 3};
        // Same start text, new zone: 02:30 does not exist in Paris that night and is read as
        // 03:30 CEST (01:30Z), which now comes before 01:45Z. A start kept from before the
        // save would leave the order as it was.
        QTest::newRow("zone change at a DST gap")
            << "[{'id': 1, 'event_start': '2031-03-30 02:30:00', 'timezone': 'UTC'},"
               " {'id': 2, 'event_start': '2031-03-30 01:45:00', 'timezone': 'UTC'}]"
            << QStringList{"{'id': 1, 'event_start': '2031-03-30 02:30:00', "
                           "'timezone': 'Europe/Paris'}"}
            << QList<qint64>{1, 2};
        // 01:30 happens twice in New York that night; either reading is after 05:00Z.
        QTest::newRow("zone change at a DST overlap")
            << "[{'id': 1, 'event_start': '2030-11-03 01:30:00', 'timezone': 'UTC'},"
               " {'id': 2, 'event_start': '2030-11-03 04:00:00', 'timezone': 'UTC'}]"
            << QStringList{"{'id': 1, 'event_start': '2030-11-03 01:30:00', "
                           "'timezone': 'America/New_York'}"}
            << QList<qint64>{2, 1};
    }
    void upcomingIndex()
    {
        QFETCH(QString, events);
        QFETCH(QStringList, saves);
        QFETCH(QList<qint64>, expected);
        Harness h;
        // The list is set from raw JSON, then each save is applied in order, as the editor would.
        h.store->setEvents(TolvanRecord::records(json(events.toUtf8().constData())));
        for (const QString &save : saves)
            h.store->didSave(TolvanRecord(json(save.toUtf8().constData()).objectValue()),
                             QStringLiteral("events"));

        // The plain rule: events from local midnight on, stably sorted by start.
        const QDateTime midnight(kNow.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
        QList<TolvanRecord> plain;
        for (const TolvanRecord &event : h.store->events()) {
            if (event.start() >= midnight)
                plain.append(event);
        }
        plain = OploStore::sortedByStart(plain);
        QCOMPARE(ids(h.store->upcomingEvents()), ids(plain));
        QCOMPARE(ids(h.store->upcomingEvents()), expected);
        QCOMPARE(h.store->upcomingCount(), plain.size());
        // The count matches, a limit of 2 returns the first two, and a limit of 0 returns none.
        QCOMPARE(ids(h.store->upcomingEvents(2)), ids(plain.mid(0, 2)));
        QCOMPARE(h.store->upcomingEvents(0), QList<TolvanRecord>());
        // The starts kept for the list rows are the records' own.
        QCOMPARE(h.store->eventStarts().size(), h.store->events().size());
        // eventStarts runs parallel to events, index for index, and each kept start equals the
        // record's own.
        for (int i = 0; i < h.store->events().size(); ++i)
            QCOMPARE(h.store->eventStarts().at(i).start, h.store->events().at(i).start());
    }

    // --- Preview ---------------------------------------------------------------------------------

    void previewNeverTouchesTheNetwork()
    {
        // Any request through this transport fails the test, so the whole preview run must stay
        // offline.
        auto transport = std::make_shared<ForbiddenTransport>();
        // The vault holds a token, yet preview restore never reads it.
        auto vault = std::make_shared<InMemoryVault>(QStringLiteral("tok"));
        OploStore::Options options;
        options.api = TolvanAPI(QUrl(QStringLiteral("https://tolvan.test/api/")), transport);
        options.vault = vault;
        options.preview = true;
        options.catalog = testCatalog();
        const QDateTime now(QDate(2030, 5, 1), QTime(12, 0), QTimeZone::utc());
        options.clock = [now] { return now; };
        OploStore store(std::move(options));

        // Preview restore loads a sample workspace: user 1 as owner of crew 1, three events, three
        // members, travel loaded, capabilities version 2.
        awaitSync(store.restore());
        QVERIFY(!store.isRestoring());
        QCOMPARE(store.user()->id(), 1);
        QCOMPARE(number(store.currentTeamID()), qint64(1));
        QCOMPARE(store.teams().size(), 1);
        QCOMPARE(store.role(), QStringLiteral("owner"));
        QCOMPARE(store.events().size(), 3);
        QCOMPARE(store.members().size(), 3);
        QVERIFY(store.travelLoaded());
        QCOMPARE(store.capabilities(), json("{'version': 2, 'modules': {}}"));
        QCOMPARE(vault->reads, 0);

        const QUuid revision = store.workspaceRevision();
        // A preview refresh still moves the workspace revision forward.
        awaitSync(store.refresh());
        QVERIFY(store.workspaceRevision() != revision);
        awaitSync(store.loadTravel());
        // Switching to crew 2 in preview keeps crew 1 active.
        awaitSync(store.switchCrew(2));
        QCOMPARE(number(store.currentTeamID()), qint64(1));
        // events().at(1) is the sample event with id 2, whose schedule rows are 200 to 203.
        awaitSync(store.loadSchedules(store.events().at(1)));
        QCOMPARE(ids(store.schedules().value(2)), (QList<qint64>{200, 201, 202, 203}));

        QCOMPARE(ids(awaitSync(store.records(QStringLiteral("events")))), (QList<qint64>{1, 2, 3}));
        QCOMPARE(awaitSync(store.records(QStringLiteral("set-lists"))).size(), 1);
        // Records and calls are answered from sample data; a call with no sample data yields an
        // empty data array.
        QCOMPARE(awaitSync(store.call(QStringLiteral("user")))["data"], json("[]"));
        // Downloads are refused in preview with a validation error and a sign-in message.
        const auto refused = apiError(store.download(QStringLiteral("events/1/pdf")));
        QVERIFY(refused);
        QCOMPARE(refused->kind(), APIError::Kind::validation);
        QCOMPARE(refused->errorDescription(),
                 QStringLiteral("Sign in to export your real Tolvan records."));

        // A new hotel gets a random id of at least 1000; an existing event keeps its place.
        EditorRequest hotel;
        hotel.kind = EditorRequest::Kind::hotel;
        awaitSync(store.save(hotel, json("{'hotel': 'Inn'}").objectValue()));
        QCOMPARE(store.hotels().size(), 2);
        QVERIFY(store.hotels().last().id() >= 1000);
        // The new hotel's id lies between 1000 and 999999, and the notice says the save stayed in
        // preview.
        QVERIFY(store.hotels().last().id() < 1000000);
        QCOMPARE(text(store.savedNotice()), QStringLiteral("Saved in preview"));
        EditorRequest event;
        event.kind = EditorRequest::Kind::event;
        event.record = store.events().first();
        // Event 1 moves to a start beyond the others, so it goes to the end, giving 2, 3, 1.
        awaitSync(store.save(event, json("{'event_start': '2031-01-01 20:00:00'}").objectValue()));
        QCOMPARE(ids(store.events()), (QList<qint64>{2, 3, 1}));

        awaitSync(store.signOut());
        // Signing out leaves preview mode without removing anything from the vault, and no request
        // was ever attempted.
        QVERIFY(!store.isPreview());
        QVERIFY(!store.user());
        QCOMPARE(vault->removes, 0);
        QCOMPARE(transport->uses, 0);
    }

    void previewSampleEvents_data()
    {
        // Rows give the current moment; first and second are the expected starts of the first two
        // sample events.
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        const QTimeZone zone("America/Santo_Domingo");
        // 23:30 in Santo Domingo and 02:00 UTC on the next day both expect the first sample on the
        // late-evening row's calendar day, so the sample days are not taken from the UTC date.
        QTest::newRow("late evening")
            << QDateTime(QDate(2030, 5, 1), QTime(23, 30), zone) << "2030-05-01 20:00:00"
            << "2030-05-04 20:00:00";
        QTest::newRow("utc next day")
            << QDateTime(QDate(2030, 5, 2), QTime(2, 0), QTimeZone::utc()) << "2030-05-01 20:00:00"
            << "2030-05-04 20:00:00";
    }
    void previewSampleEvents()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // Three sample events are built relative to now.
        const QList<TolvanRecord> events = PreviewData::events(now);
        QCOMPARE(events.size(), 3);
        QCOMPARE(events.at(0).text(QStringLiteral("event_start")), first);
        // The first event ends at 22:00 on its start day; left(11) keeps the date and the space.
        QCOMPARE(events.at(0).text(QStringLiteral("event_end")),
                 first.left(11) + QStringLiteral("22:00:00"));
        QCOMPARE(events.at(1).text(QStringLiteral("event_start")), second);
        QCOMPARE(events.at(1).text(QStringLiteral("name")),
                 QString::fromUtf8("Autumn Tour \u00b7 Santiago"));

        // The schedule for the second event has rows 200 to 203, starting at 09:00 on its day and
        // ending with the Show row linked to event 2.
        const QList<TolvanRecord> rows = PreviewData::schedule(events.at(1));
        QCOMPARE(ids(rows), (QList<qint64>{200, 201, 202, 203}));
        QCOMPARE(rows.at(0).text(QStringLiteral("date_time")),
                 second.left(11) + QStringLiteral("09:00:00"));
        QCOMPARE(rows.at(3).text(QStringLiteral("name")), QStringLiteral("Show"));
        QCOMPARE(rows.at(3)[QStringLiteral("event_id")], JSONValue(2));
    }

    void previewWallClockSkipsAGap()
    {
        // Clocks in New York jump from 02:00 to 03:00 on 2030-03-10.
        const QTimeZone zone("America/New_York");
        // A time inside the skipped hour comes back as 03:00 on the same day, the first moment
        // after the jump, not 03:30.
        const QDateTime moment = PreviewData::wallClock(QDate(2030, 3, 10), QTime(2, 30), zone);
        QCOMPARE(moment.toTimeZone(zone).time(), QTime(3, 0));
        QCOMPARE(moment.toTimeZone(zone).date(), QDate(2030, 3, 10));
    }

    void previewRows()
    {
        // A preview store with no token; restore fills the sample workspace.
        Harness h(std::nullopt, true);
        awaitSync(h.store->restore());
        const QList<TolvanRecord> secret = h.store->previewRows(QStringLiteral("secrets"));
        // A resource whose only field is a secret gets one row holding just its id.
        QCOMPARE(secret.size(), 1);
        QCOMPARE(secret.first().value(), json("{'id': 1}"));

        const TolvanRecord row = h.store->previewRows(QStringLiteral("set-lists")).first();
        // The row's values follow each field's kind: the name from the title, true for boolean, 1
        // for a reference, an empty list for a multi-reference, 08:00 for a date, the first option
        // for a choice with options, empty text otherwise, and no value for the file field.
        QCOMPARE(row.value(),
                 json("{'id': 1, 'name': 'Sample set lists', 'is_public': true, "
                      "'event_id': 1, 'songs': [], 'played_on': '2030-05-01 08:00:00', "
                      "'kind': 'main', 'mood': '', 'notes': ''}"));
        // An unknown resource has no rows, while users and schedules have fixed sample rows.
        QVERIFY(h.store->previewRows(QStringLiteral("unknown")).isEmpty());
        QCOMPARE(ids(h.store->previewRows(QStringLiteral("users"))), (QList<qint64>{1, 2, 3}));
        QCOMPARE(ids(h.store->previewRows(QStringLiteral("schedules"))),
                 (QList<qint64>{100, 101, 102, 103}));
    }

    // --- Orderings -------------------------------------------------------------------------------

    void orderings()
    {
        // Two events share a start and two have no usable start.
        const QList<TolvanRecord> events =
            json("[{'id': 1}, {'id': 2, 'event_start': '2030-01-02 10:00:00', 'timezone': 'UTC'},"
                 " {'id': 3, 'event_start': 'soon'}, {'id': 4, 'event_start': '2030-01-01 "
                 "10:00:00', 'timezone': 'UTC'},"
                 " {'id': 5, 'event_start': '2030-01-02 10:00:00', 'timezone': 'UTC'}]")
                .records();
        // 4 comes first, the tied 2 and 5 keep list order, and 1 and 3, without a usable start,
        // follow in list order.
        QCOMPARE(ids(OploStore::sortedByStart(events)), (QList<qint64>{4, 2, 5, 1, 3}));

        // Schedule rows with a null or missing time, and two rows tied at 09:00.
        const QList<TolvanRecord> rows =
            json("[{'id': 1, 'date_time': '2030-01-01 10:00:00'}, {'id': 2, 'date_time': null},"
                 " {'id': 3, 'date_time': '2030-01-01 09:00:00'}, {'id': 4},"
                 " {'id': 5, 'date_time': '2030-01-01 09:00:00'}]")
                .records();
        // Unlike events, rows without a time come first here: 2 and 4, then the tie 3 and 5 in
        // list order, then 1 at 10:00.
        QCOMPARE(ids(OploStore::sortedByScheduleTime(rows)), (QList<qint64>{2, 4, 3, 5, 1}));
    }

    void changeSignalsFireOnlyOnRealChange()
    {
        Harness h;
        QSignalSpy section(h.store.get(), &OploStore::sectionChanged);
        // overview is the starting section, so setting it emits nothing.
        h.store->setSection(OploSection::overview);
        QCOMPARE(section.size(), 0);
        h.store->setSection(OploSection::events);
        // Setting the same section twice emits once.
        h.store->setSection(OploSection::events);
        QCOMPARE(section.size(), 1);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, giving the event loop that coroutine
// timers and QTRY polling need without a GUI.
QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
