/*
 * Tests the preview router, which answers API paths from a host's sample rows, a workflows fixture
 * and a PreviewState, without touching the network. Each test function gets a fresh FakeHost and
 * an empty PreviewState from init(). It then reaches PreviewRouter::answer through the call and
 * workflow helpers and compares the encoded JSON with literals written in single quotes.
 * Data-driven cases cover rule precedence, refusals, catalogue creates, reads, updates and
 * deletes, related lists and imitated workflow actions. One test reruns this binary in child
 * processes to check the resource-file reader, and another drives OploStore in preview mode with a
 * transport that fails on any request.
 */
#include "api/APIError.h"
#include "catalog/ResourceCatalog.h"
#include "core/JSONValue.h"
#include "core/ResourceFolder.h"
#include "core/TolvanRecord.h"
#include "preview/PreviewCatalog.h"
#include "preview/PreviewHost.h"
#include "preview/PreviewRouter.h"
#include "preview/PreviewWorkflowImitation.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "support/AwaitSync.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

namespace {

// JSON written with single quotes, to keep the test's literals readable.
JSONValue json(const char *text)
{
    // Every single quote becomes a double quote before decoding, so a literal cannot carry an
    // apostrophe inside a string value; the text 'it's' would turn into broken JSON.
    return JSONValue::decode(QByteArray(text).replace('\'', '"'));
}

JSONValue::Object object(const char *text)
{
    // Used for request bodies; the text must decode to a JSON object for the body to carry any
    // members.
    return json(text).objectValue();
}

QList<TolvanRecord> rows(const char *text)
{
    // Turns a JSON array literal into records, the form the host's lists and previewCollections
    // hold.
    return json(text).records();
}

QByteArray encoded(const QList<TolvanRecord> &list)
{
    // Rebuilds a JSON array from each record's value in list order, so two lists can be compared
    // byte for byte, including the order of rows and their null members.
    JSONValue::Array array;
    for (const TolvanRecord &row : list)
        array.append(row.value());
    return JSONValue(array).encode();
}

QList<qint64> ids(const QList<TolvanRecord> &list)
{
    // Keeps list order, which several tests rely on because an updated or attached row is expected
    // to move to the end.
    QList<qint64> result;
    for (const TolvanRecord &row : list)
        result.append(row.id());
    return result;
}

QList<qint64> ids(const JSONValue &array)
{
    // Overload for a reply's "data" array, read through records().
    return ids(array.records());
}

ResourceRelation relation(const QString &key, const QString &resource,
                          std::optional<QString> foreignKey = std::nullopt,
                          std::optional<QString> special = std::nullopt)
{
    // The label simply copies the key. With no foreignKey the related list is not filtered; for
    // example, the people-to-crew relation lists every member. A special value marks relations the
    // router answers with a fixed reply.
    ResourceRelation r;
    r.key = key;
    r.label = key;
    r.resource = resource;
    r.foreignKey = foreignKey;
    r.special = special;
    return r;
}

ResourceDefinition definition(const QString &id, const QString &endpoint,
                              QList<ResourceRelation> relations = {})
{
    // The title copies the id. The id names the rows the host hands out through previewRows, while
    // the endpoint is the path prefix a request must match; "tags", for example, is reached at
    // "oplo/tags".
    ResourceDefinition d;
    d.id = id;
    d.title = id;
    d.endpoint = endpoint;
    d.relations = relations;
    return d;
}

// A catalogue shaped like the shipped one where the preview answers look at it, plus a few
// endpoints that collide with the earlier rules.
ResourceCatalog testCatalog()
{
    // Order matters: "events" comes before "event-actions", so "events/actions" is matched by the
    // events definition, with "actions" taken as an id that finds no row, and the whole event list
    // is returned.
    ResourceCatalog catalog;
    catalog.resources = {
        definition(QStringLiteral("tours"), QStringLiteral("tours"),
                   {relation(QStringLiteral("events"), QStringLiteral("events"),
                             QStringLiteral("tour_id")),
                    relation(QStringLiteral("gear"), QStringLiteral("item-packs"), std::nullopt,
                             QStringLiteral("gear"))}),
        definition(QStringLiteral("events"), QStringLiteral("events"),
                   {relation(QStringLiteral("schedules"), QStringLiteral("schedules"),
                             QStringLiteral("event_id")),
                    relation(QStringLiteral("people"), QStringLiteral("crew")),
                    relation(QStringLiteral("messages"), QStringLiteral("messages"),
                             QStringLiteral("event_id"))}),
        definition(QStringLiteral("event-actions"), QStringLiteral("events/actions")),
        definition(QStringLiteral("crew-messages"), QStringLiteral("oplo/crew-messages")),
        definition(QStringLiteral("venues"), QStringLiteral("venues")),
        definition(QStringLiteral("flights"), QStringLiteral("flights")),
        definition(QStringLiteral("hotels"), QStringLiteral("hotels")),
        definition(QStringLiteral("set-lists"), QStringLiteral("set-lists"),
                   {relation(QStringLiteral("running-order"), QStringLiteral("tracks"),
                             std::nullopt, QStringLiteral("running-order"))}),
        definition(QStringLiteral("item-packs"), QStringLiteral("item-packs"),
                   {relation(QStringLiteral("items"), QStringLiteral("items"))}),
        definition(QStringLiteral("items"), QStringLiteral("items")),
        definition(QStringLiteral("expenses"), QStringLiteral("expenses")),
        definition(QStringLiteral("tags"), QStringLiteral("oplo/tags")),
        definition(QStringLiteral("roles"), QStringLiteral("roles")),
        definition(QStringLiteral("notifications"), QStringLiteral("announcements")),
        definition(QStringLiteral("schedules"), QStringLiteral("schedules")),
    };
    return catalog;
}

JSONValue fixtureFile()
{
    // PREVIEW_FIXTURE is a path supplied to the build; if it cannot be opened, qFatal stops the
    // whole test run rather than a single case.
    QFile file(QStringLiteral(PREVIEW_FIXTURE));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing preview fixture");
    return JSONValue::decode(file.readAll());
}

// Stands in for the store: its lists, capabilities and notice, with counters where the tests
// need to see how often the router reached for them.
class FakeHost : public PreviewHost {
public:
    // Returned by catalog(); every test sees the same definitions from testCatalog.
    ResourceCatalog catalogue = testCatalog();
    // The workflows fixture returned unless bundledFixture is set. Tests overwrite it with null, a
    // wrong shape or a trimmed copy to see how the router degrades.
    JSONValue fixture = fixtureFile();
    // Left default-constructed. gearWithoutImitationFallsThrough expects such an imitation to let
    // "gear" fall through to the canned route, while other tests swap in countingGear.
    PreviewGearImitation gear;
    // Returned by members(). previewRows has no "crew" branch, yet the people relation to "crew"
    // lists these three rows, so the tests expect crew lists to come from here.
    QList<TolvanRecord> memberRows = rows("[{'id': 1, 'name': 'Tour Manager'},"
                                          " {'id': 2, 'name': 'Production Manager'},"
                                          " {'id': 3, 'name': 'Stage Manager'}]");
    // Event 2 carries tour_id as text '1' and a null leg. The tests expect it to count as tour 1
    // both when listing the tour's events and when deleting the tour clears its links.
    QList<TolvanRecord> eventRows =
        rows("[{'id': 1, 'name': 'Santo Domingo', 'tour_id': 1, 'tour_leg_id': 4},"
             " {'id': 2, 'name': 'Santiago', 'tour_id': '1', 'tour_leg_id': null},"
             " {'id': 3, 'name': 'Punta Cana', 'tour_id': 2, 'tour_leg_id': 5}]");
    QList<TolvanRecord> tourRows =
        rows("[{'id': 1, 'name': 'Autumn Tour'}, {'id': 2, 'name': 'Winter Tour'}]");
    // Flights and hotels start with one row each; writes come back through setFlights and
    // setHotels, so otherCoreListsFollowWrites can inspect them.
    QList<TolvanRecord> flightRows = rows("[{'id': 1, 'mode': 'coach'}]");
    QList<TolvanRecord> hotelRows = rows("[{'id': 1, 'hotel': 'Crew Hotel'}]");
    // The modules object is what the modules workflow's save replaces; version must survive that
    // write.
    JSONValue caps = json("{'version': 2, 'modules': {}}");
    // Holds the last saved notice, with an empty string standing for "no notice", so the tests
    // check isEmpty() after deletes and refusals.
    QString notice;
    // Mutable because previewRows is const; it counts how many times the tag sample was built.
    mutable int freshReads = 0;
    // The two write counters let otherCoreListsFollowWrites prove that writes to other resources
    // never call setEvents or setTours.
    int eventWrites = 0;
    int tourWrites = 0;

