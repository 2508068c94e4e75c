/*
 * Imitates the gear service in preview mode on one JSON snapshot. initial builds the starting
 * snapshot: four flight cases and one cable item, a tour whose lines list what should travel and
 * which events it covers, and empty loads and movement history. apply takes a request path, its
 * body and the current snapshot, and returns a new snapshot. A check records a load's counts, and
 * moves update per-event loads and prepend movements to the history. After either, every case's
 * location is recomputed from its newest movement. counts derives loaded and expected totals from
 * the tour lines and one load.
 */
#include "preview/PreviewGear.h"

#include "core/Saturating.h"

#include <QDateTime>

#include <algorithm>

namespace {

// The only phases gear/checks accepts; moves use their type as a phase without this check.
const QStringList &phases()
{
    static const QStringList list{QStringLiteral("load_in"), QStringLiteral("load_out"),
                                  QStringLiteral("truck_load"), QStringLiteral("truck_unload")};
    return list;
}

QString textOf(const JSONValue &value)
{
    return value.text().value_or(QString());
}

// The first object of `list` whose member `key` reads as the integer `id`.
qsizetype findByID(const JSONValue::Array &list, const QString &key, qint64 id)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).isObject() && list.at(i)[key].integer() == id)
            return i;
    return -1;
}

// apply adds a load only when this finds none, so each event and phase pair has one load; -1 when
// there is none.
qsizetype findLoad(const JSONValue::Array &loads, qint64 eventID, const QString &phase)
{
    for (qsizetype i = 0; i < loads.size(); ++i) {
        const JSONValue &load = loads.at(i);
        if (load.isObject() && load["event_id"].integer() == eventID &&
            load["phase"].text() == phase)
            return i;
    }
    return -1;
}

// items maps item ids, as text, to counted quantities; trucks maps case ids, as text, to a truck;
// packs lists the ids of loaded cases.
JSONValue::Object newLoad(qint64 eventID, const QString &phase)
{
    return {{QStringLiteral("event_id"), eventID},
            {QStringLiteral("phase"), phase},
            {QStringLiteral("packs"), JSONValue::Array{}},
            {QStringLiteral("items"), JSONValue::Object{}},
            {QStringLiteral("trucks"), JSONValue::Object{}}};
}

// A missing member gives the default JSONValue, which is written as null into the records built
// from it.
JSONValue orNull(const JSONValue::Object &object, const QString &key)
{
    return object.value(key);
}

// Gives a case's place after a movement. A load_out at an event leaves it sent, and one without an
// event leaves it on the truck. A load_in at an event puts it at the venue, and one without an
// event puts it home. Unknown types count as home.
QString whereAfter(const JSONValue &movement)
{
    const QString type = textOf(movement["type"]);
    const bool atEvent = movement["event"].isObject();
    if (type == QLatin1String("load_out"))
        return atEvent ? QStringLiteral("sent") : QStringLiteral("truck");
    if (type == QLatin1String("truck_load") || type == QLatin1String("check_out"))
        return QStringLiteral("truck");
    if (type == QLatin1String("truck_unload"))
        return QStringLiteral("dock");
    if (type == QLatin1String("load_in"))
        return atEvent ? QStringLiteral("venue") : QStringLiteral("home");
    return QStringLiteral("home");
}

} // namespace

