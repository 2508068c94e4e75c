/*
 * Tests for ResourceListModel and RecordFilterModel, run against a SignedInStore whose scripted
 * transport answers each GET or DELETE with canned JSON. A test builds a model from a bundled
 * definition, drives load, select and remove either to completion with awaitSync or in the
 * background with Async::launch, and then checks rows, selection, detail, errors, notices and the
 * store's own lists. Held replies stay in flight until released, so a test can reorder answers or
 * clear the session first and check that late results are dropped. The file also covers natural
 * ordering, search, and date filters worked out in each event's own zone.
 */
#include "RecordsFixture.h"

#include "api/APIError.h"
#include "records/NaturalCompare.h"
#include "records/RecordFilterModel.h"
#include "records/ResourceListModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace RecordsFixture;

namespace {
// A venue record holding only the id and name fields.
JSONValue venue(qint64 id, const QString &name)
{
    return record({{"id", id}, {"name", name}});
}

JSONValue::Array venues()
{
    // Three venues in id order 1 to 3; sorted by name, id 2 comes first.
    return {venue(1, "Paradiso"), venue(2, "Melkweg"), venue(3, "Tivoli")};
}

// The exact error text the model must show when the session changes while a delete is in flight.
const QString changedCrew = QStringLiteral(
    "Your active crew changed in Tolvan. Refresh before saving this change.");
} // namespace

