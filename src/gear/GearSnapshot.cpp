#include "gear/GearSnapshot.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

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

QList<JSONValue> objects(const JSONValue &value)
{
    QList<JSONValue> result;
    if (const auto *array = value.arrayPointer())
        for (const JSONValue &element : *array)
            if (element.isObject())
                result.append(element);
    return result;
}

// The name as a file browser orders it: letter case folded, and digit runs padded so that they
// compare by value (case 9 before Case 10) under any collation, the C locale's included.
QString naturalKey(const QString &name)
{
    QString key;
    key.reserve(name.size() + 16);
    const QString folded = name.toCaseFolded();
    for (qsizetype i = 0; i < folded.size();) {
        if (!folded.at(i).isDigit()) {
            key.append(folded.at(i++));
            continue;
        }
        qsizetype end = i;
        while (end < folded.size() && folded.at(end).isDigit())
            ++end;
        const QString run = folded.mid(i, end - i);
        if (run.size() < 20)
            key.append(QString(20 - run.size(), QLatin1Char('0')));
        key.append(run);
        i = end;
    }
    return key;
}

} // namespace

struct GearSnapshot::Index {
    QList<TolvanRecord> tours;
    QHash<qint64, qsizetype> tourOfEvent;
    QSet<qint64> manifestEvents;
    QHash<qint64, TolvanRecord> packs;
    QHash<qint64, TolvanRecord> items;
    QHash<StageKey, JSONValue> loads;
    QList<JSONValue> recent;
    QHash<MovementKey, qsizetype> newestMovement;
    QHash<StageKey, QList<GearRow>> rows; // built on first use

    explicit Index(const JSONValue &value)
    {
        for (const JSONValue &tour : objects(value["tours"])) {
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
            if (!event.isObject())
                continue;
            const auto eventID = event["id"].integer();
            const auto type = move["type"].text();
            if (!eventID || !type)
                continue;
            if (const auto pack = move["item_pack_id"].integer())
                insertFirst(newestMovement, MovementKey{true, *pack, *eventID, *type}, i);
            if (const auto item = move["item_id"].integer())
                insertFirst(newestMovement, MovementKey{false, *item, *eventID, *type}, i);
        }
    }

    QList<GearRow> buildRows(qint64 eventID, GearPhase phase) const
    {
        const auto tourAt = tourOfEvent.constFind(eventID);
        if (tourAt == tourOfEvent.constEnd())
            return {};
        const JSONValue load = loads.value(StageKey{eventID, phase.rawValue()});
        const JSONValue loadedPacks = load["packs"];
        const JSONValue loadedItems = load["items"];
        const JSONValue trucks = load["trucks"];
        QSet<qint64> packsIn;
        if (const auto *array = loadedPacks.arrayPointer())
            for (const JSONValue &element : *array)
                if (const auto id = numberID(element))
                    packsIn.insert(*id);

        QList<GearRow> result;
        for (const JSONValue &line : objects(tours.at(*tourAt)["lines"])) {
            GearRow row;
            qint64 id = 0;
            if (const auto pack = line["pack_id"].integer()) {
                row.isCase = true;
                id = *pack;
            } else if (const auto item = line["item_id"].integer()) {
                row.isCase = false;
                id = *item;
            } else {
                continue;
            }
            const auto &source = row.isCase ? packs : items;
            const auto found = source.constFind(id);
            if (found == source.constEnd())
                continue;
            row.record = *found;
            const QString key = QString::number(id);
            if (row.isCase) {
                row.expected = 1;
                row.loaded = packsIn.contains(id) ? 1 : 0;
            } else {
                row.expected = std::max<qint64>(1, line["quantity"].integer().value_or(1));
                row.loaded = loadedItems.isObject() ? loadedItems[key].integer().value_or(0) : 0;
            }
            if (const auto truck = trucks.isObject() ? trucks[key].text() : std::nullopt)
                row.truck = *truck;
            else
                row.truck = GearText::of(line["truck"]);
            const auto movement =
                newestMovement.constFind(MovementKey{row.isCase, id, eventID, phase.rawValue()});
            if (movement != newestMovement.constEnd())
                row.movement = recent.at(*movement);
            result.append(std::move(row));
        }

        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QList<QCollatorSortKey> keys;
        keys.reserve(result.size());
        for (const GearRow &row : result)
            keys.append(collator.sortKey(naturalKey(row.name())));
        QList<qsizetype> order(result.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
            return keys.at(a).compare(keys.at(b)) < 0;
        });
        QList<GearRow> sorted;
        sorted.reserve(result.size());
        for (const qsizetype at : order)
            sorted.append(std::move(result[at]));
        return sorted;
    }
};

GearSnapshot::GearSnapshot() : GearSnapshot(JSONValue()) {}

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
    if (m_index->manifestEvents.isEmpty())
        return {};
    struct Entry {
        TolvanRecord record;
        QDateTime start;
        qint64 id;
    };
    QList<Entry> kept;
    for (const TolvanRecord &record : records)
        if (m_index->manifestEvents.contains(record.id()))
            kept.append(Entry{record, record.start(), record.id()});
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
    const StageKey key{eventID, phase.rawValue()};
    auto found = m_index->rows.find(key);
    if (found == m_index->rows.end())
        found = m_index->rows.insert(key, m_index->buildRows(eventID, phase));
    return *found;
}

QPair<qint64, qint64> GearSnapshot::counts(qint64 eventID, GearPhase phase) const
{
    qint64 loaded = 0;
    qint64 expected = 0;
    for (const GearRow &row : rows(eventID, phase)) {
        loaded += std::min(row.loaded, row.expected);
        expected += row.expected;
    }
    return {loaded, expected};
}

std::optional<qint64> GearSnapshot::suggestedEvent(const QList<TolvanRecord> &records,
                                                   const QDateTime &now) const
{
    QList<TolvanRecord> kept;
    for (const TolvanRecord &record : events(records))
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

QList<TolvanRecord> GearSnapshot::records(const QString &kind) const
{
    return TolvanRecord::records(m_value[kind]);
}