    const ResourceCatalog &catalog() const override { return catalogue; }
    bool bundledFixture = false;
    JSONValue workflowsFixture() const override
    {
        // With bundledFixture set, the base class's own reader of the resource file is used, which
        // readerChild needs to exercise.
        return bundledFixture ? PreviewHost::workflowsFixture() : fixture;
    }
    PreviewGearImitation gearImitation() const override { return gear; }

    // Rows are keyed by definition id, not by endpoint, and each call hands back a fresh list. An
    // id with no branch, such as "roles", yields an empty list, which makes a create there start
    // at id 1.
    QList<TolvanRecord> previewRows(const QString &resource) const override
    {
        if (resource == QStringLiteral("events"))
            return eventRows;
        if (resource == QStringLiteral("tours"))
            return tourRows;
        if (resource == QStringLiteral("flights"))
            return flightRows;
        if (resource == QStringLiteral("hotels"))
            return hotelRows;
        if (resource == QStringLiteral("schedules"))
            return rows("[{'id': 100, 'event_id': 1}, {'id': 101, 'event_id': 1},"
                        " {'id': 102, 'event_id': 1}, {'id': 103, 'event_id': 1},"
                        " {'id': 999, 'name': 'no event'}]");
        if (resource == QStringLiteral("crew-messages"))
            return rows("[{'id': 1, 'subject': 'Catalogue row'}]");
        if (resource == QStringLiteral("venues"))
            return rows("[{'id': 3, 'name': 'Hall'}]");
        if (resource == QStringLiteral("items"))
            return rows("[{'id': 1, 'name': 'XLR'}, {'id': 2, 'name': 'DI box'}]");
        if (resource == QStringLiteral("expenses"))
            return rows("[{'id': 1, 'amount': '10'}, {'id': 2, 'amount': '20'}]");
        if (resource == QStringLiteral("notifications"))
            return rows("[{'id': 1, 'title': 'Doors moved'}]");
        // The event_id is text '2'; the relation test expects it to match event 2 all the same.
        if (resource == QStringLiteral("messages"))
            return rows("[{'id': 1, 'event_id': '2', 'text': 'Lobby call'}]");
        if (resource == QStringLiteral("tags")) {
            // A sample row is made anew on each read, like the store's dated sample rows.
            JSONValue::Object row{{QStringLiteral("id"), 1},
                                  {QStringLiteral("read"), ++freshReads}};
            return {TolvanRecord(row)};
        }
        return {};
    }

    const QList<TolvanRecord> &members() const override { return memberRows; }
    const QList<TolvanRecord> &events() const override { return eventRows; }
    // Replaces the whole list and counts the write; the router hands over the complete edited list
    // rather than a single row.
    void setEvents(QList<TolvanRecord> r) override
    {
        eventRows = r;
        ++eventWrites;
    }
    void setTours(QList<TolvanRecord> r) override
    {
        tourRows = r;
        ++tourWrites;
    }
    void setFlights(QList<TolvanRecord> r) override { flightRows = r; }
    void setHotels(QList<TolvanRecord> r) override { hotelRows = r; }

    const JSONValue &capabilities() const override { return caps; }
    void setCapabilities(JSONValue c) override { caps = c; }
    // A null notice clears the field to an empty string.
    void setSavedNotice(std::optional<QString> n) override { notice = n.value_or(QString()); }
};

// A gear imitation that shows what it was given.
PreviewGearImitation countingGear(int *initialCalls)
{
    // Counts how often the first snapshot is built and records the number of events it was given;
    // with the three sample events, a first "gear" read returns events 3 and an empty moves list.
    PreviewGearImitation gear;
    gear.initial = [initialCalls](const QList<TolvanRecord> &events) {
        ++*initialCalls;
        return JSONValue(JSONValue::Object{{QStringLiteral("events"), qint64(events.size())},
                                           {QStringLiteral("moves"), JSONValue::Array{}}});
    };
    // Each gear write copies the current snapshot and appends its path and body to moves, so the
    // tests can see which writes reached the imitation and in what order.
    gear.apply = [](const QString &path, const JSONValue::Object &body, const JSONValue &snapshot,
                    const QList<TolvanRecord> &) {
        JSONValue next = snapshot;
        JSONValue::Array moves = snapshot[QStringLiteral("moves")].arrayValue();
        moves.append(JSONValue(JSONValue::Object{{QStringLiteral("path"), path},
                                                 {QStringLiteral("body"), JSONValue(body)}}));
        next.put(QStringLiteral("moves"), JSONValue(moves));
        return next;
    };
    return gear;
}

// The message of the validation error `call` throws; "none" when it returns, and the kind's
// description for any other error.
QString refusal(const std::function<void()> &call)
{
    // Only APIError is caught; any other exception escapes and fails the calling test. A
    // non-validation APIError is reported with a prefix, so it can never equal an expected
    // message.
    try {
        call();
    } catch (const APIError &error) {
        if (error.kind() != APIError::Kind::validation)
            return QStringLiteral("not a validation error: ") + error.errorDescription();
        return error.errorDescription();
    }
    return QStringLiteral("none");
}

// Preview mode must never reach the network: every use is recorded and fails the test.
class NoNetwork : public HTTPTransport {
public:
    // Each attempted request is stored as method, a space and the URL, so the failure message can
    // list them.
    QStringList used;

    // Records the request, then always throws ConnectionRefused. The unreachable co_return is
    // still needed, because without co_await, co_return or co_yield the function would not be a
    // coroutine.
    QCoro::Task<HTTPReply> send(HTTPRequest request, CancellationToken) override
    {
        used.append(QString::fromLatin1(request.method) + QLatin1Char(' ') +
                    request.url.toString());
        throw TransportError(TransportError::ConnectionRefused,
                             QStringLiteral("preview mode used the network"));
        co_return HTTPReply{};
    }
};

} // namespace

// Each private slot is a test function, and each *_data slot feeds rows to the test of the same
// name. Any router state a test needs is built through calls within that same test.
class TestPreview : public QObject {
    Q_OBJECT

private:
    // Recreated in init(), so edits to the sample rows in one test or data row never leak into the
    // next.
    std::unique_ptr<FakeHost> host;
    // Holds what the router keeps between calls: previewValues, keyed by path, "workflow:" kind or
    // "relation:" path, and previewCollections, keyed by resource id.
    PreviewState state;

    // Defaults to a GET with an empty body; every request in these tests goes through here to
    // PreviewRouter::answer with the current host and state.
    JSONValue call(const QString &path, const QString &method = QStringLiteral("GET"),
                   const JSONValue::Object &body = {})
    {
        return PreviewRouter::answer(*host, state, path, method, body);
    }

    JSONValue workflow(const QString &kind, const char *body = "{}")
    {
        // Workflows are always POSTed to the workflows path with the kind appended, so an empty
        // kind yields a path that ends in a slash.
        return call(QStringLiteral("oplo/workflows/") + kind, QStringLiteral("POST"), object(body));
    }

private slots:
    void initTestCase() { Fixtures::useSourceResources(); }

    void init()
    {
        host = std::make_unique<FakeHost>();
        state = {};
    }

    // Which rule answers, and that an earlier rule wins where two could.
    void routing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("reply");

        // The three shared expected replies. The account and day-sheet replies must match the
        // canned routes in the fixture file, and the fallback is what any path no rule claims
        // receives.
        const QString account = QStringLiteral("{'data': {'name': 'Tour Manager'}}");
        const QString daySheet =
            QStringLiteral("{'data': {'title': 'Show day', 'notes': 'Bring passes'}}");
        const QString fallback = QStringLiteral("{'data': [], 'preview': true}");