class ListModelTest : public QObject {
    Q_OBJECT

private slots:
    // QAbstractItemModelTester checks both the source and the proxy for consistency during loading
    // and filtering. The search "VOL" then matches only venue 3's name, because case is ignored.
    void rowsAndFiltersPassTheModelTester()
    {
        SignedInStore s;
        s.transport->on("GET", "venues", ScriptedTransport::json(SignedInStore::page(venues())));
        ResourceListModel model(definition("venues"), std::nullopt);
        RecordFilterModel filter(&model);
        // The testers are made before the load so they watch the rows being inserted.
        QAbstractItemModelTester listTester(&model,
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester filterTester(
            &filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        awaitSync(model.load(s.store.get()));
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(model.ready());
        QCOMPARE(filter.rowCount(), 3);
        // Sorted by title.
        QCOMPARE(filter.index(0).data().toString(), QStringLiteral("Melkweg"));
        filter.setSearch(QStringLiteral("VOL"));
        QCOMPARE(filter.rowCount(), 1);
        QCOMPARE(filter.idAt(0), 3);
    }

    // Two selections overlap and their replies come back newest first (2, then 1). The late reply
    // for 1 must not replace the detail of selection 2 or raise an error.
    void aLateDetailOfAnEarlierSelectionIsDropped()
    {
        SignedInStore s;
        s.transport->on("GET", "venues", ScriptedTransport::json(SignedInStore::page(venues())));
        ResourceListModel model(definition("venues"), std::nullopt);
        awaitSync(model.load(s.store.get()));
        // "once" serves each detail reply a single time, and "held" keeps it back until released,
        // so the test decides the order of arrival.
        s.transport->once("GET", "venues/1",
                          ScriptedTransport::json(record({{"data", venue(1, "Paradiso")}})).held());
        s.transport->once("GET", "venues/2",
                          ScriptedTransport::json(record({{"data", venue(2, "Melkweg")}})).held());
        Async::launch(&model, model.select(1, s.store.get()));
        Async::launch(&model, model.select(2, s.store.get()));
        // Both requests must be in flight before either is released, or the overlap would not
        // happen.
        QVERIFY(s.transport->waitForHeld(2));
        QVERIFY(s.transport->release("GET", "venues/2"));
        settle();
        QVERIFY(s.transport->release("GET", "venues/1"));
        settle();
        QCOMPARE(model.selection(), std::optional<qint64>(2));
        QVERIFY(model.detailReady());
        QCOMPARE(model.detail()->id(), 2);
        QCOMPARE(model.error(), std::nullopt);
    }

    // A detail reply for id 9 answering a request for id 1 is rejected: there is no detail and
    // there is an error, but the list row still serves as the selected record.
    void aDetailOfAnotherRecordIsAnError()
    {
        SignedInStore s;
        s.transport->on("GET", "venues", ScriptedTransport::json(SignedInStore::page(venues())));
        s.transport->on("GET", "venues/1", ScriptedTransport::json(venue(9, "Other")));
        ResourceListModel model(definition("venues"), std::nullopt);
        awaitSync(model.load(s.store.get()));
        awaitSync(model.select(1, s.store.get()));
        QVERIFY(!model.detailReady());
        QCOMPARE(model.detail(), std::nullopt);
        QCOMPARE(*model.error(), QStringLiteral("Couldn’t load all details. Tolvan returned an "
                                                "unexpected response. Try refreshing."));
        // The row still stands in for the detail.
        QCOMPARE(model.selectedRecord()->text("name"), QStringLiteral("Paradiso"));
    }

    // The reference choices of an event task come from the store's cached events and members. No
    // events list request is made, even after a second select.
    void referenceChoicesLoadOncePerKind()
    {
        StoreSetup setup;
        setup.members = {record({{"id", 8}, {"name", "Sam"}})};
        setup.events = {record({{"id", 11}, {"name", "Leeds"}})};
        SignedInStore s(setup);
        s.transport->on("GET", "event-tasks",
                        ScriptedTransport::json(SignedInStore::page({record({{"id", 4}})})));
        s.transport->on("GET", "event-tasks/4",
                        ScriptedTransport::json(record({{"id", 4}, {"name", "Load in"}})));
        ResourceListModel model(definition("event-tasks"), std::nullopt);
        // Passing 4 selects that record as part of the load, so its detail is ready when the load
        // returns.
        awaitSync(model.load(s.store.get(), 4));
        QVERIFY(model.detailReady());
        // Lets the reference loading that follows the detail finish before the checks.
        settle();
        // "events" comes from the store; "crew" from the store's members: no list request.
        QVERIFY(model.references().contains("events"));
        QVERIFY(model.references().contains("crew"));
        awaitSync(model.select(4, s.store.get()));
        QCOMPARE(s.transport->count("GET", "events"), 0);
        // Handing out the cached lists leaves the store's own copies in place.
        QCOMPARE(model.references().value("crew").size(), 1);
        QCOMPARE(s.store->members().size(), 1);
        QCOMPARE(s.store->events().size(), 1);
    }

    // The session is cleared while the list GET is held. The reply released afterwards must leave
    // the model empty, neither loading nor ready, and without an error.
    void aCrewSwitchDuringALoadDropsItsRows()
    {
        SignedInStore s;
        s.transport->on("GET", "venues",
                        ScriptedTransport::json(SignedInStore::page(venues())).held());
        ResourceListModel model(definition("venues"), std::nullopt);
        Async::launch(&model, model.load(s.store.get()));
        QVERIFY(s.transport->waitForHeld(1));
        QVERIFY(model.loading());
        s.store->clearLocalSession();
        s.transport->releaseAll();
        settle();
        QVERIFY(!model.loading());
        QVERIFY(!model.ready());
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.error(), std::nullopt);
    }

    // The first page reports last_page 3, so more pages would follow. Destroying the model while
    // page one is held must stop any further page requests.
    void aListWhoseModelIsGoneStopsPaging()
    {
        SignedInStore s;
        const JSONValue first(JSONValue::Object{
            {"data", JSONValue(venues())},
            {"meta", JSONValue(JSONValue::Object{{"last_page", 3}})},
        });
        // The held first page is served once; any later GET would get the plain page registered
        // next.
        s.transport->once("GET", "venues", ScriptedTransport::json(first).held());
        s.transport->on("GET", "venues", ScriptedTransport::json(SignedInStore::page(venues())));
        auto model = std::make_unique<ResourceListModel>(definition("venues"), std::nullopt);
        Async::launch(model.get(), model->load(s.store.get()));
        QVERIFY(s.transport->waitForHeld(1));
        model.reset();
        settle();
        // Nothing stays held, and the venues list was requested only once.
        QCOMPARE(s.transport->heldCount(), 0);
        QCOMPARE(s.transport->count("GET", "venues"), 1);
    }

    // The session is cleared while a DELETE is held. The remove must report false, keep all three
    // rows, show the changed-crew error and post no notice.
    void aCrewSwitchDuringADeleteTouchesNothing()
    {
        SignedInStore s;
        s.transport->on("GET", "venues", ScriptedTransport::json(SignedInStore::page(venues())));
        s.transport->on("GET", "venues/1", ScriptedTransport::json(venue(1, "Paradiso")));
        s.transport->on("DELETE", "venues/1", ScriptedTransport::json("{}").held());
        ResourceListModel model(definition("venues"), std::nullopt);
        awaitSync(model.load(s.store.get(), 1));
        const auto request = model.deletion(s.store.get());
        QVERIFY(request);
        bool result = true;
        // result starts as true, so the check below also fails if the task never finishes.
        auto run = [&]() -> QCoro::Task<> { result = co_await model.remove(*request, s.store.get()); };
        Async::launch(&model, run());
        QVERIFY(s.transport->waitForHeld(1));
        QVERIFY(model.deleting());
        s.store->clearLocalSession();
        s.transport->releaseAll();
        settle();
        QVERIFY(!result);
        QVERIFY(!model.deleting());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(*model.error(), changedCrew);
        QCOMPARE(model.notice(), std::nullopt);
    }

    // Deleting tour 5 removes it from the store and nulls tour_id and tour_leg_id only on event
    // 11; event 12 belongs to tour 6 and keeps its links. It also clears the tour focus and posts
    // the same notice to the model and the store.
    void deletingATourFreesItsEvents()
    {
        StoreSetup setup;
        setup.tours = {record({{"id", 5}, {"name", "Spring run"}})};
        setup.events = {
            record({{"id", 11}, {"name", "Leeds"}, {"tour_id", 5}, {"tour_leg_id", 2}}),
            record({{"id", 12}, {"name", "York"}, {"tour_id", 6}, {"tour_leg_id", 3}}),
        };
        SignedInStore s(setup);
        s.transport->on("GET", "tours", ScriptedTransport::json(SignedInStore::page(setup.tours)));
        s.transport->on("GET", "tours/5", ScriptedTransport::json(setup.tours[0]));
        s.transport->on("DELETE", "tours/5", ScriptedTransport::json("{}"));
        s.store->setResourceFocus(ResourceFocus{"tours", 5});
        ResourceListModel model(definition("tours"), std::nullopt);
        awaitSync(model.load(s.store.get(), 5));
        const auto request = model.deletion(s.store.get());
        QVERIFY(request);
        QVERIFY(awaitSync(model.remove(*request, s.store.get())));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.selection(), std::nullopt);
        QVERIFY(s.store->tours().isEmpty());
        const auto events = s.store->events();
        QCOMPARE(events.size(), 2);
        // The store's event order is not assumed, so each event is picked by id.
        const TolvanRecord freed = events[0].id() == 11 ? events[0] : events[1];
        const TolvanRecord other = events[0].id() == 11 ? events[1] : events[0];
        // The links must stay present as nulls, not be removed from the fields.
        QVERIFY(freed.fields.contains("tour_id") && freed["tour_id"].isNull());
        QVERIFY(freed.fields.contains("tour_leg_id") && freed["tour_leg_id"].isNull());
        QCOMPARE(other["tour_id"].integer(), std::optional<qint64>(6));
        QCOMPARE(s.store->resourceFocus(), std::nullopt);
        QCOMPARE(*model.notice(), QStringLiteral("Spring run deleted from Tolvan."));
        QCOMPARE(s.store->savedNotice(), model.notice());
    }

