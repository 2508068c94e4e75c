/*
 * Exercises WorkflowModel against a scripted transport behind a signed-in store. Each slot builds
 * a model for one workflow kind, scripts replies for that kind's POST path, and drives perform or
 * requestOutside to the end with awaitSync. It then checks the bodies and headers that were sent
 * and what the model shows afterwards. Held replies keep requests open, so edits typed meanwhile
 * and registered through keepThroughReply meet a reply that reorders, rewrites or drops rows. The
 * static helpers follow, matchRows and place are checked directly from tables. Throughout, numbers
 * must be compared and sent back with their digits as written, even past 2^53.
 */
#include "core/Async.h"
#include "store/WorkflowModel.h"
#include "workflow/SignedInStore.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Every workflow kind posts to its own path under one shared prefix. Scripted replies and recorded
// requests are both looked up by this path, so a model's kind and the path a slot scripts must
// name the same kind, or the reply is never matched.
const QString pathFor(const QString &kind)
{
    return QStringLiteral("oplo/workflows/") + kind;
}

// Wraps a list of members as one JSON object value, so that replies and expected bodies can be
// written as nested literals, for example obj({{"state", obj({})}}).
JSONValue obj(const JSONValue::Object &members)
{
    return JSONValue(members);
}

// A workflow reply whose state holds the list `rows` (JSON text) under "rows".
auto withRows(const QString &rows)
{
    // The rows text is spliced into the body unparsed, so numbers reach the model with their
    // digits exactly as written. The number slots rely on this, because parsing the text here
    // first could round them. The text must be valid JSON on its own, or the whole reply body is
    // not.
    return ScriptedTransport::json("{\"state\": {\"rows\": " + rows.toUtf8() + "}}");
}

// A state from JSON text: a list is the state's "rows", an object the whole state.
JSONValue stateOf(const QString &text)
{
    // A list is wrapped as the state's rows, and anything else is returned as decoded. For example
    // "[1]" gives {"rows": [1]}, the text {"a": 1} stays {"a": 1}, and "null" stays a null value.
    // This lets one table column hold either a row list or a whole state.
    const JSONValue value = JSONValue::decode(text.toUtf8());
    return value.isArray() ? obj({{"rows", value}}) : value;
}

// A request of a screen with an endpoint of its own: the state its reply brings lands when
// it ends.
QCoro::Task<> requestOutside(WorkflowModel *model, OploStore *store, QString path)
{
    // Marks the model busy before the call leaves. Two calls made before either reply lands
    // therefore overlap on one model, and busy stays set until the last of them has ended, as
    // overlappingRepliesDecideAtTheLast checks between its two replies.
    model->beginRequest(store);
    // Stays empty when the call throws. endRequest then gets nullopt for a failed request rather
    // than a null state, and the "fails" rows of overlappingRepliesKeepEditsOfRowsWithoutIds check
    // that the shown state is then left as it was.
    std::optional<JSONValue> state;
    try {
        const JSONValue reply =
            co_await store->call(path, QStringLiteral("POST"), JSONValue::Object{});
        // The reply's "state" member is taken as it is, null included. A null state is handed on
        // as a value, and the overlapping slot whose last reply has a null state expects the shown
        // state to become null.
        state = reply[QStringLiteral("state")];
    } catch (...) {
    }
    // Reached after a success and after a failure alike, so each beginRequest above is matched by
    // exactly one endRequest.
    model->endRequest(state);
}

// A screen with an endpoint of its own (the account), its rows loaded from `loaded` (JSON
// text, as `stateOf` reads it).
struct OwnEndpoint {
    // Declared first, so the store and its transport are built before the model and destroyed
    // after it. The model is destroyed first because members are destroyed in reverse order.
    SignedInStore s;
    const QString path = pathFor("account");
    // Built with no context. Its requests go through requestOutside on path, never through
    // perform, so the model only learns of them through beginRequest and endRequest.
    WorkflowModel model{QStringLiteral("account")};

    explicit OwnEndpoint(const QString &loaded)
    {
        // Scripted with once, so the load in the next line uses up this reply. Replies a slot
        // scripts with once afterwards are then taken, in order, by the requests that slot starts.
        s.transport->once("POST", path, landing(loaded));
        // The load runs to its end inside the constructor, so state and rowKeys are ready as soon
        // as the object exists.
        awaitSync(request());
    }
    static ScriptedTransport::Reply landing(const QString &rows)
    {
        // Puts stateOf's result under "state". A list text becomes the rows, an object text
        // becomes the whole state, and the text "null" gives a null state.
        return ScriptedTransport::json(obj({{"state", stateOf(rows)}}));
    }
    // Each call starts a new request task on the same model. Two calls made before either reply
    // lands are the two overlapping requests the slots hold and release by tag.
    QCoro::Task<> request() { return requestOutside(&model, s.store.get(), path); }
};

// A row of `width` members: a name, a phone, and members every such row shares.
QString wide(const QString &name, const QString &phone, int width = 70)
{
    // Only name and phone differ between rows. The members m2 up to width minus one carry the same
    // value in every row, so width 4 gives name, phone, m2 and m3. This tests matching when nearly
    // all members are shared.
    QString row = QStringLiteral("{\"name\": \"%1\", \"phone\": \"%2\"").arg(name, phone);
    for (int m = 2; m < width; ++m)
        row += QStringLiteral(", \"m%1\": \"crew\"").arg(m);
    return row + u'}';
}
} // namespace

// Each slot builds its own store and model, so no state carries over from one slot to the next.
// Qt's test runner runs each _data slot first and then runs the slot of the same name once per row
// it added.
class WorkflowModelTest : public QObject {
    Q_OBJECT
private slots:
    // A load names no action, so it must send only context, an empty state and an empty args list,
    // and no Idempotency-Key.
    void firstLoadSendsContextStateAndArgsOnly()
    {
        SignedInStore s;
        // Scripted with on, so this reply answers every POST to the path, not just the first.
        s.transport->on("POST", pathFor("member"),
                        ScriptedTransport::json(obj({{"state", obj({{"note", "hi"}})},
                                                     {"data", obj({{"rows", 2}})},
                                                     {"snapshot", "s1"}})));
        // The context given to the constructor is sent as "context" in every request the model
        // makes.
        WorkflowModel model(QStringLiteral("member"), {{"memberId", 9}});
        QSignalSpy loaded(&model, &WorkflowModel::loadedChanged);
        // perform with only a store is a plain load: the body carries no "action" member.
        awaitSync(model.perform(s.store.get()));

        const auto sent = s.transport->requests("POST", pathFor("member"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json(), obj({{"context", obj({{"memberId", 9}})},
                                      {"state", JSONValue(JSONValue::Object{})},
                                      {"args", JSONValue(JSONValue::Array{})}}));
        // The store adds the active-team header to every workflow POST. The value is taken from
        // the session SignedInStore sets up.
        QCOMPARE(sent[0].header("X-Tolvan-Team"), QByteArray("3"));
        QVERIFY(!sent[0].hasHeader("Idempotency-Key"));

        // state, data and snapshot are each copied from their own member of the reply.
        QCOMPARE(model.state(), obj({{"note", "hi"}}));
        QCOMPARE(model.data(), obj({{"rows", 2}}));
        QCOMPARE(model.snapshot(), std::optional<QString>("s1"));
        QVERIFY(model.loaded());
        // loadedChanged fires exactly once, on the first load that succeeds.
        QCOMPARE(loaded.size(), 1);
        QVERIFY(!model.busy());
        QVERIFY(!model.error());
        // A load without an action leaves the footer alone.
        QCOMPARE(s.store->savedNotice(), std::nullopt);
    }

    // The first action reply brings snapshot s1 and every later reply brings none. A snapshot is
    // echoed back only while the model holds one.
    void actionSendsActionArgsAndSnapshotThenDropsAMissingSnapshot()
    {
        SignedInStore s;
        // once answers the first POST to this path, and the on rule below then answers every POST
        // after it.
        s.transport->once("POST", pathFor("groups"),
                          ScriptedTransport::json(obj({{"state", obj({})}, {"snapshot", "s1"}})));
        s.transport->on("POST", pathFor("groups"),
                        ScriptedTransport::json(obj({{"state", obj({})}})));
        WorkflowModel model(QStringLiteral("groups"));
        awaitSync(model.perform(s.store.get()));
        // setText writes into the state, so the action request carries the edited state rather
        // than the state that was loaded.
        model.setText(QStringLiteral("name"), QStringLiteral("Riggers"));
        // The args go out in order as the "args" list. Naming an action adds the "action" member,
        // and the snapshot held from the load reply is added as well.
        awaitSync(model.perform(s.store.get(), QStringLiteral("add"), {JSONValue(4), "x"}));

        auto sent = s.transport->requests("POST", pathFor("groups"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].json(), obj({{"context", obj({})},
                                      {"state", obj({{"name", "Riggers"}})},
                                      {"args", JSONValue(JSONValue::Array{4, "x"})},
                                      {"action", "add"},
                                      {"snapshot", "s1"}}));
        // An action that succeeds sets the store's saved notice. The plain load in the first slot
        // leaves it unset.
        QCOMPARE(s.store->savedNotice(), std::optional<QString>("Updated in Tolvan"));
        // That reply had no snapshot: the model holds none and sends none.
        QCOMPARE(model.snapshot(), std::nullopt);
        awaitSync(model.perform(s.store.get(), QStringLiteral("add"), {}));
        sent = s.transport->requests("POST", pathFor("groups"));
        // With no snapshot held, the member is left out of the body altogether rather than sent as
        // null.
        QVERIFY(!sent.last().json().contains(QStringLiteral("snapshot")));
    }

    // A press made while a request runs must be dropped at once. It must not send anything, clear
    // the error shown, or toggle busy.
    void aSecondPressWhileBusyIsDropped()
    {
        SignedInStore s;
        s.transport->on("POST", pathFor("modules"),
                        ScriptedTransport::json(obj({{"state", obj({{"n", 1}})}})).held());
        WorkflowModel model(QStringLiteral("modules"));
        // Kept as a task and not awaited yet, so the second press can be tried while this one is
        // still open.
        auto first = model.perform(s.store.get(), QStringLiteral("save"), {});
        QVERIFY(s.transport->waitForHeld(1));
        QVERIFY(model.busy());
        // An error set by hand stands for one the panel already shows. The start of a real request
        // clears such an error, as the failures slot checks, so the error surviving here shows
        // that no request started.
        model.setError(QStringLiteral("shown by the panel"));
        QSignalSpy changes(&model, &WorkflowModel::errorChanged);
        QSignalSpy busy(&model, &WorkflowModel::busyChanged);

        // awaitSync returns even though the first reply is held, because the dropped press never
        // waits on the transport.
        awaitSync(model.perform(s.store.get(), QStringLiteral("save"), {}));
        QCOMPARE(model.error(), std::optional<QString>("shown by the panel"));
        QCOMPARE(changes.size(), 0);
        QCOMPARE(busy.size(), 0);

        s.transport->releaseAll();
        awaitSync(std::move(first));
        // Only the first press ever reached the transport.
        QCOMPARE(s.transport->count("POST", pathFor("modules")), 1);
        QVERIFY(!model.busy());
    }

    // The rows vary one condition at a time away from the only keyed case: kind per-diem, action
    // exactly "save" in lower case, and a context with no sheetId member.
    void idempotencyKey_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<JSONValue>("context");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("keyed");
        const JSONValue none(JSONValue::Object{});
        QTest::newRow("new sheet save") << "per-diem" << none << "save" << true;
        QTest::newRow("capitalised action") << "per-diem" << none << "Save" << false;
        QTest::newRow("other action") << "per-diem" << none << "sign" << false;
        QTest::newRow("other kind") << "pay-sheet" << none << "save" << false;
        // A context naming a sheet means the save is for a sheet that already exists, so no key is
        // sent.
        QTest::newRow("existing sheet") << "per-diem" << obj({{"sheetId", 4}}) << "save" << false;
        // A sheetId member set to null turns the key off as well. In these rows the member being
        // present decides, not its value.
        QTest::newRow("null sheet id")
            << "per-diem" << obj({{"sheetId", JSONValue()}}) << "save" << false;
    }
    // When the header is sent, it carries the model's firstSaveKey as UTF-8 bytes.
    void idempotencyKey()
    {
        QFETCH(QString, kind);
        QFETCH(JSONValue, context);
        QFETCH(QString, action);
        QFETCH(bool, keyed);
        SignedInStore s;
        s.transport->on("POST", pathFor(kind), ScriptedTransport::json(obj({{"state", obj({})}})));
        // objectValue turns the column's JSON object into the context map the constructor takes.
        // The empty object gives an empty context.
        WorkflowModel model(kind, context.objectValue());
        awaitSync(model.perform(s.store.get(), action, {}));
        const auto sent = s.transport->last();
        QCOMPARE(sent.hasHeader("Idempotency-Key"), keyed);
        if (keyed)
            QCOMPARE(QString::fromUtf8(sent.header("Idempotency-Key")), model.firstSaveKey());
    }

    // The key made at construction goes out with the failed first save and again with its retry,
    // so both attempts carry one key. Once a reply names the sheet, saves go without a key.
    void newPerDiemSheetKeepsItsKeyUntilTheServerNamesTheSheet()
    {
        SignedInStore s;
        const QString path = pathFor("per-diem");
        // The replies come in order: a 503 carrying a message, then a state that names sheetId 12,
        // then a plain reply for every POST after that.
        s.transport->once("POST", path,
                          ScriptedTransport::json(QByteArray("{\"message\":\"Busy.\"}"), 503));
        s.transport->once("POST", path,
                          ScriptedTransport::json(obj({{"state", obj({{"sheetId", 12}})}})));
        s.transport->on("POST", path, ScriptedTransport::json(obj({{"state", obj({})}})));
        WorkflowModel model(QStringLiteral("per-diem"));
        // The key exists from construction, before any request, and parses as a UUID.
        QVERIFY(!QUuid::fromString(model.firstSaveKey()).isNull());

        model.setText(QStringLiteral("rate"), QStringLiteral("40"));
        awaitSync(model.perform(s.store.get(), QStringLiteral("save"), {}));
        // The error text comes from the "message" member of the failure body.
        QCOMPARE(model.error(), std::optional<QString>("Busy."));
        // The failure keeps the unsent edit for the retry.
        QCOMPARE(model.text(QStringLiteral("rate")), QStringLiteral("40"));
        // A failed first request leaves the model not loaded, so a screen can still tell it never
        // showed a server state.
        QVERIFY(!model.loaded());

        awaitSync(model.perform(s.store.get(), QStringLiteral("save"), {}));
        QVERIFY(!model.error());
        // The sheetId from the reply state was copied into the context.
        // identifiersFromTheReplyState covers which values are copied.
        QCOMPARE(model.context().value(QStringLiteral("sheetId")), JSONValue(12));

        awaitSync(model.perform(s.store.get(), QStringLiteral("save"), {}));
        const auto sent = s.transport->requests("POST", path);
        QCOMPARE(sent.size(), 3);
        // Both the failed attempt and its retry carry the same key, so the retry can be recognised
        // as the same first save.
        QCOMPARE(sent[0].header("Idempotency-Key"), model.firstSaveKey().toUtf8());
        QCOMPARE(sent[1].header("Idempotency-Key"), model.firstSaveKey().toUtf8());
        QVERIFY(!sent[2].hasHeader("Idempotency-Key"));
        // After the sheet is named, the third save carries the sheetId in its context and no key.
        QCOMPARE(sent[2].json()[QStringLiteral("context")], obj({{"sheetId", 12}}));
    }

