// Which row of a list is which, from one state of a panel to a later one: the pairing that
// edits kept through a reply, entries kept through an expired session and the row keys of the
// views all share.
//
// The rule, each step pairing only rows no earlier step paired:
// 1. A list that comes back as it was keeps every row where it was.
// 2. A row with an "id" (any JSON kind) is the later row with that id. A text id equals a
//    number id only when the text is that number written plainly ("7", not "07" or "+7"). An
//    id listed more than once on either side pairs nothing, and a row whose id went is gone.
// 3. A row without one is the later row equal to it (its id gained, blank members aside), where
//    exactly one row of each side is so.
// 4. An edited row that has no id and is not equal to any later row as sent pairs with the one
//    later row that equals it once spaces and letter case are set aside in every text member,
//    and texts that read as numbers are compared as numbers (the server only formatted it:
//    "+47 22 11" and "+472211", "ann lee" and "Ann Lee", "100" and "100.00"), where exactly one
//    row on each side is so (of the rows without an id, and the later rows no id paired). Any
//    other difference: no row, and the status names the typed text. One pass over each side,
//    whatever the number of edited rows.
// 5. The user's own edits (`inPlace`) change rows where they stand: a row is the row without an
//    id at its place. This step comes before step 3 there, so entries kept through an expired
//    session come back where the user made them.
// Every other row is on no row, and every edit not written back (no list, no state, no row)
// gives the notice. Spaces are all white space, non-breaking too; case is folded; a number is an
// optional minus, digits without a leading zero, and an optional point and digits. Rows are
// compared by hashes seeded once per process, so no server can choose values that collide, and
// every pair the hashes propose is checked member by member.

#include "store/WorkflowModel.h"

#include "core/TextNormalization.h"

#include <QHash>
#include <QRandomGenerator>
#include <QVarLengthArray>

#include <algorithm>
#include <vector>