    // Deleting the focused event clears focusedEventID, drops its cached schedules and removes it
    // from the store's events.
    void deletingAnEventClearsFocusAndSchedules()
    {
        StoreSetup setup;
        const JSONValue event = record({{"id", 11}, {"name", "Leeds"}});
        setup.events = {event};
        SignedInStore s(setup);
        s.transport->on("GET", "events/11", ScriptedTransport::json(event));
        s.transport->on("GET", "events/11/schedules",
                        ScriptedTransport::json(SignedInStore::page({record({{"id", 1}})})));
        s.transport->on("DELETE", "events/11", ScriptedTransport::json("{}"));
        // Schedules are loaded first so their removal can be observed.
        awaitSync(s.store->loadSchedules(TolvanRecord(event.objectValue())));
        QVERIFY(s.store->schedules().contains(11));
        s.store->setFocusedEventID(11);
        ResourceListModel model(definition("events"), std::nullopt);
        awaitSync(model.load(s.store.get(), 11));
        QCOMPARE(model.selection(), std::optional<qint64>(11));
        // deletion() is dereferenced directly because, with the detail loaded, a request must be
        // offered.
        QVERIFY(awaitSync(model.remove(*model.deletion(s.store.get()), s.store.get())));
        QCOMPARE(s.store->focusedEventID(), std::nullopt);
        QVERIFY(!s.store->schedules().contains(11));
        QVERIFY(s.store->events().isEmpty());
        QCOMPARE(*model.notice(), QStringLiteral("Leeds deleted from Tolvan."));
    }