namespace GearPreview {

JSONValue initial(const QList<TolvanRecord> &events)
{
    // Cases A1 to A4 get ids 1 to 4, each with one tour line asking for one case on Truck 1.
    const QList<QPair<QString, QString>> cases{{QStringLiteral("A1"), QStringLiteral("RF")},
                                               {QStringLiteral("A2"), QStringLiteral("Console")},
                                               {QStringLiteral("A3"), QStringLiteral("Antennas")},
                                               {QStringLiteral("A4"), QStringLiteral("Stands")}};
    JSONValue::Array packs;
    JSONValue::Array lines;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const qint64 id = i + 1;
        packs.append(JSONValue::Object{{QStringLiteral("id"), id},
                                       {QStringLiteral("name"), cases.at(i).first},
                                       {QStringLiteral("code"), cases.at(i).first},
                                       {QStringLiteral("notes"), cases.at(i).second},
                                       {QStringLiteral("kind_label"), QStringLiteral("Flight case")},
                                       {QStringLiteral("where"), QStringLiteral("home")},
                                       {QStringLiteral("out"), 0}});
        lines.append(JSONValue::Object{{QStringLiteral("id"), id},
                                       {QStringLiteral("pack_id"), id},
                                       {QStringLiteral("quantity"), 1},
                                       {QStringLiteral("truck"), QStringLiteral("Truck 1")}});
    }
    lines.append(JSONValue::Object{
        {QStringLiteral("id"), 5}, {QStringLiteral("item_id"), 1}, {QStringLiteral("quantity"), 8}});
    const JSONValue::Array items{JSONValue::Object{{QStringLiteral("id"), 1},
                                                   {QStringLiteral("name"), QStringLiteral("XLR cables")},
                                                   {QStringLiteral("code"), QStringLiteral("XLR")},
                                                   {QStringLiteral("unit"), QStringLiteral("cables")},
                                                   {QStringLiteral("quantity"), 12},
                                                   {QStringLiteral("out"), 0}}};
    JSONValue::Array eventIDs;
    for (const TolvanRecord &event : events)
        eventIDs.append(event["id"].integer().value_or(0));
    const JSONValue::Array tours{JSONValue::Object{{QStringLiteral("id"), 1},
                                                   {QStringLiteral("name"), QStringLiteral("Autumn Tour")},
                                                   {QStringLiteral("can_edit"), true},
                                                   {QStringLiteral("lines"), lines},
                                                   {QStringLiteral("events"), eventIDs}}};
    return JSONValue::Object{{QStringLiteral("enabled"), true},
                             {QStringLiteral("truck_steps"), true},
                             {QStringLiteral("can_move"), true},
                             {QStringLiteral("can_fix"), true},
                             {QStringLiteral("can_add"), true},
                             {QStringLiteral("packs"), packs},
                             {QStringLiteral("items"), items},
                             {QStringLiteral("tours"), tours},
                             {QStringLiteral("loads"), JSONValue::Array{}},
                             {QStringLiteral("recent"), JSONValue::Array{}}};
}

QPair<qint64, qint64> counts(const JSONValue &snapshot, qint64 eventID, const QString &phase)
{
    // The lines come from the first tour whose events list holds this event id.
    JSONValue tour;
    for (const JSONValue &candidate : snapshot["tours"].elements()) {
        if (!candidate.isObject())
            continue;
        const JSONValue::Array events = candidate["events"].arrayValue();
        if (std::any_of(events.begin(), events.end(), [eventID](const JSONValue &e) {
                return e.isNumber() && e.integer() == eventID;
            })) {
            tour = candidate;
            break;
        }
    }
    const JSONValue::Array loads = snapshot["loads"].arrayValue();
    const qsizetype at = findLoad(loads, eventID, phase);
    const JSONValue load = at < 0 ? JSONValue() : loads.at(at);
    const JSONValue::Array packs = snapshot["packs"].arrayValue();
    const JSONValue::Array items = snapshot["items"].arrayValue();
    const JSONValue::Array packsIn = load["packs"].arrayValue();

    qint64 loaded = 0;
    qint64 expected = 0;
    // A line counts only if its case or item still exists, and a line with a pack_id is never read
    // as an item line. A case line adds 1 to expected, and 1 to loaded when its id is among the
    // load's packs.
    for (const JSONValue &line : tour["lines"].elements()) {
        if (!line.isObject())
            continue;
        if (const auto pack = line["pack_id"].integer()) {
            if (findByID(packs, QStringLiteral("id"), *pack) < 0)
                continue;
            expected = Saturating::add(expected, 1);
            if (std::any_of(packsIn.begin(), packsIn.end(), [&pack](const JSONValue &e) {
                    return e.isNumber() && e.integer() == *pack;
                }))
                loaded = Saturating::add(loaded, 1);
        } else if (const auto item = line["item_id"].integer()) {
            if (findByID(items, QStringLiteral("id"), *item) < 0)
                continue;
            // An item line expects its quantity (at least 1, and 1 when absent) and credits at
            // most that many of the recorded count. With the initial snapshot, four case lines
            // plus 8 cables give 12 expected. If A1 and A2 are loaded and 10 cables are recorded,
            // loaded is 2 + 8 = 10.
            const qint64 wanted = std::max<qint64>(1, line["quantity"].integer().value_or(1));
            const JSONValue recorded = load["items"];
            const qint64 got =
                recorded.isObject() ? recorded[QString::number(*item)].integer().value_or(0) : 0;
            expected = Saturating::add(expected, wanted);
            loaded = Saturating::add(loaded, std::min(got, wanted));
        }
    }
    return {loaded, expected};
}