namespace {

constexpr qsizetype none = -1;
constexpr qsizetype many = -2;

size_t seed()
{
    static const size_t once = size_t(QRandomGenerator::system()->generate64());
    return once;
}

// Every bit of the result depends on every bit of the value.
size_t spread(size_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

// The hashes of members' keys, by their place in the row: the rows of a list mostly hold the
// same keys in the same order, so each is hashed once for the whole list.
class KeyHashes {
public:
    size_t operator()(qsizetype place, const QString &key)
    {
        if (size_t(place) >= m_known.size())
            m_known.resize(size_t(place) + 1);
        auto &[known, hash] = m_known[size_t(place)];
        if (known.isNull() || known != key) {
            known = key;
            hash = qHash(key, seed());
        }
        return hash;
    }

private:
    std::vector<std::pair<QStringView, size_t>> m_known;
};

// A member's part of its row's hash: a sum, so that the members' order does not count.
size_t withKey(size_t key, size_t value)
{
    return spread(key * 0x9e3779b97f4a7c15ULL + value);
}

// An empty text and null read as no value: a server that leaves out an empty field, or sends
// null for it, left it as it was.
bool blank(const JSONValue &value)
{
    return value.isNull() || (value.isString() && value.stringValue().isEmpty());
}

// The hash of a member's value where it tells its row apart (not blank), else none.
std::optional<size_t> memberHash(const JSONValue &value)
{
    size_t hash = 0;
    if (value.isString()) {
        // As `==` compares texts (canonically), with one copy of the text.
        const QString text = value.stringValue();
        if (text.isEmpty())
            return std::nullopt;
        hash = TextNormalization::isTriviallyNormalized(text)
                   ? qHash(text, seed())
                   : qHash(TextNormalization::nfc(text), seed());
    } else if (value.isNull()) {
        return std::nullopt;
    } else {
        hash = qHash(value, seed());
    }
    return hash;
}

bool telling(const JSONMember &member)
{
    return member.key != QLatin1String("id") && !blank(member.value);
}

// A row's id as one value: a number, or a text that is not a number written plainly.
std::optional<JSONValue> idOf(const JSONValue &row)
{
    const JSONValue::Object *object = row.objectPointer();
    if (!object)
        return std::nullopt;
    const auto found = object->constFind(QLatin1StringView("id"));
    if (found == object->cend() || blank(*found))
        return std::nullopt;
    if (const auto integer = found->integer();
        integer && (found->isNumber() || found->stringValue() == QString::number(*integer)))
        return JSONValue(*integer);
    return *found;
}

// The hash of a row's telling members.
size_t contentsHash(const JSONValue &row, KeyHashes &keys)
{
    const JSONValue::Object *object = row.objectPointer();
    if (!object)
        return spread(qHash(row, seed()));
    size_t sum = 0;
    qsizetype place = 0;
    for (const JSONMember &member : object->members()) {
        if (member.key != QLatin1String("id"))
            if (const auto hash = memberHash(member.value))
                sum += withKey(keys(place, member.key), *hash);
        ++place;
    }
    return sum;
}

// Whether two rows hold the same members (of those that `counts`) by `equal`; a row that is
// no object is its own one member.
template <typename Counts, typename Equal>
bool sameMembers(const JSONValue &x, const JSONValue &y, Counts counts, Equal equal)
{
    const JSONValue::Object *a = x.objectPointer();
    const JSONValue::Object *b = y.objectPointer();
    if (!a || !b)
        return !a && !b && equal(x, y);
    auto i = a->members().begin();
    auto j = b->members().begin();
    while (true) {
        while (i != a->members().end() && !counts(*i))
            ++i;
        while (j != b->members().end() && !counts(*j))
            ++j;
        if (i == a->members().end() || j == b->members().end())
            return i == a->members().end() && j == b->members().end();
        if (i->key != j->key || !equal(i->value, j->value))
            return false;
        ++i;
        ++j;
    }
}

bool sameRows(const JSONValue &x, const JSONValue &y)
{
    return sameMembers(x, y, telling,
                       [](const JSONValue &a, const JSONValue &b) { return a == b; });
}

// A text or number as a server that only formatted it may send it back: without white space,
// case folded, and a number written plainly ("100.00" as "100", "-0" as "0").
using Folded = QVarLengthArray<char16_t, 64>;

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

void asNumber(Folded &text)
{
    const qsizetype size = text.size();
    qsizetype at = size > 0 && text[0] == u'-' ? 1 : 0;
    if (at == size || !isDigit(text[at]))
        return;
    if (text[at] == u'0')
        ++at;
    else
        while (at < size && isDigit(text[at]))
            ++at;
    qsizetype point = none;
    if (at < size && text[at] == u'.') {
        point = at++;
        const qsizetype fraction = at;
        while (at < size && isDigit(text[at]))
            ++at;
        if (at == fraction)
            return;
    }
    if (at != size)
        return;
    qsizetype end = size;
    if (point != none) {
        while (text[end - 1] == u'0')
            --end;
        if (end - 1 == point)
            --end;
    }
    text.resize(end);
    if (text.size() == 2 && text[0] == u'-' && text[1] == u'0')
        text.remove(0);
}

// False when the value tells nothing (null, or a text of white space at most); `folded` holds
// the form of a text or number.
void foldInto(QStringView text, Folded &folded)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        if (QChar::isSpace(c))
            continue;
        c = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(c)) {
            folded.append(QChar::highSurrogate(c));
            folded.append(QChar::lowSurrogate(c));
        } else {
            folded.append(char16_t(c));
        }
    }
}

bool fold(const JSONValue &value, Folded &folded)
{
    folded.clear();
    if (value.isNull())
        return false;
    if (!value.isString() && !value.isNumber())
        return true;
    const QString text = value.isString() ? value.stringValue() : value.display();
    // Most texts are ASCII, folded here without a lookup; below U+0300 nothing composes.
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size(); ++i) {
        const char16_t c = view.at(i).unicode();
        if (c >= 0x300) {
            folded.clear();
            foldInto(TextNormalization::nfc(text), folded);
            break;
        }
        if (c < 0x80) {
            if (c == u' ' || (c >= u'\t' && c <= u'\r'))
                continue;
            folded.append(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        } else if (!QChar::isSpace(c)) {
            folded.append(char16_t(QChar::toCaseFolded(char32_t(c))));
        }
    }
    asNumber(folded);
    return !folded.isEmpty();
}

std::optional<size_t> foldedHash(const JSONValue &value, Folded &folded)
{
    if (!fold(value, folded))
        return std::nullopt;
    return folded.isEmpty() ? qHash(value, seed())
                            : qHash(QStringView(folded.data(), folded.size()), seed());
}

size_t foldedContentsHash(const JSONValue &row, KeyHashes &keys)
{
    Folded folded;
    const JSONValue::Object *object = row.objectPointer();
    if (!object)
        return spread(foldedHash(row, folded).value_or(0));
    size_t sum = 0;
    qsizetype place = 0;
    for (const JSONMember &member : object->members()) {
        if (member.key != QLatin1String("id"))
            if (const auto hash = foldedHash(member.value, folded))
                sum += withKey(keys(place, member.key), *hash);
        ++place;
    }
    return sum;
}

