/*
 * Checks how GearSnapshot reads a raw gear reply: flags, tours, rows, loads, recent movements,
 * counts, event ordering and event suggestion. It also covers GearPhase names, GearTime display
 * and Saturating arithmetic. Most tests build a snapshot from the shared fixture. The fixture's
 * duplicate entries and mixed number and text values pin down which entry wins and which kinds of
 * value are accepted. Edge tests use replies that are not objects and counts at the limits of
 * qint64.
 */
#include "core/Saturating.h"
#include "gear/GearSnapshot.h"
#include "gear/GearTime.h"

#include <QTest>

#include <limits>

namespace {

// One small reply that exercises the readers' first-match and kind rules.
const char *fixture = R"({
  "enabled": true, "can_move": 1, "can_fix": "1", "truck_steps": true,
  "tours": [
    {"id": 1, "name": "Spring", "events": [12, "13", 14.0],
     "lines": [
       {"pack_id": 5, "truck": "Line truck"},
       {"pack_id": 6, "item_id": 7},
       {"pack_id": 99, "item_id": 7},
       {"item_id": 7, "quantity": 3},
       {"item_id": 8, "quantity": 0},
       {"item_id": 10, "quantity": "3"},
       {"notes": "no gear"}
     ]},
    {"id": 2, "name": "Shadow", "events": [12], "lines": [{"pack_id": 6}]}
  ],
  "packs": [
    {"id": 5, "name": "Case 10", "code": "A1", "where": "venue"},
    {"id": 6, "name": "case 9", "code": "A2", "where": "Truck", "notes": "", "kind_label": "Flight case"},
    {"id": 6, "name": "Shadowed"}
  ],
  "items": [
    {"id": 7, "name": "Amp", "category": "Audio"},
    {"id": 8, "unit": "cables"},
    {"id": 10, "name": "Zed", "out": 3}
  ],
  "loads": [
    {"event_id": "12", "phase": "load_in", "packs": [5, "6"], "items": {"7": 5, "10": 2},
     "trucks": {"5": "", "7": "T7"}},
    {"event_id": 12, "phase": "load_in", "packs": [6]}
  ],
  "recent": [
    {"item_pack_id": 6, "type": "load_in", "by": "Warehouse crew"},
    {"item_pack_id": 5, "type": "load_in", "event": {"id": 12}, "by": "Newest"},
    {"item_pack_id": 5, "type": "load_in", "event": {"id": 12}, "by": "Older"},
    {"item_id": 7, "type": "load_out", "event": {"id": 12}, "by": "Other stage"}
  ]
})";

// Wraps an object literal as a JSONValue so nested objects can be written inline.
JSONValue obj(JSONValue::Object o)
{
    return JSONValue(std::move(o));
}

// Builds an event record with id, type and time zone. An empty start leaves event_start out
// entirely, which is how the tests make an event with no start.
TolvanRecord makeEvent(qint64 id, const QString &start, const QString &type = QStringLiteral("event"),
                   const QString &zone = QStringLiteral("UTC"))
{
    JSONValue::Object fields{{"id", id}, {"type", type}, {"timezone", zone}};
    if (!start.isEmpty())
        fields.insert("event_start", start);
    return TolvanRecord(fields);
}

} // namespace

class GearSnapshotTest : public QObject {
    Q_OBJECT
private slots:
    void flags_data()
    {
        QTest::addColumn<JSONValue>("reply");
        QTest::addColumn<bool>("canMove");
        QTest::addColumn<bool>("truckSteps");
        // Replies that are not objects read as all flags false.
        QTest::newRow("null") << JSONValue() << false << false;
        QTest::newRow("array") << JSONValue(JSONValue::Array{true}) << false << false;
        QTest::newRow("can_move missing") << obj({{"enabled", true}}) << false << false;
        // Numbers equal to 1 and the digit text "1" count as true for enabled, can_move and
        // truck_steps alike.
        QTest::newRow("number and digit text")
            << obj({{"enabled", 1}, {"can_move", "1"}, {"truck_steps", 1.0}}) << true << true;
        // The word true given as text is not accepted, so enabled is false and canMove with it,
        // even though can_move is true.
        QTest::newRow("word true") << obj({{"enabled", "true"}, {"can_move", true}}) << false << false;
        // Enabled as 2 is not true, so canMove is false. truck_steps is read apart from enabled,
        // and "01" is accepted.
        QTest::newRow("two") << obj({{"enabled", 2}, {"can_move", true}, {"truck_steps", "01"}})
                             << false << true;
    }
    void flags()
    {
        QFETCH(JSONValue, reply);
        QFETCH(bool, canMove);
        QFETCH(bool, truckSteps);
        const GearSnapshot snapshot(reply);
        QCOMPARE(snapshot.canMove(), canMove);
        QCOMPARE(snapshot.truckSteps(), truckSteps);
    }

