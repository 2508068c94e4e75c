/*
 * Tests for RelatedRecordsModel, the list of records linked to one parent record through a
 * relation. Each test signs in a store with a scripted transport and registers canned responses by
 * method and path. It then builds the model from a parent definition, a parent record and a
 * relation, and drives load, attach, detach, create or choice search. Finally it checks rows,
 * roles, request counts and request bodies. awaitSync runs one asynchronous step to completion,
 * while the newest-load test launches loads and releases held responses in a chosen order.
 */
#include "RecordsFixture.h"

#include "records/RelatedRecordsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace RecordsFixture;

namespace {
// A minimal parent with only id and name, which is enough for path building and the foreign-key
// preset.
TolvanRecord parentRecord(qint64 id, const QString &name)
{
    return TolvanRecord({{"id", id}, {"name", name}});
}
} // namespace

class RelatedTest : public QObject {
    Q_OBJECT

private slots:
    void paths_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("path");
        // Relations differ in prefix: people uses the oplo path, while schedules and items use the
        // plain endpoint. memberPath appends the related id, so 7 gives path + "/7".
        QTest::newRow("oplo relation") << "events" << "people" << "oplo/events/42/people";
        QTest::newRow("endpoint relation") << "events" << "schedules" << "events/42/schedules";
        QTest::newRow("case items") << "item-packs" << "items" << "item-packs/42/items";
    }

    void paths()
    {
        QFETCH(QString, parent);
        QFETCH(QString, key);
        QFETCH(QString, path);
        SignedInStore s;
        RelatedRecordsModel model(s.store.get(), definition(parent), parentRecord(42, "P"),
                                  relationOf(parent, key));
        QCOMPARE(model.path(), path);
        QCOMPARE(model.memberPath(7), path + QStringLiteral("/7"));
    }

    void rowsShowTitlesSubtitlesAndQuantities()
    {
        SignedInStore s;
        // The second row's pivot quantity is the string "x", which below yields an invalid
        // QuantityRole instead of a number.
        s.transport->on("GET", "item-packs/42/items",
                        ScriptedTransport::json(SignedInStore::page(
                            {record({{"id", 1}, {"name", "Mixer"}, {"pivot", record({{"quantity", 3}})}}),
                             record({{"id", 2}, {"name", "Cable"}, {"pivot", record({{"quantity", "x"}})}})})));
        RelatedRecordsModel model(s.store.get(), definition("item-packs"), parentRecord(42, "A1"),
                                  relationOf("item-packs", "items"));
        // The tester watches the model's signals and indexes while rows arrive and reports
        // inconsistencies as QtTest failures.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        awaitSync(model.load());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0).data(RelatedRecordsModel::TitleRole).toString(),
                 QStringLiteral("Mixer"));
        QCOMPARE(model.index(0).data(RelatedRecordsModel::QuantityRole).toLongLong(), 3);
        QVERIFY(!model.index(1).data(RelatedRecordsModel::QuantityRole).isValid());
        // The target kind has a definition: a subtitle line, possibly empty.
        QVERIFY(model.index(0).data(RelatedRecordsModel::SubtitleRole).isValid());
        // Items on an item pack form a quantity relation and can be attached.
        QVERIFY(model.quantityRelation());
        QVERIFY(model.canAttach());
    }

    void titlesWithoutADefinitionPreferTitleThenTextThenName()
    {
        SignedInStore s;
        ResourceRelation relation = relationOf("events", "schedules");
        // Pointing the relation at a kind with no definition makes target() null, so titles fall
        // back to record fields.
        relation.resource = QStringLiteral("unknown-kind");
        RelatedRecordsModel model(s.store.get(), definition("events"), parentRecord(1, "E"),
                                  relation);
        QVERIFY(!model.target());
        // The title falls back in this order: title, then text, then name. A null name gives an
        // empty string.
        QCOMPARE(model.title(TolvanRecord({{"name", "N"}, {"text", "T"}, {"title", "Ti"}})),
                 QStringLiteral("Ti"));
        QCOMPARE(model.title(TolvanRecord({{"name", "N"}, {"text", "T"}})), QStringLiteral("T"));
        QCOMPARE(model.title(TolvanRecord({{"name", "N"}})), QStringLiteral("N"));
        QCOMPARE(model.title(TolvanRecord({{"name", JSONValue()}})), QString());
        // With no target definition the model offers neither a create request nor editing.
        QVERIFY(!model.createRequest());
        QVERIFY(!model.canEdit());
    }

    void attachSendsTheQuantity_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("sent");
        // item-packs sends the stepper value. set-lists tracks is not a quantity relation, so
        // setQuantity is skipped, yet the body still carries quantity 1.
        QTest::newRow("case items with a stepper") << "item-packs" << "items" << 4 << 4;
        QTest::newRow("other relations send one") << "set-lists" << "tracks" << 1 << 1;
    }

    void attachSendsTheQuantity()
    {
        QFETCH(QString, parent);
        QFETCH(QString, key);
        QFETCH(int, quantity);
        QFETCH(int, sent);
        SignedInStore s;
        RelatedRecordsModel model(s.store.get(), definition(parent), parentRecord(42, "P"),
                                  relationOf(parent, key));
        const QString member = model.memberPath(9);
        // The POST goes to the chosen id's member path, and the reload answers with that one row,
        // which rowCount checks afterwards.
        s.transport->on("POST", member, ScriptedTransport::json("{}"));
        s.transport->on("GET", model.path(),
                        ScriptedTransport::json(SignedInStore::page({record({{"id", 9}})})));
        QSignalSpy attached(&model, &RelatedRecordsModel::attached);
        // Attach order used throughout: beginAttach, setChosenID, an optional setQuantity, then
        // attachChosen, which posts, emits attached and reloads.
        model.beginAttach();
        model.setChosenID(9);
        if (model.quantityRelation())
            model.setQuantity(quantity);
        awaitSync(model.attachChosen());
        QCOMPARE(attached.size(), 1);
        QCOMPARE(s.transport->count("POST", member), 1);
        const JSONValue body = s.transport->requests("POST", member).first().json();
        // The body is exactly one integer quantity field and nothing else.
        QCOMPARE(body, JSONValue(JSONValue::Object{{"quantity", JSONValue(qint64(sent))}}));
        QVERIFY(!model.writeBusy());
        QCOMPARE(model.rowCount(), 1);
    }

    void attachAfterACrewChangeSendsNothing()
    {
        SignedInStore s;
        RelatedRecordsModel model(s.store.get(), definition("set-lists"), parentRecord(42, "P"),
                                  relationOf("set-lists", "tracks"));
        model.beginAttach();
        model.setChosenID(9);
        // Clearing the local session between choosing and attaching makes attachChosen send no
        // POST and leave no error.
        s.store->clearLocalSession();
        awaitSync(model.attachChosen());
        QCOMPARE(s.transport->count("POST", model.memberPath(9)), 0);
        QCOMPARE(model.error(), std::nullopt);
    }

    void aFailedAttachKeepsTheChoice()
    {
        SignedInStore s;
        RelatedRecordsModel model(s.store.get(), definition("item-packs"), parentRecord(42, "P"),
                                  relationOf("item-packs", "items"));
        // once registers a single 422 answer, and its message becomes the model's error text.
        s.transport->once("POST", model.memberPath(9),
                          ScriptedTransport::json(R"({"message":"Item is packed elsewhere."})", 422));
        QSignalSpy attached(&model, &RelatedRecordsModel::attached);
        model.beginAttach();
        model.setChosenID(9);
        model.setQuantity(2);
        awaitSync(model.attachChosen());
        QCOMPARE(attached.size(), 0);
        QCOMPARE(*model.error(), QStringLiteral("Item is packed elsewhere."));
        // After the failure the chosen id and quantity remain as set, and attached is never
        // emitted.
        QCOMPARE(model.chosenID(), 9);
        QCOMPARE(model.quantity(), 2);
    }

    void onlyTheNewestLoadDecidesTheRows()
    {
        SignedInStore s;
        RelatedRecordsModel model(s.store.get(), definition("events"), parentRecord(42, "E"),
                                  relationOf("events", "schedules"));
        const QString path = model.path();
        // Both answers are held under tags, so the test can release the newer one first.
        s.transport->once("GET", path,
                          ScriptedTransport::json(SignedInStore::page({record({{"id", 1}})})).held("old"));
        s.transport->once("GET", path,
                          ScriptedTransport::json(SignedInStore::page(
                              {record({{"id", 1}}), record({{"id", 2}})})).held("new"));
        // The second load launched is the newest; both requests must be held before anything is
        // released.
        Async::launch(&model, model.load());
        Async::launch(&model, model.load());
        QVERIFY(s.transport->waitForHeld(2));
        // The newer answer fills two rows; the older one-row answer released later must not
        // replace them, but loading stays true until it also finishes.
        QVERIFY(s.transport->releaseTag("new"));
        settle();
        QCOMPARE(model.rowCount(), 2);
        // The older load is still out: the tab stays busy.
        QVERIFY(model.loading());
        QVERIFY(s.transport->releaseTag("old"));
        settle();
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(!model.loading());
    }

    void detachDeletesTheMemberAndReloads()
    {
        SignedInStore s;
        RelatedRecordsModel model(s.store.get(), definition("users"), parentRecord(42, "Robin"),
                                  relationOf("users", "roles"));
        // detach deletes the member path, then reads the list once more.
        s.transport->on("DELETE", model.memberPath(5), ScriptedTransport::json("{}"));
        s.transport->on("GET", model.path(), ScriptedTransport::json(SignedInStore::page({})));
        awaitSync(model.detach(5));
        QCOMPARE(s.transport->count("DELETE", model.memberPath(5)), 1);
        QCOMPARE(s.transport->count("GET", model.path()), 1);
    }

    void createPresetsTheForeignKeyAsANumber()
    {
        SignedInStore s;
        RelatedRecordsModel model(s.store.get(), definition("events"), parentRecord(42, "E"),
                                  relationOf("events", "schedules"));
        const auto request = model.createRequest();
        QVERIFY(request);
        QCOMPARE(request->definition.id, QStringLiteral("schedules"));
        // The parent id 42 is preset as an integer under event_id; an empty record marks the
        // request as a create.
        QCOMPARE(request->preset.value("event_id"), JSONValue(qint64(42)));
        QVERIFY(!request->record);
    }

    void choicesFilterByTitleIgnoringCase()
    {
        SignedInStore s;
        // Choices are read from the related kind's own list endpoint, tracks, not from the
        // parent's relation path.
        s.transport->on("GET", "tracks",
                        ScriptedTransport::json(SignedInStore::page(
                            {record({{"id", 1}, {"name", "Abba medley"}}),
                             record({{"id", 2}, {"name", "Crab"}}),
                             record({{"id", 3}, {"name", "Zed"}})})));
        RelatedRecordsModel model(s.store.get(), definition("set-lists"), parentRecord(42, "P"),
                                  relationOf("set-lists", "tracks"));
        QAbstractItemModelTester tester(model.choicesModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.beginAttach();
        awaitSync(model.loadChoices());
        QCOMPARE(model.choicesModel()->rowCount(), 3);
        // The search matches titles regardless of case: "AB" keeps Abba medley and Crab and drops
        // Zed. idAt(1) is Crab's id 2, so filtered rows keep the source order.
        model.setChoiceSearch(QStringLiteral("AB"));
        QCOMPARE(model.choicesModel()->rowCount(), 2);
        QCOMPARE(model.choicesModel()->idAt(1), 2);
    }
};

// Creates the test object without a parent, so the caller must delete it.
QObject *makeRelatedTest()
{
    return new RelatedTest;
}

#include "test_Related.moc"
