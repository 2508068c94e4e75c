/*
 * Indexes one gear reply and works out, on request, the sorted rows and the loaded/expected counts
 * of each date and stage. The Index constructor walks the reply once into lookup tables: the tour
 * of each date, cases and equipment by id, stage records, and the first movement per gear, date
 * and type. eventLines sorts a date's manifest lines once and caches them. stage and counts build
 * a stage from those lines plus its stage record and cache the result. GearSnapshot holds the
 * reply and a shared_ptr to the Index, so copies share the caches, and the const accessors fill
 * them lazily through that pointer.
 */
#include "gear/GearSnapshot.h"

#include "core/Saturating.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

// One date and stage. phase holds the text that both the stage record's "phase" field and
// GearPhase::rawValue() give.
struct StageKey {
    qint64 event = 0;
    QString phase;
    bool operator==(const StageKey &other) const
    {
        return event == other.event && phase == other.phase;
    }
};

size_t qHash(const StageKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.event, key.phase);
}

// One movement slot: gear kind, gear id, date and movement type text. buildStage looks these up
// with a stage's raw text as the type.
struct MovementKey {
    bool isCase = true;
    qint64 gear = 0;
    qint64 event = 0;
    QString type;
    bool operator==(const MovementKey &other) const
    {
        return isCase == other.isCase && gear == other.gear && event == other.event &&
               type == other.type;
    }
};

size_t qHash(const MovementKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.isCase, key.gear, key.event, key.type);
}

// A JSON number that reads as the integer (12 and 12.0, never the string "12").
std::optional<qint64> numberID(const JSONValue &value)
{
    return value.isNumber() ? value.integer() : std::nullopt;
}

// Only the object elements of an array are kept. A value that is not an array gives an empty list.
QList<JSONValue> objects(const JSONValue &value)
{
    QList<JSONValue> result;
    if (const auto *array = value.arrayPointer())
        for (const JSONValue &element : *array)
            if (element.isObject())
                result.append(element);
    return result;
}

// Digit runs longer than this are compared as they stand, so a hostile name cannot make every
// key of a manifest huge.
constexpr qsizetype maxPaddedDigits = 20;