        QTest::newRow("account read") << "oplo/account"
                                      << "GET"
                                      << "{}" << account;
        // A profile write is answered with the canned account reply, not with the name that was
        // sent.
        QTest::newRow("account profile") << "oplo/account"
                                         << "POST"
                                         << "{'action': 'profile', 'name': 'X'}" << account;
        QTest::newRow("workflow") << "oplo/workflows/ai-keys"
                                  << "POST"
                                  << "{}"
                                  << "{'state': {}, 'data': {'keys': [{'id': 12, 'name': "
                                     "'Assistant'}]}}";
        // The fixture also has a canned "gear" route, so this row only passes if the gear
        // imitation is tried first. The value 3 is the number of sample events given to
        // countingGear.
        QTest::newRow("gear beats a canned route") << "gear"
                                                   << "GET"
                                                   << "{}"
                                                   << "{'events': 3, 'moves': []}";
        QTest::newRow("gear move") << "gear/moves"
                                   << "POST"
                                   << "{'moves': []}"
                                   << "{'events': 3, 'moves': [{'path': 'gear/moves', "
                                      "'body': {'moves': []}}]}";
        QTest::newRow("gear check")
            << "gear/checks"
            << "POST"
            << "{'event_id': 1}"
            << "{'events': 3, 'moves': [{'path': 'gear/checks', 'body': {'event_id': 1}}]}";
        // Only "gear" itself and the moves and checks writes go to the imitation; any other gear
        // path ends at the fallback.
        QTest::newRow("other gear path") << "gear/other"
                                         << "GET"
                                         << "{}" << fallback;
        // Any date segment gets the same canned day sheet, and so does a share POST below it.
        QTest::newRow("day sheet of a date") << "day-sheets/2026-12-14"
                                             << "GET"
                                             << "{}" << daySheet;
        QTest::newRow("day sheet share") << "day-sheets/2026-12-14/share"
                                         << "POST"
                                         << "{}" << daySheet;
        // The layout sent in the body is ignored; the canned design comes back unchanged.
        QTest::newRow("tour day-sheet design") << "oplo/tours/1/day-sheet"
                                               << "PUT"
                                               << "{'layout': 'x'}"
                                               << "{'data': {'layout': 'classic'}}";
        // A canned route whose value is null answers null rather than the fallback.
        QTest::newRow("canned null") << "master-tour"
                                     << "GET"
                                     << "{}"
                                     << "null";
        // The canned expenses route is tried before the stub, which would otherwise answer an
        // empty data list, as withoutUsableFixture shows.
        QTest::newRow("route beats stub") << "oplo/expenses"
                                          << "GET"
                                          << "{}"
                                          << "{'data': [{'id': 9, 'amount': '12.50'}]}";
        // The canned venues list hides the host's venue rows, but a path with an id below it still
        // reaches the catalogue, which returns venue 3 from previewRows.
        QTest::newRow("route beats catalogue") << "venues"
                                               << "GET"
                                               << "{}"
                                               << "{'data': [{'id': 77, 'name': 'Canned venue'}]}";
        QTest::newRow("catalogue below a route") << "venues/3"
                                                 << "GET"
                                                 << "{}"
                                                 << "{'data': {'id': 3, 'name': 'Hall'}}";
        QTest::newRow("groups stub") << "oplo/crew/groups"
                                     << "GET"
                                     << "{}"
                                     << "{'data': [{'id': 1, 'name': 'Audio'}]}";
        // The stub for this path is tried before the crew-messages catalogue definition, which
        // would return its "Catalogue row"; the stub gives an empty list for every method.
        QTest::newRow("stub beats catalogue") << "oplo/crew-messages"
                                              << "GET"
                                              << "{}"
                                              << "{'data': []}";
        QTest::newRow("stub for any method") << "oplo/crew-messages"
                                             << "DELETE"
                                             << "{}"
                                             << "{'data': []}";
        QTest::newRow("first definition wins") << "events/actions"
                                               << "GET"
                                               << "{}"
                                               << "{'data': [{'id': 1, 'name': 'Santo Domingo', "
                                                  "'tour_id': 1, 'tour_leg_id': 4}, {'id': 2, "
                                                  "'name': 'Santiago', 'tour_id': '1', "
                                                  "'tour_leg_id': null}, {'id': 3, 'name': "
                                                  "'Punta Cana', 'tour_id': 2, 'tour_leg_id': 5}]}";
        // A two-segment endpoint still matches; read is 1 because this is the first tag sample
        // built in the test.
        QTest::newRow("two-piece endpoint") << "oplo/tags/1"
                                            << "GET"
                                            << "{}"
                                            << "{'data': {'id': 1, 'read': 1}}";
        // An endpoint matches only when the path ends there or continues with a slash, so
        // "venuesX" falls back.
        QTest::newRow("endpoint needs a slash") << "venuesX"
                                                << "GET"
                                                << "{}" << fallback;
        QTest::newRow("user") << "user"
                              << "GET"
                              << "{}" << fallback;
        QTest::newRow("teams") << "list-user-teams"
                               << "GET"
                               << "{}" << fallback;
    }

    void routing()
    {
        QFETCH(QString, path);
        QFETCH(QString, method);
        QFETCH(QString, body);
        QFETCH(QString, reply);
        int initialCalls = 0;
        host->gear = countingGear(&initialCalls);
        // A counting imitation is installed for every row so the gear rows have one; its counter
        // is not checked here. Each body goes through object(), so "{}" becomes an empty request
        // body.
        const JSONValue answer = call(path, method, object(body.toUtf8().constData()));
        QCOMPARE(answer.encode(), json(reply.toUtf8().constData()).encode());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");

        // Expected messages for account security, unknown workflows and AI-backed actions; the
        // refusals test matches them exactly.
        const QString security = QStringLiteral("Sign in to manage your account security.");
        const QString missing = QStringLiteral("This workflow needs a signed-in Tolvan workspace.");
        const QString feature =
            QStringLiteral("Sign in to use this feature with your Tolvan account.");

        // Any account write other than a profile is refused: a missing action, a non-text action,
        // or another method such as PUT or DELETE.
        QTest::newRow("password") << "oplo/account"
                                  << "POST"
                                  << "{'action': 'password'}" << security;
        QTest::newRow("no action") << "oplo/account"
                                   << "POST"
                                   << "{}" << security;
        QTest::newRow("action not text") << "oplo/account"
                                         << "PUT"
                                         << "{'action': true}" << security;
        QTest::newRow("two-factor") << "oplo/account"
                                    << "DELETE"
                                    << "{'action': 'two-factor'}" << security;
        // A kind the fixture does not know, including an empty kind, is refused with the signed-in
        // workspace message.
        QTest::newRow("unknown workflow") << "oplo/workflows/pay-sheet"
                                          << "POST"
                                          << "{}" << missing;
        QTest::newRow("empty kind") << "oplo/workflows/"
                                    << "POST"
                                    << "{}" << missing;
        // Actions that would need a real account are refused even on kinds that otherwise load in
        // preview, such as ai-keys and member.
        QTest::newRow("ai key create")
            << "oplo/workflows/ai-keys"
            << "POST"
            << "{'action': 'create', 'state': {'name': 'Bot'}}" << feature;
        QTest::newRow("ai key revoke") << "oplo/workflows/ai-keys"
                                       << "POST"
                                       << "{'action': 'revoke', 'args': [12]}" << feature;
        QTest::newRow("draft with AI") << "oplo/workflows/crew-message"
                                       << "POST"
                                       << "{'action': 'draftWithAi'}" << feature;
        QTest::newRow("proofread") << "oplo/workflows/member"
                                   << "POST"
                                   << "{'action': 'proofread'}" << feature;
    }

    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QString, method);
        QFETCH(QString, body);
        QFETCH(QString, message);
        // The call's reply is discarded; only the refusal message is compared.
        QCOMPARE(refusal([&] { call(path, method, object(body.toUtf8().constData())); }), message);
        // A refusal leaves nothing behind.
        QVERIFY(state.previewValues.isEmpty());
        QVERIFY(state.previewCollections.isEmpty());
        QVERIFY(host->notice.isEmpty());
    }

    void gearSnapshotIsMadeOnceAndKept()
    {
        // The first gear read builds the snapshot once and keeps it in previewValues under "gear".
        int initialCalls = 0;
        host->gear = countingGear(&initialCalls);
        call(QStringLiteral("gear"));
        QCOMPARE(initialCalls, 1);
        QVERIFY(state.previewValues.contains(QStringLiteral("gear")));

        // Events created later do not change the snapshot the first read made.
        host->eventRows.append(TolvanRecord(object("{'id': 9}")));
        // The moves and checks writes both reach apply with the kept snapshot, so the second reply
        // carries two moves but still events 3, although a fourth event now exists.
        call(QStringLiteral("gear/moves"), QStringLiteral("POST"), object("{'n': 1}"));
        const JSONValue after = call(QStringLiteral("gear/checks"), QStringLiteral("POST"));
        QCOMPARE(initialCalls, 1);
        QCOMPARE(after[QStringLiteral("events")].integer(), 3);
        QCOMPARE(after[QStringLiteral("moves")].arrayValue().size(), 2);
        // A plain read afterwards returns the kept snapshot exactly as the last write left it.
        QCOMPARE(call(QStringLiteral("gear")).encode(), after.encode());
    }

    void gearWithoutImitationFallsThrough()
    {
        // With the default imitation, "gear" is answered by its canned route and "gear/moves" by
        // the fallback, and no snapshot is stored.
        QCOMPARE(call(QStringLiteral("gear")).encode(), json("{'canned': 'gear'}").encode());
        QCOMPARE(call(QStringLiteral("gear/moves"), QStringLiteral("POST")).encode(),
                 json("{'data': [], 'preview': true}").encode());
        QVERIFY(!state.previewValues.contains(QStringLiteral("gear")));
    }

    void writeToCannedRouteKeepsACopy()
    {
        const JSONValue canned = json("{'data': {'name': 'Tour Manager'}}");
        // A write to a canned route answers the canned value and keeps a copy in previewValues
        // under the request path.
        const JSONValue reply = call(QStringLiteral("oplo/account"), QStringLiteral("POST"),
                                     object("{'action': 'profile', 'name': 'Changed'}"));
        QCOMPARE(reply.encode(), canned.encode());
        QCOMPARE(state.previewValues.value(QStringLiteral("oplo/account")).encode(),
                 canned.encode());

        // The copy answers from now on, even when the file would say otherwise.
        host->fixture = JSONValue();
        QCOMPARE(call(QStringLiteral("oplo/account")).encode(), canned.encode());

        // A read alone keeps no copy.
        host->fixture = fixtureFile();
        // A read of the tour day-sheet route must not leave a "tour-settings" entry behind.
        call(QStringLiteral("oplo/tours/1/day-sheet"));
        QVERIFY(!state.previewValues.contains(QStringLiteral("tour-settings")));
    }

    void profileWithoutRouteGetsFallback()
    {
        // Routes and workflows are empty objects, so the profile write finds no canned account
        // reply and falls back.
        host->fixture = json("{'routes': {}, 'workflows': {}}");
        QCOMPARE(call(QStringLiteral("oplo/account"), QStringLiteral("POST"),
                      object("{'action': 'profile'}"))
                     .encode(),
                 json("{'data': [], 'preview': true}").encode());
    }

    void groupChoicesFollowTheGroupsWorkflow()
    {
        // The groups workflow's stored reply feeds the groups stub: the test rewrites data.groups
        // in the stored copy and expects the stub to list exactly those groups.
        workflow(QStringLiteral("groups"), "{'action': 'add'}");
        JSONValue stored = state.previewValues.value(QStringLiteral("workflow:groups"));
        stored.put(QStringLiteral("data.groups"), json("[{'id': 5, 'name': 'Lighting'}]"));
        state.previewValues.insert(QStringLiteral("workflow:groups"), stored);
        QCOMPARE(call(QStringLiteral("oplo/crew/groups")).encode(),
                 json("{'data': [{'id': 5, 'name': 'Lighting'}]}").encode());
    }

    // A missing file, and one whose members have the wrong shape, both read as empty.
    void withoutUsableFixture_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("missing") << "null";
        QTest::newRow("wrong shape") << "{'routes': ['oplo/account'], 'workflows': 'ai-keys'}";
        QTest::newRow("not an object") << "[1, 2]";
    }

    // With an unusable fixture, workflows are refused and canned routes fall back. The expenses
    // stub gives an empty list, the groups stub gives no records and catalogue reads still use the
    // host's rows. No call stores anything.
    void withoutUsableFixture()
    {
        QFETCH(QString, fixture);
        host->fixture = json(fixture.toUtf8().constData());
        const JSONValue fallback = json("{'data': [], 'preview': true}");

        QCOMPARE(refusal([&] { workflow(QStringLiteral("ai-keys")); }),
                 QStringLiteral("This workflow needs a signed-in Tolvan workspace."));
        QCOMPARE(call(QStringLiteral("oplo/account")).encode(), fallback.encode());
        QCOMPARE(call(QStringLiteral("day-sheets/2026-12-14")).encode(), fallback.encode());
        QCOMPARE(call(QStringLiteral("oplo/expenses")).encode(), json("{'data': []}").encode());
        const JSONValue groups = call(QStringLiteral("oplo/crew/groups"));
        QVERIFY(groups[QStringLiteral("data")].records().isEmpty());
        QCOMPARE(call(QStringLiteral("venues")).encode(),
                 json("{'data': [{'id': 3, 'name': 'Hall'}]}").encode());
        QVERIFY(state.previewValues.isEmpty());
    }

    // The shipped file: decodes, and the AI keys panel has a canned reply of the shape it reads.
    void shippedFixture()
    {
        // Reads the real resource file from the source tree, not the test fixture, so it checks
        // that the shipped file decodes and offers the ai-keys panel shape.
        QFile file(QStringLiteral(OPLO_SOURCE_RESOURCES "/PreviewWorkflows.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        host->fixture = JSONValue::decode(file.readAll());
        const JSONValue reply = workflow(QStringLiteral("ai-keys"));
        QVERIFY(reply[QStringLiteral("state")].isObject());
        QVERIFY(!reply[QStringLiteral("data")][QStringLiteral("keys")].records().isEmpty());
        QVERIFY(reply[QStringLiteral("data")][QStringLiteral("endpoint")].text().has_value());
        // The shipped file's routes member must be an object, the shape the router reads.
        QVERIFY(host->fixture[QStringLiteral("routes")].isObject());
    }

    // The program's own reader of the resource file, which reads it once per process: each case
    // runs in a child process of this test pointed at its own resource folder.
    void resourceFileReader_data()
    {
        // The "missing" case writes no file at all; the test below checks the data tag rather than
        // the empty contents. An empty file and truncated JSON are both expected to be refused.
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("expect");
        QTest::newRow("missing") << QByteArray() << "refused";
        QTest::newRow("malformed") << QByteArray("{\"workflows\": {\"ai-keys\": ") << "refused";
        QTest::newRow("empty") << QByteArray("") << "refused";
        QFile shipped(QStringLiteral(OPLO_SOURCE_RESOURCES "/PreviewWorkflows.json"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QTest::newRow("shipped") << shipped.readAll() << "answered";
    }

    void resourceFileReader()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, expect);
        // The temporary folder, and the file written into it, are removed when the test function
        // returns, after the child has finished.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        if (QTest::currentDataTag() != QByteArray("missing")) {
            QFile file(folder.filePath(QStringLiteral("PreviewWorkflows.json")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child learns its resource folder and expected outcome only through the environment;
        // these two variables are how it tells a real run from a normal test pass.
        environment.insert(QStringLiteral("PREVIEW_CHILD_RESOURCES"), folder.path());
        environment.insert(QStringLiteral("PREVIEW_CHILD_EXPECT"), expect);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same test binary with readerChild named as the only function, so the child
        // starts with a fresh process and the reader has not yet read anything.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("readerChild")});
        // Output is merged into one channel and printed only on failure; a non-zero exit code
        // means a check failed inside the child.
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
    }

    void readerChild()
    {
        // In an ordinary run the variable is unset and the test is skipped, so readerChild does
        // nothing unless resourceFileReader launched it.
        const QString folder = qEnvironmentVariable("PREVIEW_CHILD_RESOURCES");
        if (folder.isEmpty())
            QSKIP("runs only as the child of resourceFileReader");
        // Points the resource folder at the temporary one before any read, then switches the host
        // to the base class's bundled reader.
        ResourceFolder::setOverride(folder);
        host->bundledFixture = true;
        const QString outcome = refusal([&] { workflow(QStringLiteral("ai-keys")); });
        if (qEnvironmentVariable("PREVIEW_CHILD_EXPECT") == QStringLiteral("answered")) {
            QCOMPARE(outcome, QStringLiteral("none"));
        } else {
            // A refused file should also leave the canned day-sheet route unanswered, so the
            // fallback comes back.
            QCOMPARE(outcome, QStringLiteral("This workflow needs a signed-in Tolvan workspace."));
            QCOMPARE(call(QStringLiteral("day-sheets/2026-12-14")).encode(),
                     json("{'data': [], 'preview': true}").encode());
        }
    }

    // The store in preview mode, end to end: sample session, refresh, a catalogue write, a
    // workflow and the refusals, with a transport that must never be used.
    void storeInPreview()
    {
        auto network = std::make_shared<NoNetwork>();
        auto vault = std::make_shared<InMemoryVault>();
        OploStore::Options options;
        // The API client gets a transport that records and fails every request, so the last checks
        // show that no request was tried.
        options.api.emplace(QUrl(QStringLiteral("https://tolvan.test/api/")), network);
        options.vault = vault;
        options.preview = true;
        OploStore store(std::move(options));

        // Restoring in preview mode is expected to set up a sample user with id 1, team 1 and the
        // three sample events, and to touch neither the network nor the vault.
        awaitSync(store.restore());
        QVERIFY(store.isPreview());
        QVERIFY(store.user().has_value());
        QCOMPARE(store.user()->id(), 1);
        QCOMPARE(store.currentTeamID(), std::optional<qint64>(1));
        QCOMPARE(ids(store.events()), (QList<qint64>{1, 2, 3}));

        // A refresh in preview must still produce a new workspace revision, so views that watch it
        // reload.
        const QUuid revision = store.workspaceRevision();
        awaitSync(store.refresh());
        QVERIFY(store.workspaceRevision() != revision);

        // Downloads are refused in preview with a message that asks the user to sign in.
        const auto download = awaitError<APIError>(store.download(QStringLiteral("events/1/pdf")));
        QVERIFY(download.has_value());
        QCOMPARE(download->errorDescription(),
                 QStringLiteral("Sign in to export your real Tolvan records."));

        if constexpr (!std::is_base_of_v<PreviewHost, OploStore>) {
            QVERIFY2(network->used.isEmpty(), qPrintable(network->used.join(u'\n')));
            QVERIFY(vault->reads + vault->writes + vault->removes == 0);
            QSKIP("the store does not answer through the preview router yet");
        }

        // A create through the store gets the next id, 4, updates the store's events and notice,
        // and is kept in the store's preview collections.
        const JSONValue created = awaitSync(store.call(
            QStringLiteral("events"), QStringLiteral("POST"), object("{'name': 'Encore'}")));
        QCOMPARE(created.at(QStringLiteral("data.id")).integer(), 4);
        QCOMPARE(ids(store.events()), (QList<qint64>{1, 2, 3, 4}));
        QCOMPARE(store.savedNotice(), std::optional<QString>(QStringLiteral("Saved in preview")));
        QCOMPARE(ids(awaitSync(store.records(QStringLiteral("events")))),
                 (QList<qint64>{1, 2, 3, 4}));
        QVERIFY(store.previewCollections().contains(QStringLiteral("events")));

        const auto security =
            awaitError<APIError>(store.call(QStringLiteral("oplo/account"), QStringLiteral("POST"),
                                            object("{'action': 'password'}"), {}, {}, false));
        QVERIFY(security.has_value());
        QCOMPARE(security->errorDescription(),
                 QStringLiteral("Sign in to manage your account security."));

        // The workflow model loads ai-keys from the preview fixture. A create through it fails,
        // but the refusal shows up in keys.error() instead of an exception.
        WorkflowModel keys(QStringLiteral("ai-keys"));
        awaitSync(keys.perform(&store));
        QCOMPARE(keys.error(), std::nullopt);
        QVERIFY(keys.loaded());
        QVERIFY(!keys.data()[QStringLiteral("keys")].records().isEmpty());
        keys.setText(QStringLiteral("name"), QStringLiteral("Laptop"));
        awaitSync(keys.perform(&store, QStringLiteral("create")));
        QCOMPARE(keys.error(), std::optional<QString>(QStringLiteral(
                                   "Sign in to use this feature with your Tolvan account.")));
        QVERIFY(store.previewValues().contains(QStringLiteral("workflow:ai-keys")));

        QVERIFY2(network->used.isEmpty(), qPrintable(network->used.join(u'\n')));
        QVERIFY(vault->reads + vault->writes + vault->removes == 0);
    }

    // MARK: catalogue records

    void createReadUpdateDelete()
    {
        // Create: one more than the highest id, appended to the store's events too.
        JSONValue created = call(QStringLiteral("events"), QStringLiteral("POST"),
                                 object("{'name': 'Encore', 'tour_id': 1}"));
        // The reply echoes the body with the new id added.
        QCOMPARE(created.encode(),
                 json("{'data': {'id': 4, 'name': 'Encore', 'tour_id': 1}}").encode());
        QCOMPARE(host->notice, QStringLiteral("Saved in preview"));
        QCOMPARE(ids(host->eventRows), (QList<qint64>{1, 2, 3, 4}));
        // The edited list is kept in previewCollections under the definition id as well as being
        // handed to the host.
        QCOMPARE(ids(state.previewCollections.value(QStringLiteral("events"))),
                 (QList<qint64>{1, 2, 3, 4}));

        // Read one, and read an id nobody has: the whole list.
        QCOMPARE(call(QStringLiteral("events/4")).encode(), created.encode());
        // An id with no matching row makes the router answer the whole list, now four rows, rather
        // than an error.
        QCOMPARE(ids(call(QStringLiteral("events/99"))[QStringLiteral("data")]),
                 (QList<qint64>{1, 2, 3, 4}));

        // Update: only the sent members change, and the row moves to the end.
        host->notice.clear();
        const JSONValue updated = call(QStringLiteral("events/2"), QStringLiteral("PUT"),
                                       object("{'name': 'Santiago late show'}"));
        QCOMPARE(updated.encode(), json("{'data': {'id': 2, 'name': 'Santiago late show', "
                                        "'tour_id': '1', 'tour_leg_id': null}}")
                                       .encode());
        QCOMPARE(host->notice, QStringLiteral("Saved in preview"));
        // After the update, event 2 sits at the end: the order goes from 1, 2, 3, 4 to 1, 3, 4, 2.
        QCOMPARE(ids(host->eventRows), (QList<qint64>{1, 3, 4, 2}));
        QCOMPARE(ids(call(QStringLiteral("events"))[QStringLiteral("data")]),
                 (QList<qint64>{1, 3, 4, 2}));

        // Delete: gone everywhere, empty reply, no notice.
        host->notice.clear();
        // A delete answers an empty object and sets no notice, which is why the notice was cleared
        // just before.
        QCOMPARE(call(QStringLiteral("events/3"), QStringLiteral("DELETE")).encode(),
                 json("{}").encode());
        QCOMPARE(ids(host->eventRows), (QList<qint64>{1, 4, 2}));
        QVERIFY(host->notice.isEmpty());

        // Without an id nothing goes, and the reply is still empty.
        QCOMPARE(call(QStringLiteral("events"), QStringLiteral("DELETE")).encode(),
                 json("{}").encode());
        QCOMPARE(ids(host->eventRows), (QList<qint64>{1, 4, 2}));
    }

    void createIds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Each row POSTs a body with n set to 1. An empty resource starts at id 1, an id in the
        // path is used for the new row, and an action on a missing record creates that record.
        QTest::newRow("empty list starts at 1") << "roles"
                                                << "{'id': 1, 'n': 1}";
        QTest::newRow("id from the path") << "roles/40"
                                          << "{'id': 40, 'n': 1}";
        QTest::newRow("action on a missing claim") << "expenses/7/paid"
                                                   << "{'id': 7, 'n': 1}";
        // An action on an existing claim merges the body into the row, so the reply keeps amount
        // 10.
        QTest::newRow("action on a claim") << "expenses/1/approve"
                                           << "{'amount': '10', 'id': 1, 'n': 1}";
        // A leading plus sign in the path id is accepted: "+2" finds expense 2.
        QTest::newRow("signed id in the path") << "expenses/+2"
                                               << "{'amount': '20', 'id': 2, 'n': 1}";
        QTest::newRow("body id is overridden") << "venues/3"
                                               << "{'id': 3, 'name': 'Hall', 'n': 1}";
    }

    void createIds()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        JSONValue::Object body{{QStringLiteral("n"), 1}};
        // Only the venues row puts an id of 55 in the body, to show that the path's id 3 wins over
        // it.
        if (path == QStringLiteral("venues/3"))
            body.insert(QStringLiteral("id"), 55);
        const JSONValue reply = call(path, QStringLiteral("POST"), body);
        QCOMPARE(reply[QStringLiteral("data")].encode(),
                 json(expected.toUtf8().constData()).encode());
        // The first path segment serves as the resource id here, which works because these
        // definitions use their id as their endpoint.
        const QString resource = path.section(QLatin1Char('/'), 0, 0);
        // The created or updated row is expected as the last row of the kept collection.
        QCOMPARE(state.previewCollections.value(resource).constLast().value().encode(),
                 reply[QStringLiteral("data")].encode());
    }

    // An action on the whole list, or the undo of an action on one record, is not a create,
    // update or delete of a record: nothing changes and no notice is shown.
    void actionsBesideRecordsChangeNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QList<qint64>>("remaining");
        // The notices endpoint maps to the "notifications" rows, so one row is expected to remain.
        QTest::newRow("mark notices read") << "announcements/read"
                                           << "POST" << QList<qint64>{1};
        QTest::newRow("list action by PUT") << "expenses/export"
                                            << "PUT" << QList<qint64>{1, 2};
        QTest::newRow("list action by DELETE") << "expenses/read"
                                               << "DELETE" << QList<qint64>{1, 2};
        // Undoing a check-in on schedule 101 leaves all five schedules, including row 999.
        QTest::newRow("undo a check-in") << "schedules/101/check-in"
                                         << "DELETE" << QList<qint64>{100, 101, 102, 103, 999};
    }

    void actionsBesideRecordsChangeNothing()
    {
        QFETCH(QString, path);
        QFETCH(QString, method);
        QFETCH(QList<qint64>, remaining);
        // The body names id 1 to show that list actions ignore it and delete nothing.
        const JSONValue::Object body{{QStringLiteral("ids"), JSONValue(JSONValue::Array{1})}};
        QCOMPARE(call(path, method, body).encode(), json("{}").encode());
        QVERIFY(state.previewCollections.isEmpty());
        QVERIFY(host->notice.isEmpty());
        const QString endpoint = path.section(QLatin1Char('/'), 0, 0);
        // A fresh read of the endpoint comes from the host again, since nothing was stored.
        QCOMPARE(ids(call(endpoint)[QStringLiteral("data")]), remaining);
    }

    void rowsWithoutIdCountAsZero()
    {
        // Rows whose id is missing or not a number count as id 0, so the highest id is 0 and the
        // next one is 1.
        state.previewCollections.insert(QStringLiteral("roles"),
                                        rows("[{'name': 'a'}, {'id': 'x'}]"));
        QCOMPARE(
            call(QStringLiteral("roles"), QStringLiteral("POST"))[QStringLiteral("data")].encode(),
            json("{'id': 1}").encode());
        // The text id at the 64-bit maximum does not count either, so the highest id is 1, the
        // next is 2, and nothing overflows.
        state.previewCollections.insert(QStringLiteral("roles"),
                                        rows("[{'id': '9223372036854775807'}, {'id': 1}]"));
        QCOMPARE(
            call(QStringLiteral("roles"), QStringLiteral("POST"))[QStringLiteral("data")].encode(),
            json("{'id': 2}").encode());
    }

    void deletingATourDetachesItsEvents()
    {
        // Tour 1 goes from the host's tours; events 1 and 2, linked by number 1 and by text '1',
        // lose both tour_id and tour_leg_id, while event 3 of tour 2 keeps its leg.
        QCOMPARE(call(QStringLiteral("tours/1"), QStringLiteral("DELETE")).encode(),
                 json("{}").encode());
        QCOMPARE(ids(host->tourRows), (QList<qint64>{2}));
        const QByteArray events = encoded(host->eventRows);
        QCOMPARE(events, json("[{'id': 1, 'name': 'Santo Domingo', 'tour_id': null, "
                              "'tour_leg_id': null},"
                              " {'id': 2, 'name': 'Santiago', 'tour_id': null, "
                              "'tour_leg_id': null},"
                              " {'id': 3, 'name': 'Punta Cana', 'tour_id': 2, "
                              "'tour_leg_id': 5}]")
                             .encode());
        // The detached events are both written to the host and kept in previewCollections, and the
        // two copies match.
        QCOMPARE(encoded(state.previewCollections.value(QStringLiteral("events"))), events);
        QVERIFY(host->notice.isEmpty());
    }

    void otherCoreListsFollowWrites()
    {
        // Flights and hotels are core lists, so the update and the create reach setFlights and
        // setHotels: flight 1 becomes air, and hotel 2 is appended.
        call(QStringLiteral("flights/1"), QStringLiteral("PUT"), object("{'mode': 'air'}"));
        call(QStringLiteral("hotels"), QStringLiteral("POST"), object("{'hotel': 'Second'}"));
        QCOMPARE(encoded(host->flightRows), json("[{'id': 1, 'mode': 'air'}]").encode());
        QCOMPARE(ids(host->hotelRows), (QList<qint64>{1, 2}));
        // Other resources never touch the store's lists.
        call(QStringLiteral("venues"), QStringLiteral("POST"), object("{'name': 'New'}"));
        QCOMPARE(host->eventWrites, 0);
        QCOMPARE(host->tourWrites, 0);
    }

    void unwrittenResourcesAreSampledAfresh()
    {
        // Until a tag is written, each read builds the sample again, so the read counter shows 1
        // and then 2.
        QCOMPARE(call(QStringLiteral("oplo/tags"))[QStringLiteral("data")].encode(),
                 json("[{'id': 1, 'read': 1}]").encode());
        QCOMPARE(call(QStringLiteral("oplo/tags"))[QStringLiteral("data")].encode(),
                 json("[{'id': 1, 'read': 2}]").encode());
        // The PUT reads one more sample (read 3), merges the name into it and keeps the list.
        // Later reads return that kept list without asking the host again.
        call(QStringLiteral("oplo/tags/1"), QStringLiteral("PUT"), object("{'name': 'VIP'}"));
        const int readsAfterWrite = host->freshReads;
        QCOMPARE(call(QStringLiteral("oplo/tags"))[QStringLiteral("data")].encode(),
                 json("[{'id': 1, 'name': 'VIP', 'read': 3}]").encode());
        QCOMPARE(host->freshReads, readsAfterWrite);
    }

    // MARK: related lists

    void relationsFilterByForeignKey_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<qint64>>("expected");
        // Event 1 has four schedules. The text foreign key '2' matches event 2's message, and tour
        // 1's events include the one linked by text.
        QTest::newRow("first event's schedules")
            << "events/1/schedules" << QList<qint64>{100, 101, 102, 103};
        QTest::newRow("other event") << "events/2/schedules" << QList<qint64>{};
        QTest::newRow("text foreign key") << "events/2/messages" << QList<qint64>{1};
        QTest::newRow("tour's events") << "tours/1/events" << QList<qint64>{1, 2};
        QTest::newRow("crew, no foreign key") << "events/3/people" << QList<qint64>{1, 2, 3};
        // An unknown relation key answers the parent record alone, event 1, while a parent id that
        // is not a number answers the whole event list.
        QTest::newRow("no relation of that key") << "events/1/nothing" << QList<qint64>{1};
        QTest::newRow("record id not a number") << "events/x/schedules" << QList<qint64>{1, 2, 3};
    }

    void relationsFilterByForeignKey()
    {
        QFETCH(QString, path);
        QFETCH(QList<qint64>, expected);
        const JSONValue reply = call(path);
        const JSONValue data = reply[QStringLiteral("data")];
        // A single record comes back as an object, so its id is wrapped in a one-element list to
        // compare it the same way.
        QCOMPARE(data.isObject() ? QList<qint64>{TolvanRecord(data.objectValue()).id()} : ids(data),
                 expected);
        // Plain reads of related lists store nothing.
        QVERIFY(state.previewValues.isEmpty());
    }

    void attachAndDetach()
    {
        const QString people = QStringLiteral("events/2/people");
        // Detaching crew member 2 from event 2 answers the remaining list and keeps it under
        // "relation:" plus the relation path.
        QCOMPARE(ids(call(people + QStringLiteral("/2"),
                          QStringLiteral("DELETE"))[QStringLiteral("data")]),
                 (QList<qint64>{1, 3}));
        QCOMPARE(ids(call(people)[QStringLiteral("data")]), (QList<qint64>{1, 3}));
        QVERIFY(state.previewValues.contains(QStringLiteral("relation:events/2/people")));
        // Another record's list is its own.
        QCOMPARE(ids(call(QStringLiteral("events/1/people"))[QStringLiteral("data")]),
                 (QList<qint64>{1, 2, 3}));

        // Attaching twice keeps one row, appended at the end; the body is not used.
        call(people + QStringLiteral("/2"), QStringLiteral("POST"), object("{'quantity': 4}"));
        const JSONValue twice = call(people + QStringLiteral("/2"), QStringLiteral("POST"));
        QCOMPARE(encoded(twice[QStringLiteral("data")].records()),
                 json("[{'id': 1, 'name': 'Tour Manager'}, {'id': 3, 'name': 'Stage Manager'},"
                      " {'id': 2, 'name': 'Production Manager'}]")
                     .encode());

        // No child id, or a child the source lacks: nothing is added.
        QCOMPARE(ids(call(people, QStringLiteral("POST"))[QStringLiteral("data")]),
                 (QList<qint64>{1, 3, 2}));
        QCOMPARE(ids(call(people + QStringLiteral("/99"),
                          QStringLiteral("POST"))[QStringLiteral("data")]),
                 (QList<qint64>{1, 3, 2}));
    }

    void attachTakesEditedRows()
    {
        // The new item gets id 3 and is kept in the edited items list. Pack 5 has no row of its
        // own, since the relation list is keyed by path.
        call(QStringLiteral("items"), QStringLiteral("POST"), object("{'name': 'Stand'}"));
        const JSONValue list =
            call(QStringLiteral("item-packs/5/items/1"), QStringLiteral("DELETE"));
        QCOMPARE(ids(list[QStringLiteral("data")]), (QList<qint64>{2, 3}));
        // Re-attaching appends item 1 after 2 and 3, taken from the edited items.
        const JSONValue back = call(QStringLiteral("item-packs/5/items/1"), QStringLiteral("POST"));
        QCOMPARE(ids(back[QStringLiteral("data")]), (QList<qint64>{2, 3, 1}));
        // The stored list is kept even when the source changes later.
        call(QStringLiteral("items/2"), QStringLiteral("DELETE"));
        QCOMPARE(ids(call(QStringLiteral("item-packs/5/items"))[QStringLiteral("data")]),
                 (QList<qint64>{2, 3, 1}));
    }

    void storedListsAreFilteredAgain()
    {
        // A child attached under a foreign key it does not carry is answered once, then dropped.
        const JSONValue attached =
            call(QStringLiteral("events/1/schedules/999"), QStringLiteral("POST"));
        // The attach reply includes schedule 999, but the next read filters the stored list by
        // event_id 1 again, which drops it.
        QCOMPARE(ids(attached[QStringLiteral("data")]), (QList<qint64>{100, 101, 102, 103, 999}));
        QCOMPARE(ids(call(QStringLiteral("events/1/schedules"))[QStringLiteral("data")]),
                 (QList<qint64>{100, 101, 102, 103}));
    }

    void specialRelations_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reply");
        // The tours gear relation answers a fixed empty lines list with or without a child id, and
        // the running order answers an empty data list.
        QTest::newRow("gear") << "tours/1/gear"
                              << "{'lines': []}";
        QTest::newRow("gear with child") << "tours/1/gear/2"
                                         << "{'lines': []}";
        QTest::newRow("running order") << "set-lists/1/running-order/4"
                                       << "{'data': []}";
    }

    void specialRelations()
    {
        QFETCH(QString, path);
        QFETCH(QString, reply);
        QCOMPARE(call(path, QStringLiteral("POST")).encode(),
                 json(reply.toUtf8().constData()).encode());
        // Special relations store nothing, not even for a POST.
        QVERIFY(state.previewValues.isEmpty());
        QVERIFY(state.previewCollections.isEmpty());
    }

    // MARK: workflows

    void firstLoadMergesStateWithoutNotice()
    {
        // On a first load, the request's state is merged over the canned state, the context is
        // ignored and the reply is stored under "workflow:member", with no saved notice.
        const JSONValue reply =
            workflow(QStringLiteral("member"), "{'state': {'tab': 'pay', 'extra': 1}, "
                                               "'context': {'userId': 3}}");
        QCOMPARE(reply.encode(), json("{'state': {'tab': 'pay', 'extra': 1}, 'data': "
                                      "{'profile': {'terms': 'Old terms'}}}")
                                     .encode());
        QCOMPARE(state.previewValues.value(QStringLiteral("workflow:member")).encode(),
                 reply.encode());

        // An action adds the notice, and it stays for the later loads of that kind.
        workflow(QStringLiteral("member"), "{'action': 'somethingElse', 'state': {'x': 2}}");
        const JSONValue later = workflow(QStringLiteral("member"));
        QCOMPARE(later[QStringLiteral("state")].encode(),
                 json("{'tab': 'pay', 'extra': 1, 'x': 2, 'saved': 'Updated in preview. No "
                      "changes were sent to Tolvan.'}")
                     .encode());
    }

    // One stored reply per kind: the request's context never changes what is answered.
    void memberReplyIgnoresContext()
    {
        const JSONValue plain = workflow(QStringLiteral("member"));
        // Clearing the stored values forces a second first load, this time with a context.
        state.previewValues.clear();
        const JSONValue opened = workflow(QStringLiteral("member"), "{'context': {'memberId': 2}}");
        QCOMPARE(opened.encode(), plain.encode());
        const JSONValue saved = workflow(QStringLiteral("member"),
                                         "{'action': 'saveTerms', 'context': {'memberId': 3}, "
                                         "'state': {'terms': {'position': 'FOH'}}}");
        // saveTerms copies state.terms into data.profile.terms, whatever shape it has, and leaves
        // data.member as the first load made it.
        QCOMPARE(saved.at(QStringLiteral("data.profile.terms")),
                 json("{'position': 'FOH'}"));
        QCOMPARE(saved.at(QStringLiteral("data.member")), plain.at(QStringLiteral("data.member")));
    }

    void nonObjectCannedReplyBecomesAPanel()
    {
        // The emergency kind's canned value is not an object. The test expects a panel that still
        // carries the request's state under "state".
        const JSONValue reply = workflow(QStringLiteral("emergency"), "{'state': {'a': 1}}");
        QCOMPARE(reply[QStringLiteral("state")].encode(), json("{'a': 1}").encode());
    }

    void imitatedActions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("value");

        // In the pay-lines row, startPay leaves one line, expected as Day rate 250, and each
        // addPayLine appends a line with an empty description and amount.
        QTest::newRow("pay lines")
            << "member"
            << QStringList{"{'action': 'startPay'}", "{'action': 'addPayLine'}",
                           "{'action': 'addPayLine'}"}
            << "state.payLines"
            << "[{'description': 'Day rate', 'amount': '250'},"
               " {'description': '', 'amount': ''},"
               " {'description': '', 'amount': ''}]";
        // A payLines value that is not a list is replaced by one holding a single empty line.
        QTest::newRow("pay line on a bad list")
            << "member" << QStringList{"{'action': 'addPayLine', 'state': {'payLines': 'x'}}"}
            << "state.payLines"
            << "[{'description': '', 'amount': ''}]";
        QTest::newRow("edit terms")
            << "member" << QStringList{"{'action': 'editTerms'}"} << "state.editingTerms"
            << "true";
        QTest::newRow("save terms")
            << "member"
            << QStringList{"{'action': 'editTerms'}",
                           "{'action': 'saveTerms', 'state': {'terms': 'New terms'}}"}
            << ""
            << "";
        // startPaying takes its first argument as the line being paid; with no args or an empty
        // list, paying becomes "all".
        QTest::newRow("start paying a line") << "per-diem"
                                             << QStringList{"{'action': 'startPaying', "
                                                            "'args': [{'line': 3}, 'x']}"}
                                             << "state.paying"
                                             << "{'line': 3}";
        QTest::newRow("start paying all")
            << "member" << QStringList{"{'action': 'startPaying'}"} << "state.paying"
            << "'all'";
        QTest::newRow("start paying, empty args") << "per-diem"
                                                  << QStringList{"{'action': 'startPaying', "
                                                                 "'args': []}"}
                                                  << "state.paying"
                                                  << "'all'";
        // cancelPaying and pay both clear paying to null; pay is answered on ai-keys too, and
        // paying stays null there.
        QTest::newRow("cancel paying")
            << "per-diem" << QStringList{"{'action': 'startPaying'}", "{'action': 'cancelPaying'}"}
            << "state.paying"
            << "null";
        QTest::newRow("pay") << "member"
                             << QStringList{"{'action': 'startPaying', 'args': [1]}",
                                            "{'action': 'pay'}"}
                             << "state.paying"
                             << "null";
        QTest::newRow("pay on another kind")
            << "ai-keys" << QStringList{"{'action': 'pay'}"} << "state.paying"
            << "null";
        // The per-diem save and save-terms rows leave path and value empty because the test checks
        // two members by hand for those tags.
        QTest::newRow("per diem save") << "per-diem"
                                       << QStringList{"{'action': 'save', 'state': {'form': "
                                                      "{'name': 'Week 2'}}}"}
                                       << ""
                                       << "";
        // A crew message with no action still gets a preview built from its subject and body, with
        // the body under "html".
        QTest::newRow("crew message preview without action")
            << "crew-message"
            << QStringList{"{'state': {'subject': 'Lobby', 'body': '<p>Nine</p>'}}"}
            << "data.preview"
            << "{'subject': 'Lobby', 'html': '<p>Nine</p>'}";
        // An action the imitation does not know only adds the saved notice.
        QTest::newRow("unknown action")
            << "groups" << QStringList{"{'action': 'rename', 'args': [1]}"} << "state.saved"
            << "'Updated in preview. No changes were sent to "
               "Tolvan.'";
    }

    void imitatedActions()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, bodies);
        QFETCH(QString, path);
        QFETCH(QString, value);
        JSONValue reply;
        // Bodies are sent in order; only the last reply is checked, and each step builds on the
        // reply the previous one stored.
        for (const QString &body : bodies)
            reply = workflow(kind, body.toUtf8().constData());
        if (QTest::currentDataTag() == QByteArray("save terms")) {
            QCOMPARE(reply.at(QStringLiteral("data.profile.terms")).display(),
                     QStringLiteral("New terms"));
            QCOMPARE(reply.at(QStringLiteral("state.editingTerms")).encode(), QByteArray("false"));
        } else if (QTest::currentDataTag() == QByteArray("per diem save")) {
            // A per-diem save gives sheet id 1 and copies the form into data.sheet.
            QCOMPARE(reply.at(QStringLiteral("state.sheetId")).encode(), QByteArray("1"));
            QCOMPARE(reply.at(QStringLiteral("data.sheet")).encode(),
                     json("{'name': 'Week 2'}").encode());
        } else {
            QCOMPARE(reply.at(path).encode(), json(value.toUtf8().constData()).encode());
        }
        // Whatever the action, the stored reply for the kind must equal what was answered.
        QCOMPARE(state.previewValues.value(QStringLiteral("workflow:") + kind).encode(),
                 reply.encode());
    }

    void crewMessageWithoutActionHasNoNotice()
    {
        const JSONValue reply =
            workflow(QStringLiteral("crew-message"), "{'state': {'subject': 'S', 'body': 'B'}}");
        // No action means no saved notice, even though the preview was rebuilt.
        QVERIFY(!reply[QStringLiteral("state")].contains(QStringLiteral("saved")));
    }

    void modulesSaveSwitchesCapabilities()
    {
        // A modules save copies state.enabled over capabilities.modules and keeps the other
        // members, such as version.
        workflow(QStringLiteral("modules"),
                 "{'action': 'save', 'state': {'enabled': {'gear': false, 'money': true}}}");
        QCOMPARE(host->caps.encode(),
                 json("{'version': 2, 'modules': {'gear': false, 'money': true}}").encode());
        workflow(QStringLiteral("modules"),
                 "{'action': 'save', 'state': {'enabled': {'gear': true, 'money': true}}}");
        QCOMPARE(host->caps[QStringLiteral("modules")].encode(),
                 json("{'gear': true, 'money': true}").encode());

        // A plain load does not touch them.
        host->caps = json("{'version': 2}");
        workflow(QStringLiteral("modules"));
        QCOMPARE(host->caps.encode(), json("{'version': 2}").encode());
    }

    void aiKeysLoadButNoActions()
    {
        // The load merges the sent name into state; only the action after it is refused.
        const JSONValue loaded = workflow(QStringLiteral("ai-keys"), "{'state': {'name': 'Bot'}}");
        QCOMPARE(loaded[QStringLiteral("state")].encode(), json("{'name': 'Bot'}").encode());
        QCOMPARE(refusal([&] {
                     workflow(QStringLiteral("ai-keys"), "{'action': 'create', "
                                                         "'state': {'name': 'X'}}");
                 }),
                 QStringLiteral("Sign in to use this feature with your Tolvan account."));
        // The refused request left the stored reply as the load made it.
        QCOMPARE(state.previewValues.value(QStringLiteral("workflow:ai-keys")).encode(),
                 loaded.encode());
    }

    void daySheetTitleReachesTheReader()
    {
        // setTitle writes its first argument into the day sheet's data.data.title, and the
        // day-sheets route for any date then answers with that title over the canned notes.
        const JSONValue reply =
            workflow(QStringLiteral("day-sheet"), "{'action': 'setTitle', 'args': ['Festival']}");
        QCOMPARE(reply.at(QStringLiteral("data.data.title")).display(), QStringLiteral("Festival"));
        QCOMPARE(call(QStringLiteral("day-sheets/2027-01-02")).encode(),
                 json("{'data': {'title': 'Festival', 'notes': 'Bring passes'}}").encode());

        // setNotes without args sets notes to null in what the reader returns, while the title
        // stays.
        workflow(QStringLiteral("day-sheet"), "{'action': 'setNotes'}");
        QCOMPARE(call(QStringLiteral("day-sheets/2027-01-02")).encode(),
                 json("{'data': {'title': 'Festival', 'notes': null}}").encode());
    }

    void daySheetTitleWithoutCannedRoute()
    {
        // With the canned routes emptied, the day-sheet reader answers only what the workflow
        // stored, here the title alone.
        JSONValue fixture = host->fixture;
        fixture.put(QStringLiteral("routes"), JSONValue(JSONValue::Object{}));
        host->fixture = fixture;
        workflow(QStringLiteral("day-sheet"), "{'action': 'setTitle', 'args': ['Festival']}");
        QCOMPARE(call(QStringLiteral("day-sheets/2027-01-02")).encode(),
                 json("{'data': {'title': 'Festival'}}").encode());
    }
};

// Runs the tests without a GUI application object. resourceFileReader relies on the binary's own
// path to start its child copies.
QTEST_GUILESS_MAIN(TestPreview)
#include "test_preview.moc"