bool sameFolded(const JSONValue &x, const JSONValue &y)
{
    Folded a;
    Folded b;
    if (!fold(x, a) || !fold(y, b))
        return false;
    return a.isEmpty() && b.isEmpty() ? x == y : a == b;
}

// Whether two rows are equal once spaces, case and the writing of numbers are set aside.
bool sameFoldedRows(const JSONValue &x, const JSONValue &y)
{
    Folded scratch;
    return sameMembers(
        x, y,
        [&scratch](const JSONMember &member) {
            return member.key != QLatin1String("id") && fold(member.value, scratch);
        },
        sameFolded);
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
    // The rows the later steps may pair: on neither side a record that step 2 saw.
    const QList<bool> withoutId = [&] {
        QList<bool> rows(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            rows[i] = !decided.at(i);
        return rows;
    }();
    const QList<bool> unlisted = [&] {
        QList<bool> rows(after.size());
        for (qsizetype j = 0; j < after.size(); ++j)
            rows[j] = !taken.at(j);
        return rows;
    }();
    for (const Pair &rows : std::as_const(ids))
        if (rows.before >= 0 && rows.after >= 0)
            pair(rows.before, rows.after);

    // 5. Edits in place: a row without an id that is still where it was.
    const auto atTheirPlace = [&] {
        for (qsizetype i = 0; i < before.size() && i < after.size(); ++i)
            if (!decided.at(i) && !taken.at(i) && !idOf(after.at(i)))
                pair(i, i);
    };
    // The user's own edits never move a row: its place first.
    if (inPlace)
        atTheirPlace();

    // 3. The same contents, unique on each side.
    // Step 4's hashes are taken with these while each row is at hand, where it may be wanted
    // and both steps see the same rows (none paired by place first).
    const bool foldAlong =
        !inPlace && std::any_of(edited.keyBegin(), edited.keyEnd(), [&](qsizetype i) {
            return i >= 0 && i < before.size() && withoutId.at(i);
        });
    QList<size_t> foldedBefore(foldAlong ? before.size() : 0);
    QList<size_t> foldedAfter(foldAlong ? after.size() : 0);
    RowsByHash keys;
    KeyHashes keyHashes;
    keys.reset(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (decided.at(i))
            continue;
        note(keys[contentsHash(before.at(i), keyHashes)].before, i);
        if (foldAlong)
            foldedBefore[i] = foldedContentsHash(before.at(i), keyHashes);
    }
    for (qsizetype j = 0; j < after.size(); ++j) {
        if (taken.at(j))
            continue;
        if (RowsByHash::Slot *at = keys.find(contentsHash(after.at(j), keyHashes)))
            note(at->after, j);
        if (foldAlong)
            foldedAfter[j] = foldedContentsHash(after.at(j), keyHashes);
    }
    for (const RowsByHash::Slot &rows : keys.all())
        if (rows.before >= 0 && rows.after >= 0 &&
            sameRows(before.at(rows.before), after.at(rows.after)))
            pair(rows.before, rows.after);

    // 4. An edited row the server only formatted. Every row of each side is counted, paired or
    // not, so a row that two rows resemble goes to neither.
    QList<qsizetype> formatted;
    for (auto it = edited.cbegin(); it != edited.cend(); ++it)
        if (it.key() >= 0 && it.key() < before.size() && !decided.at(it.key()))
            formatted.append(it.key());
    if (!formatted.isEmpty()) {
        const auto folded = [&](const QList<size_t> &known, const JSONValue::Array &rows,
                                qsizetype at) {
            return foldAlong ? known.at(at) : foldedContentsHash(rows.at(at), keyHashes);
        };
        QList<size_t> hashes(before.size());
        keys.reset(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            if (withoutId.at(i))
                note(keys[hashes[i] = folded(foldedBefore, before, i)].before, i);
        for (qsizetype j = 0; j < after.size(); ++j)
            if (unlisted.at(j))
                if (RowsByHash::Slot *at = keys.find(folded(foldedAfter, after, j)))
                    note(at->after, j);
        for (const qsizetype i : std::as_const(formatted)) {
            const RowsByHash::Slot *rows = keys.find(hashes.at(i));
            if (rows->before == i && rows->after >= 0 && !taken.at(rows->after) &&
                sameFoldedRows(before.at(i), after.at(rows->after)))
                pair(i, rows->after);
        }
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