// The longest run of digits in `name`.
qsizetype longestDigitRun(const QString &name)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : name) {
        // The run resets at each non-digit: "Case 10 of 123" gives 3.
        run = c.isDigit() ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The name as a file browser orders it: letter case folded, and digit runs padded to `width`
// (the longest run among the names compared, at most 20) so that they compare by value (case 9
// before Case 10) under any collation, the C locale's included.
QString naturalKey(const QString &name, qsizetype width)
{
    // An all-ASCII name skips toCaseFolded and is lowered character by character in the loop.
    // Other names are case folded first.
    const bool ascii =
        std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    const QString folded = ascii ? name : name.toCaseFolded();
    // Sized for the worst case, since each character writes at most max(width, 1) characters.
    // "a1b2" at width 3 reserves 12 but writes "a001b002", which is 8; truncate then drops the
    // rest.
    QString key(folded.size() * std::max<qsizetype>(width, 1), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(key.data());
    const char16_t *const start = out;
    const QChar *const text = folded.constData();
    for (qsizetype i = 0; i < folded.size();) {
        const char16_t c = text[i].unicode();
        if (!text[i].isDigit()) {
            *out++ = ascii && c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < folded.size() && text[end].isDigit())
            ++end;
        // Leading zeros bring runs to one width. At width 2, "Case 9" becomes "case 09" and "Case
        // 10" becomes "case 10", so plain character order puts 9 first. A run already longer than
        // width is copied without padding.
        for (qsizetype pad = end - i; pad < width; ++pad)
            *out++ = u'0';
        for (; i < end; ++i)
            *out++ = text[i].unicode();
    }
    key.truncate(out - start);
    return key;
}

// One usable manifest line of a date, in the order the checklist lists it.
struct LineEntry {
    TolvanRecord record;
    bool isCase = true;
    qint64 id = 0;
    // A case always expects 1. Equipment takes its quantity, raised to at least 1.
    qint64 expected = 1;
    // The manifest line's own truck text, used when the stage record names none for the line.
    QString truck;
};

// The lines of one date, looked up and sorted once: every stage of the date shares them.
struct EventLines {
    QList<LineEntry> lines;
};

} // namespace

// Lookup tables filled once from the reply, plus caches filled lazily. It is reached only through
// the snapshot's shared pointer, so every copy reads and fills the same caches.
struct GearSnapshot::Index {
    // The rows of one date and stage with their counts; what the stage cards and the checklist
    // both read.
    struct Stage {
        QList<GearRow> rows;
        qint64 loaded = 0;
        qint64 expected = 0;
    };

    QList<TolvanRecord> tours;
    // An event id maps to the position in tours of the first tour that lists it as a JSON number.
    QHash<qint64, qsizetype> tourOfEvent;
    // Holds any event id whose integer() reading succeeds, whereas tourOfEvent takes only JSON
    // numbers through numberID.
    QSet<qint64> manifestEvents;
    QHash<qint64, TolvanRecord> packs;
    QHash<qint64, TolvanRecord> items;
    QHash<StageKey, JSONValue> loads;
    QList<JSONValue> recent;
    // A movement key maps to the index in recent of the first movement with that key, in reply
    // order.
    QHash<MovementKey, qsizetype> newestMovement;
    QHash<qint64, EventLines> lines; // built on first use
    QHash<StageKey, Stage> stages;     // built on first use
    QHash<StageKey, Stage> countsOnly; // counts of stages whose rows nobody asked for

    explicit Index(const JSONValue &value)
    {
        for (const JSONValue &tour : objects(value["tours"])) {
            // The position is taken before appending, so each event points at its own tour.
            const qsizetype at = tours.size();
            tours.append(TolvanRecord(tour.objectValue()));
            const JSONValue tourEvents = tour["events"];
            if (const auto *events = tourEvents.arrayPointer()) {
                for (const JSONValue &event : *events) {
                    if (const auto id = numberID(event))
                        insertFirst(tourOfEvent, *id, at);
                    if (const auto id = event.integer())
                        manifestEvents.insert(*id);
                }
            }
        }
        // First match wins everywhere: insert only what is not there yet.
        for (const JSONValue &pack : objects(value["packs"])) {
            TolvanRecord record(pack.objectValue());
            insertFirst(packs, record.id(), record);
        }
        for (const JSONValue &item : objects(value["items"])) {
            TolvanRecord record(item.objectValue());
            insertFirst(items, record.id(), record);
        }
        for (const JSONValue &load : objects(value["loads"])) {
            const auto event = load["event_id"].integer();
            const auto phase = load["phase"].text();
            if (event && phase)
                insertFirst(loads, StageKey{*event, *phase}, load);
        }
        recent = objects(value["recent"]);
        for (qsizetype i = 0; i < recent.size(); ++i) {
            const JSONValue &move = recent.at(i);
            const JSONValue event = move["event"];
            // A movement without an event object, an integer event id or a text type is never
            // indexed, but it stays in recent.
            if (!event.isObject())
                continue;
            const auto eventID = event["id"].integer();
            const auto type = move["type"].text();
            if (!eventID || !type)
                continue;
            // A movement that names both a case and an item is indexed under both keys.
            if (const auto pack = move["item_pack_id"].integer())
                insertFirst(newestMovement, MovementKey{true, *pack, *eventID, *type}, i);
            if (const auto item = move["item_id"].integer())
                insertFirst(newestMovement, MovementKey{false, *item, *eventID, *type}, i);
        }
    }

    // Collects a date's manifest lines from the first tour that lists the date. Lines whose case
    // or equipment is missing from the reply are dropped, and the rest are sorted by natural name
    // order. An unknown date, or a tour without a lines array, gives no lines.
    EventLines buildLines(qint64 eventID) const
    {
        EventLines result;
        const auto tourAt = tourOfEvent.constFind(eventID);
        if (tourAt == tourOfEvent.constEnd())
            return result;
        // Read in place and into room made once: a line entry is dear to move, and a manifest
        // has thousands.
        const JSONValue tourLines = tours.at(*tourAt)["lines"];
        const auto *array = tourLines.arrayPointer();
        if (!array)
            return result;
        QList<LineEntry> entries;
        entries.reserve(array->size());
        for (const JSONValue &line : *array) {
            if (!line.isObject())
                continue;
            // The members of a line, read in one walk rather than four look-ups: thousands of
            // lines make up a manifest.
            const JSONValue *packID = nullptr, *itemID = nullptr, *quantity = nullptr,
                            *truck = nullptr;
            const JSONObject &members = *line.objectPointer();
            for (auto it = members.cbegin(); it != members.cend(); ++it) {
                const QString &key = it.key();
                if (key == QLatin1StringView("pack_id"))
                    packID = &it.value();
                else if (key == QLatin1StringView("item_id"))
                    itemID = &it.value();
                else if (key == QLatin1StringView("quantity"))
                    quantity = &it.value();
                else if (key == QLatin1StringView("truck"))
                    truck = &it.value();
            }
            const auto integerOf = [](const JSONValue *value) {
                return value ? value->integer() : std::nullopt;
            };
            LineEntry entry;
            // pack_id wins when a line has both ids. A line with neither integer id is skipped.
            if (const auto pack = integerOf(packID)) {
                entry.isCase = true;
                entry.id = *pack;
            } else if (const auto item = integerOf(itemID)) {
                entry.isCase = false;
                entry.id = *item;
            } else {
                continue;
            }
            const auto &source = entry.isCase ? packs : items;
            const auto found = source.constFind(entry.id);
            if (found == source.constEnd())
                continue;
            entry.record = *found;
            if (!entry.isCase) {
                // A missing, zero or negative quantity becomes 1: a quantity of 0 gives expected
                // 1, and 4 gives 4.
                entry.expected = std::max<qint64>(1, integerOf(quantity).value_or(1));
            }
            // A missing truck member reads as empty text.
            entry.truck = GearText::of(truck ? *truck : JSONValue());
            entries.append(std::move(entry));
        }

        QStringList names;
        names.reserve(entries.size());
        // digits starts at 1 and rises to the longest run seen, capped at maxPaddedDigits. "Case
        // 9" and "Case 10" give 2, while a 30-digit run still gives 20.
        qsizetype digits = 1;
        for (const LineEntry &entry : entries) {
            names.append(GearText::of(entry.record["name"]));
            digits = std::clamp(longestDigitRun(names.constLast()), digits, maxPaddedDigits);
        }
        // Each natural key becomes a collator sort key once, so the sort compares precomputed keys
        // instead of collating strings on every comparison.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QList<QCollatorSortKey> keys;
        keys.reserve(entries.size());
        for (const QString &name : std::as_const(names))
            keys.append(collator.sortKey(naturalKey(name, digits)));
        // Indexes are sorted and each entry is then moved once into the final order. stable_sort
        // keeps manifest order for names with equal keys.
        QList<qsizetype> order(entries.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
            return keys.at(a).compare(keys.at(b)) < 0;
        });
        result.lines.reserve(entries.size());
        for (const qsizetype at : order)
            result.lines.append(std::move(entries[at]));
        return result;
    }

    // Returns a date's cached lines, building them on the first request. An unknown date also
    // caches an empty entry, so it is not built again.
    const EventLines &eventLines(qint64 eventID)
    {
        auto found = lines.find(eventID);
        if (found == lines.end())
            found = lines.insert(eventID, buildLines(eventID));
        return *found;
    }

    // What the stage record of a date and stage says, read once per build.
    struct StageLoad {
        // Ids of the cases that the stage record lists in "packs". A listed case counts as 1
        // loaded.
        QSet<qint64> packsIn;
        JSONValue items;
        JSONValue trucks;

        // The key of a line in the stage record's maps (its id in decimal), made only when
        // the record has maps.
        QString keyOf(const LineEntry &entry) const
        {
            return items.isObject() || trucks.isObject() ? QString::number(entry.id) : QString();
        }

        // The units recorded for a line (`key` from keyOf), as recorded: it may exceed what the
        // line expects, and the sums saturate rather than wrap.
        qint64 loaded(const LineEntry &entry, const QString &key) const
        {
            // A case counts 1 when listed and 0 otherwise. Equipment reads its decimal id key in
            // "items", and counts 0 when the key is absent or items is not an object.
            return entry.isCase ? (packsIn.contains(entry.id) ? 1 : 0)
                   : items.isObject() ? items[key].integer().value_or(0)
                                      : 0;
        }
    };

    StageLoad stageLoad(qint64 eventID, GearPhase phase) const
    {
        // When the pair has no stage record, these reads go to a default-constructed JSONValue.
        const JSONValue load = loads.value(StageKey{eventID, phase.rawValue()});
        StageLoad result{{}, load["items"], load["trucks"]};
        const JSONValue loadedPacks = load["packs"];
        if (const auto *array = loadedPacks.arrayPointer())
            for (const JSONValue &element : *array)
                if (const auto id = numberID(element))
                    result.packsIn.insert(*id);
        return result;
    }

    // Builds every row of a date and stage from the cached lines and the stage record, summing the
    // counts as it goes.
    Stage buildStage(qint64 eventID, GearPhase phase)
    {
        Stage result;
        const EventLines &event = eventLines(eventID);
        if (event.lines.isEmpty())
            return result;
        const StageLoad load = stageLoad(eventID, phase);
        result.rows.reserve(event.lines.size());
        for (const LineEntry &entry : event.lines) {
            const QString key = load.keyOf(entry);
            GearRow row;
            row.record = entry.record;
            row.isCase = entry.isCase;
            row.expected = entry.expected;
            row.loaded = load.loaded(entry, key);
            if (const auto truck = load.trucks.isObject() ? load.trucks[key].text() : std::nullopt)
                row.truck = *truck;
            else
                row.truck = entry.truck;
            // The stage's raw text is the movement type here, so only movements whose type equals
            // that text attach to the row.
            const auto movement = newestMovement.constFind(
                MovementKey{entry.isCase, entry.id, eventID, phase.rawValue()});
            if (movement != newestMovement.constEnd())
                row.movement = recent.at(*movement);
            // Each row adds at most its expected count: expected 2 with loaded 5 adds 2, so the
            // stage's loaded never exceeds its expected.
            result.loaded = Saturating::add(result.loaded, std::min(row.loaded, row.expected));
            result.expected = Saturating::add(result.expected, row.expected);
            result.rows.append(std::move(row));
        }
        return result;
    }

    // Built stages are cached here, and rows() returns references into this cache.
    const Stage &stage(qint64 eventID, GearPhase phase)
    {
        const StageKey key{eventID, phase.rawValue()};
        auto found = stages.find(key);
        if (found == stages.end())
            found = stages.insert(key, buildStage(eventID, phase));
        return *found;
    }

    // The counts of a stage whose rows nobody has asked for (the other stages' cards): the same
    // rules as the rows, without making them.
    const Stage &counts(qint64 eventID, GearPhase phase)
    {
        const StageKey key{eventID, phase.rawValue()};
        // Counts from rows that are already built are used first, so both paths report the same
        // numbers.
        if (const auto found = stages.constFind(key); found != stages.constEnd())
            return *found;
        auto found = countsOnly.find(key);
        if (found != countsOnly.end())
            return *found;
        Stage result;
        const EventLines &event = eventLines(eventID);
        const StageLoad load = stageLoad(eventID, phase);
        for (const LineEntry &entry : event.lines) {
            const qint64 loaded = load.loaded(entry, load.keyOf(entry));
            result.loaded = Saturating::add(result.loaded, std::min(loaded, entry.expected));
            result.expected = Saturating::add(result.expected, entry.expected);
        }
        // Storing the result lets the next call return it without walking the lines again.
        return *countsOnly.insert(key, result);
    }
};