JSONValue apply(const QString &path, const JSONValue::Object &body, const JSONValue &snapshot,
                const QList<TolvanRecord> &events)
{
    // Loads and recent are edited as copies and written into the copied snapshot at the end; a
    // snapshot that is not an object starts empty.
    JSONValue::Object result = snapshot.isObject() ? snapshot.objectValue() : JSONValue::Object{};
    JSONValue::Array loads = result.value(QStringLiteral("loads")).arrayValue();
    JSONValue::Array recent = result.value(QStringLiteral("recent")).arrayValue();
    // One UTC timestamp in ISO form stamps every record this call makes.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);

    if (path == QLatin1String("gear/checks")) {
        const auto eventID = body.value(QStringLiteral("event_id")).integer();
        const QString phase = textOf(body.value(QStringLiteral("phase")));
        // A check without an event id, or with an unknown phase, changes nothing but the case
        // locations recomputed below.
        if (eventID && phases().contains(phase)) {
            // The counts as they stood when the crew confirmed, before this check.
            const auto [loaded, expected] = counts(JSONValue(result), *eventID, phase);
            const qsizetype at = findLoad(loads, *eventID, phase);
            JSONValue::Object load = at < 0 ? newLoad(*eventID, phase) : loads.at(at).objectValue();
            // A new check replaces the load's earlier done record. missing never drops below 0,
            // since each line credits at most what it expects.
            load.insert(QStringLiteral("done"),
                        JSONValue::Object{{QStringLiteral("at"), now},
                                          {QStringLiteral("by"), QStringLiteral("Tour Manager")},
                                          {QStringLiteral("expected"), expected},
                                          {QStringLiteral("loaded"), loaded},
                                          {QStringLiteral("missing"), expected - loaded},
                                          {QStringLiteral("notes"), orNull(body, QStringLiteral("notes"))}});
            if (at < 0)
                loads.append(load);
            else
                loads[at] = load;
        }
    } else if (path == QLatin1String("gear/moves")) {
        const JSONValue::Array packs = result.value(QStringLiteral("packs")).arrayValue();
        const JSONValue::Array items = result.value(QStringLiteral("items")).arrayValue();
        // Moves apply in body order, so each one sees the loads and history the earlier moves
        // left.
        for (const JSONValue &element : body.value(QStringLiteral("moves")).elements()) {
            if (!element.isObject())
                continue;
            const JSONValue::Object move = element.objectValue();
            // A move with an integer item_pack_id is a case move. Otherwise item_id names the
            // gear, and a move with neither id is skipped.
            const bool isCase = move.value(QStringLiteral("item_pack_id")).integer().has_value();
            const QString refKey = isCase ? QStringLiteral("item_pack_id") : QStringLiteral("item_id");
            const auto gearID = move.value(refKey).integer();
            if (!gearID)
                continue;
            const QString idText = QString::number(*gearID);
            const auto eventID = move.value(QStringLiteral("event_id")).integer();
            const QString type = textOf(move.value(QStringLiteral("type")));
            const std::optional<QString> fix = move.value(QStringLiteral("fix")).text();
            const qint64 quantity = move.value(QStringLiteral("quantity")).integer().value_or(1);

            // Only moves with an event touch loads, keyed by the event and the move's type used as
            // the phase. The load is written back even when nothing changed, for example a truck
            // fix for an item, so that pair then has a load.
            if (eventID) {
                const qsizetype at = findLoad(loads, *eventID, type);
                JSONValue::Object load = at < 0 ? newLoad(*eventID, type) : loads.at(at).objectValue();
                JSONValue::Array loadPacks = load.value(QStringLiteral("packs")).arrayValue();
                JSONValue::Object loadItems = load.value(QStringLiteral("items")).objectValue();
                JSONValue::Object trucks = load.value(QStringLiteral("trucks")).objectValue();
                // undo drops the gear from the load whatever its kind; truck only reassigns a
                // case's truck.
                if (fix == QLatin1String("undo")) {
                    loadPacks.removeIf([&](const JSONValue &e) { return e.integer() == *gearID; });
                    loadItems.remove(idText);
                    trucks.remove(idText);
                } else if (fix == QLatin1String("truck")) {
                    if (isCase)
                        trucks.insert(idText, orNull(move, QStringLiteral("truck")));
                } else if (isCase) {
                    // A case is listed once however often it moves, but its truck follows the
                    // latest move.
                    if (std::none_of(loadPacks.begin(), loadPacks.end(),
                                     [&](const JSONValue &e) { return e.integer() == *gearID; }))
                        loadPacks.append(*gearID);
                    trucks.insert(idText, orNull(move, QStringLiteral("truck")));
                } else {
                    // Item quantities add up: two moves of 4 cables for the same event and type
                    // record 8.
                    loadItems.insert(
                        idText,
                        Saturating::add(loadItems.value(idText).integer().value_or(0), quantity));
                }
                load.insert(QStringLiteral("packs"), loadPacks);
                load.insert(QStringLiteral("items"), loadItems);
                load.insert(QStringLiteral("trucks"), trucks);
                if (at < 0)
                    loads.append(load);
                else
                    loads[at] = load;
            }

            // undo removes every movement of this gear with the same event id and type, not only
            // the newest.
            if (fix == QLatin1String("undo")) {
                recent.removeIf([&](const JSONValue &movement) {
                    if (!movement.isObject() || movement[refKey].integer() != gearID)
                        return false;
                    if (movement["event"]["id"].integer() != eventID)
                        return false;
                    return textOf(movement["type"]) == type;
                });
            } else if (fix != QLatin1String("truck")) {
                // The new movement's id is one past the highest in the history, or 1 when the
                // history is empty. Any fix other than undo and truck is recorded like a plain
                // move.
                qint64 nextID = 0;
                for (const JSONValue &movement : recent)
                    nextID = std::max(nextID, movement["id"].integer().value_or(0));
                const JSONValue::Array &source = isCase ? packs : items;
                const qsizetype found = findByID(source, QStringLiteral("id"), *gearID);
                // Unknown gear is named "Gear" and an unknown event "Event"; a move without an
                // event stores a null event.
                const QString name = found < 0 ? QStringLiteral("Gear") : textOf(source.at(found)["name"]);
                JSONValue eventValue;
                if (eventID) {
                    QString eventName = QStringLiteral("Event");
                    for (const TolvanRecord &event : events) {
                        if (event["id"].integer() == *eventID) {
                            eventName = textOf(event["name"]);
                            break;
                        }
                    }
                    eventValue = JSONValue::Object{{QStringLiteral("id"), *eventID},
                                                   {QStringLiteral("name"), eventName}};
                }
                // Prepending keeps the newest movement first, which the location pass below relies
                // on. Types starting with "truck" are credited to the truck crew.
                recent.prepend(JSONValue::Object{
                    {QStringLiteral("id"), nextID + 1},
                    {refKey, *gearID},
                    {QStringLiteral("type"), type},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("at"), now},
                    {QStringLiteral("by"), type.startsWith(QLatin1String("truck"))
                                               ? QStringLiteral("Truck Crew")
                                               : QStringLiteral("Tour Manager")},
                    {QStringLiteral("quantity"), quantity},
                    {QStringLiteral("truck"), orNull(move, QStringLiteral("truck"))},
                    {QStringLiteral("notes"), orNull(move, QStringLiteral("notes"))},
                    {QStringLiteral("event"), eventValue}});
            }
        }
    }

    // Every case sits where its newest movement left it.
    JSONValue::Array packs = result.value(QStringLiteral("packs")).arrayValue();
    // Each case takes the first, and so newest, movement naming its id; with none, or without an
    // integer id, it is home and not out. This pass runs for every path, so even an unknown path
    // refreshes the locations.
    for (JSONValue &pack : packs) {
        if (!pack.isObject())
            continue;
        const auto id = pack["id"].integer();
        JSONValue last;
        for (const JSONValue &movement : recent) {
            if (movement.isObject() && id && movement["item_pack_id"].integer() == id) {
                last = movement;
                break;
            }
        }
        const QString where = last.isNull() ? QStringLiteral("home") : whereAfter(last);
        JSONValue::Object updated = pack.objectValue();
        updated.insert(QStringLiteral("where"), where);
        updated.insert(QStringLiteral("last"), last);
        updated.insert(QStringLiteral("out"), where == QLatin1String("home") ? 0 : 1);
        pack = updated;
    }
    result.insert(QStringLiteral("loads"), loads);
    result.insert(QStringLiteral("recent"), recent);
    result.insert(QStringLiteral("packs"), packs);
    return result;
}

// Bundles initial and apply, in that order, into one PreviewGearImitation.
PreviewGearImitation imitation()
{
    return PreviewGearImitation{&initial, &apply};
}

} // namespace GearPreview
