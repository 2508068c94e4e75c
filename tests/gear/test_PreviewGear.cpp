/*
 * Qt Test cases for the gear preview. Each case builds a snapshot with GearPreview::initial from
 * two events, feeds request bodies through GearPreview::apply under the gear/moves or gear/checks
 * path, and inspects the returned JSON: its packs, its recent list and its loads. The snapshot is
 * passed by value, so each call's output becomes the next call's input, and the order of calls is
 * part of what is tested. One case also reads the result through GearSnapshot to check that both
 * sides agree on counts.
 */
#include "gear/GearSnapshot.h"
#include "preview/PreviewGear.h"

#include <QTest>

namespace {

JSONValue obj(JSONValue::Object o)
{
    return JSONValue(std::move(o));
}

// Event 1 is the one whose id and name are expected inside recent entries and loads.
const QList<TolvanRecord> events{TolvanRecord({{"id", 1}, {"name", "Riverside"}}),
                                 TolvanRecord({{"id", 2}, {"name", "Harbour"}})};

// Wraps one move's fields into a body whose "moves" array holds just that move.
JSONValue move(JSONValue::Object fields)
{
    return obj({{"moves", JSONValue::Array{obj(std::move(fields))}}});
}

// Always posts to "gear/moves" with the fixed events list, and returns the new snapshot rather
// than changing the caller's copy.
JSONValue applyMoves(JSONValue snapshot, const JSONValue &body)
{
    return GearPreview::apply("gear/moves", body.objectValue(), snapshot, events);
}

// Searches the packs linearly by id. When no pack matches it returns a default JSONValue, so later
// field lookups yield null instead of failing here.
JSONValue pack(const JSONValue &snapshot, qint64 id)
{
    for (const JSONValue &p : snapshot["packs"].elements())
        if (p["id"].integer() == id)
            return p;
    return {};
}

} // namespace

class PreviewGearTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a move type, whether event_id is attached, the expected final "where" of pack
    // 2, and the "by" value expected on the newest recent entry.
    void where_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("atEvent");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("by");
        QTest::newRow("load out at an event") << "load_out" << true << "sent" << "Tour Manager";
        QTest::newRow("load out from the warehouse") << "load_out" << false << "truck" << "Tour Manager";
        QTest::newRow("truck load") << "truck_load" << true << "truck" << "Truck Crew";
        QTest::newRow("check out") << "check_out" << false << "truck" << "Tour Manager";
        QTest::newRow("truck unload") << "truck_unload" << true << "dock" << "Truck Crew";
        QTest::newRow("load in at an event") << "load_in" << true << "venue" << "Tour Manager";
        QTest::newRow("load in to the warehouse") << "load_in" << false << "home" << "Tour Manager";
        QTest::newRow("check in") << "check_in" << false << "home" << "Tour Manager";
    }
    void where()
    {
        QFETCH(QString, type);
        QFETCH(bool, atEvent);
        QFETCH(QString, where);
        QFETCH(QString, by);
        JSONValue::Object fields{{"item_pack_id", 2}, {"type", type}, {"truck", "T1"}};
        // Warehouse rows leave event_id out entirely rather than sending it as null.
        if (atEvent)
            fields.insert("event_id", 1);
        const JSONValue after = applyMoves(GearPreview::initial(events), move(fields));
        QCOMPARE(pack(after, 2)["where"].stringValue(), where);
        // "out" is expected to be 0 only when the pack ends at home, e.g. check_in gives "home"
        // and 0, while truck_load gives "truck" and 1.
        QCOMPARE(pack(after, 2)["out"], JSONValue(where == "home" ? 0 : 1));
        // Index 0 of recent is taken as the newest entry.
        const JSONValue newest = after["recent"].arrayValue().value(0);
        QCOMPARE(newest["by"].stringValue(), by);
        QCOMPARE(newest["name"], JSONValue("A2"));
        QCOMPARE(newest["event"], atEvent ? obj({{"id", 1}, {"name", "Riverside"}}) : JSONValue());
        // A load entry is expected only when the move carries an event.
        QCOMPARE(after["loads"].arrayValue().size(), atEvent ? 1 : 0);
    }

    void repeatThenUndo()
    {
        const JSONValue in = move({{"item_pack_id", 2}, {"event_id", 1}, {"type", "load_in"}, {"truck", "T1"}});
        JSONValue snapshot = applyMoves(GearPreview::initial(events), in);
        snapshot = applyMoves(snapshot, in);
        // A warehouse move of the same case and type stays when the event's move is undone.
        snapshot = applyMoves(snapshot, move({{"item_pack_id", 2}, {"type", "load_in"}}));
        // After the same event move is applied twice, pack 2 appears once in the load's packs, and
        // trucks is keyed by the pack id as a string; recent still keeps all three moves, with id
        // 3 newest.
        const JSONValue load = snapshot["loads"].arrayValue().value(0);
        QCOMPARE(load["packs"], JSONValue(JSONValue::Array{2}));
        QCOMPARE(load["trucks"], obj({{"2", "T1"}}));
        QCOMPARE(snapshot["recent"].arrayValue().size(), 3);
        QCOMPARE(snapshot["recent"].arrayValue().value(0)["id"], JSONValue(3));

        // Undoing the event move drops both matching entries from recent (3 to 1) and empties the
        // load's packs. The warehouse entry survives, with a null event, and the pack is back
        // home.
        snapshot = applyMoves(snapshot, move({{"item_pack_id", 2}, {"event_id", 1}, {"type", "load_in"},
                                              {"fix", "undo"}}));
        QCOMPARE(snapshot["loads"].arrayValue().value(0)["packs"], JSONValue(JSONValue::Array{}));
        QCOMPARE(snapshot["recent"].arrayValue().size(), 1);
        QVERIFY(snapshot["recent"].arrayValue().value(0)["event"].isNull());
        QCOMPARE(pack(snapshot, 2)["where"], JSONValue("home"));

        // Undoing the remaining warehouse move empties recent, clears the pack's "last" and leaves
        // "out" at 0.
        snapshot = applyMoves(snapshot, move({{"item_pack_id", 2}, {"type", "load_in"}, {"fix", "undo"}}));
        QVERIFY(snapshot["recent"].arrayValue().isEmpty());
        QVERIFY(pack(snapshot, 2)["last"].isNull());
        QCOMPARE(pack(snapshot, 2)["out"], JSONValue(0));
    }

    void cablesAddUp()
    {
        // Item moves add up by quantity: two moves of 3 give 6 under item key "1", and pack 1
        // stays home.
        const JSONValue cables = move({{"item_id", 1}, {"event_id", 1}, {"type", "load_in"}, {"quantity", 3}});
        JSONValue snapshot = applyMoves(applyMoves(GearPreview::initial(events), cables), cables);
        QCOMPARE(snapshot["loads"].arrayValue().value(0)["items"], obj({{"1", 6}}));
        QCOMPARE(pack(snapshot, 1)["where"], JSONValue("home"));
    }

    void checkRecordsTheCountsBeforeIt()
    {
        JSONValue snapshot = GearPreview::initial(events);
        snapshot = applyMoves(snapshot, move({{"item_pack_id", 1}, {"event_id", 1}, {"type", "load_in"}}));
        snapshot = applyMoves(snapshot, move({{"item_id", 1}, {"event_id", 1}, {"type", "load_in"}, {"quantity", 9}}));
        // The imitation's own counts agree with the workspace's reader.
        const GearSnapshot reader(snapshot);
        QCOMPARE(GearPreview::counts(snapshot, 1, "load_in"), reader.counts(1, GearPhase::loadIn));
        // The pair is 9 loaded against 12 expected.
        QCOMPARE(reader.counts(1, GearPhase::loadIn), (QPair<qint64, qint64>(9, 12)));

        // The check stores missing as expected minus loaded, 12 − 9 = 3, along with the given
        // notes.
        const JSONValue checked = GearPreview::apply(
            "gear/checks", obj({{"event_id", 1}, {"phase", "load_in"}, {"notes", "ok"}}).objectValue(),
            snapshot, events);
        const JSONValue done = GearSnapshot(checked).load(1, GearPhase::loadIn)["done"];
        QCOMPARE(done["loaded"], JSONValue(9));
        QCOMPARE(done["expected"], JSONValue(12));
        QCOMPARE(done["missing"], JSONValue(3));
        QCOMPARE(done["notes"], JSONValue("ok"));

        // On a fresh snapshot nothing has been loaded, so missing equals the full 12, and notes
        // stays null when the body omits it.
        const JSONValue fresh = GearPreview::apply(
            "gear/checks", obj({{"event_id", 2}, {"phase", "load_out"}}).objectValue(),
            GearPreview::initial(events), events);
        const JSONValue freshDone = GearSnapshot(fresh).load(2, GearPhase::loadOut)["done"];
        QCOMPARE(freshDone["missing"], JSONValue(12));
        QVERIFY(freshDone["notes"].isNull());

        // "Load_In" does not match the lowercase phase name, so loads come back unchanged.
        const JSONValue ignored = GearPreview::apply(
            "gear/checks", obj({{"event_id", 1}, {"phase", "Load_In"}}).objectValue(), snapshot, events);
        QCOMPARE(ignored["loads"], snapshot["loads"]);
    }
};

// Returns a new test object with no QObject parent.
QObject *makePreviewGearTest()
{
    return new PreviewGearTest;
}

#include "test_PreviewGear.moc"