GearSnapshot::GearSnapshot() : GearSnapshot(JSONValue()) {}

// m_index is built from m_value after the move. This works because m_value is declared before
// m_index.
GearSnapshot::GearSnapshot(JSONValue value)
    : m_value(std::move(value)), m_index(std::make_shared<Index>(m_value))
{
}

bool GearSnapshot::enabled() const
{
    return m_value["enabled"].flag();
}

bool GearSnapshot::canMove() const
{
    // An empty snapshot never allows moves. Otherwise, moves need both "enabled" and "can_move"
    // set.
    return m_value.isObject() && enabled() && m_value["can_move"].flag();
}

bool GearSnapshot::canFix() const
{
    return m_value["can_fix"].flag();
}

bool GearSnapshot::truckSteps() const
{
    return m_value["truck_steps"].flag();
}

std::optional<TolvanRecord> GearSnapshot::tour(qint64 eventID) const
{
    const auto found = m_index->tourOfEvent.constFind(eventID);
    if (found == m_index->tourOfEvent.constEnd())
        return std::nullopt;
    return m_index->tours.at(*found);
}

QList<TolvanRecord> GearSnapshot::events(const QList<TolvanRecord> &records) const
{
    // When no tour lists any date, no record can be kept.
    if (m_index->manifestEvents.isEmpty())
        return {};
    struct Entry {
        TolvanRecord record;
        QDateTime start;
        qint64 id;
    };
    QList<Entry> kept;
    for (const TolvanRecord &record : records)
        if (const qint64 id = record.id(); m_index->manifestEvents.contains(id))
            kept.append(Entry{record, record.start(), id});
    // Records sort by start, then by id, so records with equal starts still get a fixed order.
    std::stable_sort(kept.begin(), kept.end(), [](const Entry &a, const Entry &b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.id < b.id;
    });
    QList<TolvanRecord> result;
    result.reserve(kept.size());
    for (const Entry &entry : kept)
        result.append(entry.record);
    return result;
}

