/*
 * Checks MasterTourItem's reading of tour JSON and MasterTourModel's refresh, perform, inspect,
 * syncAll and watch against scripted server replies. Each test builds a SignedInStore whose
 * transport answers by method and path, drives the model through awaitSync, then asserts on the
 * model's state and signals and on the requests the transport recorded. Scripts are cleared
 * between phases of a test so later replies replace earlier ones. Held replies and cancellation
 * sources let tests act while a request is still open.
 */
#include "mastertour/MasterTourModel.h"
#include "MasterTourFixtures.h"
#include "workflow/SignedInStore.h"

#include <QSignalSpy>
#include <QTest>

using namespace MasterTourFixtures;
using namespace std::chrono_literals;

namespace {
// The error text expected when the user re-read before a write reports a different current team.
const QString changedCrewText =
    QStringLiteral("Your active crew changed in Tolvan. Refresh before saving this change.");

// Scripts both reads a connected refresh makes; held defaults to an empty items list so tests that
// only care about the connection still get an answer to the second read.
void serveState(SignedInStore &s, const JSONValue &connectionReply,
                const JSONValue &held = heldItems({}))
{
    s.transport->on("GET", "master-tour", ScriptedTransport::json(connectionReply));
    s.transport->on("GET", "master-tour/held", ScriptedTransport::json(held));
}
} // namespace

// QTest runs the private slots in declaration order; each builds its own store and model, so no
// state carries between tests.
class MasterTourModelTest : public QObject {
    Q_OBJECT
private slots:
    // Letters and digits of any script, combining marks and - _ . ~ map straight to
    // master-tour/tours/<id>, numbers as their decimal text; three dots pass, so the dot rule
    // rejects only "." and "..", while empty, slash, percent escape, space, ?, backslash or no id
    // give no path.
    void pathRule_data()
    {
        QTest::addColumn<JSONValue>("id");
        QTest::addColumn<QString>("path");

        QTest::newRow("ascii and the four marks")
            << JSONValue("Tour-2025_a.b~c") << "master-tour/tours/Tour-2025_a.b~c";
        QTest::newRow("other scripts")
            << JSONValue("Tournée東京٢٠٢٥") << "master-tour/tours/Tournée東京٢٠٢٥";
        QTest::newRow("combining mark")
            << JSONValue("Cafe\u0301") << "master-tour/tours/Cafe\u0301";
        QTest::newRow("number") << JSONValue(12) << "master-tour/tours/12";
        QTest::newRow("three dots") << JSONValue("...") << "master-tour/tours/...";
        QTest::newRow("empty") << JSONValue("") << QString();
        QTest::newRow("dot") << JSONValue(".") << QString();
        QTest::newRow("dot dot") << JSONValue("..") << QString();
        QTest::newRow("slash") << JSONValue("a/b") << QString();
        QTest::newRow("escaped dot") << JSONValue("%2e") << QString();
        QTest::newRow("space") << JSONValue("a b") << QString();
        QTest::newRow("question mark") << JSONValue("a?b") << QString();
        QTest::newRow("backslash") << JSONValue("a\\b") << QString();
        QTest::newRow("missing") << JSONValue() << QString();
    }
    // An absent id is left out of the object rather than stored as null, so the missing row checks
    // a tour with no id key; no path compares as an empty string.
    void pathRule()
    {
        QFETCH(JSONValue, id);
        QFETCH(QString, path);
        JSONValue::Object members{{"name", "Tour"}};
        if (!id.isNull())
            members.insert("id", id);
        const MasterTourItem item{JSONValue(members)};
        QCOMPARE(item.path().value_or(QString()), path);
    }

    // Only true, the number 1 and the string "1" count as set; the string "true" does not.
    void flagsAndActiveRuns_data()
    {
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<bool>("set");
        QTest::newRow("true") << JSONValue(true) << true;
        QTest::newRow("1") << JSONValue(1) << true;
        QTest::newRow("\"1\"") << JSONValue("1") << true;
        QTest::newRow("false") << JSONValue(false) << false;
        QTest::newRow("0") << JSONValue(0) << false;
        QTest::newRow("\"true\"") << JSONValue("true") << false;
        QTest::newRow("missing") << JSONValue() << false;
    }
    void flagsAndActiveRuns()
    {
        QFETCH(JSONValue, value);
        QFETCH(bool, set);
        QCOMPARE(MasterTourItem::flag(value), set);
    }