    // Only true, the number 1 and the text "1" count as removed. The rows for 2 and false also
    // bring a new state, to show that such a reply is then applied like any other.
    void removedReplies_data()
    {
        QTest::addColumn<JSONValue>("reply");
        QTest::addColumn<bool>("removed");
        QTest::newRow("true") << obj({{"removed", true}}) << true;
        QTest::newRow("one") << obj({{"removed", 1}}) << true;
        QTest::newRow("text one") << obj({{"removed", "1"}}) << true;
        QTest::newRow("two") << obj({{"removed", 2}, {"state", obj({{"v", 2}})}}) << false;
        QTest::newRow("false") << obj({{"removed", false}, {"state", obj({{"v", 2}})}}) << false;
    }
    void removedReplies()
    {
        QFETCH(JSONValue, reply);
        QFETCH(bool, removed);
        SignedInStore s;
        const QString path = pathFor("crew-message");
        // First a load reply with both state and data, then the delete reply under test.
        s.transport->once(
            "POST", path,
            ScriptedTransport::json(obj({{"state", obj({{"v", 1}})}, {"data", obj({{"d", 1}})}})));
        s.transport->once("POST", path, ScriptedTransport::json(reply));
        WorkflowModel model(QStringLiteral("crew-message"));
        awaitSync(model.perform(s.store.get()));
        awaitSync(model.perform(s.store.get(), QStringLiteral("delete"), {}));
        QCOMPARE(model.removed(), removed);
        // A removed reply leaves state and data as they were loaded and sets no saved notice.
        if (removed) {
            QCOMPARE(model.state(), obj({{"v", 1}}));
            QCOMPARE(model.data(), obj({{"d", 1}}));
            QCOMPARE(s.store->savedNotice(), std::nullopt);
        } else {
            // A reply that is not a removal replaces the state. Because it has no data member,
            // data becomes null.
            QCOMPARE(model.state(), obj({{"v", 2}}));
            QCOMPARE(model.data(), JSONValue());
            QCOMPARE(s.store->savedNotice(), std::optional<QString>("Updated in Tolvan"));
        }
        QVERIFY(!model.busy());
    }

    // enqueue answers the next POST whatever its path, so these four replies go to the four loads
    // below in order.
    void identifiersFromTheReplyState()
    {
        SignedInStore s;
        s.transport->enqueue(ScriptedTransport::json(obj({{"state", obj({{"messageId", "12"}})}})));
        s.transport->enqueue(ScriptedTransport::json(obj({{"state", obj({{"messageId", 12.5}})}})));
        s.transport->enqueue(ScriptedTransport::json(obj({{"state", obj({{"other", 1}})}})));
        s.transport->enqueue(ScriptedTransport::json(obj({{"state", obj({{"sheetId", -4}})}})));
        WorkflowModel model(QStringLiteral("crew-message"), {{"draft", "a"}});

        awaitSync(model.perform(s.store.get()));
        // The text "12" is taken as the number 12 and added to the context beside the draft member
        // given at construction.
        QCOMPARE(JSONValue(model.context()), obj({{"draft", "a"}, {"messageId", 12}}));
        // Kept as a number, not as the text the reply held.
        QVERIFY(model.context().value(QStringLiteral("messageId")).isNumber());
        // A messageId of 12.5 is not taken, so the context keeps 12.
        awaitSync(model.perform(s.store.get()));
        QCOMPARE(JSONValue(model.context()), obj({{"draft", "a"}, {"messageId", 12}}));
        // A reply that lacks the member leaves the one already in the context.
        awaitSync(model.perform(s.store.get()));
        QCOMPARE(JSONValue(model.context()), obj({{"draft", "a"}, {"messageId", 12}}));
        // A negative sheetId is taken and added beside messageId.
        awaitSync(model.perform(s.store.get()));
        QCOMPARE(JSONValue(model.context()),
                 obj({{"draft", "a"}, {"messageId", 12}, {"sheetId", -4}}));
        // unmatched stays empty, so each of the four requests found a scripted reply.
        QCOMPARE(s.transport->unmatched(), QStringList());
    }