    void emptySnapshot()
    {
        // A null value and a bare string both give a snapshot in which every query answers empty,
        // null or zero.
        for (const JSONValue &value : {JSONValue(), JSONValue("gear")}) {
            const GearSnapshot snapshot(value);
            QVERIFY(!snapshot.tour(12));
            QVERIFY(snapshot.events({makeEvent(12, "2025-01-01")}).isEmpty());
            QVERIFY(snapshot.rows(12, GearPhase::loadIn).isEmpty());
            QVERIFY(snapshot.load(12, GearPhase::loadIn).isNull());
            QCOMPARE(snapshot.counts(12, GearPhase::loadIn), (QPair<qint64, qint64>(0, 0)));
            QVERIFY(!snapshot.suggestedEvent({makeEvent(12, "2025-01-01")}, QDateTime::currentDateTimeUtc()));
        }
    }

    void rows()
    {
        const GearSnapshot snapshot(JSONValue::decode(fixture));
        const QList<GearRow> rows = snapshot.rows(12, GearPhase::loadIn);
        QStringList ids, names;
        for (const GearRow &row : rows) {
            ids << row.id();
            names << row.name();
        }
        // Unnamed first; digit runs by value, letter case ignored; the first tour, first pack.
        QCOMPARE(names, (QStringList{"", "Amp", "case 9", "Case 10", "Zed"}));
        // The pack 99 line adds nothing, the line with both pack 6 and item 7 becomes p:6, and
        // tour 2 and the second pack 6 are ignored.
        QCOMPARE(ids, (QStringList{"i:8", "i:7", "p:6", "p:5", "i:10"}));

        // Item 8 has no name, so it sorts first; its description falls back to its unit and its
        // location to its out count.
        const GearRow &unnamed = rows.at(0);
        QCOMPARE(unnamed.expected, 1); // quantity 0
        QCOMPARE(unnamed.description(), QStringLiteral("cables"));
        QCOMPARE(unnamed.location(), QStringLiteral("0 out"));
        const GearRow &amp = rows.at(1);
        QCOMPARE(amp.expected, 3);
        // Recorded 5 against 3 expected: loaded is kept as recorded, and remaining goes negative,
        // 3 - 5 = -2.
        QCOMPARE(amp.loaded, 5);
        QCOMPARE(amp.remaining(), -2);
        // T7 comes from the trucks map of the first load, keyed by item id.
        QCOMPARE(amp.truck, QStringLiteral("T7"));
        QVERIFY(amp.movement.isNull()); // its only movement is of another stage
        const GearRow &case9 = rows.at(2);
        QCOMPARE(case9.loaded, 0); // "6" as text does not count
        // kind_label supplies the description, and this pack's location reads Location
        // unconfirmed.
        QCOMPARE(case9.description(), QStringLiteral("Flight case"));
        QCOMPARE(case9.location(), QStringLiteral("Location unconfirmed"));
        QVERIFY(case9.movement.isNull()); // a warehouse move is never a row's movement
        const GearRow &case10 = rows.at(3);
        // Pack 5 appears as a number in the first load's packs list, so it counts as 1.
        QCOMPARE(case10.loaded, 1);
        QCOMPARE(case10.truck, QString()); // an empty recorded truck beats the line's
        // Of the two pack 5 movements for event 12, the one listed first is taken.
        QCOMPARE(case10.movement["by"].stringValue(), QStringLiteral("Newest"));
        QCOMPARE(case10.location(), QStringLiteral("At venue"));
        QCOMPARE(rows.at(4).expected, 3); // "3" as text
        QCOMPARE(rows.at(4).location(), QStringLiteral("3 out"));

        // 1 (case 10) + min(5, 3) + min(2, 3); expected 1 + 1 + 3 + 1 + 3.
        QCOMPARE(snapshot.counts(12, GearPhase::loadIn), (QPair<qint64, qint64>(6, 9)));
        // The first load for event 12 is returned, its event_id still text.
        QCOMPARE(snapshot.load(12, GearPhase::loadIn)["event_id"], JSONValue("12"));
        // Nothing is recorded for load_out, so pack 5 shows 0 there.
        QCOMPARE(snapshot.rows(12, GearPhase::loadOut).at(3).loaded, 0);
    }