    // Only the exact lowercase statuses queued and running count as active, so "Running" is
    // inactive; a non-object value is inactive too and still yields the dash as its id.
    void activeOnlyForQueuedOrRunning()
    {
        QVERIFY(MasterTourItem(tour("a", "A", runWith("queued"))).active());
        QVERIFY(MasterTourItem(tour("a", "A", runWith("running"))).active());
        QVERIFY(!MasterTourItem(tour("a", "A", runWith("Running"))).active());
        QVERIFY(!MasterTourItem(tour("a", "A", runWith("done"))).active());
        QVERIFY(!MasterTourItem(tour("a", "A")).active());
        QVERIFY(!MasterTourItem(JSONValue("not a tour")).active());
        QCOMPARE(MasterTourItem(JSONValue("not a tour")).id(), QStringLiteral("—"));
    }

    void toursFollowTheConnection()
    {
        SignedInStore s;
        MasterTourModel model;
        // Connected given as the number 1 and tours as a string: the model reads it as connected
        // with an empty tour list instead of failing.
        JSONValue::Object reply{{"connected", 1}, {"tours", "not a list"}};
        serveState(s, JSONValue(reply));
        awaitSync(model.refresh(s.store.get(), true));
        QVERIFY(model.connected());
        QVERIFY(model.tours().isEmpty());

        s.transport->clearScript();
        serveState(s, connection(true, {tour("a", "A"), JSONValue(7)}));
        awaitSync(model.refresh(s.store.get(), true));
        // The non-object entry 7 is still kept as a tour, giving two, but it has no path.
        QCOMPARE(model.tours().size(), 2);
        QVERIFY(!model.tours()[1].path());
    }

    // Connection and held changes land together; the same reply again notifies nobody.
    void refreshReadsTogetherAndNotifiesOnlyOnChange()
    {
        // Both refreshes below get identical replies, so each signal should fire once.
        SignedInStore s;
        MasterTourModel model;
        serveState(s, connection(true, {tour("a", "A")}),
                   heldItems({JSONValue::Object{{"id", 1}}}));
        QSignalSpy connectionSpy(&model, &MasterTourModel::connectionChanged);
        QSignalSpy heldSpy(&model, &MasterTourModel::heldChanged);

        awaitSync(model.refresh(s.store.get(), true));
        awaitSync(model.refresh(s.store.get(), true));
        QCOMPARE(connectionSpy.size(), 1);
        QCOMPARE(heldSpy.size(), 1);
        // Held is read on both refreshes even though the second notifies nobody, so the quiet
        // second refresh comes from comparing replies, not from skipping the read.
        QCOMPARE(s.transport->count("GET", "master-tour/held"), 2);
        const auto sent = s.transport->requests("GET", "master-tour");
        // The connection read carries the current team id in a header; 3 is the team the
        // crew-change test treats as unchanged.
        QCOMPARE(sent.last().header("X-Tolvan-Team"), QByteArray("3"));

        // A failing held read leaves the connection as it was, and the failure shows.
        s.transport->clearScript();
        s.transport->on("GET", "master-tour", ScriptedTransport::json(connection(true, {})));
        s.transport->on("GET", "master-tour/held",
                        ScriptedTransport::json(message("Held list unavailable."), 500));
        // Because connection and held are applied together, this reply's empty tour list is
        // dropped along with the failed held read: tours stay at one and no connection signal
        // fires.
        awaitSync(model.refresh(s.store.get(), false));
        QCOMPARE(model.tours().size(), 1);
        QCOMPARE(connectionSpy.size(), 1);
        QCOMPARE(model.error(), std::optional<QString>("Held list unavailable."));

        // Not connected: no held read, and held goes back to null.
        s.transport->clearScript();
        s.transport->clearRequests();
        serveState(s, connection(false, {tour("a", "A")}));
        awaitSync(model.refresh(s.store.get(), true));
        QCOMPARE(s.transport->count("GET", "master-tour/held"), 0);
        QVERIFY(model.held().isNull());
        // The successful refresh also clears the error left by the failed held read.
        QVERIFY(!model.error());
    }