    // Two reply bodies that are valid JSON but not objects.
    void aReplyThatIsNoObjectClearsStateAndData_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("null") << QByteArray("null");
    }
    void aReplyThatIsNoObjectClearsStateAndData()
    {
        QFETCH(QByteArray, body);
        SignedInStore s;
        // Three replies in order: a full one to load, the body under test, and an empty object for
        // the request that checks what is sent next.
        s.transport->enqueue(ScriptedTransport::json(
            obj({{"state", obj({{"a", 1}})}, {"data", obj({{"b", 1}})}, {"snapshot", "s"}})));
        s.transport->enqueue(ScriptedTransport::json(body));
        s.transport->enqueue(ScriptedTransport::json(obj({})));
        WorkflowModel model(QStringLiteral("emergency"));
        awaitSync(model.perform(s.store.get()));
        awaitSync(model.perform(s.store.get()));
        // A reply that is not an object clears state, data and snapshot. It still counts as loaded
        // and sets no error.
        QCOMPARE(model.state(), JSONValue());
        QCOMPARE(model.data(), JSONValue());
        QCOMPARE(model.snapshot(), std::nullopt);
        QVERIFY(model.loaded());
        QVERIFY(!model.error());
        awaitSync(model.perform(s.store.get()));
        const JSONValue sent = s.transport->last().json();
        // The cleared state goes out as an explicit null "state" member. The cleared snapshot is
        // left out of the body.
        QVERIFY(sent.contains(QStringLiteral("state")));
        QCOMPARE(sent[QStringLiteral("state")], JSONValue());
        QVERIFY(!sent.contains(QStringLiteral("snapshot")));
    }

    // With no keepThroughReply registered, text typed while a request runs is replaced by the
    // reply's state.
    void editsDuringARequestAreReplacedByTheReply()
    {
        SignedInStore s;
        s.transport->on(
            "POST", pathFor("day-sheet"),
            ScriptedTransport::json(obj({{"state", obj({{"title", "Server"}})}})).held());
        WorkflowModel model(QStringLiteral("day-sheet"));
        auto task = model.perform(s.store.get(), QStringLiteral("save"), {});
        QVERIFY(s.transport->waitForHeld(1));
        // Typed after the request left and before its reply lands.
        model.setText(QStringLiteral("title"), QStringLiteral("Typed meanwhile"));
        s.transport->releaseAll();
        awaitSync(std::move(task));
        QCOMPARE(model.text(QStringLiteral("title")), QStringLiteral("Server"));
    }

    // The entries that differ from the last reply, a changed list whole, go to the next model
    // of the same kind and context when a model goes while its request runs (a screen rebuilt
    // by a refresh); a model of another context gets none.
    void aModelGoneWhileItsRequestRunsHandsItsEntriesOn()
    {
        SignedInStore s;
        // Every POST gets the same loaded reply until a later on rule for this path replaces it.
        const JSONValue loaded = JSONValue::decode(
            R"({"state": {"note": "a", "lines": [{"amount": "3"}, {"amount": "5"}], "tags": ["x"]}})");
        s.transport->on("POST", pathFor("per-diem"), ScriptedTransport::json(loaded));
        auto model = std::make_unique<WorkflowModel>(QStringLiteral("per-diem"),
                                                     JSONValue::Object{{"sheetId", 4}});
        awaitSync(model->perform(s.store.get()));
        // A member set inside a list row is listed by its own path.
        model->set(QStringLiteral("lines.1.amount"), JSONValue("7"));
        // The whole tags list is set with one more item, and only the new item is listed as
        // unsaved: ["x"] to ["x","y"] gives "tags.1": "y".
        model->set(QStringLiteral("tags"), JSONValue::decode(R"(["x", "y"])"));
        QCOMPARE(JSONValue(model->unsavedEntries()),
                 JSONValue::decode(R"({"lines.1.amount": "7", "tags.1": "y"})"));

        // This later on rule, held, takes over from the one above, so the save waits until
        // releaseAll.
        s.transport->on("POST", pathFor("per-diem"), ScriptedTransport::json(loaded).held());
        // Launched rather than awaited, so the model can be destroyed while its save is still
        // held.
        Async::launch(model.get(), model->perform(s.store.get(), QStringLiteral("save")));
        QVERIFY(s.transport->waitForHeld(1));
        // The model is destroyed while its request runs, and that is what hands its unsaved
        // entries on.
        model.reset();
        // The held reply is released only after the model is gone.
        s.transport->releaseAll();

        s.transport->on("POST", pathFor("per-diem"), ScriptedTransport::json(loaded));
        // A model of the same kind but another sheetId loads the server state as it is, with none
        // of the handed-over entries.
        WorkflowModel other(QStringLiteral("per-diem"), {{"sheetId", 5}});
        awaitSync(other.perform(s.store.get()));
        QCOMPARE(other.state(), loaded["state"]);
        // Same kind and same context as the destroyed model, so it takes up the handed-over
        // entries on load.
        WorkflowModel next(QStringLiteral("per-diem"), {{"sheetId", 4}});
        awaitSync(next.perform(s.store.get()));
        QCOMPARE(next.state().at(QStringLiteral("lines.1.amount")), JSONValue("7"));
        // The untouched row is left as the server sent it.
        QCOMPARE(next.state().at(QStringLiteral("lines.0.amount")), JSONValue("3"));
        QCOMPARE(next.state()["tags"], JSONValue::decode(R"(["x", "y"])"));
        QVERIFY(!next.keptAfterExpiry()); // nothing expired: no line to say so
        // The entries picked up stay listed as unsaved, so they can be handed on again.
        QCOMPARE(JSONValue(next.unsavedEntries()),
                 JSONValue::decode(R"({"lines.1.amount": "7", "tags.1": "y"})"));
    }

    // An entry of an earlier state belongs to its row: found again in a later state (records by
    // id, other rows by their contents or by the members the later state kept), never at its
    // old place, and nowhere when its row is gone or cannot be told apart.
    void entriesFollowTheirRow_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // empty: the row is gone or not told apart

        // Three contacts whose only member is a name. Several rows below start from this list.
        const QString contacts = R"({"c": [{"n": "Ana"}, {"n": "Bo"}, {"n": "Cy"}]})";
        // c.1.phone is on the second row. With the row above it removed, that row is now at index
        // 0.
        QTest::newRow("a row above removed") << contacts << R"({"c": [{"n": "Bo"}, {"n": "Cy"}]})"
                                             << "c.1.phone"
                                             << "c.0.phone";
        // A row inserted above moves the second row to index 2.
        QTest::newRow("a row inserted above")
            << contacts << R"({"c": [{"n": "Ana"}, {"n": "Zed"}, {"n": "Bo"}, {"n": "Cy"}]})"
            << "c.1.phone"
            << "c.2.phone";
        // Its own row is gone, so nothing is returned rather than the row now sitting at its old
        // index.
        QTest::newRow("its own row removed") << contacts << R"({"c": [{"n": "Ana"}, {"n": "Cy"}]})"
                                             << "c.1.phone"
                                             << "";
        // The only member of the first and third rows is rewritten, so the third row can no longer
        // be told apart and nothing is returned, even though Cy Lee stands at its old index.
        QTest::newRow("its only member rewritten: not told apart")
            << contacts << R"({"c": [{"n": "Ana María"}, {"n": "Bo"}, {"n": "Cy Lee"}]})"
            << "c.2.phone"
            << "";
        // The first row is unchanged. The second row's name and phone changed while its role is
        // shared by the new row, so the new row is not taken as the old one.
        QTest::newRow("its own row removed, another added")
            << R"({"c": [{"n": "Ana", "r": "Medic", "p": "1"}, {"n": "Bo", "r": "Rigger", "p": "2"}]})"
            << R"({"c": [{"n": "Ana", "r": "Medic", "p": "1"}, {"n": "Di", "r": "Rigger", "p": "3"}]})"
            << "c.1.p"
            << "";
        // Sorting moves the rows and every phone loses its spaces. Name and role still match, so
        // row 0 is found at index 1.
        QTest::newRow("sorted, one member rewritten in every row")
            << R"({"c": [{"n": "Zed", "r": "Driver", "p": "555 1"}, {"n": "Ana", "r": "Medic", "p": "555 2"}]})"
            << R"({"c": [{"n": "Ana", "r": "Medic", "p": "5552"}, {"n": "Zed", "r": "Driver", "p": "5551"}]})"
            << "c.0.p"
            << "c.1.p";
        // After the phones change, both rows keep the same name and role, so neither can be
        // paired.
        QTest::newRow("two rows kept the same members: neither told apart")
            << R"({"c": [{"n": "Al", "r": "Crew", "p": "1"}, {"n": "Al", "r": "Crew", "p": "2"}]})"
            << R"({"c": [{"n": "Al", "r": "Crew", "p": "3"}, {"n": "Al", "r": "Crew", "p": "4"}]})"
            << "c.0.p"
            << "";
        // An empty string, a missing member and null all count as blank, so the rows still differ
        // only by name and the first row is found at index 1.
        QTest::newRow("blank members left out or null")
            << R"({"c": [{"n": "Ana", "p": ""}, {"n": "Bo", "p": ""}]})"
            << R"({"c": [{"n": "Bo"}, {"n": "Ana", "p": null}]})"
            << "c.0.p"
            << "c.1.p";
        // Three plain values on each side. The two "x" rows cannot be told apart, so c.1 has no
        // match.
        QTest::newRow("rows alike, as many as before: not told apart")
            << R"({"c": ["x", "x", "y"]})"
            << R"({"c": ["y", "x", "x"]})"
            << "c.1"
            << "";
        // The single "y" is unlike the rest, so it is found at its new index 0.
        QTest::newRow("the one row unlike the rest") << R"({"c": ["x", "x", "y"]})"
                                                     << R"({"c": ["y", "x", "x"]})"
                                                     << "c.2"
                                                     << "c.0";
        // One "x" is gone and there is no telling which, so neither "x" row is followed.
        QTest::newRow("rows alike, one of them gone") << R"({"c": ["x", "x", "y"]})"
                                                      << R"({"c": ["x", "y"]})"
                                                      << "c.1"
                                                      << "";
        // Index 3 is past the end of the earlier list, so it stands for a row added since. It is
        // placed just after the later list's rows, index 2 of two.
        QTest::newRow("a row added since goes after the listed ones")
            << contacts << R"({"c": [{"n": "Bo"}, {"n": "Cy"}]})"
            << "c.3.n"
            << "c.2.n";
        // Records pair by id whatever their other members. The row at index 1 has id 2, which
        // moves to index 0 although its member a changed.
        QTest::newRow("records by id")
            << R"({"r": [{"id": 1, "a": "x"}, {"id": 2, "a": "x"}]})"
            << R"({"r": [{"id": 2, "a": "y"}, {"id": 1, "a": "x"}, {"id": 3, "a": "x"}]})"
            << "r.1.a"
            << "r.0.a";
        // Ids compare as written. "u-1" moves from index 0 to index 2, and the number 2 and the
        // text "2" count as one id.
        QTest::newRow("records by text and fractional ids, 1 and \"1\" alike")
            << R"({"r": [{"id": "u-1", "a": "x"}, {"id": 1.5, "a": "x"}, {"id": 2, "a": "x"}]})"
            << R"({"r": [{"id": "2", "a": "x"}, {"id": 1.5, "a": "x"}, {"id": "u-1", "a": "x"}]})"
            << "r.0.a"
            << "r.2.a";
        // Id 2 is listed twice in the later list, so neither copy is paired with the earlier row.
        QTest::newRow("an id listed twice pairs neither")
            << R"({"r": [{"id": 1, "a": "x"}, {"id": 2, "a": "y"}]})"
            << R"({"r": [{"id": 2, "a": "y"}, {"id": 2, "a": "z"}]})"
            << "r.1.a"
            << "";
        // Id 2 is absent afterwards, so nothing is returned.
        QTest::newRow("a record gone") << R"({"r": [{"id": 1}, {"id": 2}]})"
                                       << R"({"r": [{"id": 1}, {"id": 3}]})"
                                       << "r.1.a"
                                       << "";
        // A row with no id before is found by its other members in a row that has since been given
        // an id.
        QTest::newRow("a row that gained an id")
            << R"({"r": [{"id": 1, "a": "x"}, {"a": "y", "b": "z"}]})"
            << R"({"r": [{"id": 9, "a": "y", "b": "z"}, {"id": 1, "a": "x"}]})"
            << "r.1.b"
            << "r.0.b";
        // Rows kept in an object under their id: when key 12 is missing afterwards, the row is
        // gone.
        QTest::newRow("a row kept under its id, gone") << R"({"rows": {"12": {"days": "1"}}})"
                                                       << R"({"rows": {"13": {}}})"
                                                       << "rows.12.days"
                                                       << "";
        // Outside lists a path through objects is kept even where the later state lacks the
        // member, since there is no row that could be lost.
        QTest::newRow("a missing member is made again") << R"({"form": {"name": "a"}})"
                                                        << "{}"
                                                        << "form.name"
                                                        << "form.name";
    }
    void entriesFollowTheirRow()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // follow gives the path the entry has in the later state, or nothing. value_or turns
        // nothing into the empty text that the expected column uses for "gone or not told apart".
        const auto at = WorkflowModel::follow(JSONValue::decode(before.toUtf8()),
                                              JSONValue::decode(after.toUtf8()), path);
        QCOMPARE(at.value_or(QString()), expected);
    }

    // Ids as written: two texts are two ids however near their numbers; a text is the id of
    // a number only when it writes that number plainly and the number is exact. A row "x" on
    // each side, moved, keeps the list from coming back as it was.
    void idsPairAsWritten_data()
    {
        QTest::addColumn<QString>("sent");     // the ids of the rows sent, as JSON
        QTest::addColumn<QString>("reply");    // the ids of the reply's rows
        QTest::addColumn<QString>("expected"); // each sent row's place in the reply, "-": none

        // Two 19-digit texts that would round to one double stay two ids as texts, so the swap is
        // seen.
        QTest::newRow("19-digit texts 1 apart, swapped")
            << R"(["1000000000000000001", "1000000000000000002"])"
            << R"(["1000000000000000002", "1000000000000000001"])"
            << "1 0";
        // The second text is gone, and the new text next to it is not taken for it.
        QTest::newRow("19-digit texts 1 apart, one gone")
            << R"(["1000000000000000001", "1000000000000000002"])"
            << R"(["1000000000000000003", "1000000000000000001"])"
            << "1 -";
        // Texts of different lengths pair by their exact text.
        QTest::newRow("texts of other lengths") << R"(["12", "123", "x"])"
                                                << R"(["x", "123", "12"])"
                                                << "2 1 0";
        // Numbers are ids as written, however a double would round them.
        QTest::newRow("a 19-digit text and the same number") << R"(["1000000000000000001", "x"])"
                                                             << R"(["x", 1000000000000000001])"
                                                             << "1 0";
        // A number past 2^53 on both sides pairs with itself by its written digits.
        QTest::newRow("one number past 2^53 on both sides") << R"([1000000000000000001, "x"])"
                                                            << R"(["x", 1000000000000000001])"
                                                            << "1 0";
        // Both numbers would round to one double, as the row name says. Compared as written, each
        // still pairs only with itself.
        QTest::newRow("two numbers past 2^53 one double holds")
            << R"([1234567890123456789, 1234567890123456768, "x"])"
            << R"(["x", 1234567890123456768, 1234567890123456789])"
            << "2 1 0";
        // The gone number's double neighbour is not taken for it, so only "x" pairs.
        QTest::newRow("a number past 2^53 gone, its double's neighbour listed")
            << R"([1234567890123456789, "x"])"
            << R"(["x", 1234567890123456768])"
            << "- 0";
        // A half past 2^52 has no exact double, and it does not pair with the whole number it
        // would round to.
        QTest::newRow("a half past 2^52 is not the whole it rounds to")
            << R"([4503599627370497.5, "x"])"
            << R"(["x", 4503599627370498])"
            << "- 0";
        // A number with more digits than a double keeps does not pair with the text of the value
        // it would round to.
        QTest::newRow("a tiny fraction is not the text of its double")
            << R"([123.00000000000000001, "x"])"
            << R"(["x", "123"])"
            << "- 0";
        // The number 1e21 pairs with the text of its full plain digits.
        QTest::newRow("1e21 and its plain digits") << R"([1e21, "x"])"
                                                   << R"(["x", "1000000000000000000000"])"
                                                   << "1 0";
        // 2^53 is exact as a double, so its text and its number pair.
        QTest::newRow("2^53 and its text") << R"(["9007199254740992", "x"])"
                                           << R"(["x", 9007199254740992])"
                                           << "1 0";
        // Negative and positive values at the exact edge pair with their texts in both directions.
        QTest::newRow("2^53 - 1 is exact") << R"(["9007199254740991", "-9007199254740991", "x"])"
                                           << R"(["x", -9007199254740991, 9007199254740991])"
                                           << "2 1 0";
        // Whole and fractional numbers pair with their plain texts, and the number 7 is never
        // taken for the text "7.5".
        QTest::newRow("7 and 7.5, as numbers and texts") << R"([7, "7.5", "x"])"
                                                         << R"(["x", 7.5, "7"])"
                                                         << "2 1 0";
        // -0 and 0 as numbers are one id.
        QTest::newRow("0 and -0 as numbers") << R"([-0, "x"])"
                                             << R"(["x", 0])"
                                             << "1 0";
        // The text "0.0000001" pairs with the number written 1e-7, because that text is its plain
        // digits.
        QTest::newRow("a small number in plain digits") << R"(["0.0000001", "0.1", "x"])"
                                                        << R"(["x", 0.1, 1e-7])"
                                                        << "2 1 0";
        // A text in exponent form never pairs with a number, even one of the same value, so only
        // "x" is found.
        QTest::newRow("an exponent is no plain number") << R"(["1e-07", "1E21", "x"])"
                                                        << R"(["x", 1e21, 1e-7])"
                                                        << "- - 0";
        // A leading zero, a plus sign or a trailing ".0" makes a text unlike the number 7.
        QTest::newRow("07, +7, 7.0 are not 7") << R"(["07", "+7", "7.0", "x"])"
                                               << R"(["x", 7, 8, 9])"
                                               << "- - - 0";
        // A trailing zero in "7.50" and the sign in "-0" keep those texts apart from 7.5 and 0,
        // even though the numbers -0 and 0 pair.
        QTest::newRow("7.50 and -0 are not 7.5 and 0") << R"(["7.50", "-0", "x"])"
                                                       << R"(["x", 0, 7.5])"
                                                       << "- - 0";
        // Seventeen significant digits written as a text pair with the same number.
        QTest::newRow("17 significant digits and their text") << R"(["0.30000000000000004", "x"])"
                                                              << R"(["x", 0.30000000000000004])"
                                                              << "1 0";
        QTest::newRow("15 significant digits is exact") << R"(["0.123456789012345", "x"])"
                                                        << R"(["x", 0.123456789012345])"
                                                        << "1 0";
        // A boolean and its text are two different ids.
        QTest::newRow("true and \"true\"") << R"([true, "true", "x"])"
                                           << R"(["x", "true", true])"
                                           << "2 1 0";
        // The composed and the decomposed form of the same accented text pair as one id.
        QTest::newRow("composed and decomposed texts") << "[\"Jos\\u00e9\", \"x\"]"
                                                       << "[\"x\", \"Jose\\u0301\"]"
                                                       << "1 0";
    }
    void idsPairAsWritten()
    {
        QFETCH(QString, sent);
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        // Wraps each id in a record whose other member is the same in every row, so only the id
        // can tell the rows apart.
        const auto records = [](const QString &ids) {
            JSONValue::Array rows;
            for (const JSONValue &id : JSONValue::decode(ids.toUtf8()).arrayValue())
                rows.append(obj({{"id", id}, {"n", "the same"}}));
            return rows;
        };
        QStringList places;
        // matchRows gives, for each earlier row in order, its index in the later list, or a
        // negative value when it has none.
        for (const qsizetype to : WorkflowModel::matchRows(records(sent), records(reply)))
            places << (to < 0 ? QStringLiteral("-") : QString::number(to));
        QCOMPARE(places.join(u' '), expected);
    }

    // A row the server only formatted is found again by its members with white space and case
    // set aside (case folded in full) and numbers compared by their decimal value; anything
    // else tells it from the row sent.
    void formattedValuesMeet_data()
    {
        QTest::addColumn<QString>("sent");  // the name member sent, as JSON
        QTest::addColumn<QString>("reply"); // the reply's name member of the same row
        QTest::addColumn<bool>("meet");

        // Case is folded in full, so ß meets an upper-cased SS.
        QTest::newRow("ß and SS") << R"("Straße")"
                                  << R"("STRASSE")" << true;
        // White space is set aside as well as case, so "Strasse 1" meets "straße1".
        QTest::newRow("ß and ss, spaced") << R"("Strasse 1")"
                                          << R"("straße1")" << true;
        // The ligature folds to the two letters it stands for.
        QTest::newRow("ligature ff") << "\"o\\ufb00ice\""
                                     << R"("OFFICE")" << true;
        QTest::newRow("dotted capital I") << "\"\\u0130zmir\""
                                          << "\"i\\u0307zmir\"" << true;
        // A final sigma folds the same as the other sigmas.
        QTest::newRow("final sigma") << "\"\\u039f\\u0394\\u039f\\u03a3\""
                                     << "\"\\u03bf\\u03b4\\u03bf\\u03c2\"" << true;
        // An upper-cased dotless i meets the dotless original.
        QTest::newRow("dotless i upper-cased") << "\"k\\u0131\\u015f\""
                                               << R"("KIŞ")" << true;
        // A dotless i and an i count as one letter once case is set aside.
        QTest::newRow("dotless i and i, one letter by case") << "\"k\\u0131\\u015f\""
                                                             << R"("kiş")" << true;
        // The space before the combining mark is dropped, so the mark joins the e and meets the
        // upper-cased É.
        QTest::newRow("a space before a mark joins it to the letter") << "\"Jose \\u0301\""
                                                                      << R"("JOSÉ")" << true;
        QTest::newRow("accents: decomposed and upper-cased") << "\"Jose\\u0301\""
                                                             << R"("JOSÉ")" << true;
        // An accented letter is not the same as its plain letter.
        QTest::newRow("an accent is not its letter") << R"("José")"
                                                     << R"("Jose")" << false;
        // Non-breaking and other spaces count as white space and are set aside.
        QTest::newRow("non-breaking and other spaces") << "\"Ann\\u00a0Lee\\u2003\""
                                                       << R"("annlee")" << true;
        // A letter outside the basic plane meets its other case.
        QTest::newRow("a letter in the astral plane") << "\"\\ud801\\udc00\""
                                                      << "\"\\ud801\\udc28\"" << true;
        // A number meets a text of its plain decimal digits.
        QTest::newRow("a small number and its plain text") << "0.00001"
                                                           << R"("0.00001")" << true;
        // Values compare as decimals, so trailing zeros in the text are ignored.
        QTest::newRow("its text with trailing zeros") << "0.00001"
                                                      << R"("0.0000100")" << true;
        // A number never meets a text in exponent form. Two exponent texts are compared as texts,
        // with case folded.
        QTest::newRow("an exponent text is no number") << "1e-7"
                                                       << R"("1e-07")" << false;
        QTest::newRow("two exponent texts, as texts") << R"("1E-07")"
                                                      << R"("1e-07")" << true;
        // A whole number meets its text with two decimals.
        QTest::newRow("a whole number and its formatting") << "100"
                                                           << R"("100.00")" << true;
        // Surrounding spaces in the text are set aside, so 12.5 meets " 12.50 ".
        QTest::newRow("a fraction and its formatting") << "12.5"
                                                       << R"(" 12.50 ")" << true;
        // The text "-0.0" meets 0 because both have the decimal value zero. Ids, by contrast, tell
        // "-0" from 0.
        QTest::newRow("-0 and 0") << R"("-0.0")"
                                  << "0" << true;
        // A text with a leading zero is not read as a number, so it does not meet 7.
        QTest::newRow("a leading zero is not a number") << "7"
                                                        << R"("07")" << false;
        // A number past 2^53 meets its own digits and not the digits of its rounded double.
        QTest::newRow("a number past 2^53 meets its text") << "9007199254740993"
                                                           << R"("9007199254740993")" << true;
        QTest::newRow("nor in its rounded digits") << "9007199254740993"
                                                   << R"("9007199254740992")" << false;
        // Seventeen digits meet their own text.
        QTest::newRow("a number of 17 digits meets its text") << "0.30000000000000004"
                                                              << R"("0.30000000000000004")" << true;
        // Digits a double cannot keep do not meet the text of the rounded value.
        QTest::newRow("nor the text of its double") << "123.00000000000000001"
                                                    << R"("123")" << false;
        QTest::newRow("1e21 meets its plain digits") << "1e21"
                                                     << R"("1000000000000000000000")" << true;
    }
    void formattedValuesMeet()
    {
        QFETCH(QString, sent);
        QFETCH(QString, reply);
        QFETCH(bool, meet);
        // The sent value goes in the first row and the reply value in the second. The other row is
        // identical on both sides, so whether c.0 follows to c.1 depends only on the pair under
        // test.
        const QString before = QStringLiteral(R"({"c": [{"n": %1, "r": "Rigger"}, )"
                                              R"({"n": "Bo", "r": "Medic"}]})")
                                   .arg(sent);
        const QString after = QStringLiteral(R"({"c": [{"n": "Bo", "r": "Medic"}, )"
                                             R"({"n": %1, "r": "Rigger"}]})")
                                  .arg(reply);
        const auto at =
            WorkflowModel::follow(JSONValue::decode(before.toUtf8()),
                                  JSONValue::decode(after.toUtf8()), QStringLiteral("c.0.phone"));
        QCOMPARE(at.value_or(QString()), meet ? QStringLiteral("c.1.phone") : QString());
    }

    // Edits typed while a request is held back, over rows that its reply reorders, rewrites,
    // drops or adds to: each lands on its own row or, where its row is gone or cannot be told
    // apart, on none, and the status names the value not kept ("": an entry it cannot name).
    void keptEditsNeverLandOnAnotherRow_data()
    {
        QTest::addColumn<QString>("sent");     // the state (or its "rows") the request sent
        QTest::addColumn<QString>("edits");    // path -> value, typed while it was held
        QTest::addColumn<QString>("reply");    // the state the reply brings
        QTest::addColumn<QString>("expected"); // the state then on show
        QTest::addColumn<QStringList>("notKept");

        // Sorting moves the edited row to index 1. The server's removal of spaces in the other
        // phones is set aside, so the typed phone lands on that row.
        QTest::newRow("sorted by name, phones normalised")
            << R"([{"name": "Zed", "role": "Driver", "phone": "555 1234"},
                   {"name": "Ana", "role": "Medic", "phone": "555 9876"}])"
            << R"({"rows.0.phone": "555 1234 ext 12"})"
            << R"([{"name": "Ana", "role": "Medic", "phone": "5559876"},
                   {"name": "Zed", "role": "Driver", "phone": "5551234"}])"
            << R"([{"name": "Ana", "role": "Medic", "phone": "5559876"},
                   {"name": "Zed", "role": "Driver", "phone": "555 1234 ext 12"}])"
            << QStringList();
        // With two members, the typed phone is not used to find the row. The name alone finds it
        // after the other phone is normalised.
        QTest::newRow("two members, the typed one normalised")
            << R"([{"name": "Zed", "phone": "1 1"}, {"name": "Amy", "phone": "2 2"}])"
            << R"({"rows.0.phone": "1 1 9"})"
            << R"([{"name": "Amy", "phone": "22"}, {"name": "Zed", "phone": "11"}])"
            << R"([{"name": "Amy", "phone": "22"}, {"name": "Zed", "phone": "1 1 9"}])"
            << QStringList();
        // The edited row is gone, and a new row shares its role and phone. The name tells them
        // apart, so the edit goes and is named.
        QTest::newRow("its row removed, another added sharing its other members")
            << R"([{"name": "Ann", "role": "Security", "phone": "+47 22 11"},
                   {"name": "Bob", "role": "Medic", "phone": "113"}])"
            << R"({"rows.0.phone": "+47 22 11 ext 5"})"
            << R"([{"name": "Bob", "role": "Medic", "phone": "113"},
                   {"name": "Cid", "role": "Security", "phone": "+47 22 11"}])"
            << R"([{"name": "Bob", "role": "Medic", "phone": "113"},
                   {"name": "Cid", "role": "Security", "phone": "+47 22 11"}])"
            << QStringList{"+47 22 11 ext 5"};
        // Each edited row is matched on members other than the one typed. The phones gained a
        // prefix, which is more than spacing, so neither row is found and both values are named.
        QTest::newRow("a member it was not typed in rewritten: not told apart")
            << R"([{"name": "Ana", "role": "Medic", "phone": "1 1"},
                   {"name": "Bo", "role": "Rigger", "phone": "2 2"},
                   {"name": "Cy", "role": "Driver", "phone": "3 3"}])"
            << R"({"rows.1.name": "Bob", "rows.2.role": "Lead"})"
            << R"([{"name": "Bo", "role": "Rigger", "phone": "+1 22"},
                   {"name": "Cy", "role": "Driver", "phone": "+1 33"}])"
            << R"([{"name": "Bo", "role": "Rigger", "phone": "+1 22"},
                   {"name": "Cy", "role": "Driver", "phone": "+1 33"}])"
            << QStringList{"Bob", "Lead"};
        // With one member only, the rows are found by that member even when their order is
        // reversed.
        QTest::newRow("one member, the rows reversed")
            << R"([{"phone": "1"}, {"phone": "2"}, {"phone": "3"}])"
            << R"({"rows.1.phone": "2 0"})"
            << R"([{"phone": "3"}, {"phone": "2"}, {"phone": "1"}])"
            << R"([{"phone": "3"}, {"phone": "2 0"}, {"phone": "1"}])" << QStringList();
        // Every phone is rewritten beyond spacing, so nothing is left to match on.
        QTest::newRow("one member, every row rewritten: not told apart")
            << R"([{"phone": "1 1"}, {"phone": "2 2"}])"
            << R"({"rows.0.phone": "1 1 9"})"
            << R"([{"phone": "+1 22"}, {"phone": "+1 11"}])"
            << R"([{"phone": "+1 22"}, {"phone": "+1 11"}])" << QStringList{"1 1 9"};
        // Only the spaces differ, so the single member still finds the row.
        QTest::newRow("one member, only its spacing changed")
            << R"([{"phone": "1 1"}, {"phone": "2 2"}])"
            << R"({"rows.0.phone": "1 1 9"})"
            << R"([{"phone": "22"}, {"phone": "11"}])"
            << R"([{"phone": "22"}, {"phone": "1 1 9"}])" << QStringList();
        // The typed member alone told the rows apart, and the server changed that row's value, so
        // the edit is dropped and named.
        QTest::newRow("the typed member told the rows apart, its row's value changed")
            << R"([{"n": "a"}, {"n": "b"}])"
            << R"({"rows.1.n": "q"})"
            << R"([{"n": "a"}, {"n": "z"}])"
            << R"([{"n": "a"}, {"n": "z"}])" << QStringList{"q"};
        // The typed name told the contacts apart. Its contact is replaced by another sharing the
        // other members, so the typed name is named.
        QTest::newRow("the typed name told the contacts apart, its contact replaced")
            << R"([{"name": "Ann", "role": "Security", "phone": "+47 22 11"},
                   {"name": "Bob", "role": "Medic", "phone": "113"}])"
            << R"({"rows.0.name": "Anna"})"
            << R"([{"name": "Bob", "role": "Medic", "phone": "113"},
                   {"name": "Cid", "role": "Security", "phone": "+47 22 11"}])"
            << R"([{"name": "Bob", "role": "Medic", "phone": "113"},
                   {"name": "Cid", "role": "Security", "phone": "+47 22 11"}])"
            << QStringList{"Anna"};
        // Spaces, a non-breaking one among them, and letter case are set aside. The edit adds a
        // member the row lacked.
        QTest::newRow("spaces, a non-breaking one and letter case only")
            << R"([{"name": "ann lee", "phone": "+47 22 11"}, {"name": "Bo", "phone": "1"}])"
            << R"({"rows.0.role": "Medic"})"
            << R"([{"name": "Bo", "phone": "1"}, {"name": "Ann\u00a0LEE", "phone": "+472211"}])"
            << R"([{"name": "Bo", "phone": "1"},
                   {"name": "Ann\u00a0LEE", "phone": "+472211", "role": "Medic"}])"
            << QStringList();
        // Dropping a leading zero is more than formatting, so the row is not found.
        QTest::newRow("a leading zero dropped is more than formatting")
            << R"([{"name": "Ann", "phone": "0800"}])"
            << R"({"rows.0.phone": "0800 1"})"
            << R"([{"name": "Ann", "phone": "800"}])"
            << R"([{"name": "Ann", "phone": "800"}])" << QStringList{"0800 1"};
        // The two sent rows are alike once formatting is set aside, so neither can be paired.
        QTest::newRow("two sent rows alike once formatting is set aside")
            << R"([{"n": "Ann"}, {"n": "ann"}])"
            << R"({"rows.1.p": "7"})"
            << R"([{"n": "ANN"}, {"n": "Ann "}])"
            << R"([{"n": "ANN"}, {"n": "Ann "}])" << QStringList{"7"};
        // Records reorder by text id, and the edit follows its id to index 1.
        QTest::newRow("records by text id, reordered")
            << R"([{"id": "u-1", "name": "Crew", "phone": ""},
                   {"id": "u-2", "name": "Crew", "phone": ""}])"
            << R"({"rows.0.phone": "7"})"
            << R"([{"id": "u-2", "name": "Crew", "phone": ""},
                   {"id": "u-1", "name": "Crew", "phone": ""}])"
            << R"([{"id": "u-2", "name": "Crew", "phone": ""},
                   {"id": "u-1", "name": "Crew", "phone": "7"}])"
            << QStringList();
        // A fractional id is followed like any other.
        QTest::newRow("records by fractional id, reordered")
            << R"([{"id": 1.5, "amount": "5"}, {"id": 2.5, "amount": "5"}])"
            << R"({"rows.1.amount": "6"})"
            << R"([{"id": 2.5, "amount": "5"}, {"id": 1.5, "amount": "5"}])"
            << R"([{"id": 2.5, "amount": "6"}, {"id": 1.5, "amount": "5"}])" << QStringList();
        // A new id means a new record even though its members are alike.
        QTest::newRow("a record deleted, one alike created under a new id")
            << R"([{"id": "u-1", "name": "Ann", "phone": "1"}])"
            << R"({"rows.0.phone": "19"})"
            << R"([{"id": "u-9", "name": "Ann", "phone": "1"}])"
            << R"([{"id": "u-9", "name": "Ann", "phone": "1"}])" << QStringList{"19"};
        // The texts "07" and "7" are different ids.
        QTest::newRow("text id \"07\" deleted, \"7\" created")
            << R"([{"id": "07", "name": "Ann"}])"
            << R"({"rows.0.phone": "5"})"
            << R"([{"id": "7", "name": "Ann"}])"
            << R"([{"id": "7", "name": "Ann"}])" << QStringList{"5"};
        // The text "+7" is not the number 7.
        QTest::newRow("text id \"+7\" deleted, 7 created")
            << R"([{"id": "+7", "name": "Ann"}])"
            << R"({"rows.0.phone": "5"})"
            << R"([{"id": 7, "name": "Ann"}])"
            << R"([{"id": 7, "name": "Ann"}])" << QStringList{"5"};
        // The text "7" and the number 7 are one id, so the edit follows.
        QTest::newRow("text id \"7\" and 7 alike")
            << R"([{"id": "7", "name": "Ann"}, {"id": "8", "name": "Ann"}])"
            << R"({"rows.0.phone": "5"})"
            << R"([{"id": 8, "name": "Ann"}, {"id": 7, "name": "Ann"}])"
            << R"([{"id": 8, "name": "Ann"}, {"id": 7, "name": "Ann", "phone": "5"}])"
            << QStringList();
        // Rows without ids that have been given ids are found by their other members, and each
        // edit lands on its own row.
        QTest::newRow("unsaved rows given ids, in reverse order")
            << R"([{"id": 1, "description": "Rent", "amount": "5"},
                   {"description": "Taxi", "amount": "20"},
                   {"description": "Hotel", "amount": "90"}])"
            << R"({"rows.1.amount": "25", "rows.2.amount": "95"})"
            << R"([{"id": 1, "description": "Rent", "amount": "5"},
                   {"id": 8, "description": "Hotel", "amount": "90"},
                   {"id": 7, "description": "Taxi", "amount": "20"}])"
            << R"([{"id": 1, "description": "Rent", "amount": "5"},
                   {"id": 8, "description": "Hotel", "amount": "95"},
                   {"id": 7, "description": "Taxi", "amount": "25"}])"
            << QStringList();
        // Amounts the server reformats with two decimals meet by decimal value.
        QTest::newRow("a pay line whose amount the server formats")
            << R"([{"description": "Fee", "amount": "100"}, {"description": "Bonus", "amount": "50"}])"
            << R"({"rows.0.amount": "120"})"
            << R"([{"description": "Bonus", "amount": "50.00"}, {"description": "Fee", "amount": "100.00"}])"
            << R"([{"description": "Bonus", "amount": "50.00"}, {"description": "Fee", "amount": "120"}])"
            << QStringList();
        // One of two alike blank rows is gone, so the edit on either is named. The distinct row
        // still gets its edit.
        QTest::newRow("rows alike, one dropped")
            << R"([{"name": ""}, {"name": ""}, {"name": "Cy"}])"
            << R"({"rows.1.name": "Dee", "rows.2.phone": "7"})"
            << R"([{"name": ""}, {"name": "Cy"}])"
            << R"([{"name": ""}, {"name": "Cy", "phone": "7"}])" << QStringList{"Dee"};
        // Two alike rows became three, so neither edit on them is kept. The distinct row keeps its
        // edit.
        QTest::newRow("rows alike, one more listed")
            << R"([{"name": "Crew", "role": "Rig"}, {"name": "Crew", "role": "Rig"},
                   {"name": "Crew", "role": "Lead"}])"
            << R"({"rows.1.phone": "7", "rows.2.phone": "8"})"
            << R"([{"name": "Crew", "role": "Rig"}, {"name": "Crew", "role": "Lead"},
                   {"name": "Crew", "role": "Rig"}, {"name": "Crew", "role": "Rig"}])"
            << R"([{"name": "Crew", "role": "Rig"}, {"name": "Crew", "role": "Lead", "phone": "8"},
                   {"name": "Crew", "role": "Rig"}, {"name": "Crew", "role": "Rig"}])"
            << QStringList{"7"};
        // The reply lists the edited row twice, so it cannot be paired.
        QTest::newRow("its row listed twice by the reply")
            << R"([{"name": "Crew", "role": "Rig"}, {"name": "Lead"}])"
            << R"({"rows.0.phone": "7"})"
            << R"([{"name": "Lead"}, {"name": "Crew", "role": "Rig"}, {"name": "Crew", "role": "Rig"}])"
            << R"([{"name": "Lead"}, {"name": "Crew", "role": "Rig"}, {"name": "Crew", "role": "Rig"}])"
            << QStringList{"7"};
        // The typed phone was rewritten and two reply rows look like its row once case and spacing
        // are set aside, so the edit is named.
        QTest::newRow("the typed member rewritten, two reply rows like its row")
            << R"([{"name": "Zed", "phone": "1 1"}, {"name": "Amy", "phone": "2 2"}])"
            << R"({"rows.0.phone": "1 1 9"})"
            << R"([{"name": "Amy", "phone": "22"}, {"name": "Zed", "phone": "11"},
                   {"name": "zed", "phone": "1 1"}])"
            << R"([{"name": "Amy", "phone": "22"}, {"name": "Zed", "phone": "11"},
                   {"name": "zed", "phone": "1 1"}])"
            << QStringList{"1 1 9"};
        // Wide rows go through the same match as the two-member case, at seventy members.
        QTest::newRow("70 members, sorted, the typed one normalised")
            << u'[' + wide("Zed", "1 1") + u',' + wide("Amy", "2 2") + u']'
            << R"({"rows.0.phone": "1 1 9"})"
            << u'[' + wide("Amy", "22") + u',' + wide("Zed", "11") + u']'
            << u'[' + wide("Amy", "22") + u',' + wide("Zed", "1 1 9") + u']' << QStringList();
        // With seventy members, a new row sharing all but the name is still not taken for the
        // removed one.
        QTest::newRow("70 members, its row removed, another sharing all but its name")
            << u'[' + wide("Ann", "1") + u',' + wide("Bob", "2") + u']'
            << R"({"rows.0.phone": "19"})"
            << u'[' + wide("Bob", "2") + u',' + wide("Cid", "1") + u']'
            << u'[' + wide("Bob", "2") + u',' + wide("Cid", "1") + u']' << QStringList{"19"};
        // Full case folding lets the upper-cased street spelt with SS meet the sent one.
        QTest::newRow("a street the server only upper-cased")
            << R"([{"street": "Straße 1", "phone": "1"}, {"street": "Bygdøy allé 2", "phone": "2"}])"
            << R"({"rows.0.phone": "15"})"
            << R"([{"street": "BYGDØY ALLÉ 2", "phone": "2"}, {"street": "STRASSE 1", "phone": "1"}])"
            << R"([{"street": "BYGDØY ALLÉ 2", "phone": "2"}, {"street": "STRASSE 1", "phone": "15"}])"
            << QStringList();
        // The two sent streets fold alike, and the reply lists only one, so neither can claim it.
        QTest::newRow("two streets alike once folded in full, the reply lists one")
            << R"([{"street": "Hauptstrasse", "phone": "1 1"}, {"street": "Hauptstraße", "phone": "1 1"}])"
            << R"({"rows.0.phone": "1 1 9"})"
            << R"([{"street": "HAUPTSTRASSE", "phone": "11"}])"
            << R"([{"street": "HAUPTSTRASSE", "phone": "11"}])" << QStringList{"1 1 9"};
        // Texts of nineteen digits are ids as written, so each edit follows its own record through
        // the swap.
        QTest::newRow("records by 19-digit text ids, swapped")
            << R"([{"id": "1000000000000000001", "n": "a"}, {"id": "1000000000000000002", "n": "b"}])"
            << R"({"rows.0.phone": "5", "rows.1.phone": "6"})"
            << R"([{"id": "1000000000000000002", "n": "b"}, {"id": "1000000000000000001", "n": "a"}])"
            << R"([{"id": "1000000000000000002", "n": "b", "phone": "6"},
                   {"id": "1000000000000000001", "n": "a", "phone": "5"}])"
            << QStringList();
        // A row appended while the request was held goes after the reply's rows, so its index 1 in
        // the sent layout becomes 2.
        QTest::newRow("a row added meanwhile goes after the reply's")
            << R"([{"name": "Ana"}])"
            << R"({"rows.1": {"name": "Bo"}, "rows.0.phone": "1"})"
            << R"([{"name": "Zed"}, {"name": "Ana"}])"
            << R"([{"name": "Zed"}, {"name": "Ana", "phone": "1"}, {"name": "Bo"}])"
            << QStringList();
        // Used with keyedByPositionIn: the picked map is keyed by positions in draft.lines, so a
        // pick holds only while that list comes back as it was.
        const QString draft =
            R"({"draft": {"lines": [{"time": "10:00", "text": "Doors"}, {"time": "11:00", "text": "Show"}]}})";
        // A row that two sent rows could have become by case or spaces alone is neither's.
        QTest::newRow("dotless i and i, upper-cased alike")
            << "[{\"n\": \"Ayd\\u0131n\"}, {\"n\": \"Aydin\"}]"
            << R"({"rows.1.p": "555 0101"})"
            << R"([{"n": "AYDIN"}])"
            << R"([{"n": "AYDIN"}])" << QStringList{"555 0101"};
        // A space or a no-break space before a combining mark joins the mark to its letter, so
        // each pair of sent rows folds alike and neither edit is kept.
        QTest::newRow("a space or no-break space before a combining mark")
            << "[{\"n\": \"e \\u0301\"}, {\"n\": \"\\u00e9\"}, {\"n\": \"a\\u00a0\\u0301\"}, "
               "{\"n\": \"\\u00e1\"}]"
            << R"({"rows.1.p": "1", "rows.3.p": "2"})"
            << "[{\"n\": \"\\u00c9\"}, {\"n\": \"\\u00c1\"}]"
            << "[{\"n\": \"\\u00c9\"}, {\"n\": \"\\u00c1\"}]" << QStringList{"1", "2"};
        // The gone record's double neighbour is not taken for it.
        QTest::newRow("a record gone, its id's double listed")
            << R"([{"id": 1234567890123456789, "n": "a"}, {"id": 2, "n": "b"}])"
            << R"({"rows.0.p": "555"})"
            << R"([{"id": 2, "n": "b"}, {"id": 1234567890123456768, "n": "a"}])"
            << R"([{"id": 2, "n": "b"}, {"id": 1234567890123456768, "n": "a"}])"
            << QStringList{"555"};
        // An id past 2^53 that moved is followed by its digits, with the change of case in its
        // name set aside.
        QTest::newRow("a record past 2^53 moved")
            << R"([{"id": 1234567890123456789, "n": "a"}, {"id": 1234567890123456768, "n": "a"}])"
            << R"({"rows.0.p": "555"})"
            << R"([{"id": 1234567890123456768, "n": "a"}, {"id": 1234567890123456789, "n": "A"}])"
            << R"([{"id": 1234567890123456768, "n": "a"}, {"id": 1234567890123456789, "n": "A", "p": "555"}])"
            << QStringList();
        // The same draft list comes back, so the pick by position stays.
        QTest::newRow("a draft line ticked, the same draft back")
            << draft << R"({"picked.1": true})" << draft
            << R"({"draft": {"lines": [{"time": "10:00", "text": "Doors"}, {"time": "11:00", "text": "Show"}]},
                   "picked": {"1": true}})"
            << QStringList();
        // The draft list changed, so the pick cannot be placed. Having no value to quote, it is
        // reported with the generic notice.
        QTest::newRow("a draft line ticked, a new draft")
            << draft << R"({"picked.1": true})"
            << R"({"draft": {"lines": [{"time": "11:00", "text": "Show"}, {"time": "12:00", "text": "Doors"}]}})"
            << R"({"draft": {"lines": [{"time": "11:00", "text": "Show"}, {"time": "12:00", "text": "Doors"}]}})"
            << QStringList{""};
    }
    void keptEditsNeverLandOnAnotherRow()
    {
        QFETCH(QString, sent);
        QFETCH(QString, edits);
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        QFETCH(QStringList, notKept);
        SignedInStore s;
        const QString path = pathFor("member");
        // Each state goes under "state" through stateOf, so a list column becomes the rows.
        const auto replying = [](const QString &state) {
            return ScriptedTransport::json(JSONValue(JSONValue::Object{{"state", stateOf(state)}}));
        };
        s.transport->once("POST", path, replying(sent));
        WorkflowModel model(QStringLiteral("member"));
        // Registered before any request, so picks made later are tied to positions in draft.lines.
        model.keyedByPositionIn(QStringLiteral("picked"), QStringLiteral("draft.lines"));
        // The first reply loads the sent state, and that becomes the layout the held reply is
        // matched against.
        awaitSync(model.perform(s.store.get()));
        s.transport->once("POST", path, replying(reply).held());
        // Kept as a task, so the edits below can be typed while its reply is held.
        auto save = model.perform(s.store.get(), QStringLiteral("save"), {});
        QVERIFY(s.transport->waitForHeld(1));
        // As a bound field does: the value goes into the state and is kept through the reply.
        QObject field;
        const JSONValue::Object typed = JSONValue::decode(edits.toUtf8()).objectValue();
        for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
            // The rows.1 edit names a new row. When no object stands there, it is appended to the
            // rows list and the list is written back whole.
            if (it.key() == QStringLiteral("rows.1") && !model.state().at(it.key()).isObject()) {
                JSONValue::Array rows = model.state()["rows"].arrayValue();
                rows.append(it.value());
                model.set(QStringLiteral("rows"), JSONValue(rows));
            } else {
                model.set(it.key(), it.value());
            }
            const JSONValue value = it.value();
            // Registers a placer for the path. When the reply lands, it is called with the
            // incoming state and the path the edit's row has there, and it returns whether the
            // value was written.
            model.keepThroughReply(&field, it.key(),
                                   [value](JSONValue &incoming, const QString &at) {
                                       return WorkflowModel::place(incoming, at, value);
                                   });
        }
        s.transport->releaseAll();
        awaitSync(std::move(save));

        QCOMPARE(model.state(), stateOf(expected));
        // One notice for each value not kept, each quoting that value between curly quotes.
        QCOMPARE(model.notices().size(), notKept.size());
        for (qsizetype i = 0; i < notKept.size(); ++i)
            QVERIFY2(notKept.at(i).isEmpty()
                         ? model.notices().at(i).startsWith(u"An entry you made was not kept")
                         : model.notices().at(i).contains(u'“' + notKept.at(i) + u'”'),
                     qPrintable(model.notices().at(i)));
        // The next request starts afresh.
        s.transport->once("POST", path, replying(expected));
        awaitSync(model.perform(s.store.get(), QStringLiteral("save"), {}));
        QVERIFY(model.notices().isEmpty());
    }

    // Requests of a screen of its own that overlap: an edit typed while both run goes to its
    // row in each reply that has it, and only the last reply decides whether it was kept; a
    // notice names what was typed, never the value an earlier reply put at its old place.
    void overlappingRepliesDecideAtTheLast_data()
    {
        QTest::addColumn<QString>("first");    // the rows of the reply that lands first
        QTest::addColumn<QString>("last");     // the rows of the last reply
        QTest::addColumn<QString>("expected"); // the rows then on show
        QTest::addColumn<QStringList>("notKept");

        // The ids let each reply find the row, so the edit stays on it.
        QTest::newRow("both replies move its row")
            << R"([{"id": 2, "n": "bob", "p": "2"}, {"id": 1, "n": "ann", "p": "1"}])"
            << R"([{"id": 2, "n": "bob", "p": "2"}, {"id": 1, "n": "ann", "p": "1"}])"
            << R"([{"id": 2, "n": "bob", "p": "2"}, {"id": 1, "n": "ann", "p": "555"}])"
            << QStringList();
        // A first reply without the row does not throw the edit away, because only the last reply
        // decides.
        QTest::newRow("the first reply lacks its row, the last has it")
            << R"([{"id": 2, "n": "bob", "p": "2"}])"
            << R"([{"id": 2, "n": "bob", "p": "2"}, {"id": 1, "n": "ann", "p": "1"}])"
            << R"([{"id": 2, "n": "bob", "p": "2"}, {"id": 1, "n": "ann", "p": "555"}])"
            << QStringList();
        // The last reply drops the row, so the edit is named even though the first reply had
        // placed it.
        QTest::newRow("the first reply moves its row, the last drops it")
            << R"([{"id": 2, "n": "bob", "p": "2"}, {"id": 1, "n": "ann", "p": "1"}])"
            << R"([{"id": 2, "n": "bob", "p": "2"}])"
            << R"([{"id": 2, "n": "bob", "p": "2"}])" << QStringList{"555"};
        // A null state in the last reply has no rows at all, so the edit is named.
        QTest::newRow("the first reply moves its row, the last has no state")
            << R"([{"id": 2, "n": "bob", "p": "2"}, {"id": 1, "n": "ann", "p": "1"}])"
            << "null"
            << "null" << QStringList{"555"};
    }
    void overlappingRepliesDecideAtTheLast()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, expected);
        QFETCH(QStringList, notKept);
        SignedInStore s;
        const QString path = pathFor("account");
        WorkflowModel model(QStringLiteral("account"));
        // A "null" rows text gives a null state rather than {"rows": null}.
        const auto landing = [](const QString &rows) {
            const JSONValue list = JSONValue::decode(rows.toUtf8());
            return ScriptedTransport::json(
                obj({{"state", list.isNull() ? list : obj({{"rows", list}})}}));
        };
        s.transport->once(
            "POST", path,
            landing(R"([{"id": 1, "n": "ann", "p": "1"}, {"id": 2, "n": "bob", "p": "2"}])"));
        // The load goes through requestOutside like the two requests that follow.
        awaitSync(requestOutside(&model, s.store.get(), path));
        // Tagged holds, so each reply can be released on its own with releaseTag.
        s.transport->once("POST", path, landing(first).held(QStringLiteral("first")));
        s.transport->once("POST", path, landing(last).held(QStringLiteral("last")));
        // Both requests leave before either reply lands.
        auto one = requestOutside(&model, s.store.get(), path);
        auto two = requestOutside(&model, s.store.get(), path);
        QVERIFY(s.transport->waitForHeld(2));
        QObject field;
        // Typed after both requests left, in the layout that was loaded.
        model.setText(QStringLiteral("rows.0.p"), QStringLiteral("555"));
        model.keepThroughReply(&field, QStringLiteral("rows.0.p"),
                               [](JSONValue &incoming, const QString &at) {
                                   return WorkflowModel::place(incoming, at, JSONValue("555"));
                               });
        QVERIFY(s.transport->releaseTag(QStringLiteral("first")));
        awaitSync(std::move(one));
        // busy still holds while the second request is open.
        QVERIFY(model.busy());
        // The first reply does not settle the edit, so no notice yet.
        QVERIFY(model.notices().isEmpty());
        QVERIFY(s.transport->releaseTag(QStringLiteral("last")));
        awaitSync(std::move(two));
        QVERIFY(!model.busy());
        const JSONValue rows = JSONValue::decode(expected.toUtf8());
        QCOMPARE(model.state(), rows.isNull() ? rows : obj({{"rows", rows}}));
        QCOMPARE(model.notices().size(), notKept.size());
        for (qsizetype i = 0; i < notKept.size(); ++i)
            QVERIFY2(model.notices().at(i).contains(u'“' + notKept.at(i) + u'”'),
                     qPrintable(model.notices().at(i)));
    }

    // With requests overlapping, a path typed after an earlier reply landed is in that reply's
    // layout: the last reply is matched from there, and so is an edit typed before it and
    // carried into it.
    void anEditTypedBetweenOverlappingRepliesStaysOnItsRow_data()
    {
        QTest::addColumn<QString>("loaded"); // the rows on show when both requests leave
        QTest::addColumn<QString>("first");  // the rows of the reply that lands first
        QTest::addColumn<QString>("last");   // the rows of the last reply
        QTest::addColumn<QString>("expected");
        QTest::newRow("rows without ids") << R"([{"n": "ann"}, {"n": "bob"}])"
                                          << R"([{"n": "bob"}, {"n": "ann"}])"
                                          << R"([{"n": "bob"}, {"n": "ann"}])"
                                          << R"([{"n": "bob", "p": "555 0101"}, {"n": "ann"}])";
        QTest::newRow("records")
            << R"([{"id": 1, "n": "ann"}, {"id": 2, "n": "bob"}])"
            << R"([{"id": 2, "n": "bob"}, {"id": 1, "n": "ann"}])"
            << R"([{"id": 2, "n": "bob"}, {"id": 1, "n": "ann"}])"
            << R"([{"id": 2, "n": "bob", "p": "555 0101"}, {"id": 1, "n": "ann"}])";
        QTest::newRow("the last reply turns them back")
            << R"([{"id": 1, "n": "ann"}, {"id": 2, "n": "bob"}])"
            << R"([{"id": 2, "n": "bob"}, {"id": 1, "n": "ann"}])"
            << R"([{"id": 1, "n": "ann"}, {"id": 2, "n": "bob"}])"
            << R"([{"id": 1, "n": "ann"}, {"id": 2, "n": "bob", "p": "555 0101"}])";
    }
    void anEditTypedBetweenOverlappingRepliesStaysOnItsRow()
    {
        QFETCH(QString, loaded);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, expected);
        // Loads the rows before both requests leave.
        OwnEndpoint screen(loaded);
        // Binds the store, path and model of screen in declaration order.
        auto &[s, path, model] = screen;
        // The loaded rows' keys in order, used to check that each row keeps its key.
        const QList<quint64> keys = model.rowKeys(QStringLiteral("rows"));
        s.transport->once("POST", path, OwnEndpoint::landing(first).held(QStringLiteral("first")));
        s.transport->once("POST", path, OwnEndpoint::landing(last).held(QStringLiteral("last")));
        auto one = screen.request();
        auto two = screen.request();
        QVERIFY(s.transport->waitForHeld(2));
        QVERIFY(s.transport->releaseTag(QStringLiteral("first")));
        awaitSync(std::move(one));
        // Bob's row as shown now.
        QCOMPARE(model.state().at(QStringLiteral("rows.0.n")), JSONValue("bob"));
        QObject field;
        // Typed in the first reply's layout, where index 0 is the second loaded row.
        model.setText(QStringLiteral("rows.0.p"), QStringLiteral("555 0101"));
        model.keepThroughReply(&field, QStringLiteral("rows.0.p"),
                               [](JSONValue &incoming, const QString &at) {
                                   return WorkflowModel::place(incoming, at, JSONValue("555 0101"));
                               });
        QVERIFY(s.transport->releaseTag(QStringLiteral("last")));
        awaitSync(std::move(two));
        QCOMPARE(model.state(), stateOf(expected));
        QVERIFY(model.notices().isEmpty());
        // Each row keeps its key through both replies.
        const qsizetype bob =
            stateOf(expected).at(QStringLiteral("rows.0.n")) == JSONValue("bob") ? 0 : 1;
        // That row had the second key at load time.
        QCOMPARE(model.rowKeys(QStringLiteral("rows")).at(bob), keys.at(1));
        QCOMPARE(model.rowKeys(QStringLiteral("rows")).at(1 - bob), keys.at(0));
    }

    // Overlapping requests over rows without ids: each reply becomes the layout the next is
    // matched from as the server sent it, before any edit is written into it. An edit typed
    // before a reply (`edits`, one object of path -> value before each reply lands, in the
    // layout then on show) stays on its row through every later reply, or the last reply
    // names it; a later edit never takes an earlier one's place.
    void overlappingRepliesKeepEditsOfRowsWithoutIds_data()
    {
        QTest::addColumn<QString>("loaded");      // the rows on show when the requests leave
        QTest::addColumn<QStringList>("replies"); // the rows of each reply, as they land
        QTest::addColumn<QStringList>("edits");   // typed before each reply lands
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("notKept");

        const QString annBob = R"([{"n": "ann"}, {"n": "bob"}])";
        const QString bobAnn = R"([{"n": "bob"}, {"n": "ann"}])";
        // The first reply comes back as it was sent, so the edit stays at index 0.
        QTest::newRow("the first reply as sent")
            << annBob << QStringList{annBob, annBob} << QStringList{R"({"rows.0.p": "1"})", "{}"}
            << R"([{"n": "ann", "p": "1"}, {"n": "bob"}])" << QStringList();
        // A reversed first reply moves the edit to index 1, and the last reply keeps it there.
        QTest::newRow("the first reply reversed")
            << annBob << QStringList{bobAnn, bobAnn} << QStringList{R"({"rows.0.p": "1"})", "{}"}
            << R"([{"n": "bob"}, {"n": "ann", "p": "1"}])" << QStringList();
        // The last reply puts the rows back in loaded order, and the edit follows.
        QTest::newRow("the first reply reversed, the last as loaded")
            << annBob << QStringList{bobAnn, annBob} << QStringList{R"({"rows.0.p": "1"})", "{}"}
            << R"([{"n": "ann", "p": "1"}, {"n": "bob"}])" << QStringList();
        // The edit on the second row survives a first reply that lacks the first row.
        QTest::newRow("the first reply lacks the first row")
            << annBob << QStringList{R"([{"n": "bob"}])", annBob}
            << QStringList{R"({"rows.1.p": "2"})", "{}"}
            << R"([{"n": "ann"}, {"n": "bob", "p": "2"}])" << QStringList();
        // A row the server added does not take the edit, whatever its position.
        QTest::newRow("a row added by the server")
            << annBob
            << QStringList{R"([{"n": "ann"}, {"n": "bob"}, {"n": "cy"}])",
                           R"([{"n": "cy"}, {"n": "bob"}, {"n": "ann"}])"}
            << QStringList{R"({"rows.1.p": "2"})", "{}"}
            << R"([{"n": "cy"}, {"n": "bob", "p": "2"}, {"n": "ann"}])" << QStringList();
        // A row the user added goes after the reply's rows.
        QTest::newRow("a row added by the user")
            << annBob << QStringList{bobAnn, bobAnn}
            << QStringList{R"({"rows.0.p": "1", "rows.2": {"n": "dee"}})", "{}"}
            << R"([{"n": "bob"}, {"n": "ann", "p": "1"}, {"n": "dee"}])" << QStringList();
        // An added row, typed into in the first reply's layout, keeps that member too.
        QTest::newRow("a row added by the user, typed into after the first reply")
            << annBob << QStringList{bobAnn, annBob}
            << QStringList{R"({"rows.2": {"n": "dee"}})", R"({"rows.2.p": "4"})"}
            << R"([{"n": "ann"}, {"n": "bob"}, {"n": "dee", "p": "4"}])" << QStringList();
        // Each edit is typed in the layout shown at the time and lands on its own row through
        // every later reply.
        QTest::newRow("three requests")
            << annBob << QStringList{bobAnn, annBob, bobAnn}
            << QStringList{R"({"rows.0.p": "1"})", R"({"rows.0.q": "2"})", R"({"rows.0.r": "3"})"}
            << R"([{"n": "bob", "q": "2"}, {"n": "ann", "p": "1", "r": "3"}])" << QStringList();
        // The first reply cannot place ann's edit; bob's path there is the one ann's had.
        QTest::newRow("typed again at the path of an edit the first reply did not place")
            << annBob << QStringList{R"([{"n": "bob"}])", bobAnn}
            << QStringList{R"({"rows.0.p": "1"})", R"({"rows.0.p": "2"})"}
            << R"([{"n": "bob", "p": "2"}, {"n": "ann", "p": "1"}])" << QStringList();
        // Both edits are typed before the first reply lands. That reply lacks the first row and
        // moves the second row onto the first row's old path, yet the last reply puts each edit on
        // its own row.
        QTest::newRow("moved onto the path of an edit the first reply did not place")
            << annBob << QStringList{R"([{"n": "bob"}])", annBob}
            << QStringList{R"({"rows.0.p": "1", "rows.1.p": "2"})", "{}"}
            << R"([{"n": "ann", "p": "1"}, {"n": "bob", "p": "2"}])" << QStringList();
        // The later edit of the same member, typed at that row's path in the first reply's layout,
        // replaces the earlier one.
        QTest::newRow("the same member typed before and after the first reply")
            << annBob << QStringList{bobAnn, annBob}
            << QStringList{R"({"rows.0.p": "1"})", R"({"rows.1.p": "5"})"}
            << R"([{"n": "ann", "p": "5"}, {"n": "bob"}])" << QStringList();
        // The last reply lacks the edited row, so its value is named. The later edit on the
        // remaining row is kept.
        QTest::newRow("the last reply lacks the row")
            << annBob << QStringList{bobAnn, R"([{"n": "bob"}])"}
            << QStringList{R"({"rows.0.p": "1"})", R"({"rows.0.q": "2"})"}
            << R"([{"n": "bob", "q": "2"}])" << QStringList{"1"};
        // A failed last request leaves the first reply's state as it is. The edit that reply could
        // not place is named.
        QTest::newRow("the last request fails after a reply that lacks the row")
            << annBob << QStringList{R"([{"n": "bob"}])", "fails"}
            << QStringList{R"({"rows.0.p": "1", "rows.1.p": "2"})", "{}"}
            << R"([{"n": "bob", "p": "2"}])" << QStringList{"1"};
        // The failed first request leaves the loaded layout, so the later edit at rows.1 is on the
        // second loaded row.
        QTest::newRow("the first request fails, the last has the row")
            << annBob << QStringList{"fails", bobAnn}
            << QStringList{R"({"rows.0.p": "1"})", R"({"rows.1.q": "2"})"}
            << R"([{"n": "bob", "q": "2"}, {"n": "ann", "p": "1"}])" << QStringList();
        // The last reply lists two alike rows, so the edit cannot be told to one of them.
        QTest::newRow("the last reply cannot tell the row apart")
            << annBob << QStringList{bobAnn, R"([{"n": "ann"}, {"n": "ann"}, {"n": "bob"}])"}
            << QStringList{R"({"rows.0.p": "1"})", "{}"}
            << R"([{"n": "ann"}, {"n": "ann"}, {"n": "bob"}])" << QStringList{"1"};
    }
    void overlappingRepliesKeepEditsOfRowsWithoutIds()
    {
        QFETCH(QString, loaded);
        QFETCH(QStringList, replies);
        QFETCH(QStringList, edits);
        QFETCH(QString, expected);
        QFETCH(QStringList, notKept);
        OwnEndpoint screen(loaded);
        auto &[s, path, model] = screen;
        // Each row's key by its name: a row every reply lists keeps it.
        const auto keysByName = [&model] {
            QHash<QString, quint64> keys;
            const QList<quint64> list = model.rowKeys(QStringLiteral("rows"));
            const JSONValue::Array rows = model.state()["rows"].arrayValue();
            for (qsizetype i = 0; i < rows.size(); ++i)
                keys.insert(rows.at(i)["n"].display(), list.at(i));
            return keys;
        };
        const QHash<QString, quint64> keys = keysByName();
        std::vector<QCoro::Task<>> requests;
        // Each reply is scripted once and held under its index as tag, so the loop below can
        // release them one at a time in order.
        for (qsizetype i = 0; i < replies.size(); ++i) {
            // "fails": the request fails, and the state stays as it is.
            s.transport->once("POST", path,
                              (replies.at(i) == u"fails" ? ScriptedTransport::status(500)
                                                         : OwnEndpoint::landing(replies.at(i)))
                                  .held(QString::number(i)));
            requests.push_back(screen.request());
        }
        // Every request is open before any edit is typed.
        QVERIFY(s.transport->waitForHeld(int(replies.size())));
        QObject field;
        for (qsizetype i = 0; i < replies.size(); ++i) {
            const JSONValue::Object typed = JSONValue::decode(edits.at(i).toUtf8()).objectValue();
            for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
                const JSONValue value = it.value();
                // The value is placed into a copy of the current state, and then the rows are
                // written back. place must succeed, including at rows.2, one past the end.
                JSONValue next = model.state();
                QVERIFY(WorkflowModel::place(next, it.key(), value));
                model.set(QStringLiteral("rows"), next["rows"]);
                model.keepThroughReply(&field, it.key(),
                                       [value](JSONValue &incoming, const QString &at) {
                                           return WorkflowModel::place(incoming, at, value);
                                       });
            }
            QVERIFY(s.transport->releaseTag(QString::number(i)));
            awaitSync(std::move(requests.at(size_t(i))));
            // Only the last reply may name edits, so there are no notices before it.
            if (i + 1 < replies.size())
                QVERIFY(model.notices().isEmpty());
        }
        QVERIFY(!model.busy());
        QCOMPARE(model.state(), stateOf(expected));
        QCOMPARE(model.notices().size(), notKept.size());
        for (qsizetype i = 0; i < notKept.size(); ++i)
            QVERIFY2(model.notices().at(i).contains(u'“' + notKept.at(i) + u'”'),
                     qPrintable(model.notices().at(i)));
        const QHash<QString, quint64> now = keysByName();
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            // A row counts as listed by every reply when each reply that did not fail quotes its
            // name exactly once. Only those rows must keep their key.
            const bool everyReply = std::ranges::all_of(replies, [&](const QString &rows) {
                return rows == u"fails" || rows.count(u'"' + it.key() + u'"') == 1;
            });
            if (everyReply)
                QCOMPARE(now.value(it.key()), it.value());
        }
    }

    // Numbers meet only as written in every step of the rule: a list as it was, ids (numbers,
    // and numbers inside an object id), rows equal as sent and the values step 4 leaves as
    // they are. An edit typed into the first row while the request is held stays on it only
    // where its row is the same as written; its row key follows alike.
    void numbersMeetOnlyAsWritten_data()
    {
        QTest::addColumn<QString>("sent");  // the rows the request sent
        QTest::addColumn<QString>("reply"); // the reply's rows
        QTest::addColumn<int>("to");        // where the first row is then, -1: on none

        // A list comes back as it was only if its ids match as written. These ids differ, though
        // one double holds both, so the row is new.
        QTest::newRow("a list as it was but for an id one double holds")
            << R"([{"id": 1234567890123456789, "n": "a"}])"
            << R"([{"id": 1234567890123456768, "n": "a"}])" << -1;
        // A different spelling of the same exact value pairs, so the row moves to index 1.
        QTest::newRow("the same id written otherwise")
            << R"([{"id": 1234567890123456789, "n": "a"}, {"id": 2, "n": "b"}])"
            << R"([{"id": 2, "n": "b"}, {"id": 1234567890123456789.0, "n": "a"}])" << 1;
        // 1e-400 is below what a double holds, yet it is not taken for 0.
        QTest::newRow("an id too small for a double is not 0") << R"([{"id": 1e-400, "n": "a"}])"
                                                               << R"([{"id": 0, "n": "a"}])" << -1;
        // 1e-400 and 10e-401 are one value written two ways, so they pair.
        QTest::newRow("an id too small for a double, as written")
            << R"([{"id": 1e-400, "n": "a"}, {"id": 2, "n": "b"}])"
            << R"([{"id": 2, "n": "b"}, {"id": 10e-401, "n": "a"}])" << 1;
        // An id that is an object compares its numbers as written too.
        QTest::newRow("an object id one double holds")
            << R"([{"id": {"k": 1234567890123456789}, "n": "a"}])"
            << R"([{"id": {"k": 1234567890123456768}, "n": "a"}])" << -1;
        QTest::newRow("an object id as written")
            << R"([{"id": {"k": 1234567890123456789}, "n": "a"}, {"id": 2, "n": "b"}])"
            << R"([{"id": 2, "n": "b"}, {"id": {"k": 1234567890123456789}, "n": "a"}])" << 1;
        // A member a double would round keeps rows without ids from pairing.
        QTest::newRow("a member a double rounds, rows without ids")
            << R"([{"v": 123.00000000000000001, "n": "a"}, {"n": "b"}])"
            << R"([{"n": "b"}, {"v": 123, "n": "a"}])" << -1;
        // Even in place, a member a double would round counts as a change.
        QTest::newRow("a member a double rounds, in place")
            << R"([{"v": 123.00000000000000001, "n": "a"}])"
            << R"([{"v": 123, "n": "a"}])" << -1;
        // -1e-400 is not -0.
        QTest::newRow("a member too small for a double is not 0")
            << R"([{"v": -1e-400, "n": "a"}, {"n": "b"}])"
            << R"([{"n": "b"}, {"v": -0, "n": "a"}])" << -1;
        // -0 and 0 as member values are one number.
        QTest::newRow("-0 and 0 are one number") << R"([{"v": -0, "n": "a"}, {"n": "b"}])"
                                                 << R"([{"n": "b"}, {"v": 0, "n": "a"}])" << 1;
        // A nested number a double would round counts as a change.
        QTest::newRow("a nested member a double rounds")
            << R"([{"t": [1234567890123456789], "n": "a"}, {"n": "b"}])"
            << R"([{"n": "b"}, {"t": [1234567890123456768], "n": "a"}])" << -1;
        // A nested number written the same matches, and the change of case in the name is set
        // aside.
        QTest::newRow("a nested member as written")
            << R"([{"t": [1234567890123456789], "n": "a"}, {"n": "b"}])"
            << R"([{"n": "b"}, {"t": [1234567890123456789], "n": "A"}])" << 1;
        // Two alike rows that come back unchanged pair as a whole list, so the edit stays on row
        // 0.
        QTest::newRow("two rows alike as written, as they were")
            << R"([{"v": 1e-400, "n": "a"}, {"v": 1e-400, "n": "a"}])"
            << R"([{"v": 1e-400, "n": "a"}, {"v": 1e-400, "n": "a"}])" << 0;
    }
    void numbersMeetOnlyAsWritten()
    {
        QFETCH(QString, sent);
        QFETCH(QString, reply);
        QFETCH(int, to);
        SignedInStore s;
        const QString path = pathFor("member");
        s.transport->once("POST", path, withRows(sent));
        WorkflowModel model(QStringLiteral("member"));
        awaitSync(model.perform(s.store.get()));
        // The first row's key before the save. It is looked up again afterwards to see where the
        // row went.
        const quint64 key = model.rowKeys(QStringLiteral("rows")).at(0);
        s.transport->once("POST", path, withRows(reply).held());
        auto save = model.perform(s.store.get(), QStringLiteral("save"));
        QVERIFY(s.transport->waitForHeld(1));
        QObject field;
        model.setText(QStringLiteral("rows.0.p"), QStringLiteral("555"));
        model.keepThroughReply(&field, QStringLiteral("rows.0.p"),
                               [](JSONValue &incoming, const QString &at) {
                                   return WorkflowModel::place(incoming, at, JSONValue("555"));
                               });
        s.transport->releaseAll();
        awaitSync(std::move(save));
        JSONValue expected = stateOf(reply);
        // The expected state is the reply with the typed value placed on the row it should land
        // on.
        if (to >= 0)
            expected.put(QStringLiteral("rows.%1.p").arg(to), JSONValue("555"));
        // sameAsWritten compares numbers by their written digits, so digits a double would round
        // still count.
        QVERIFY2(model.state().sameAsWritten(expected), model.state().encode().constData());
        QCOMPARE(model.notices().size(), to < 0 ? 1 : 0);
        const QList<quint64> keys = model.rowKeys(QStringLiteral("rows"));
        // indexOf gives -1 when the key is gone, which matches a to of -1.
        QCOMPARE(keys.indexOf(key), qsizetype(to));
    }

    // Numbers go back as they came, through the state and the entries kept for a later
    // editor: digits a double cannot give back (too large, too fine, too small) as written;
    // a zero as 0, and any other number as its double's text.
    void numbersGoBackAsTheyCame_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("an id past 2^53")
            << QByteArray("1234567890123456789") << QByteArray("1234567890123456789");
        QTest::newRow("a tiny fraction")
            << QByteArray("123.00000000000000001") << QByteArray("123.00000000000000001");
        QTest::newRow("too small") << QByteArray("1e-400") << QByteArray("1e-400");
        QTest::newRow("too small, negative") << QByteArray("-1e-400") << QByteArray("-1e-400");
        // With 330 zeros after the point, the value lies below what a double holds, so it must go
        // back as written.
        QTest::newRow("too small, in plain digits") << "0." + QByteArray(330, '0') + "7"
                                                    << "0." + QByteArray(330, '0') + "7";
        // The numbers a double holds go back as their double's text: -0 as 0, 1.50 as 1.5, and
        // 1e21 as 1e+21.
        QTest::newRow("-0") << QByteArray("-0") << QByteArray("0");
        QTest::newRow("1.50") << QByteArray("1.50") << QByteArray("1.5");
        QTest::newRow("1e21") << QByteArray("1e21") << QByteArray("1e+21");
    }
    void numbersGoBackAsTheyCame()
    {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, sent);
        SignedInStore s;
        const QString path = pathFor("member");
        // The written number appears both as state member v and as the row's id.
        s.transport->on("POST", path,
                        ScriptedTransport::json(R"({"state": {"v": )" + written +
                                                R"(, "rows": [{"id": )" + written +
                                                R"(, "n": "a"}]}})"));
        WorkflowModel model(QStringLiteral("member"));
        awaitSync(model.perform(s.store.get()));
        model.setText(QStringLiteral("rows.0.n"), QStringLiteral("b"));
        // Only the typed member is listed as unsaved. The number's digits are untouched.
        QCOMPARE(JSONValue(model.unsavedEntries()).encode(), QByteArray(R"({"rows.0.n":"b"})"));
        // The v value is also passed as an argument, so it must keep its form in args too.
        awaitSync(model.perform(s.store.get(), QStringLiteral("save"), {model.state()["v"]}));
        // value(1) is the save request. A missing body gives an empty array, which fails the
        // checks below.
        const QByteArray body = s.transport->requests("POST", path).value(1).body.value_or("");
        QVERIFY2(body.contains(R"("args":[)" + sent + "]"), body.constData());
        QVERIFY2(body.contains(R"("v":)" + sent + "}"), body.constData());
        QVERIFY2(body.contains(R"({"id":)" + sent + R"(,"n":"b"})"), body.constData());
    }

    // A row keeps its key across replies by its id as written, past 2^53 too.
    void rowKeysFollowIdsPastTwoTo53()
    {
        SignedInStore s;
        const QString path = pathFor("member");
        // Two ids past 2^53 that differ only in their last digits.
        s.transport->once("POST", path, withRows(R"([{"id": 1234567890123456789, "n": "a"},
                                                    {"id": 1234567890123456790, "n": "b"}])"));
        WorkflowModel model(QStringLiteral("member"));
        awaitSync(model.perform(s.store.get()));
        const QList<quint64> keys = model.rowKeys(QStringLiteral("rows"));
        // The reply adds a new row with id 3 and reverses the two, changing the case of their
        // names.
        s.transport->once("POST", path, withRows(R"([{"id": 3, "n": "c"},
                                                    {"id": 1234567890123456790, "n": "B"},
                                                    {"id": 1234567890123456789, "n": "A"}])"));
        awaitSync(model.perform(s.store.get(), QStringLiteral("save")));
        const QList<quint64> now = model.rowKeys(QStringLiteral("rows"));
        QCOMPARE(now.size(), 3);
        // Keys follow the ids, and the new row gets a key not used before.
        QCOMPARE(now.at(2), keys.at(0));
        QCOMPARE(now.at(1), keys.at(1));
        QVERIFY(!keys.contains(now.at(0)));
    }

    // Numbers past 2^53 go back as they came: in the state, the context, the arguments built
    // from them and the entries kept for a later editor.
    void numbersPastTwoTo53GoBackAsTheyCame()
    {
        SignedInStore s;
        const QString path = pathFor("per-diem");
        const QByteArray id = "1234567890123456789";
        s.transport->on("POST", path,
                        ScriptedTransport::json(
                            QByteArray(R"({"state": {"sheetId": )" + id + R"(, "rows": [{"id": )" +
                                       id + R"(, "amount": 4503599627370497.5}]}})")));
        WorkflowModel model(QStringLiteral("per-diem"));
        awaitSync(model.perform(s.store.get()));
        // The sheetId copied into the context keeps all its digits.
        QCOMPARE(JSONValue(model.context()).encode(), R"({"sheetId":)" + id + "}");
        const JSONValue row = model.state().at(QStringLiteral("rows.0"));
        awaitSync(model.perform(s.store.get(), QStringLiteral("save"),
                                {row["id"], JSONValue(*row["id"].integer())}));
        const auto sent = s.transport->requests("POST", path);
        QCOMPARE(sent.size(), 2);
        const QByteArray body = sent.at(1).body.value_or(QByteArray());
        QCOMPARE(body.count(id), 5); // context, state twice, both arguments
        // A half past 2^52 goes back as written.
        QVERIFY2(body.contains("4503599627370497.5"), body.constData());
        // The double's rounded neighbour never appears.
        QVERIFY(!body.contains("1234567890123456768"));

        // Entries kept for the next editor of the same sheet.
        model.set(QStringLiteral("rows.0.ref"), JSONValue::decode("9007199254740993"));
        QCOMPARE(JSONValue(model.unsavedEntries()).encode(),
                 QByteArray(R"({"rows.0.ref":9007199254740993})"));
        const auto loadReply = ScriptedTransport::json(QByteArray(
            R"({"state": {"sheetId": )" + id + R"(, "rows": [{"id": )" + id + R"(}]}})"));
        // The going model's load takes the first reply, and its save takes the held second one.
        s.transport->once("POST", path, loadReply);
        s.transport->once(
            "POST", path,
            ScriptedTransport::json(QByteArray(R"({"state": {"sheetId": )" + id +
                                               R"(, "rows": [{"id": )" + id + R"(}]}})"))
                .held());
        {
            // Same kind and context as model, so its entries pass to the next model of that sheet.
            WorkflowModel going(QStringLiteral("per-diem"), model.context());
            awaitSync(going.perform(s.store.get()));
            going.set(QStringLiteral("rows.0.ref"), JSONValue::decode("9007199254740993"));
            // Launched and left held, so the model is destroyed at the end of the block while its
            // save is still open.
            Async::launch(&going, going.perform(s.store.get(), QStringLiteral("save")));
            QVERIFY(s.transport->waitForHeld(1));
        }
        // Released after the model is destroyed.
        s.transport->releaseAll();
        s.transport->once("POST", path, loadReply);
        // Loads the handed-over entry with its digits intact.
        WorkflowModel next(QStringLiteral("per-diem"), model.context());
        awaitSync(next.perform(s.store.get()));
        QCOMPARE(next.state().at(QStringLiteral("rows.0.ref")).encode(),
                 QByteArray("9007199254740993"));
    }

    // A notice never shows what lies under a secret, even for an entry kept above it.
    void noticesNeverNameASecret()
    {
        SignedInStore s;
        const QString path = pathFor("account");
        WorkflowModel model(QStringLiteral("account"));
        // neverKeep marks a path whose value no notice may quote.
        model.neverKeep(QStringLiteral("form.password"));
        s.transport->once(
            "POST", path,
            ScriptedTransport::json(
                obj({{"state", stateOf(R"({"form": {"name": "ann", "password": ""}})")}})));
        awaitSync(requestOutside(&model, s.store.get(), path));
        // The held reply brings a null state, so no part of the form can be placed.
        s.transport->once("POST", path,
                          ScriptedTransport::json(obj({{"state", JSONValue()}})).held());
        auto request = requestOutside(&model, s.store.get(), path);
        QVERIFY(s.transport->waitForHeld(1));
        model.setText(QStringLiteral("form.password"), QStringLiteral("hunter2"));
        model.setText(QStringLiteral("form.name"), QStringLiteral("anna"));
        QObject field;
        // A placer for the whole form that reports success without writing. The null state still
        // leaves the form not kept, so one notice follows.
        model.keepThroughReply(&field, QStringLiteral("form"),
                               [](JSONValue &, const QString &) { return true; });
        s.transport->releaseAll();
        awaitSync(std::move(request));
        QCOMPARE(model.notices().size(), 1);
        // The notice quotes the typed name but never the value under the secret path below the
        // form.
        QVERIFY2(!model.notices().at(0).contains(u"hunter2"), qPrintable(model.notices().at(0)));
        QVERIFY2(model.notices().at(0).contains(u"anna"), qPrintable(model.notices().at(0)));
    }

    // Entries handed over row by row come back on their rows, and a row the user put anywhere
    // in the list comes back after the listed ones: no id is ever doubled or moved to another
    // row. Rows without an id come back where the user typed in them; an entry whose row is
    // gone is named instead.
    void entriesRestoredRowByRowKeepIdsWhole_data()
    {
        QTest::addColumn<QString>("loaded");   // the list the editor loaded
        QTest::addColumn<QString>("local");    // the list as the user left it
        QTest::addColumn<QString>("restored"); // the list the next editor loads
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("notKept");

        // Three records with ids. Several rows start from this list.
        const QString three = R"([{"id": 1, "n": "a"}, {"id": 2, "n": "b"}, {"id": 3, "n": "c"}])";
        // A row without an id inserted in the middle comes back after the listed rows. The edit on
        // id 2 stays on id 2.
        QTest::newRow("a row inserted in the middle")
            << three
            << R"([{"id": 1, "n": "a"}, {"n": "new"}, {"id": 2, "n": "B"}, {"id": 3, "n": "c"}])"
            << three
            << R"([{"id": 1, "n": "a"}, {"id": 2, "n": "B"}, {"id": 3, "n": "c"}, {"n": "new"}])"
            << QStringList();
        // The server's list grew meanwhile. The added row still goes last, and the edit stays on
        // its id.
        QTest::newRow("a row inserted first, the server's list grown meanwhile")
            << three
            << R"([{"n": "new"}, {"id": 1, "n": "a"}, {"id": 2, "n": "b"}, {"id": 3, "n": "C"}])"
            << R"([{"id": 4, "n": "d"}, {"id": 1, "n": "a"}, {"id": 2, "n": "b"}, {"id": 3, "n": "c"}])"
            << R"([{"id": 4, "n": "d"}, {"id": 1, "n": "a"}, {"id": 2, "n": "b"}, {"id": 3, "n": "C"},
                   {"n": "new"}])"
            << QStringList();
        // Both inserted rows go last in their order, and the edited record keeps its edit.
        QTest::newRow("two rows inserted, one row edited")
            << three
            << R"([{"id": 1, "n": "A"}, {"n": "x"}, {"id": 2, "n": "b"}, {"n": "y"}, {"id": 3, "n": "c"}])"
            << three
            << R"([{"id": 1, "n": "A"}, {"id": 2, "n": "b"}, {"id": 3, "n": "c"}, {"n": "x"}, {"n": "y"}])"
            << QStringList();
        // Rows without ids come back at the index where they were typed.
        QTest::newRow("rows without ids edited where they stand")
            << R"([{"n": ""}, {"n": ""}])"
            << R"([{"n": ""}, {"n": "typed"}])"
            << R"([{"n": ""}, {"n": ""}])"
            << R"([{"n": ""}, {"n": "typed"}])" << QStringList();
        // A row typed at the top and a blank row added below come back in that layout.
        QTest::newRow("typed in at the top, a blank row added below")
            << R"([{"n": ""}])"
            << R"([{"n": "typed"}, {"n": ""}])"
            << R"([{"n": ""}])"
            << R"([{"n": "typed"}, {"n": ""}])" << QStringList();
        // The contact is found by its phone once spacing is set aside, so the typed name lands on
        // it.
        QTest::newRow("a contact's name typed, only its spacing and case changed since")
            << R"([{"name": "ann lee", "phone": "+47 22 11"}, {"name": "Bo", "phone": "1"}])"
            << R"([{"name": "Ann Leeson", "phone": "+47 22 11"}, {"name": "Bo", "phone": "1"}])"
            << R"([{"name": "Bo", "phone": "1"}, {"name": "Ann Lee", "phone": "+472211"}])"
            << R"([{"name": "Bo", "phone": "1"}, {"name": "Ann Leeson", "phone": "+472211"}])"
            << QStringList();
        // The typed contact is replaced by another sharing the other members, so the name is named
        // instead.
        QTest::newRow("a contact's name typed, the contact replaced by one sharing the rest")
            << R"([{"name": "Ann", "role": "Security", "phone": "+47 22 11"},
                   {"name": "Bob", "role": "Medic", "phone": "113"}])"
            << R"([{"name": "Anna", "role": "Security", "phone": "+47 22 11"},
                   {"name": "Bob", "role": "Medic", "phone": "113"}])"
            << R"([{"name": "Bob", "role": "Medic", "phone": "113"},
                   {"name": "Cid", "role": "Security", "phone": "+47 22 11"}])"
            << R"([{"name": "Bob", "role": "Medic", "phone": "113"},
                   {"name": "Cid", "role": "Security", "phone": "+47 22 11"}])"
            << QStringList{"Anna"};
    }
    void entriesRestoredRowByRowKeepIdsWhole()
    {
        QFETCH(QString, loaded);
        QFETCH(QString, local);
        QFETCH(QString, restored);
        QFETCH(QString, expected);
        QFETCH(QStringList, notKept);
        SignedInStore s;
        const QString path = pathFor("per-diem");
        s.transport->once("POST", path, withRows(loaded));
        WorkflowModel model(QStringLiteral("per-diem"), {{"sheetId", 4}});
        awaitSync(model.perform(s.store.get()));
        // The rows list is replaced whole with the local layout before handing over.
        model.set(QStringLiteral("rows"), JSONValue::decode(local.toUtf8()));
        // handOver passes the unsaved entries on without destroying the model.
        model.handOver();

        s.transport->once("POST", path, withRows(restored));
        WorkflowModel next(QStringLiteral("per-diem"), {{"sheetId", 4}});
        awaitSync(next.perform(s.store.get()));
        QCOMPARE(next.state()["rows"], JSONValue::decode(expected.toUtf8()));
        QCOMPARE(next.notices().size(), notKept.size());
        for (qsizetype i = 0; i < notKept.size(); ++i)
            QVERIFY2(next.notices().at(i).contains(u'“' + notKept.at(i) + u'”'),
                     qPrintable(next.notices().at(i)));
    }

    // A reply that brings no state object has no row for an edit typed while it was awaited:
    // the edit goes, and the status names it.
    void editsThroughAReplyWithoutStateAreNamed_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Each row is a reply body with no state object that rows could be found in.
        QTest::newRow("no state") << QByteArray(R"({"data": {"n": 1}})");
        QTest::newRow("a list for state") << QByteArray(R"({"state": ["typed"]})");
        QTest::newRow("a text for state") << QByteArray(R"({"state": "typed"})");
        QTest::newRow("null for state") << QByteArray(R"({"state": null})");
        QTest::newRow("a list for the reply") << QByteArray(R"([1, 2])");
    }
    void editsThroughAReplyWithoutStateAreNamed()
    {
        QFETCH(QByteArray, body);
        SignedInStore s;
        const QString path = pathFor("member");
        // Loads one row, so rows.0.n exists when the edit is typed.
        s.transport->once("POST", path, withRows(R"([{"n": "a"}])"));
        WorkflowModel model(QStringLiteral("member"));
        awaitSync(model.perform(s.store.get()));
        s.transport->once("POST", path, ScriptedTransport::json(body).held());
        auto save = model.perform(s.store.get(), QStringLiteral("save"), {});
        QVERIFY(s.transport->waitForHeld(1));
        QObject field;
        model.setText(QStringLiteral("rows.0.n"), QStringLiteral("Typed"));
        model.keepThroughReply(&field, QStringLiteral("rows.0.n"),
                               [](JSONValue &incoming, const QString &at) {
                                   return WorkflowModel::place(incoming, at, JSONValue("Typed"));
                               });
        s.transport->releaseAll();
        awaitSync(std::move(save));
        // The single notice quotes the typed value.
        QCOMPARE(model.notices().size(), 1);
        QVERIFY2(model.notices().at(0).contains(u"“Typed”"), qPrintable(model.notices().at(0)));
    }

    void failuresLandInErrorAndKeepEverything()
    {
        SignedInStore s;
        const QString path = pathFor("pay-sheet");
        // Loads a state, data and a snapshot, and then the next request fails.
        s.transport->once(
            "POST", path,
            ScriptedTransport::json(
                obj({{"state", obj({{"a", 1}})}, {"data", obj({{"b", 2}})}, {"snapshot", "s"}})));
        s.transport->once(
            "POST", path,
            ScriptedTransport::json(QByteArray("{\"message\":\"Rate is required.\"}"), 422));
        WorkflowModel model(QStringLiteral("pay-sheet"));
        awaitSync(model.perform(s.store.get()));
        model.set(QStringLiteral("a"), JSONValue(5));
        awaitSync(model.perform(s.store.get(), QStringLiteral("save"), {}));
        QCOMPARE(model.error(), std::optional<QString>("Rate is required."));
        // The failure keeps the local edit, the data and the snapshot.
        QCOMPARE(model.state(), obj({{"a", 5}}));
        QCOMPARE(model.data(), obj({{"b", 2}}));
        QCOMPARE(model.snapshot(), std::optional<QString>("s"));
        QVERIFY(model.loaded());
        QVERIFY(!model.busy());
        // A failed save sets no saved notice.
        QCOMPARE(s.store->savedNotice(), std::nullopt);

        // The next request starts by clearing the old failure.
        s.transport->on("POST", path, ScriptedTransport::json(obj({{"state", obj({})}})));
        // The next request clears the old failure as it starts.
        awaitSync(model.perform(s.store.get(), QStringLiteral("save"), {}));
        QVERIFY(!model.error());
    }

    // Before a write, the store reads the current user. Another active team stops the save before
    // any POST.
    void theCrewCheckRefusesAWriteForAnotherCrew()
    {
        SignedInStore s;
        // The server now has another crew active.
        s.transport->clearScript();
        s.transport->on("GET", QStringLiteral("user"),
                        ScriptedTransport::json(obj({{"id", 7}, {"current_team_id", 99}})));
        WorkflowModel model(QStringLiteral("groups"));
        awaitSync(model.perform(s.store.get(), QStringLiteral("save"), {}));
        QCOMPARE(model.error(),
                 std::optional<QString>(
                     "Your active crew changed in Tolvan. Refresh before saving this change."));
        // No workflow request was sent.
        QCOMPARE(s.transport->count("POST", pathFor("groups")), 0);
    }

    void signedOutShowsTheExpiryMessage()
    {
        // A store whose vault is empty has no session, so it is signed out.
        OploStore::Options options;
        auto transport = std::make_shared<ScriptedTransport>();
        options.api.emplace(transport->baseURL(), transport);
        options.vault = std::make_shared<InMemoryVault>();
        OploStore store(std::move(options));
        WorkflowModel model(QStringLiteral("ai-keys"));
        awaitSync(model.perform(&store));
        QVERIFY(model.error());
        // The error text is that of the expiry error.
        QCOMPARE(*model.error(), APIError::expired().errorDescription());
        // A signed-out store sends nothing at all.
        QVERIFY(transport->requests().isEmpty());
    }

    // set notifies once for each changed value. text gives a number's text and an empty text for a
    // boolean or a missing path. flag is true for true, 1 and the text "1", and false for the text
    // "true".
    void bindings()
    {
        WorkflowModel model(QStringLiteral("member"));
        QSignalSpy changed(&model, &WorkflowModel::stateChanged);
        model.set(QStringLiteral("n"), JSONValue(3));
        model.set(QStringLiteral("yes"), JSONValue(true));
        model.set(QStringLiteral("one"), JSONValue("1"));
        model.set(QStringLiteral("word"), JSONValue("true"));
        QCOMPARE(changed.size(), 4);
        QCOMPARE(model.text(QStringLiteral("n")), QStringLiteral("3"));
        QCOMPARE(model.text(QStringLiteral("yes")), QString());
        QCOMPARE(model.text(QStringLiteral("missing")), QString());
        QVERIFY(model.flag(QStringLiteral("one")));
        QVERIFY(model.flag(QStringLiteral("yes")));
        QVERIFY(!model.flag(QStringLiteral("word")));
        QVERIFY(!model.flag(QStringLiteral("missing")));
        // The number 1 counts as a true flag.
        model.set(QStringLiteral("n"), JSONValue(1));
        QVERIFY(model.flag(QStringLiteral("n")));

        // Writing the value held notifies nobody.
        changed.clear();
        // Writing the text that is already held notifies nobody.
        model.setText(QStringLiteral("one"), QStringLiteral("1"));
        QCOMPARE(changed.size(), 0);

        // Missing parents are made; an empty text stays an empty string.
        model.setText(QStringLiteral("terms.pay.rate"), QString());
        QCOMPARE(model.state().at(QStringLiteral("terms.pay.rate")), JSONValue(""));
        model.setFlag(QStringLiteral("terms.signed"), true);
        QCOMPARE(model.state().at(QStringLiteral("terms.signed")), JSONValue(true));
        // Two changes: the nested text and the flag.
        QCOMPARE(changed.size(), 2);
    }
};

// Runs the slots without a GUI application.
QTEST_GUILESS_MAIN(WorkflowModelTest)
#include "test_workflow.moc"