JSONValue GearSnapshot::load(qint64 eventID, GearPhase phase) const
{
    return m_index->loads.value(StageKey{eventID, phase.rawValue()});
}

const QList<GearRow> &GearSnapshot::rows(qint64 eventID, GearPhase phase) const
{
    return m_index->stage(eventID, phase).rows;
}

QPair<qint64, qint64> GearSnapshot::counts(qint64 eventID, GearPhase phase) const
{
    const Index::Stage &stage = m_index->counts(eventID, phase);
    return {stage.loaded, stage.expected};
}

std::optional<qint64> GearSnapshot::suggestedEvent(const QList<TolvanRecord> &records,
                                                   const QDateTime &now) const
{
    return suggestedAmong(events(records), now);
}

// Picks the date to show first. Only records of type "event" with a real start (not farFuture)
// count, and if none qualifies the result is nullopt. In list order, the first record whose start
// falls on today's date in its own zone wins. Otherwise the first one on a later day wins, and
// otherwise the last kept one. Example: yesterday, tomorrow, next week gives tomorrow; all past
// gives the last.
std::optional<qint64> GearSnapshot::suggestedAmong(const QList<TolvanRecord> &tourEvents,
                                                   const QDateTime &now)
{
    QList<TolvanRecord> kept;
    for (const TolvanRecord &record : tourEvents)
        if (GearText::of(record["type"]) == QLatin1String("event") &&
            record.start() != TolvanRecord::farFuture())
            kept.append(record);
    if (kept.isEmpty())
        return std::nullopt;
    const TolvanRecord *later = nullptr;
    for (const TolvanRecord &record : kept) {
        // Each date is judged in its own zone: a late show west of here is still "today".
        const QTimeZone zone = record.timezone();
        const QDate day = record.start().toTimeZone(zone).date();
        const QDate today = now.toTimeZone(zone).date();
        if (day == today)
            return record.id();
        if (day > today && !later)
            later = &record;
    }
    return later ? later->id() : kept.last().id();
}

// Reads the named member of the whole reply; this path does not use the index.
QList<TolvanRecord> GearSnapshot::records(const QString &kind) const
{
    return TolvanRecord::records(m_value[kind]);
}
