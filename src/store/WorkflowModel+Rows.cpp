// Which row of a list is which, from one state of a panel to a later one: the pairing that
// edits kept through a reply, entries kept through an expired session and the row keys of the
// views all share.

#include "store/WorkflowModel.h"

#include "core/TextNormalization.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <span>
#include <vector>

namespace {

constexpr qsizetype none = -1;

// Every bit of the result depends on every bit of the value (a hash's low bits alone can be
// alike for alike texts).
size_t spread(size_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

size_t mix(size_t h, size_t value)
{
    return spread(h ^ (value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)));
}

// The members that tell the rows of one side apart (all but the id and the blank ones, in key
// order: an empty text and null read as no value, since a server that leaves out an empty
// field, or sends null for it, left it as it was), each hashed once, in flat lists: row r's are [first[r], first[r + 1]). Kept small:
// on this platform memory first touched costs more than the hashing.
struct Side {
    const JSONValue::Array &rows;
    QList<qint32> first;
    QList<quint8> at;         // each member's place among its object's members
    QList<quint32> hashes;    // of each member's value
    QList<quint32> contents;  // of each row without its id and blank members
    QList<quint32> keyPattern; // of each row's telling keys
    QList<std::optional<qint64>> ids;

    explicit Side(const JSONValue::Array &list) : rows(list), first(list.size() + 1)
    {
        ids.resize(list.size());
        at.reserve(list.size() * 3);
        hashes.reserve(list.size() * 3);
        contents.resize(list.size());
        keyPattern.resize(list.size());
        for (qsizetype r = 0; r < list.size(); ++r) {
            first[r] = qint32(at.size());
            const JSONValue &row = list.at(r);
            const JSONValue::Object *object = row.objectPointer();
            if (!object) {
                contents[r] = quint32(qHash(row, 1));
                continue;
            }
            size_t h = 0;
            size_t keys = 0;
            const std::span<const JSONMember> members = object->members();
            // Wider rows are told apart by their first 255 members.
            for (size_t m = 0; m < members.size(); ++m) {
                const JSONMember &member = members[m];
                if (member.key == QLatin1String("id")) {
                    ids[r] = member.value.integer();
                    continue;
                }
                if (m > 255)
                    continue;
                size_t value = 0;
                if (member.value.isString()) {
                    // Hashed as `==` compares texts (canonically), with one copy of the text.
                    const QString text = member.value.stringValue();
                    if (text.isEmpty())
                        continue;
                    value = TextNormalization::isTriviallyNormalized(text)
                                ? qHash(text, 1)
                                : qHash(TextNormalization::nfc(text), 1);
                } else if (member.value.isNull()) {
                    continue;
                } else {
                    value = qHash(member.value);
                }
                value = spread(value);
                const size_t key = spread(qHash(member.key));
                at.append(quint8(m));
                hashes.append(quint32(value));
                h = mix(mix(h, key), value);
                keys = mix(keys, key);
            }
            contents[r] = quint32(mix(h, size_t(at.size() - first.at(r))));
            keyPattern[r] = quint32(keys);
        }
        first[list.size()] = qint32(at.size());
    }
    qsizetype count(qsizetype r) const { return first.at(r + 1) - first.at(r); }
    const JSONMember *member(qsizetype r, qsizetype m) const
    {
        return &rows.at(r).objectPointer()->members()[at.at(first.at(r) + m)];
    }
    size_t hash(qsizetype r, qsizetype m) const { return hashes.at(first.at(r) + m); }
};

bool sameContents(const Side &a, qsizetype i, const Side &b, qsizetype j)
{
    const JSONValue &x = a.rows.at(i);
    const JSONValue &y = b.rows.at(j);
    if (!x.isObject() || !y.isObject())
        return !x.isObject() && !y.isObject() && x == y;
    if (a.count(i) != b.count(j))
        return false;
    for (qsizetype m = 0; m < a.count(i); ++m)
        if (a.hash(i, m) != b.hash(j, m) || a.member(i, m)->key != b.member(j, m)->key ||
            !(a.member(i, m)->value == b.member(j, m)->value))
            return false;
    return true;
}

bool sameKeys(const Side &a, qsizetype i, const Side &b, qsizetype j)
{
    if (a.count(i) != b.count(j))
        return false;
    for (qsizetype m = 0; m < a.count(i); ++m)
        if (a.member(i, m)->key != b.member(j, m)->key)
            return false;
    return true;
}

qint64 binomial(qsizetype n, qsizetype k)
{
    qint64 result = 1;
    for (qsizetype i = 1; i <= k; ++i)
        result = result * (n - k + i) / i;
    return result;
}

// How many of a row's k telling members a later row must hold unchanged to be the same row:
// more than it changed. Wide rows ask for more, so the subsets to index stay few.
qsizetype keptNeeded(qsizetype k)
{
    qsizetype m = k / 2 + 1;
    while (m < k && binomial(k, m) > 64)
        ++m;
    return m;
}

// Calls `visit` with every m-subset of {0..k-1}, as ascending indexes.
template <typename Visit> void subsets(qsizetype k, qsizetype m, Visit visit)
{
    QList<qsizetype> pick(m);
    for (qsizetype i = 0; i < m; ++i)
        pick[i] = i;
    while (true) {
        visit(std::as_const(pick));
        qsizetype i = m - 1;
        while (i >= 0 && pick.at(i) == k - m + i)
            --i;
        if (i < 0)
            return;
        ++pick[i];
        for (qsizetype j = i + 1; j < m; ++j)
            pick[j] = pick.at(j - 1) + 1;
    }
}

// Who a row may be: the one row found so far, or several.
struct Candidate {
    qint32 one = none;
    bool many = false;
    void add(qint32 row)
    {
        if (one == none)
            one = row;
        else if (one != row)
            many = true;
    }
};

// Rows of one side kept in a chain through `next`, in their order.
struct Chain {
    qint32 head = none, tail = none, size = 0;
    void append(QList<qint32> &next, qint32 row)
    {
        if (tail == none)
            head = row;
        else
            next[tail] = row;
        tail = row;
        ++size;
    }
};

// A table from hashes (already spread) to small records, open-addressed in one block: the
// matching makes tens of thousands of entries as a reply lands, where a node-based table's
// allocations and scattered nodes cost more than the lookups. Key 0 marks a free slot (a hash
// that is 0 is taken as 1: two rows that meet so are only not told apart).
template <typename Value> class HashIndex {
public:
    explicit HashIndex(qsizetype expected = 0) { reset(expected); }
    void reset(qsizetype expected)
    {
        qsizetype size = 16;
        while (size < 2 * expected)
            size *= 2;
        m_slots.assign(size_t(size), Slot{});
        m_mask = size_t(size - 1);
    }
    // The record under `key`, made empty when there is none.
    Value &operator[](size_t key)
    {
        key = key ? key : 1;
        Slot *slot = probe(key);
        slot->key = key;
        return slot->value;
    }
    Value *find(size_t key)
    {
        Slot *slot = probe(key ? key : 1);
        return slot->key ? &slot->value : nullptr;
    }

private:
    struct Slot {
        size_t key = 0;
        Value value{};
    };
    Slot *probe(size_t key)
    {
        for (size_t at = key & m_mask;; at = (at + 1) & m_mask) {
            Slot &slot = m_slots[at];
            if (!slot.key || slot.key == key)
                return &slot;
        }
    }
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

} // namespace

QList<qsizetype> WorkflowModel::matchRows(const JSONValue::Array &before,
                                          const JSONValue::Array &after, bool inPlace)
{
    QList<qsizetype> match(before.size(), none);
    // A list that came back as it was (the usual reply): every row is where it was.
    if (before.size() == after.size()) {
        qsizetype same = 0;
        while (same < before.size() && before.at(same) == after.at(same))
            ++same;
        if (same == before.size()) {
            for (qsizetype i = 0; i < before.size(); ++i)
                match[i] = i;
            return match;
        }
    }
    QList<bool> decided(before.size(), false);
    QList<bool> taken(after.size(), false);

    const Side was(before);
    const Side now(after);

    // Records: the k-th row with an id is the k-th row with that id later, or gone. A later row
    // with an id no earlier row had is a row that was new or only gained its id.
    QHash<qint64, qsizetype> seen;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (const auto id = was.ids.at(i))
            seen.insert(*id, 0);
    if (!seen.isEmpty()) {
        QHash<qint64, QList<qsizetype>> afterIDs;
        for (qsizetype j = 0; j < after.size(); ++j)
            if (const auto id = now.ids.at(j); id && seen.contains(*id))
                afterIDs[*id].append(j);
        for (qsizetype i = 0; i < before.size(); ++i) {
            const auto id = was.ids.at(i);
            if (!id)
                continue;
            decided[i] = true;
            const qsizetype occurrence = seen[*id]++;
            const auto found = afterIDs.constFind(*id);
            if (found != afterIDs.cend() && occurrence < found->size()) {
                match[i] = found->at(occurrence);
                taken[match.at(i)] = true;
            }
        }
        for (const QList<qsizetype> &rows : std::as_const(afterIDs))
            for (const qsizetype j : rows)
                taken[j] = true;
    }

    // The same contents: rows alike are paired in order, when as many are listed before as
    // after; otherwise nothing tells which of them went (a local edit keeps them in place).
    struct Alike {
        qint32 rep;
        qint32 nextSameHash = none;
        Chain before, after;
    };
    QList<Alike> classes;
    classes.reserve(before.size());
    HashIndex<qint32> classOfHash(before.size());
    QList<qint32> nextBefore(before.size(), none);
    QList<qint32> nextAfter(after.size(), none);
    // The class of rows alike that row r of `side` belongs to; made for the earlier rows only,
    // since a later row alike to none of them is new or changed. The index holds the last
    // class made under a hash, plus one (0: none).
    const auto classOf = [&](const Side &side, qsizetype r, bool make) -> Alike * {
        const size_t hash = side.contents.at(r);
        qint32 *last = make ? &classOfHash[hash] : classOfHash.find(hash);
        if (!last)
            return nullptr;
        for (qint32 c = *last - 1; c != none; c = classes.at(c).nextSameHash)
            if (sameContents(side, r, was, classes.at(c).rep))
                return &classes[c];
        if (!make)
            return nullptr;
        classes.append(Alike{qint32(r), *last - 1, {}, {}});
        *last = qint32(classes.size());
        return &classes.last();
    };
    for (qsizetype i = 0; i < before.size(); ++i)
        if (!decided.at(i))
            classOf(was, i, true)->before.append(nextBefore, qint32(i));
    for (qsizetype j = 0; j < after.size(); ++j)
        if (!taken.at(j))
            if (Alike *group = classOf(now, j, false))
                group->after.append(nextAfter, qint32(j));
    for (const Alike &group : std::as_const(classes)) {
        if (!group.after.size)
            continue; // changed rows, or gone: told apart below
        const bool even = group.before.size == group.after.size;
        if (!even && !inPlace) {
            for (qint32 i = group.before.head; i != none; i = nextBefore.at(i))
                decided[i] = true;
            for (qint32 j = group.after.head; j != none; j = nextAfter.at(j))
                taken[j] = true;
            continue;
        }
        for (qint32 i = group.before.head, j = group.after.head; i != none && j != none;
             i = nextBefore.at(i), j = nextAfter.at(j)) {
            match[i] = j;
            decided[i] = taken[j] = true;
        }
    }

    // Changed rows: the one later row that holds more of a row's telling members unchanged
    // than it changed, when that later row is no other row's too. Indexed by the values of
    // each subset of members large enough, so every row is looked at a bounded number of times.
    struct Shape {
        qsizetype rep;
        qsizetype needed;
        QList<qsizetype> rows;
    };
    QList<Shape> shapes;
    QHash<size_t, qsizetype> shapeOfKeys;
    qsizetype last = none; // the shape of the row before, which most rows share
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (decided.at(i) || !was.count(i))
            continue;
        if (last == none || was.keyPattern.at(i) != was.keyPattern.at(shapes.at(last).rep) ||
            !sameKeys(was, shapes.at(last).rep, was, i)) {
            auto found = shapeOfKeys.constFind(was.keyPattern.at(i));
            if (found == shapeOfKeys.cend()) {
                found = shapeOfKeys.insert(was.keyPattern.at(i), shapes.size());
                shapes.append({i, keptNeeded(was.count(i)), {}});
            } else if (!sameKeys(was, shapes.at(*found).rep, was, i)) {
                continue; // a clash of two key patterns' hashes: not told apart
            }
            last = *found;
        }
        shapes[last].rows.append(i);
    }
    QList<Candidate> beforeMay(before.size());
    QList<Candidate> afterMay(after.size());
    // Where each of a shape's keys is among a later row's members (none when it has no value
    // there); a row with the shape's keys has them where the shape does.
    QVarLengthArray<qsizetype, 8> at;
    const auto locate = [&](const Shape &shape, qsizetype j) {
        const qsizetype k = was.count(shape.rep);
        at.resize(k);
        if (now.count(j) == k && now.keyPattern.at(j) == was.keyPattern.at(shape.rep)) {
            for (qsizetype p = 0; p < k; ++p)
                at[p] = p;
            return;
        }
        std::fill(at.begin(), at.end(), none);
        for (qsizetype p = 0, m = 0; p < k && m < now.count(j);) {
            const int order =
                QString::compare(was.member(shape.rep, p)->key, now.member(j, m)->key);
            if (order == 0)
                at[p++] = m++;
            else if (order < 0)
                ++p;
            else
                ++m;
        }
    };
    // The rows of each side that hold a subset's values: none, one, or several (`many`).
    constexpr qint32 many = -2;
    struct Bucket {
        qint32 before = none, after = none;
    };
    HashIndex<Bucket> buckets;
    qint64 subsetsIndexed = 0;
    qsizetype shapesIndexed = 0;
    for (const Shape &shape : std::as_const(shapes)) {
        const qsizetype k = was.count(shape.rep);
        if ((subsetsIndexed += binomial(k, shape.needed)) > 96)
            break; // rows of too many shapes: the rest are not told apart
        ++shapesIndexed;
    }
    QList<Bucket *> afterBuckets;
    QList<Bucket *> beforeBuckets(before.size());
    size_t salt = 0;
    for (qsizetype s = 0; s < shapesIndexed; ++s) {
        const Shape &shape = shapes.at(s);
        const qsizetype k = was.count(shape.rep);
        subsets(k, shape.needed, [&](const QList<qsizetype> &pick) {
            ++salt;
            buckets.reset(shape.rows.size());
            for (const qsizetype i : shape.rows) {
                size_t h = salt;
                for (const qsizetype p : pick)
                    h = mix(h, was.hash(i, p));
                Bucket &bucket = buckets[h];
                bucket.before = bucket.before == none ? qint32(i) : many;
                beforeBuckets[i] = &bucket;
            }
            afterBuckets.fill(nullptr, after.size());
            for (qsizetype j = 0; j < after.size(); ++j) {
                if (taken.at(j))
                    continue;
                locate(shape, j);
                size_t h = salt;
                bool holds = true;
                for (const qsizetype p : pick) {
                    if (at.at(p) == none) {
                        holds = false;
                        break;
                    }
                    h = mix(h, now.hash(j, at.at(p)));
                }
                Bucket *bucket = holds ? buckets.find(h) : nullptr;
                if (!bucket)
                    continue;
                bucket->after = bucket->after == none ? qint32(j) : many;
                afterBuckets[j] = bucket;
            }
            for (const qsizetype i : shape.rows) {
                const Bucket &bucket = *beforeBuckets.at(i);
                if (bucket.after == many)
                    beforeMay[i].many = true;
                else if (bucket.after != none)
                    beforeMay[i].add(bucket.after);
            }
            for (qsizetype j = 0; j < after.size(); ++j) {
                if (const Bucket *bucket = afterBuckets.at(j)) {
                    if (bucket->before == many)
                        afterMay[j].many = true;
                    else
                        afterMay[j].add(bucket->before);
                }
            }
        });
    }
    // Decided once every shape is indexed: a later row another shape's row may be is no one's.
    for (qsizetype s = 0; s < shapesIndexed; ++s) {
        const Shape &shape = shapes.at(s);
        const qsizetype k = was.count(shape.rep);
        for (const qsizetype i : shape.rows) {
            const Candidate &may = beforeMay.at(i);
            if (may.many || may.one == none)
                continue;
            const qint32 j = may.one;
            if (afterMay.at(j).many || afterMay.at(j).one != qint32(i))
                continue;
            // The index is of hashes: count the members really kept.
            locate(shape, j);
            qsizetype kept = 0;
            for (qsizetype p = 0; p < k; ++p) {
                const qsizetype m = at.at(p);
                kept += m != none && was.member(i, p)->key == now.member(j, m)->key &&
                        was.hash(i, p) == now.hash(j, m) &&
                        was.member(i, p)->value == now.member(j, m)->value;
            }
            if (kept < shape.needed)
                continue;
            match[i] = j;
            decided[i] = taken[j] = true;
        }
    }

    // Edits in place: a row without an id that is still where it was.
    if (inPlace) {
        for (qsizetype i = 0; i < before.size() && i < after.size(); ++i)
            if (!decided.at(i) && !taken.at(i) && !now.ids.at(i)) {
                match[i] = i;
                decided[i] = taken[i] = true;
            }
    }
    return match;
}

std::optional<QString> WorkflowModel::RowFollower::follow(const QString &path)
{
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
            const QString listPath = parts.mid(0, i).join(QLatin1Char('.'));
            auto cached = m_matches.constFind(listPath);
            if (cached == m_matches.cend())
                cached = m_matches.insert(listPath, matchRows(*rows, *nowRows));
            const qsizetype to = cached->at(*index);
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
    return RowFollower(before, after).follow(path);
}