    void toursAndEvents()
    {
        const GearSnapshot snapshot(JSONValue::decode(fixture));
        // Event 14.0 given as a float matches 14, and tour 1 wins for 12 over the second tour that
        // also lists it.
        QCOMPARE(snapshot.tour(12)->id(), 1);
        QCOMPARE(snapshot.tour(14)->id(), 1);
        QVERIFY(!snapshot.tour(13)); // listed as text: offered, but without a manifest
        QVERIFY(snapshot.rows(13, GearPhase::loadIn).isEmpty());

        // Events on no tour, such as 99, are dropped, while 13 is offered.
        const QList<TolvanRecord> events = snapshot.events({
            makeEvent(14, ""), makeEvent(13, "2025-05-02 10:00:00"), makeEvent(99, "2025-01-01"),
            makeEvent(12, "2025-05-02 10:00:00"), makeEvent(12, "bad"),
        });
        QStringList order;
        for (const TolvanRecord &record : events)
            order << QString::number(record.id()) + record.text("event_start");
        // Order is by start, with the tie putting 12 before 13, then the unreadable start, then
        // the missing one; both records for 12 are kept.
        QCOMPARE(order, (QStringList{"122025-05-02 10:00:00", "132025-05-02 10:00:00", "12bad", "14"}));
    }

    void suggestedEvent_data()
    {
        QTest::addColumn<QList<TolvanRecord>>("events");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("expected"); // 0: none
        const QDateTime now(QDate(2025, 5, 10), QTime(12, 0), QTimeZone::utc());
        // The event starting today beats the ones the day before and the day after.
        QTest::newRow("today wins") << QList<TolvanRecord>{makeEvent(12, "2025-05-09"), makeEvent(13, "2025-05-10 20:00:00"),
                                                           makeEvent(14, "2025-05-11")}
                                    << now << qint64(13);
        QTest::newRow("two today: the earlier")
            << QList<TolvanRecord>{makeEvent(13, "2025-05-10 20:00:00"), makeEvent(14, "2025-05-10 08:00:00")}
            << now << qint64(14);
        QTest::newRow("only past: the latest")
            << QList<TolvanRecord>{makeEvent(12, "2025-05-01"), makeEvent(14, "2025-05-08")} << now << qint64(14);
        QTest::newRow("only future: the nearest")
            << QList<TolvanRecord>{makeEvent(14, "2025-06-01"), makeEvent(12, "2025-05-20")} << now << qint64(12);
        // A type other than event, or a missing start, rules an event out, so nothing is suggested
        // and value_or gives 0.
        QTest::newRow("other types and no start are never suggested")
            << QList<TolvanRecord>{makeEvent(12, "2025-05-10", "travel"), makeEvent(14, "")} << now << qint64(0);
        // 22:00 on the 9th in Santo Domingo is 02:00 on the 10th in UTC: still "today" there.
        QTest::newRow("own zone")
            << QList<TolvanRecord>{makeEvent(12, "2025-05-09 22:00:00", "event", "America/Santo_Domingo"),
                                   makeEvent(14, "2025-05-12")}
            << QDateTime(QDate(2025, 5, 10), QTime(2, 30), QTimeZone::utc()) << qint64(12);
    }
    void suggestedEvent()
    {
        QFETCH(QList<TolvanRecord>, events);
        QFETCH(QDateTime, now);
        QFETCH(qint64, expected);
        const GearSnapshot snapshot(JSONValue::decode(fixture));
        // Each row's events are judged against the fixture's tours, where 12, 13 and 14 are all
        // offered.
        QCOMPARE(snapshot.suggestedEvent(events, now).value_or(0), expected);
    }

    void phases()
    {
        QCOMPARE(GearPhase::fromRawValue("truck_unload")->label(), QStringLiteral("Unloaded from truck"));
        // Raw values match only the exact lower-case spelling with underscores.
        QVERIFY(!GearPhase::fromRawValue("Load_In"));
        QVERIFY(!GearPhase::fromRawValue("load-in"));
        QVERIFY(GearPhase(GearPhase::truckLoad).isTruck());
        QVERIFY(!GearPhase(GearPhase::loadOut).isTruck());
        GearRow noID;
        // A default row's id reads p:0.
        QCOMPARE(noID.id(), QStringLiteral("p:0"));
    }

