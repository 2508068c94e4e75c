/*
 * Exercises GearOperationsModel against a scripted transport. Each test builds a Bench, whose
 * signed-in store holds two events starting today, and loads a gear reply in which event 12 is on
 * tour 1 and event 20 is on no tour. Tests then drive the model through setBarcode, enterCode,
 * record, complete and load. They check its error, notice, pending and busy state and the JSON
 * bodies posted to gear/moves and gear/checks. Most tests load first, since rows, codes and the
 * chosen event all come from the loaded reply.
 */
#include "api/APIError.h"
#include "api/SessionTransport.h"
#include "api/TolvanAPI.h"
#include "gear/GearOperationsModel.h"
#include "store/OploStore.h"
#include "support/RawServer.h"
#include "workflow/SignedInStore.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Wraps an object literal in a JSONValue so nested objects can be written inline inside arrays.
JSONValue obj(JSONValue::Object o)
{
    return JSONValue(std::move(o));
}

// Two cases sharing a code (the first by name already recorded) and a cable line of 5.
JSONValue gearReply(const JSONValue::Object &overrides = {})
{
    // Item 7 has 2 of its 5 recorded for load_in at event 12, leaving 3. Packs 2 and 3 share the
    // code dup once letter case is ignored. All four flags start true.
    JSONValue::Object reply{
        {"enabled", true}, {"can_move", true}, {"can_fix", true}, {"truck_steps", true},
        {"tours", JSONValue::Array{obj({{"id", 1},
                                        {"events", JSONValue::Array{12}},
                                        {"lines", JSONValue::Array{obj({{"pack_id", 1}}),
                                                                   obj({{"pack_id", 2}}),
                                                                   obj({{"pack_id", 3}}),
                                                                   obj({{"item_id", 7}, {"quantity", 5}})}}})}},
        {"packs", JSONValue::Array{obj({{"id", 1}, {"name", "Amp rack"}, {"code", "A1"}}),
                                   obj({{"id", 2}, {"name", "Bass rig"}, {"code", "dup"}}),
                                   obj({{"id", 3}, {"name", "Amp a"}, {"code", "DUP"}})}},
        {"items", JSONValue::Array{obj({{"id", 7}, {"name", "XLR cables"}, {"code", "XLR"}})}},
        {"loads", JSONValue::Array{obj({{"event_id", 12}, {"phase", "load_in"},
                                        {"packs", JSONValue::Array{3}},
                                        {"items", obj({{"7", 2}})}})}},
        {"recent", JSONValue::Array{}},
    };
    // Each override replaces a whole top-level key, so passing tours or loads swaps the entire
    // list rather than merging into it.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        reply.insert(it.key(), it.value());
    return JSONValue(reply);
}

StoreSetup setup()
{
    StoreSetup s;
    // Both events start today, so the choice between them rests on the reply: only 12 is listed on
    // tour 1.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    s.events = {obj({{"id", 12}, {"name", "Riverside"}, {"type", "event"}, {"event_start", today}}),
                obj({{"id", 20}, {"name", "Not on tour"}, {"type", "event"}, {"event_start", today}})};
    return s;
}

struct Bench {
    // The model is not bound to this store; it receives the store through the store() argument of
    // each call.
    SignedInStore signedIn{setup()};
    GearOperationsModel model;

    OploStore *store() { return signedIn.store.get(); }
    ScriptedTransport &transport() { return *signedIn.transport; }

    void loadWith(const JSONValue &reply)
    {
        // Scripts the GET gear reply, then awaits the model's load so rows are ready when this
        // returns.
        transport().on("GET", "gear", ScriptedTransport::json(reply));
        awaitSync(model.load(store()));
    }
    GearRow row(const QString &id) const
    {
        // Linear search by row id such as p:1 or i:7. An unknown id yields a default GearRow,
        // whose id reads p:0.
        for (const GearRow &r : model.rows())
            if (r.id() == id)
                return r;
        return {};
    }
    QList<JSONValue> moves() const
    {
        QList<JSONValue> result;
        // Takes only the first entry of each posted moves array. Requests whose reply failed are
        // included, so the list has one entry per POST.
        for (const auto &request : signedIn.transport->requests("POST", "gear/moves"))
            result << request.json()["moves"].arrayValue().value(0);
        return result;
    }
};

} // namespace

