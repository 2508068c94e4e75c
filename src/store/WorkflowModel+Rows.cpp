// Which row of a list is which, from one state of a panel to a later one: the pairing that
// edits kept through a reply, entries kept through an expired session and the row keys of the
// views all share.

#include "store/WorkflowModel.h"

#include <QHash>

#include <algorithm>
#include <span>

namespace {

constexpr qsizetype none = -1;

std::optional<qint64> idOf(const JSONValue &row)
{
    return row.isObject() ? row["id"].integer() : std::nullopt;
}

// An empty text and null read as no value: a server that leaves out an empty field, or sends
// null for it, left it as it was.
bool isBlank(const JSONValue &value)
{
    return value.isNull() || (value.isString() && value.stringValue().isEmpty());
}

// The members that tell a row without an id apart: all but the id and the blank ones, in key
// order. Empty for a row that is no object.
QList<const JSONMember *> telling(const JSONValue &row)
{
    QList<const JSONMember *> members;
    if (const JSONValue::Object *object = row.objectPointer()) {
        for (const JSONMember &member : object->members())
            if (member.key != QLatin1String("id") && !isBlank(member.value))
                members.append(&member);
    }
    return members;
}

// A row's contents without its id and blank members; other values as they are.
size_t contentsHash(const JSONValue &row, const QList<const JSONMember *> &members)
{
    if (!row.isObject())
        return qHash(row, 1);
    size_t h = qHash(members.size());
    for (const JSONMember *member : members)
        h = qHash(member->value, qHash(member->key, h));
    return h;
}

bool sameContents(const JSONValue &a, const QList<const JSONMember *> &am, const JSONValue &b,
                  const QList<const JSONMember *> &bm)
{
    if (!a.isObject() || !b.isObject())
        return !a.isObject() && !b.isObject() && a == b;
    if (am.size() != bm.size())
        return false;
    for (qsizetype i = 0; i < am.size(); ++i)
        if (am.at(i)->key != bm.at(i)->key || !(am.at(i)->value == bm.at(i)->value))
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
    qsizetype one = none;
    bool many = false;
    void add(qsizetype row)
    {
        if (one == none)
            one = row;
        else if (one != row)
            many = true;
    }
    void addMany() { many = true; }
};

} // namespace