    void countsAsRecordedWithSaturatingSums()
    {
        // Every line is shown with its count as recorded, however large or negative; only the
        // sums stop at the edge of the range instead of wrapping.
        const qint64 huge = std::numeric_limits<qint64>::max();
        // 9e18 fits in qint64 and is kept as recorded.
        const double nearHuge = 9.0e18;
        const GearSnapshot snapshot(obj(
            {{"tours",
              JSONValue::Array{obj(
                  {{"id", 1},
                   {"events", JSONValue::Array{12}},
                   {"lines",
                    JSONValue::Array{obj({{"pack_id", 1}}),
                                     obj({{"item_id", 7}, {"quantity", "9223372036854775807"}}),
                                     obj({{"item_id", 8}, {"quantity", 4}}),
                                     obj({{"item_id", 9}, {"quantity", 2}}),
                                     obj({{"item_id", 10}, {"quantity", 1e12}})}}})}},
             {"packs", JSONValue::Array{obj({{"id", 1}, {"name", "Rack"}})}},
             {"items", JSONValue::Array{obj({{"id", 7}, {"name", "Huge"}}),
                                        obj({{"id", 8}, {"name", "Wrapped"}}),
                                        obj({{"id", 9}, {"name", "Negative"}}),
                                        obj({{"id", 10}, {"name", "Trillion"}})}},
             {"loads",
              JSONValue::Array{obj({{"event_id", 12},
                                    {"phase", "load_in"},
                                    {"items", obj({{"8", nearHuge}, {"9", -5}, {"10", 1}})}})}}}));
        const auto &rows = snapshot.rows(12, GearPhase::loadIn);
        QStringList names;
        for (const GearRow &row : rows)
            names << row.name();
        // Sorted by name, so the order is Huge, Negative, Rack, Trillion, Wrapped regardless of
        // line order.
        QCOMPARE(names, (QStringList{"Huge", "Negative", "Rack", "Trillion", "Wrapped"}));
        QCOMPARE(rows.at(0).expected, huge);
        QCOMPARE(rows.at(1).loaded, -5);
        // Remaining is 2 - (-5) = 7.
        QCOMPARE(rows.at(1).remaining(), 7);
        // The double 1e12 is read as a whole count.
        QCOMPARE(rows.at(3).expected, qint64(1'000'000'000'000));
        QCOMPARE(rows.at(4).loaded, qint64(9'000'000'000'000'000'000));
        // Loaded: min(9e18, 4) + min(-5, 2) + min(1, 1e12); expected saturates.
        QCOMPARE(snapshot.counts(12, GearPhase::loadIn), (QPair<qint64, qint64>(0, huge)));
        // Nothing is recorded for load_out, so loaded is 0, while expected is the same manifest
        // sum and saturates again.
        QCOMPARE(snapshot.counts(12, GearPhase::loadOut), (QPair<qint64, qint64>(0, huge)));
        // Counts asked for before any rows (a stage card) follow the same rules.
        const GearSnapshot fresh(snapshot.value());
        QCOMPARE(fresh.counts(12, GearPhase::loadIn), snapshot.counts(12, GearPhase::loadIn));

        GearRow row;
        row.expected = std::numeric_limits<qint64>::min();
        row.loaded = 1;
        // Min minus 1 would wrap to the top of the range; remaining stops at the lowest value
        // instead.
        QCOMPARE(row.remaining(), std::numeric_limits<qint64>::min());
        QCOMPARE(Saturating::add(huge, 1), huge);
        // 1 minus min would overflow past max; the difference stops at max.
        QCOMPARE(Saturating::subtract(1, std::numeric_limits<qint64>::min()), huge);
    }

    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The display zone is one hour ahead of UTC, and expected values are built through
        // TourDate::display in that zone with the same format.
        const QTimeZone plusOne(3600);
        auto at = [&](int hour, int minute) {
            return TourDate::display(QDateTime(QDate(2025, 3, 4), QTime(hour, minute), plusOne),
                                     plusOne, QStringLiteral("MMM d, HH:mm"));
        };
        // 18:05 UTC shows as 19:05 in the +1 zone.
        QTest::newRow("UTC") << "2025-03-04T18:05:00Z" << at(19, 5);
        // 18:05 at +02:00 is 16:05 UTC, which is 17:05 in the +1 zone.
        QTest::newRow("fraction and offset") << "2025-03-04T18:05:00.123+02:00" << at(17, 5);
        // Text without a zone is shown unchanged, whether or not it has a fraction of a second.
        QTest::newRow("no zone") << "2025-03-04T18:05:00.123"
                                 << "2025-03-04T18:05:00.123";
        QTest::newRow("no zone, whole seconds") << "2025-03-04T18:05:00"
                                                << "2025-03-04T18:05:00";
        // A bare date and text that is not a time at all are also shown unchanged.
        QTest::newRow("a date") << "2025-03-04"
                                << "2025-03-04";
        QTest::newRow("no time") << "soon"
                                 << "soon";
    }
    void times()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(GearTime::display(text, QTimeZone(3600)), shown);
    }
};

// Factory listed in main's runTestClasses call; it returns a new instance on each call.
QObject *makeGearSnapshotTest()
{
    return new GearSnapshotTest;
}

#include "test_GearSnapshot.moc"