class GearOperationsTest : public QObject {
    Q_OBJECT
private slots:
    // Statuses in the 4xx range other than 401, 408 and 429 are refusals. 408, 429, 5xx and 302
    // are retries. 401, changed crew and expired give up. Offline and unreadable replies are
    // retried.
    void failuresAreRefusalsOrRetries_data()
    {
        QTest::addColumn<int>("status"); // 0: an error of no reply's status
        QTest::addColumn<int>("kind");   // the APIError kind for status 0
        QTest::addColumn<int>("outcome");
        const int refused = int(GearFailure::refused);
        const int retry = int(GearFailure::retry);
        const int giveUp = int(GearFailure::giveUp);
        for (int status : {400, 403, 404, 409, 410, 422, 499})
            QTest::addRow("%d", status) << status << 0 << refused;
        for (int status : {408, 429, 500, 502, 503, 504, 302})
            QTest::addRow("%d", status) << status << 0 << retry;
        QTest::newRow("401") << 401 << 0 << giveUp;
        QTest::newRow("offline") << 0 << int(APIError::Kind::offline) << retry;
        QTest::newRow("unreadable") << 0 << int(APIError::Kind::invalidResponse) << retry;
        QTest::newRow("changed crew") << 0 << int(APIError::Kind::changedCrew) << giveUp;
        QTest::newRow("expired") << 0 << int(APIError::Kind::expired) << giveUp;
    }

    void failuresAreRefusalsOrRetries()
    {
        QFETCH(int, status);
        QFETCH(int, kind);
        QFETCH(int, outcome);
        // Starts as offline, which also serves the offline row; every other row replaces it with a
        // status error or the error of its kind.
        APIError error = APIError::offline();
        if (status != 0)
            error = TolvanAPI::statusError(status, "{\"message\":\"No\"}");
        else if (kind == int(APIError::Kind::invalidResponse))
            error = APIError::invalidResponse();
        else if (kind == int(APIError::Kind::changedCrew))
            error = APIError::changedCrew();
        else if (kind == int(APIError::Kind::expired))
            error = APIError::expired();
        // Errors built without a reply report status 0, so each row's status column must match the
        // error actually built.
        QCOMPARE(error.status(), status);
        // failureOf classifies a thrown error, so the error is wrapped with make_exception_ptr
        // first.
        QCOMPARE(int(GearOperationsModel::failureOf(std::make_exception_ptr(error))), outcome);
    }

    void loadSettlesEventAndSendsTheQuery()
    {
        Bench bench;
        bench.loadWith(gearReply());
        QVERIFY(bench.model.ready());
        // Of the two events starting today, only 12 is on tour 1, and 12 is the one chosen.
        QCOMPARE(bench.model.eventID(), 12);
        QCOMPARE(bench.model.workspace(), std::optional<QString>(bench.store()->workspaceID()));
        const auto request = bench.transport().requests("GET", "gear").value(0);
        // The gear request carries truck_steps=1 in its query and the team header.
        QCOMPARE(request.queryValue("truck_steps"), QStringLiteral("1"));
        QVERIFY(request.hasHeader("X-Tolvan-Team"));
        // Packs 1, 2 and 3 plus item 7 give four rows.
        QCOMPARE(bench.model.rows().size(), 4);

        // Truck steps switched off on the server: a truck stage falls back to load in.
        bench.model.selectPhase(GearPhase::truckLoad);
        QCOMPARE(bench.model.phase(), GearPhase(GearPhase::truckLoad));
        bench.loadWith(gearReply({{"truck_steps", false}}));
        QCOMPARE(bench.model.phase(), GearPhase(GearPhase::loadIn));
        // A truck stage selected after that reload is not taken either; the phase stays at load
        // in.
        bench.model.selectPhase(GearPhase::truckUnload);
        QCOMPARE(bench.model.phase(), GearPhase(GearPhase::loadIn));
    }