    // The first reply is held open so the second refresh overlaps it; that call returns without a
    // request, leaving one GET in the count.
    void refreshIsSkippedWhileLoading()
    {
        SignedInStore s;
        MasterTourModel model;
        s.transport->on("GET", "master-tour", ScriptedTransport::json(connection(false)).held());
        auto first = model.refresh(s.store.get(), true);
        QVERIFY(s.transport->waitForHeld(1));
        awaitSync(model.refresh(s.store.get(), true));
        // Releasing only after the second call finished shows it did not wait on the first.
        s.transport->releaseAll();
        awaitSync(std::move(first));
        QCOMPARE(s.transport->count("GET", "master-tour"), 1);
        QVERIFY(!model.loading());
    }

    // perform sends the write, takes run 7 from its reply and then reads that run, so run() ends
    // with the later running status, not the queued one from the write.
    void performChoosesTheRunOfItsReply()
    {
        SignedInStore s;
        MasterTourModel model;
        serveState(s, connection(true, {tour("a", "A")}));
        const JSONValue run(JSONValue::Object{{"id", 7}, {"status", "queued"}});
        s.transport->on("POST", "master-tour/tours/a/sync",
                        ScriptedTransport::json(JSONValue(JSONValue::Object{{"run", run}})));
        const JSONValue later(JSONValue::Object{{"id", 7}, {"status", "running"}});
        s.transport->on("GET", "master-tour/runs/7",
                        ScriptedTransport::json(JSONValue(JSONValue::Object{{"run", later}})));

        awaitSync(model.perform(s.store.get(), "master-tour/tours/a/sync", "POST"));
        QCOMPARE(model.selectedRun(), std::optional<qint64>(7));
        QCOMPARE(model.run(), later);
        QCOMPARE(model.notice(), std::optional<QString>("Updated in Tolvan."));
        const auto sent = s.transport->requests("POST", "master-tour/tours/a/sync");
        // A write given no body still sends an empty JSON object.
        QCOMPARE(sent[0].json(), JSONValue(JSONValue::Object{}));

        // A refused write: the message, no notice.
        s.transport->on("PUT", "master-tour",
                        ScriptedTransport::json(message("The key was not accepted."), 422));
        // After the 422 the server message becomes the error, the earlier notice is cleared and
        // busy is false again.
        awaitSync(model.perform(s.store.get(), "master-tour", "PUT",
                                {{"api_key", "k"}, {"api_secret", ""}}));
        QCOMPARE(model.error(), std::optional<QString>("The key was not accepted."));
        QVERIFY(!model.notice());
        QVERIFY(!model.busy());
    }

    // A 404 on the run read still leaves selectedRun at 9, beside the server's message.
    void inspectShowsAFailure()
    {
        SignedInStore s;
        MasterTourModel model;
        s.transport->on("GET", "master-tour/runs/9",
                        ScriptedTransport::json(message("Run not found."), 404));
        awaitSync(model.inspect(s.store.get(), 9));
        QCOMPARE(model.selectedRun(), std::optional<qint64>(9));
        QCOMPARE(model.error(), std::optional<QString>("Run not found."));
    }