QList<qsizetype> WorkflowModel::matchRows(const JSONValue::Array &before,
                                          const JSONValue::Array &after, bool inPlace)
{
    QList<qsizetype> match(before.size(), none);
    QList<bool> decided(before.size(), false);
    QList<bool> taken(after.size(), false);

    // Records: the k-th row with an id is the k-th row with that id later, or gone. A later row
    // with an id no earlier row had is a row that was new or only gained its id.
    QHash<qint64, QList<qsizetype>> afterIDs;
    for (qsizetype j = 0; j < after.size(); ++j)
        if (const auto id = idOf(after.at(j)))
            afterIDs[*id].append(j);
    QHash<qint64, qsizetype> seen;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const auto id = idOf(before.at(i));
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
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        for (const qsizetype j : afterIDs.value(it.key()))
            taken[j] = true;

    QList<QList<const JSONMember *>> beforeMembers(before.size());
    QList<QList<const JSONMember *>> afterMembers(after.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        if (!decided.at(i))
            beforeMembers[i] = telling(before.at(i));
    for (qsizetype j = 0; j < after.size(); ++j)
        if (!taken.at(j))
            afterMembers[j] = telling(after.at(j));

    // The same contents: rows alike are paired in order, when as many are listed before as
    // after; otherwise nothing tells which of them went (a local edit keeps them in place).
    struct Alike {
        QList<qsizetype> before, after;
    };
    QHash<size_t, QList<Alike>> alike;
    const auto classOf = [&](size_t hash, const JSONValue &row,
                             const QList<const JSONMember *> &members) -> Alike & {
        QList<Alike> &bucket = alike[hash];
        for (Alike &group : bucket) {
            const bool fromBefore = !group.before.isEmpty();
            const qsizetype at = fromBefore ? group.before.first() : group.after.first();
            const JSONValue &other = fromBefore ? before.at(at) : after.at(at);
            const auto &otherMembers = fromBefore ? beforeMembers.at(at) : afterMembers.at(at);
            if (sameContents(row, members, other, otherMembers))
                return group;
        }
        bucket.append(Alike{});
        return bucket.last();
    };
    for (qsizetype i = 0; i < before.size(); ++i)
        if (!decided.at(i))
            classOf(contentsHash(before.at(i), beforeMembers.at(i)), before.at(i),
                    beforeMembers.at(i))
                .before.append(i);
    for (qsizetype j = 0; j < after.size(); ++j)
        if (!taken.at(j))
            classOf(contentsHash(after.at(j), afterMembers.at(j)), after.at(j), afterMembers.at(j))
                .after.append(j);
    for (const QList<Alike> &bucket : std::as_const(alike)) {
        for (const Alike &group : bucket) {
            if (group.before.isEmpty() || group.after.isEmpty())
                continue; // changed rows, or new ones: told apart below
            const bool even = group.before.size() == group.after.size();
            if (!even && !inPlace) {
                for (const qsizetype i : group.before)
                    decided[i] = true;
                for (const qsizetype j : group.after)
                    taken[j] = true;
                continue;
            }
            const qsizetype pairs = std::min(group.before.size(), group.after.size());
            for (qsizetype k = 0; k < pairs; ++k) {
                match[group.before.at(k)] = group.after.at(k);
                decided[group.before.at(k)] = taken[group.after.at(k)] = true;
            }
        }
    }

    // Changed rows: the one later row that holds more of a row's telling members unchanged
    // than it changed, when that later row is no other row's too. Indexed by the values of
    // each subset of members large enough, so every row is looked at a bounded number of times.
    struct Shape {
        QStringList keys;
        qsizetype needed = 0;
        QList<qsizetype> rows;
    };
    QHash<QStringList, qsizetype> shapeOf;
    QList<Shape> shapes;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (decided.at(i) || beforeMembers.at(i).isEmpty())
            continue;
        QStringList keys;
        for (const JSONMember *member : beforeMembers.at(i))
            keys.append(member->key);
        auto found = shapeOf.constFind(keys);
        if (found == shapeOf.cend()) {
            found = shapeOf.insert(keys, shapes.size());
            shapes.append({keys, keptNeeded(keys.size()), {}});
        }
        shapes[*found].rows.append(i);
    }
    QList<Candidate> beforeMay(before.size());
    QList<Candidate> afterMay(after.size());
    qsizetype subsetsIndexed = 0;
    for (const Shape &shape : std::as_const(shapes)) {
        if ((subsetsIndexed += binomial(shape.keys.size(), shape.needed)) > 96)
            break; // rows of too many shapes: the rest are not told apart
        subsets(shape.keys.size(), shape.needed, [&](const QList<qsizetype> &pick) {
            struct Bucket {
                QList<qsizetype> before, after;
            };
            QHash<size_t, Bucket> buckets;
            for (const qsizetype i : shape.rows) {
                size_t h = 0;
                for (const qsizetype p : pick)
                    h = qHash(beforeMembers.at(i).at(p)->value, h);
                buckets[h].before.append(i);
            }
            for (qsizetype j = 0; j < after.size(); ++j) {
                if (taken.at(j))
                    continue;
                const JSONValue::Object *object = after.at(j).objectPointer();
                if (!object)
                    continue;
                size_t h = 0;
                bool holds = true;
                for (const qsizetype p : pick) {
                    const auto value = object->constFind(shape.keys.at(p));
                    if (value == object->cend() || isBlank(*value)) {
                        holds = false;
                        break;
                    }
                    h = qHash(*value, h);
                }
                if (!holds)
                    continue;
                const auto bucket = buckets.find(h);
                if (bucket != buckets.end())
                    bucket->after.append(j);
            }
            for (const Bucket &bucket : std::as_const(buckets)) {
                if (bucket.after.isEmpty())
                    continue;
                for (const qsizetype i : bucket.before) {
                    if (bucket.after.size() > 1)
                        beforeMay[i].addMany();
                    else
                        beforeMay[i].add(bucket.after.first());
                }
                for (const qsizetype j : bucket.after) {
                    if (bucket.before.size() > 1)
                        afterMay[j].addMany();
                    else
                        afterMay[j].add(bucket.before.first());
                }
            }
        });
    }
    for (const Shape &shape : std::as_const(shapes)) {
        for (const qsizetype i : shape.rows) {
            const Candidate &may = beforeMay.at(i);
            if (may.many || may.one == none)
                continue;
            const qsizetype j = may.one;
            if (afterMay.at(j).many || afterMay.at(j).one != i || taken.at(j))
                continue;
            // The index is of hashes: count the members really kept.
            const JSONValue::Object *object = after.at(j).objectPointer();
            qsizetype kept = 0;
            for (const JSONMember *member : beforeMembers.at(i)) {
                const auto value = object->constFind(member->key);
                kept += value != object->cend() && *value == member->value;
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
            if (!decided.at(i) && !taken.at(i) && !idOf(after.at(i))) {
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