    void scan_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("row");   // empty: none
        QTest::addColumn<QString>("error"); // empty: none
        // Codes are trimmed of spaces and line ends and compared without regard to case, so this
        // input finds pack 1 by its code A1.
        QTest::newRow("trimmed, other case") << " a1 \r\n" << "p:1" << "";
        // Names match as well as codes, also without regard to case.
        QTest::newRow("by name") << "bass RIG" << "p:2" << "";
        // Input that trims to nothing finds no row and raises no error.
        QTest::newRow("white space only") << " \n" << "" << "";
        QTest::newRow("unknown") << "Z9" << ""
                                 << "No case or item on this event\u2019s manifest matches that code.";
        // "Amp a" sorts before "Bass rig" and is recorded: the second match is not tried.
        QTest::newRow("first match already recorded")
            << "dup" << "" << "Amp a is already recorded for Load In.";
        // Item 7 still has 3 of 5 left, so its code finds the row without error.
        QTest::newRow("equipment with room") << "XLR" << "i:7" << "";
    }
    void scan()
    {
        QFETCH(QString, code);
        QFETCH(QString, row);
        QFETCH(QString, error);
        Bench bench;
        bench.loadWith(gearReply());
        // setBarcode alone runs the lookup; scannedRow and error are read straight after, with no
        // await.
        bench.model.setBarcode(code);
        const auto found = bench.model.scannedRow();
        QCOMPARE(found ? found->id() : QString(), row);
        QCOMPARE(bench.model.error().value_or(QString()), error);
    }

    void quantityRefusal_data()
    {
        QTest::addColumn<qint64>("quantity");
        // A quantity of zero is refused like an oversized one.
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("more than remains") << qint64(4); // 5 expected, 2 recorded
    }
    void quantityRefusal()
    {
        QFETCH(qint64, quantity);
        Bench bench;
        bench.loadWith(gearReply());
        // Both quantities are refused before any request is made, so no move is posted.
        awaitSync(bench.model.record(bench.row("i:7"), quantity, std::nullopt, bench.store()));
        QCOMPARE(bench.model.error().value_or(QString()),
                 QStringLiteral("Choose a quantity within the remaining manifest quantity."));
        QVERIFY(bench.moves().isEmpty());
    }

    void moveKeys()
    {
        Bench bench;
        bench.loadWith(gearReply());
        bench.model.setTruck("T1");
        // Every POST gets a 500 with a message; 500 falls in the retry group of the status table
        // above.
        bench.transport().on("POST", "gear/moves",
                             ScriptedTransport::json(QByteArray(R"({"message":"Try again"})"), 500));
        const GearRow cables = bench.row("i:7");
        awaitSync(bench.model.record(cables, 2, std::nullopt, bench.store()));
        // The error shown is the message from the reply body, not a generic status text.
        QCOMPARE(bench.model.error().value_or(QString()), QStringLiteral("Try again"));
        // Same row, quantity and notes as the failed attempt, so this send counts as its retry and
        // reuses the key.
        awaitSync(bench.model.record(cables, 2, std::nullopt, bench.store()));
        // Changing the notes makes the next record a different move, so it gets a fresh key.
        bench.model.setNotes("changed");
        awaitSync(bench.model.record(cables, 2, std::nullopt, bench.store()));

        const QList<JSONValue> moves = bench.moves();
        QCOMPARE(moves.size(), 3);
        const QString first = moves.at(0)["key"].stringValue();
        // The key is 36 characters long with no lower-case letters.
        QCOMPARE(first.size(), 36);
        QCOMPARE(first, first.toUpper());
        QCOMPARE(moves.at(1)["key"].stringValue(), first);
        QVERIFY(moves.at(2)["key"].stringValue() != first);
        QCOMPARE(moves.at(0)["quantity"], JSONValue(2));
        QCOMPARE(moves.at(0)["item_id"], JSONValue(7));
        QCOMPARE(moves.at(0)["event_id"], JSONValue(12));
        QCOMPARE(moves.at(0)["type"], JSONValue("load_in"));
        // Without a fix argument, the move has no fix field at all.
        QVERIFY(!moves.at(0).contains("fix"));
        const auto body = bench.transport().requests("POST", "gear/moves").value(0).json();
        // The truck_steps flag from the loaded reply is repeated in the moves request body.
        QCOMPARE(body["truck_steps"], JSONValue(true));
    }

    void reloadAfterAFailedMoveRenewsTheKey()
    {
        // The move timed out but reached the server; a reload shows it; the crew enters the
        // same move again on purpose. It must not look like a retry.
        Bench bench;
        bench.loadWith(gearReply());
        // A single failure with no reply leaves an error and keeps the move pending.
        bench.transport().once("POST", "gear/moves", ScriptedTransport::failure());
        awaitSync(bench.model.record(bench.row("p:1"), 1, std::nullopt, bench.store()));
        QVERIFY(bench.model.error());
        QVERIFY(bench.model.pending());
        // A successful reload clears pending, so the next identical record is a new move.
        awaitSync(bench.model.load(bench.store()));
        QVERIFY(!bench.model.pending());
        bench.transport().on("POST", "gear/moves", ScriptedTransport::json(obj({})));
        awaitSync(bench.model.record(bench.row("p:1"), 1, std::nullopt, bench.store()));
        const QList<JSONValue> moves = bench.moves();
        QCOMPARE(moves.size(), 2);
        QVERIFY(moves.at(0)["key"] != moves.at(1)["key"]);
        // The second send succeeds, sets the recorded notice and leaves nothing pending.
        QCOMPARE(bench.model.notice().value_or(QString()), QStringLiteral("Movement recorded."));
        QVERIFY(!bench.model.pending());
    }

    // A scanned move whose reply breaks off on the wire, or whose coding cannot be undone, may
    // have been recorded: it fails as offline, its code waits first in line, and its retry
    // carries the same key.
    void brokenMoveReplyIsRetriedWithItsKey_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("close");
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        // Headers promise 40 bytes, but the body stops short and the server closes the connection.
        QTest::newRow("cut body") << head + "Content-Length: 40\r\n\r\n{\"data\":" << true;
        // The reply claims gzip encoding, but the body is not gzip data.
        QTest::newRow("broken gzip")
            << head + "Content-Encoding: gzip\r\nContent-Length: 8\r\n\r\nnot gzip" << false;
        QTest::newRow("body short of its length, connection open")
            << head + "Content-Length: 40\r\n\r\n{\"data\":" << false;
    }
    void brokenMoveReplyIsRetriedWithItsKey()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, close);
        Bench bench;
        bench.loadWith(gearReply());
        // The raw server answers the first request with the broken reply and the second with a
        // good empty object.
        RawServer wire({answer, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"}, close);
        // Only moves go through a real SessionTransport to the raw server, so the broken bytes
        // reach the HTTP layer; every other request still comes from the script.
        bench.transport().on("POST", "gear/moves",
                             ScriptedTransport::through(std::make_shared<SessionTransport>(500),
                                                        wire.url().resolved(QUrl("gear/moves"))));
        // enterCode is not awaited, so the checks below use QTRY to wait for the outcome.
        bench.model.enterCode(QStringLiteral("A1"), bench.store());
        // The broken reply is reported as offline, scanning pauses, and A1 waits first in line.
        QTRY_VERIFY(bench.model.scansPaused());
        QCOMPARE(bench.model.waitingCodes(), QStringList{QStringLiteral("A1")});
        QCOMPARE(bench.model.error().value_or(QString()), APIError::offline().errorDescription());

        bench.model.enterCode(QStringLiteral("A1"), bench.store()); // its retry
        QTRY_COMPARE(wire.received().size(), 2);
        QTRY_VERIFY(!bench.model.busy());
        // After the retry succeeds, the queue empties and the model is no longer busy.
        QVERIFY(bench.model.waitingCodes().isEmpty());
        QCOMPARE(bench.model.notice().value_or(QString()), QStringLiteral("Movement recorded."));
        QStringList keys;
        for (const QByteArray &request : wire.received()) {
            // Each raw request is cut after the blank line that ends its headers, and the rest is
            // decoded as the JSON body.
            const JSONValue body = JSONValue::decode(request.mid(request.indexOf("\r\n\r\n") + 4));
            keys << body["moves"].arrayValue().value(0)["key"].stringValue();
        }
        QCOMPARE(keys.size(), 2);
        QVERIFY(!keys.first().isEmpty());
        // The retried send repeats the first key exactly.
        QCOMPARE(keys.last(), keys.first());
    }

    void successClearsCodeAndNotesButKeepsTheTruck()
    {
        Bench bench;
        bench.loadWith(gearReply());
        bench.transport().on("POST", "gear/moves", ScriptedTransport::json(obj({})));
        bench.model.setBarcode("A1");
        bench.model.setTruck("T2");
        bench.model.setNotes("front");
        awaitSync(bench.model.record(bench.row("p:1"), 1, std::nullopt, bench.store()));
        // A pack row is sent as item_pack_id with quantity 1.
        QCOMPARE(bench.moves().value(0)["quantity"], JSONValue(1));
        QCOMPARE(bench.moves().value(0)["item_pack_id"], JSONValue(1));
        QCOMPARE(bench.model.barcode(), QString());
        QCOMPARE(bench.model.notes(), QString());
        QCOMPARE(bench.model.truck(), QStringLiteral("T2"));
        // One GET comes from loadWith and a second follows the successful move, so the rows are
        // reloaded.
        QCOMPARE(bench.transport().requests("GET", "gear").size(), 2);
        QVERIFY(!bench.model.busy());
    }

    void undoUsesTheFreshCount()
    {
        Bench bench;
        bench.loadWith(gearReply());
        const GearRow stale = bench.row("i:7"); // 2 recorded when the menu opened
        // In the fresh reply, item 7 has 4 recorded and the load lists no packs.
        JSONValue::Object fresh = gearReply().objectValue();
        fresh.insert("loads", JSONValue::Array{obj({{"event_id", 12}, {"phase", "load_in"},
                                                    {"items", obj({{"7", 4}})}})});
        bench.loadWith(JSONValue(fresh));
        bench.transport().on("POST", "gear/moves", ScriptedTransport::json(obj({})));
        // The stale row's count of 2 is passed, yet the move sends 4, the count from the latest
        // load.
        awaitSync(bench.model.record(stale, stale.loaded, QStringLiteral("undo"), bench.store()));
        QCOMPARE(bench.moves().value(0)["quantity"], JSONValue(4));
        QCOMPARE(bench.moves().value(0)["fix"], JSONValue("undo"));

        // A case goes out as one unit whatever quantity the undo asks for.
        awaitSync(bench.model.record(bench.row("p:3"), 3, QStringLiteral("undo"), bench.store()));
        QCOMPARE(bench.moves().value(1)["quantity"], JSONValue(1));
        QCOMPARE(bench.moves().value(1)["item_pack_id"], JSONValue(3));
    }

    void fixNeedsCanFix()
    {
        Bench bench;
        // can_fix given as 0 turns fixes off: the undo is dropped with no request and no error.
        bench.loadWith(gearReply({{"can_fix", 0}}));
        awaitSync(bench.model.record(bench.row("p:3"), 1, QStringLiteral("undo"), bench.store()));
        QVERIFY(bench.moves().isEmpty());
        QVERIFY(!bench.model.error());
    }

    void replyForAnotherCrewIsDropped()
    {
        Bench bench;
        // held keeps the reply back until release, so the session can be cleared while the GET is
        // outstanding.
        bench.transport().on("GET", "gear", ScriptedTransport::json(gearReply()).held());
        bool done = false;
        auto task = [&]() -> QCoro::Task<> {
            co_await bench.model.load(bench.store());
            done = true;
        };
        // running holds the task object until the end of the test, while the QTRY checks wait.
        auto running = task();
        QTRY_COMPARE(bench.transport().requests("GET", "gear").size(), 1);
        // The session is cleared before the reply arrives; the late reply must not be applied.
        bench.store()->clearLocalSession();
        bench.transport().release("GET", "gear");
        QTRY_VERIFY(done);
        // The dropped reply leaves the model as if it had never loaded: not ready, not loading, no
        // error and an empty snapshot.
        QVERIFY(!bench.model.ready());
        QVERIFY(!bench.model.error());
        QVERIFY(!bench.model.loading());
        QVERIFY(bench.model.snapshot().isEmpty());
    }

    void completionAfterAFailureWaitsForAReload()
    {
        Bench bench;
        bench.loadWith(gearReply());
        auto completion = bench.model.completion(bench.store());
        QVERIFY(completion);
        QCOMPARE(completion->loaded, 3); // case 3 and two cables
        // Each pack counts as one, plus the five cables: 3 + 5 = 8.
        QCOMPARE(completion->expected, 8);
        QCOMPARE(completion->event.id(), 12);
        // A single failed post of the completion check.
        bench.transport().once("POST", "gear/checks", ScriptedTransport::failure());
        awaitSync(bench.model.complete(*completion, bench.store()));
        QVERIFY(bench.model.error());
        // After a failed completion, none is offered again until the gear is reloaded.
        QVERIFY(bench.model.completionNeedsReload());
        QVERIFY(!bench.model.completion(bench.store()));

        awaitSync(bench.model.load(bench.store()));
        completion = bench.model.completion(bench.store());
        QVERIFY(completion);
        bench.transport().on("POST", "gear/checks", ScriptedTransport::json(obj({})));
        bench.model.selectPhase(GearPhase::truckUnload);
        // The completion is taken again after the switch to truck unload, and the posted check
        // names truck_unload.
        completion = bench.model.completion(bench.store());
        awaitSync(bench.model.complete(*completion, bench.store()));
        QCOMPARE(bench.model.notice().value_or(QString()),
                 QStringLiteral("Unloaded from truck completion recorded."));
        const auto body = bench.transport().requests("POST", "gear/checks").last().json();
        // notes is sent as an empty string when none were entered.
        QCOMPARE(body, obj({{"event_id", 12}, {"phase", "truck_unload"}, {"notes", ""}}));
    }

    void noCompletionForAnEmptyStage()
    {
        Bench bench;
        // Tour 1 still lists event 12 but has no lines, so the stage has nothing to complete.
        bench.loadWith(gearReply({{"tours", JSONValue::Array{obj({{"id", 1}, {"events", JSONValue::Array{12}}})}}}));
        QVERIFY(!bench.model.completion(bench.store()));
    }
};

// Factory listed in main's runTestClasses call; it returns a new instance on each call.
QObject *makeGearOperationsTest()
{
    return new GearOperationsTest;
}

#include "test_GearOperations.moc"