    void syncAllOutcomes_data()
    {
        QTest::addColumn<JSONValue>("listed"); // the reply of POST master-tour/refresh
        QTest::addColumn<int>("listStatus");   // its HTTP status
        QTest::addColumn<int>("syncStatus");   // every sync's status
        QTest::addColumn<int>("reloadStatus"); // the final GET master-tour's status
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("error");

        // Alpha is idle and syncs, Beta already runs and is only counted, and c/d holds a slash so
        // it gets an invalid-identifier line without any request.
        const JSONValue mixed =
            connection(true, {tour("a", "Alpha"), tour("b", "Beta", runWith("running")),
                              tour("c/d", "Gamma")});
        // A failed list refresh or a disconnected reply stops before any sync, so the notice says
        // 0 started before stopping.
        QTest::newRow("list refresh fails") << message("Master Tour is down.") << 500 << 200 << 200
                                            << "Started 0 tour sync(s) before stopping."
                                            << "Master Tour is down.";
        QTest::newRow("not connected") << connection(false, {tour("a", "Alpha")}) << 200 << 200
                                       << 200 << "Started 0 tour sync(s) before stopping."
                                       << "Connect Master Tour first.";
        // Connected with no tours is not an error, only a notice.
        QTest::newRow("no tours") << connection(true) << 200 << 200 << 200
                                  << "No tours are available in Master Tour." << QString();
        QTest::newRow("idle, running and invalid")
            << mixed << 200 << 200 << 200 << "Started 1 tour sync(s). 1 already running."
            << "Gamma: invalid tour identifier.";
        // Per-tour failures collect as "name: message" lines and do not end the pass, so the
        // notice keeps the plain wording.
        QTest::newRow("every sync fails, the pass goes on")
            << connection(true, {tour("a", "Alpha"), tour("b", "Beta")}) << 200 << 422 << 200
            << "Started 0 tour sync(s). 0 already running."
            << "Alpha: Tour is archived.\nBeta: Tour is archived.";
        // A failed final reload adds its message after the per-tour lines and turns the notice
        // into the stopping wording, although Alpha's sync did start.
        QTest::newRow("final reload fails")
            << mixed << 200 << 200 << 500 << "Started 1 tour sync(s) before stopping."
            << "Gamma: invalid tour identifier.\nMaster Tour is down.";
        // A 401 on Alpha's sync ends the pass with 0 started, and the error is only the session
        // message.
        QTest::newRow("session expires")
            << mixed << 200 << 401 << 200 << "Started 0 tour sync(s) before stopping."
            << "Your session has expired. Sign in to Tolvan again.";
    }
    void syncAllOutcomes()
    {
        QFETCH(JSONValue, listed);
        QFETCH(int, listStatus);
        QFETCH(int, syncStatus);
        QFETCH(int, reloadStatus);
        QFETCH(QString, notice);
        QFETCH(QString, error);

        SignedInStore s;
        MasterTourModel model;
        s.transport->on("POST", "master-tour/refresh", ScriptedTransport::json(listed, listStatus));
        // Only a and b get sync scripts; a request for c/d would land in unmatched().
        for (const QString id : {"a", "b"})
            s.transport->on("POST", "master-tour/tours/" + id + "/sync",
                            ScriptedTransport::json(message("Tour is archived."), syncStatus));
        // A successful reload returns the same connection the pass listed.
        s.transport->on(
            "GET", "master-tour",
            ScriptedTransport::json(reloadStatus == 200 ? listed : message("Master Tour is down."),
                                    reloadStatus));
        s.transport->on("GET", "master-tour/held", ScriptedTransport::json(heldItems({})));

        awaitSync(model.syncAll(s.store.get()));
        QCOMPARE(model.notice().value_or(QString()), notice);
        QCOMPARE(model.error().value_or(QString()), error);
        QVERIFY(!model.busy());
        // The running tour and the one without a valid id are never asked to sync.
        QCOMPARE(s.transport->count("POST", "master-tour/tours/b/sync"),
                 listed["tours"].arrayValue().size() == 2 ? 1 : 0);
        // An empty unmatched list shows no request went to a path without a script, including one
        // for the slash id.
        QVERIFY(s.transport->unmatched().isEmpty());
    }

    void syncAllStopsWhenTheCrewChanges()
    {
        SignedInStore s;
        MasterTourModel model;
        s.transport->on(
            "POST", "master-tour/refresh",
            ScriptedTransport::json(connection(true, {tour("a", "Alpha"), tour("x y", "Bad"),
                                                      tour("b", "Beta"), tour("c", "Gamma")})));
        for (const QString id : {"a", "b", "c"})
            s.transport->on("POST", "master-tour/tours/" + id + "/sync",
                            ScriptedTransport::json(JSONValue(JSONValue::Object{})));
        // Each write first re-reads the user: the list refresh and two syncs see crew 3,
        // the third sync sees another crew.
        const JSONValue same(JSONValue::Object{{"id", 7}, {"current_team_id", 3}});
        const JSONValue moved(JSONValue::Object{{"id", 7}, {"current_team_id", 8}});
        // Three reads see team 3: the list refresh and the syncs of Alpha and Beta; the fourth,
        // before Gamma's sync, sees team 8 and stops the pass ("x y" is skipped as invalid in
        // between).
        for (int i = 0; i < 3; ++i)
            s.transport->once("GET", "user", ScriptedTransport::json(same));
        s.transport->once("GET", "user", ScriptedTransport::json(moved));

        awaitSync(model.syncAll(s.store.get()));
        QCOMPARE(model.notice(), std::optional<QString>("Started 2 tour sync(s) before stopping."));
        QCOMPARE(model.error(),
                 std::optional<QString>("Bad: invalid tour identifier.\n" + changedCrewText));
        QCOMPARE(s.transport->count("POST", "master-tour/tours/c/sync"), 0);
        // Stopping on a team change also skips the final reload.
        QCOMPARE(s.transport->count("GET", "master-tour"), 0);
    }

