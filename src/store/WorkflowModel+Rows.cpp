// Which row of a list is which, from one state of a panel to a later one: the pairing that
// edits kept through a reply, entries kept through an expired session and the row keys of the
// views all share.
//
// The rule, each step pairing only rows no earlier step paired:
// 1. A list that comes back as it was keeps every row where it was.
// 2. A row with an "id" (any JSON kind; "1" and 1 alike) is the later row with that id. An id
//    listed more than once on either side pairs nothing, and a row whose id went is gone.
// 3. A row without one is the later row equal to it (its id gained, blank members aside), where
//    exactly one row of each side is so.
// 4. Else an edited row is the later row equal to it apart from the edited members (which the
//    server may have rewritten), where exactly one row of each side is so.
// 5. The user's own edits (`inPlace`) change rows where they stand: a row left over is the row
//    without an id at its place.
// Every other row is on no row. Rows are compared by hash (each member hashed once), and every
// pair the hashes propose is checked member by member.

#include "store/WorkflowModel.h"

#include "core/TextNormalization.h"

#include <QHash>
#include <QMap>

#include <vector>

namespace {

constexpr qsizetype none = -1;
constexpr qsizetype many = -2;

// Every bit of the result depends on every bit of the value.
size_t spread(size_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

// An empty text and null read as no value: a server that leaves out an empty field, or sends
// null for it, left it as it was.
bool blank(const JSONValue &value)
{
    return value.isNull() || (value.isString() && value.stringValue().isEmpty());
}

// The hash of a member that tells its row apart (not the id, not blank), else none.
std::optional<size_t> memberHash(const QString &key, const JSONValue &value)
{
    if (key == QLatin1String("id"))
        return std::nullopt;
    size_t hash = 0;
    if (value.isString()) {
        // As `==` compares texts (canonically), with one copy of the text.
        const QString text = value.stringValue();
        if (text.isEmpty())
            return std::nullopt;
        hash = TextNormalization::isTriviallyNormalized(text)
                   ? qHash(text, 1)
                   : qHash(TextNormalization::nfc(text), 1);
    } else if (value.isNull()) {
        return std::nullopt;
    } else {
        hash = qHash(value, 1);
    }
    return spread(qHash(key) * 0x9e3779b97f4a7c15ULL + hash);
}

bool telling(const JSONMember &member)
{
    return member.key != QLatin1String("id") && !blank(member.value);
}

// A row's id as one value: its integer reading where it has one, else the value as it is.
std::optional<JSONValue> idOf(const JSONValue &row)
{
    const JSONValue::Object *object = row.objectPointer();
    if (!object)
        return std::nullopt;
    const auto found = object->constFind(QLatin1StringView("id"));
    if (found == object->cend() || blank(*found))
        return std::nullopt;
    if (const auto integer = found->integer())
        return JSONValue(*integer);
    return *found;
}

// The hash of a row's telling members, as a sum so that members can be taken out of it.
size_t contentsHash(const JSONValue &row)
{
    const JSONValue::Object *object = row.objectPointer();
    if (!object)
        return spread(qHash(row, 2));
    size_t sum = 0;
    for (const JSONMember &member : object->members())
        sum += memberHash(member.key, member.value).value_or(0);
    return sum;
}

// The same without the members named in `skip`.
size_t hashApart(const JSONValue &row, size_t contents, const QStringList &skip)
{
    const JSONValue::Object *object = row.objectPointer();
    if (!object)
        return contents;
    for (const QString &key : skip)
        if (const auto found = object->constFind(key); found != object->cend())
            contents -= memberHash(key, *found).value_or(0);
    return contents;
}

// Whether two rows hold the same telling members, those named in `skip` aside.
bool sameApart(const JSONValue &x, const JSONValue &y, const QStringList &skip = {})
{
    const JSONValue::Object *a = x.objectPointer();
    const JSONValue::Object *b = y.objectPointer();
    if (!a || !b)
        return !a && !b && x == y;
    const auto counts = [&skip](const JSONMember &member) {
        return telling(member) && !skip.contains(member.key);
    };
    auto i = a->members().begin();
    auto j = b->members().begin();
    while (true) {
        while (i != a->members().end() && !counts(*i))
            ++i;
        while (j != b->members().end() && !counts(*j))
            ++j;
        if (i == a->members().end() || j == b->members().end())
            return i == a->members().end() && j == b->members().end();
        if (i->key != j->key || i->value != j->value)
            return false;
        ++i;
        ++j;
    }
}

// The rows of each side under one key: none, the one row, or `many`.
struct Pair {
    qsizetype before = none;
    qsizetype after = none;
};
template <typename Row> void note(Row &slot, qsizetype row)
{
    slot = slot == none ? Row(row) : Row(many);
}

// Rows by hash, open-addressed in one block: a reply lands with tens of thousands of rows,
// where a node per row costs more than the hashing. Key 0 marks a free slot (a hash that is
// 0 is taken as 1: two rows that meet so are only not told apart).
class RowsByHash {
public:
    struct Slot {
        size_t key = 0;
        qint32 before = none;
        qint32 after = none;
    };
    void reset(qsizetype expected)
    {
        size_t size = 16;
        while (size < size_t(2 * expected))
            size *= 2;
        m_slots.assign(size, Slot{});
        m_mask = size - 1;
    }
    Slot &operator[](size_t key) { return *probe(key ? key : 1, true); }
    Slot *find(size_t key) { return probe(key ? key : 1, false); }
    const std::vector<Slot> &all() const { return m_slots; }

private:
    Slot *probe(size_t key, bool make)
    {
        for (size_t at = key & m_mask;; at = (at + 1) & m_mask) {
            Slot &slot = m_slots[at];
            if (slot.key == key)
                return &slot;
            if (!slot.key) {
                if (!make)
                    return nullptr;
                slot.key = key;
                return &slot;
            }
        }
    }
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

} // namespace

QList<qsizetype> WorkflowModel::matchRows(const JSONValue::Array &before,
                                          const JSONValue::Array &after,
                                          const QHash<qsizetype, QStringList> &edited, bool inPlace)
{
    QList<qsizetype> match(before.size(), none);
    // 1. A list as it was sent.
    if (before == after) {
        for (qsizetype i = 0; i < before.size(); ++i)
            match[i] = i;
        return match;
    }
    QList<bool> decided(before.size(), false);
    QList<bool> taken(after.size(), false);
    const auto pair = [&](qsizetype i, qsizetype j) {
        match[i] = j;
        decided[i] = taken[j] = true;
    };

    // 2. By id. A later row with an id no earlier row had is new, or only gained its id.
    QHash<JSONValue, Pair> ids;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (const auto id = idOf(before.at(i))) {
            note(ids[*id].before, i);
            decided[i] = true;
        }
    }
    for (qsizetype j = 0; j < after.size() && !ids.isEmpty(); ++j) {
        if (const auto id = idOf(after.at(j)); id && ids.contains(*id)) {
            note(ids[*id].after, j);
            taken[j] = true;
        }
    }
    for (const Pair &rows : std::as_const(ids))
        if (rows.before >= 0 && rows.after >= 0)
            pair(rows.before, rows.after);

    // 3. The same contents, unique on each side.
    QList<size_t> wasHash(before.size());
    QList<size_t> nowHash(after.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        if (!decided.at(i))
            wasHash[i] = contentsHash(before.at(i));
    for (qsizetype j = 0; j < after.size(); ++j)
        if (!taken.at(j))
            nowHash[j] = contentsHash(after.at(j));
    // The rows left whose keys are alike on neither side, and whose members (`skip` aside)
    // are the same: of them the rows `wanted`.
    using Found = QList<std::pair<qsizetype, qsizetype>>;
    RowsByHash keys;
    const auto unique = [&](const auto &keyBefore, const auto &keyAfter, const QStringList &skip,
                            const auto &wanted) {
        keys.reset(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            if (!decided.at(i))
                note(keys[keyBefore(i)].before, i);
        for (qsizetype j = 0; j < after.size(); ++j)
            if (!taken.at(j))
                if (RowsByHash::Slot *at = keys.find(keyAfter(j)))
                    note(at->after, j);
        Found found;
        for (const RowsByHash::Slot &rows : keys.all())
            if (rows.before >= 0 && rows.after >= 0 && wanted(rows.before) &&
                sameApart(before.at(rows.before), after.at(rows.after), skip))
                found.append({rows.before, rows.after});
        return found;
    };
    for (const auto &[i, j] :
         unique([&](qsizetype i) { return wasHash.at(i); },
                [&](qsizetype j) { return nowHash.at(j); }, {}, [](qsizetype) { return true; }))
        pair(i, j);

    // 4. Equal apart from the edited members: one pass for each set of members edited.
    QMap<QStringList, qsizetype> sets;
    QList<qsizetype> setOf(before.size(), none);
    for (auto it = edited.cbegin(); it != edited.cend(); ++it) {
        const qsizetype i = it.key();
        if (i < 0 || i >= before.size() || decided.at(i) || it.value().isEmpty() ||
            !before.at(i).isObject())
            continue;
        QStringList skip = it.value();
        skip.sort();
        skip.removeDuplicates();
        auto set = sets.constFind(skip);
        if (set == sets.cend())
            set = sets.insert(skip, sets.size());
        setOf[i] = *set;
    }
    Found found;
    for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
        const QStringList &skip = it.key();
        const qsizetype set = it.value();
        found += unique([&](qsizetype i) { return hashApart(before.at(i), wasHash.at(i), skip); },
                        [&](qsizetype j) { return hashApart(after.at(j), nowHash.at(j), skip); },
                        skip, [&](qsizetype i) { return setOf.at(i) == set; });
    }
    // A later row that two edited rows found is neither's.
    QHash<qsizetype, qsizetype> claims;
    for (const auto &[i, j] : std::as_const(found))
        ++claims[j];
    for (const auto &[i, j] : std::as_const(found))
        if (claims.value(j) == 1)
            pair(i, j);

    // 5. Edits in place: a row without an id that is still where it was.
    if (inPlace) {
        for (qsizetype i = 0; i < before.size() && i < after.size(); ++i)
            if (!decided.at(i) && !taken.at(i) && !idOf(after.at(i)))
                pair(i, i);
    }
    return match;
}

WorkflowModel::RowFollower::RowFollower(const JSONValue &before, const JSONValue &after,
                                        const QStringList &edited,
                                        const QHash<QString, QString> &positions)
    : m_before(before), m_after(after), m_positions(positions)
{
    for (const QString &path : edited)
        m_edited.append(path.split(QLatin1Char('.'), Qt::SkipEmptyParts));
}

QList<qsizetype> WorkflowModel::RowFollower::pairing(const QStringList &list,
                                                     const JSONValue::Array &was,
                                                     const JSONValue::Array &now)
{
    const QString key = list.join(QLatin1Char('.'));
    auto cached = m_matches.constFind(key);
    if (cached != m_matches.cend())
        return *cached;
    // The members edited in each row of this list: "list.<row>.<member>…".
    QHash<qsizetype, QStringList> edited;
    const qsizetype depth = list.size();
    for (const QStringList &path : std::as_const(m_edited)) {
        if (path.size() < depth + 2 || path.mid(0, depth) != list)
            continue;
        if (const auto row = JSONValue::parseInteger(path.at(depth)))
            edited[*row].append(path.at(depth + 1));
    }
    return *m_matches.insert(key, matchRows(was, now, edited));
}

QList<qsizetype> WorkflowModel::RowFollower::rows(const QString &path, qsizetype count)
{
    const JSONValue::Array *was = m_before.at(path).arrayPointer();
    const auto at = follow(path);
    const JSONValue::Array *now = at ? m_after.at(*at).arrayPointer() : nullptr;
    QList<qsizetype> to(count, none);
    if (!was || !now)
        return to;
    const QList<qsizetype> match =
        pairing(path.split(QLatin1Char('.'), Qt::SkipEmptyParts), *was, *now);
    for (qsizetype i = 0; i < count; ++i)
        to[i] = i < was->size() ? match.at(i) : now->size() + (i - was->size());
    return to;
}

std::optional<QString> WorkflowModel::RowFollower::follow(const QString &path)
{
    // Keys that are places in another list name other entries once that list changed.
    for (auto it = m_positions.cbegin(); it != m_positions.cend(); ++it)
        if (path == it.key() || path.startsWith(it.key() + QLatin1Char('.')))
            return m_before.at(it.value()) == m_after.at(it.value()) ? std::optional(path)
                                                                     : std::nullopt;
    const QStringList parts = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    QStringList out;
    JSONValue was = m_before;
    JSONValue now = m_after;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (const JSONValue::Array *rows = was.arrayPointer()) {
            const auto index = JSONValue::parseInteger(part);
            if (!index || *index < 0)
                return std::nullopt; // names no row
            const JSONValue::Array *nowRows = now.arrayPointer();
            if (!nowRows)
                return std::nullopt; // the list is gone
            if (*index >= rows->size()) {
                // Added since: after the rows the list holds now, in the same order.
                out << QString::number(nowRows->size() + (*index - rows->size()))
                    << parts.mid(i + 1);
                return out.join(QLatin1Char('.'));
            }
            const qsizetype to = pairing(parts.mid(0, i), *rows, *nowRows).at(*index);
            if (to < 0)
                return std::nullopt;
            out << QString::number(to);
            const JSONValue nextWas = rows->at(*index);
            const JSONValue nextNow = nowRows->at(to);
            was = nextWas;
            now = nextNow;
        } else if (was.isObject()) {
            // A row kept under its id, which the later state no longer lists.
            if (i + 1 < parts.size() && was.contains(part) && now.isObject() &&
                !now.contains(part) && JSONValue::parseInteger(part))
                return std::nullopt;
            out << part;
            const JSONValue nextWas = was[part];
            const JSONValue nextNow = now[part];
            was = nextWas;
            now = nextNow;
        } else {
            out << parts.mid(i);
            break;
        }
    }
    return out.join(QLatin1Char('.'));
}

std::optional<QString> WorkflowModel::follow(const JSONValue &before, const JSONValue &after,
                                             const QString &path)
{
    return RowFollower(before, after, {path}).follow(path);
}