    // Only the "ready" row offers a deletion: the list is loaded, the selected detail has arrived,
    // and the role may delete.
    void deletionNeedsASettledCurrentSelection_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("offered");
        QTest::newRow("detail arrived") << "ready" << true;
        QTest::newRow("detail still loading") << "detail-loading" << false;
        QTest::newRow("list loading") << "loading" << false;
        QTest::newRow("crew changed") << "crew-changed" << false;
        QTest::newRow("role may not delete") << "no-permission" << false;
        QTest::newRow("failed list load") << "failed-load" << false;
        QTest::newRow("nothing selected") << "no-selection" << false;
    }

    void deletionNeedsASettledCurrentSelection()
    {
        QFETCH(QString, state);
        QFETCH(bool, offered);
        StoreSetup setup;
        // Capabilities that deny delete on venues, set only for this row.
        if (state == u"no-permission")
            setup.capabilities = JSONValue::decode(
                R"({"version":2,"resources":{"venues":{"delete":false}}})");
        SignedInStore s(setup);
        s.transport->on("GET", "venues", ScriptedTransport::json(SignedInStore::page(venues())));
        s.transport->on("GET", "venues/1", ScriptedTransport::json(venue(1, "Paradiso")));
        ResourceListModel model(definition("venues"), std::nullopt);
        // Every state except no-selection starts by loading with venue 1 selected, whose detail
        // arrives at once.
        awaitSync(model.load(s.store.get(), state == u"no-selection" ? std::nullopt
                                                                    : std::optional<qint64>(1)));
        if (state == u"detail-loading") {
            // A held detail for venue 2 leaves the current selection unsettled.
            s.transport->once("GET", "venues/2",
                              ScriptedTransport::json(venue(2, "Melkweg")).held());
            Async::launch(&model, model.select(2, s.store.get()));
            QVERIFY(s.transport->waitForHeld(1));
        } else if (state == u"loading") {
            s.transport->once("GET", "venues",
                              ScriptedTransport::json(SignedInStore::page(venues())).held());
            Async::launch(&model, model.load(s.store.get()));
            QVERIFY(s.transport->waitForHeld(1));
        } else if (state == u"crew-changed") {
            s.store->clearLocalSession();
        } else if (state == u"failed-load") {
            // After a successful first load, a 500 on reload leaves an error in the model.
            s.transport->once("GET", "venues", ScriptedTransport::status(500, "{}"));
            awaitSync(model.load(s.store.get()));
            QVERIFY(model.error());
        }
        QCOMPARE(model.deletion(s.store.get()).has_value(), offered);
        // Releasing held replies and settling lets launched tasks finish before the model and the
        // store are destroyed.
        s.transport->releaseAll();
        settle();
    }

    // order is the expected sign of naturalCompare(a, b). The last row uses 20 and 21 digits,
    // beyond qint64's range, and must still order them by value.
    void naturalOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("digits by value") << "Track 2" << "Track 10" << -1;
        QTest::newRow("case ignored") << "alpha" << "ALPHA" << 0;
        QTest::newRow("case ignored in order") << "bravo" << "Alpha" << 1;
        // Leading zeros do not count, so 007 equals 7.
        QTest::newRow("leading zeros") << "A007" << "A7" << 0;
        QTest::newRow("prefix first") << "Set" << "Set 1" << -1;
        QTest::newRow("long numbers") << "x99999999999999999999" << "x100000000000000000000" << -1;
    }

    void naturalOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(naturalCompare(a, b), order);
        // Swapping the arguments must negate the result, which makes the ordering antisymmetric.
        QCOMPARE(naturalCompare(b, a), -order);
    }

    // The search text is not trimmed. Two blanks match only venue 1, whose name has a double
    // blank, while "TRACK" matches two names regardless of case.
    void searchIsUntrimmedAndCaseBlind()
    {
        SignedInStore s;
        s.transport->on("GET", "venues",
                        ScriptedTransport::json(SignedInStore::page(
                            {venue(1, "Hall  B"), venue(2, "Hall C"), venue(3, "Track 10"),
                             venue(4, "track 2")})));
        ResourceListModel model(definition("venues"), std::nullopt);
        RecordFilterModel filter(&model);
        awaitSync(model.load(s.store.get()));
        QList<qint64> order;
        for (int i = 0; i < filter.rowCount(); ++i)
            order << filter.idAt(i);
        // "Hall  B" sorts before "Hall C", and "track 2" before "Track 10": numbers compare by
        // value and case is ignored.
        QCOMPARE(order, (QList<qint64>{1, 2, 4, 3}));
        filter.setSearch(QStringLiteral("  "));
        QCOMPARE(filter.rowCount(), 1);
        QCOMPARE(filter.idAt(0), 1);
        // One blank matches every record: title and summary are joined by one.
        filter.setSearch(QStringLiteral(" "));
        QCOMPARE(filter.rowCount(), 4);
        filter.setSearch(QStringLiteral("TRACK"));
        QCOMPARE(filter.rowCount(), 2);
    }

    // The clock is fixed at 12:00 UTC on 10 March, when it is already 02:00 on 11 March in
    // Kiritimati (UTC+14). Event 1 starts at 11:00Z and event 2 at 09:00Z. Event 3 sorts before
    // both, and event 4, with no start, comes last.
    void datesAreTakenInEachEventsOwnZone()
    {
        StoreSetup setup;
        setup.events = {
            // 01:00 on 11 March in its zone, where it is already 11 March: today.
            record({{"id", 1}, {"name", "Kiritimati late"}, {"timezone", "Pacific/Kiritimati"},
                    {"event_start", "2026-03-11 01:00:00"}}),
            // 23:00 on 10 March in Kiritimati: yesterday there, although today in UTC.
            record({{"id", 2}, {"name", "Kiritimati early"}, {"timezone", "Pacific/Kiritimati"},
                    {"event_start", "2026-03-10 23:00:00"}}),
            record({{"id", 3}, {"name", "LA morning"}, {"timezone", "America/Los_Angeles"},
                    {"event_start", "2026-03-10 01:00:00"}}),
            record({{"id", 4}, {"name", "No start"}, {"timezone", "America/Los_Angeles"}}),
        };
        SignedInStore s(setup);
        ResourceListModel model(definition("events"), std::nullopt);
        RecordFilterModel filter(&model);
        // An injected clock makes the date filter independent of the real time.
        filter.setClock([] { return QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC); });
        awaitSync(model.load(s.store.get()));
        const auto ids = [&] {
            QList<qint64> out;
            for (int i = 0; i < filter.rowCount(); ++i)
                out << filter.idAt(i);
            return out;
        };
        // By start; no start last.
        QCOMPARE(ids(), (QList<qint64>{3, 2, 1, 4}));
        // Event 3 began before 12:00Z yet counts as upcoming: the filter compares calendar days in
        // each event's zone, not instants. Event 4 is kept because it has no start.
        filter.setDateFilter(QStringLiteral("Upcoming"));
        QCOMPARE(ids(), (QList<qint64>{3, 1, 4}));
        // Event 2 falls on 10 March in a zone where it is already 11 March, so it is past.
        filter.setDateFilter(QStringLiteral("Past"));
        QCOMPARE(ids(), (QList<qint64>{2}));
    }

    // The rows take the starts the store has read, but only for events whose start and zone
    // texts are the same; here the server moved the event to another zone meanwhile.
    void rowsReadAStartAgainWhenItsZoneChanged()
    {
        StoreSetup setup;
        setup.events = {
            record({{"id", 1}, {"name", "Moved"}, {"timezone", "UTC"},
                    {"event_start", "2026-03-10 23:00:00"}}),
            record({{"id", 2}, {"name", "Kept"}, {"timezone", "Europe/Paris"},
                    {"event_start", "2026-03-10 12:00:00"}}),
        };
        SignedInStore s(setup);
        QCOMPARE(s.store->events().size(), 2);
        JSONValue::Array changed = setup.events;
        changed[0] = record({{"id", 1}, {"name", "Moved"}, {"timezone", "Pacific/Kiritimati"},
                             {"event_start", "2026-03-10 23:00:00"}});
        // Only the list reload sees event 1 moved to Kiritimati; the store was filled from the UTC
        // version.
        s.transport->once("GET", "events", ScriptedTransport::json(SignedInStore::page(changed)));

        ResourceListModel model(definition("events"), std::nullopt);
        awaitSync(model.load(s.store.get()));
        const QTimeZone kiritimati(QByteArrayLiteral("Pacific/Kiritimati"));
        const QDateTime moved(QDate(2026, 3, 10), QTime(23, 0), kiritimati);
        const ResourceListModel::RowInfo &first = model.info(model.rowOf(1));
        // The start must be the Kiritimati reading of the same text, not the start cached from
        // UTC.
        QCOMPARE(first.startMSecs, moved.toMSecsSinceEpoch());
        QCOMPARE(first.startDay, QDate(2026, 3, 10));
        // RowInfo holds an index into zones(), not the zone itself.
        QCOMPARE(model.zones().at(first.zone), kiritimati);
        const QString summary = model.summary(model.rowOf(1));
        QVERIFY2(summary.contains(QStringLiteral("11:00")), qPrintable(summary));
        const ResourceListModel::RowInfo &second = model.info(model.rowOf(2));
        // The Paris event, whose zone is unchanged, keeps the start the store had read.
        QCOMPARE(second.startMSecs,
                 QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone("Europe/Paris"))
                     .toMSecsSinceEpoch());
        // Now before the Paris event (09:00Z against 11:00Z), in the list and in the store that
        // took the rows.
        QCOMPARE(model.sortedOrder(), (QList<int>{model.rowOf(1), model.rowOf(2)}));
        // The store's cached start is replaced with the model's new reading.
        QCOMPARE(s.store->eventStarts().at(0).start, moved);
    }
};

// Returns a new test object that the caller owns.
QObject *makeListModelTest()
{
    return new ListModelTest;
}

#include "test_ListModel.moc"