    // Cancel fires while Alpha's sync is held open; that sync still counts as started, Beta is
    // never sent, and the stop is reported as a notice with no error.
    void syncAllWordsACancellationAsAStop()
    {
        SignedInStore s;
        MasterTourModel model;
        s.transport->on(
            "POST", "master-tour/refresh",
            ScriptedTransport::json(connection(true, {tour("a", "Alpha"), tour("b", "Beta")})));
        s.transport->on("POST", "master-tour/tours/a/sync",
                        ScriptedTransport::json(JSONValue(JSONValue::Object{})).held());
        CancellationSource source;
        auto task = model.syncAll(s.store.get(), source.token());
        QVERIFY(s.transport->waitForHeld(1));
        source.cancel();
        s.transport->releaseAll();
        awaitSync(std::move(task));

        QCOMPARE(model.notice(),
                 std::optional<QString>("Stopped after starting 1 tour sync(s). Imports already "
                                        "started continue on the server."));
        QVERIFY(!model.error());
        QCOMPARE(s.transport->count("POST", "master-tour/tours/b/sync"), 0);
        QVERIFY(!model.busy());
    }

    // The poll asks the server only while a run is queued or running, and ends with its token.
    void watchPollsOnlyWhileARunIsActive()
    {
        SignedInStore s;
        MasterTourModel model;
        // A 10 ms interval lets the three scripted states play out quickly.
        model.setPollInterval(10ms);
        // The two one-time replies answer first, queued then running; the standing done reply
        // answers every later read.
        s.transport->once(
            "GET", "master-tour",
            ScriptedTransport::json(connection(true, {tour("a", "A", runWith("queued"))})));
        s.transport->once(
            "GET", "master-tour",
            ScriptedTransport::json(connection(true, {tour("a", "A", runWith("running"))})));
        s.transport->on(
            "GET", "master-tour",
            ScriptedTransport::json(connection(true, {tour("a", "A", runWith("done"))})));
        s.transport->on("GET", "master-tour/held", ScriptedTransport::json(heldItems({})));
        // Run 5 is the default id from runWith; this reply keeps any read of the active run
        // matched.
        s.transport->on("GET", "master-tour/runs/5", ScriptedTransport::json(JSONValue::Object{}));

        CancellationSource source;
        auto task = model.watch(s.store.get(), source.token());
        // Queued and running keep the poll going, done ends it, giving three reads.
        QTRY_COMPARE(s.transport->count("GET", "master-tour"), 3);
        // The third reply is read after it was asked for: on a slow machine not at once.
        QTRY_VERIFY(!model.hasActiveRuns() && !model.loading());
        // Many intervals later nothing more was asked.
        QTest::qWait(200);
        QCOMPARE(s.transport->count("GET", "master-tour"), 3);

        // The task is awaited only after the cancel, and loading is false once it returns.
        source.cancel();
        awaitSync(std::move(task));
        QVERIFY(!model.loading());
    }

    // The first connection read is held open when the token is cancelled; once released, its reply
    // is not applied, so connection stays null, no error shows and no second read is made.
    void watchEndsWhileARefreshWaits()
    {
        SignedInStore s;
        MasterTourModel model;
        model.setPollInterval(10ms);
        s.transport->on(
            "GET", "master-tour",
            ScriptedTransport::json(connection(true, {tour("a", "A", runWith("queued"))})).held());
        s.transport->on("GET", "master-tour/held", ScriptedTransport::json(heldItems({})));
        CancellationSource source;
        auto task = model.watch(s.store.get(), source.token());
        QVERIFY(s.transport->waitForHeld(1));
        source.cancel();
        s.transport->releaseAll();
        awaitSync(std::move(task));
        // The cancelled load dropped its reply and shows nothing.
        QVERIFY(model.connection().isNull());
        QVERIFY(!model.error());
        QCOMPARE(s.transport->count("GET", "master-tour"), 1);
    }
};

// Declared in main.cpp so the runner can create, run and delete this object without seeing the
// class.
QObject *makeMasterTourModelTest()
{
    return new MasterTourModelTest;
}

#include "test_MasterTourModel.moc"
