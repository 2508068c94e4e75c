// Which row of a list is which, from one state of a panel to a later one: the pairing that
// edits kept through a reply, entries kept through an expired session and the row keys of the
// views all share.
//
// The rule, each step pairing only rows no earlier step paired:
// 1. A list that comes back as it was keeps every row where it was.
// 2. A row with an "id" (any JSON kind) is the later row with that id. Ids are compared as
//    written: two texts are one id only when they are the same text, two numbers only when
//    they are the same number as written (1234567890123456789 is not 1234567890123456768,
//    though one double holds both), and a text is the id of a number only when it is that
//    number written plainly ("7" of 7, "7.5" of 7.5, "1000000000000000000000" of 1e21; not
//    "07", "+7", "7.0", nor "1e-07" of 1e-7). An id listed more than once on either side
//    pairs nothing, and a row whose id went is gone.
// 3. A row without one is the later row equal to it (its id gained, blank members aside), where
//    exactly one row of each side is so.
// 4. An edited row that has no id and is not equal to any later row as sent pairs with the one
//    later row that equals it once spaces and letter case are set aside in every text member,
//    and texts that read as numbers are compared as numbers (the server only formatted it:
//    "+47 22 11" and "+472211", "ann lee" and "Ann Lee", "STRASSE" and "Straße", "100" and
//    "100.00" and 100), where exactly one row on each side is so (of the rows without an id,
//    and the later rows no id paired). So a later row that two rows could have become by case
//    or spaces alone ("AYDIN" of "Aydın" and of "Aydin"; "É" of "é" and of "e \u0301") pairs
//    with neither. Any other difference: no row, and the status names the typed text. One pass over
//    each side, whatever the number of edited rows: each member is folded once, and the one later
//    row that meets an edited row once more to be checked.
// 5. The user's own edits (`inPlace`) change rows where they stand: a row is the row without an
//    id at its place. This step comes before step 3 there, so entries kept through an expired
//    session come back where the user made them.
// Every other row is on no row, and every edit not written back (no list, no state, no row)
// gives the notice.
// Spaces are all white space, non-breaking too. Case is set aside by upper-casing and then
// folding in full, as Unicode's caseless match folds ("ß" is "ss", "ﬀ" "ff", "ı" and "i" are
// one letter), and the text is composed canonically before, and again once the spaces are out
// (a mark after a space joins the letter before it).
// A number written in text is an optional minus, digits without a leading zero, and an
// optional point and digits; its value is those digits. A JSON number's value is its digits as
// written, in plain digits (1e-7 is "0.0000001", 1e21 a 1 and 21 zeros): the reader keeps the
// digits of every number a double cannot give back (4503599627370497.5, an id past 2^53), and
// any other number's text is the double's own. No number is rounded to meet another: in every
// step (a list as it was, ids of any kind, rows equal as sent, values step 4 leaves as they
// are) values compare as `JSONValue::sameAsWritten` has them, 123.00000000000000001 never 123.
// Rows are compared by hashes seeded once per process, so no server can choose values that
// collide, and every pair the hashes propose is checked member by member.

#include "store/WorkflowModel.h"

#include "core/TextNormalization.h"

#include <QHash>
#include <QRandomGenerator>
#include <QVarLengthArray>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <cmath>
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
        hash = qHashAsWritten(value, seed());
    }
    return hash;
}

bool telling(const JSONMember &member)
{
    return member.key != QLatin1String("id") && !blank(member.value);
}

// A value's form once what a server may rewrite is set aside: texts without white space and
// case folded, numbers and texts that read as numbers in plain digits ("100.00" as "100", "-0"
// as "0").
using Folded = QVarLengthArray<char16_t, 64>;

constexpr double twoTo63 = 9223372036854775808.0;
// Longer plain decimals (a number of a thousand digits) are compared as they are.
constexpr qsizetype plainLimit = 1100;

// Appends the plain decimal of the JSON number written as `text`: digits without a leading
// zero, a point and digits only where there is a fraction, "0" for zero of either sign.
bool appendPlain(std::string_view text, Folded &out)
{
    bool negative = false;
    size_t at = 0;
    if (at < text.size() && text[at] == '-') {
        negative = true;
        ++at;
    }
    // The digits without leading zeros, and how many of them stand before the point.
    QVarLengthArray<char, 64> digits;
    qint64 point = 0;
    bool afterPoint = false;
    for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
        const char c = text[at];
        if (c == '.') {
            afterPoint = true;
        } else if (digits.isEmpty() && c == '0') {
            point -= afterPoint ? 1 : 0;
        } else {
            digits.append(c);
            point += afterPoint ? 0 : 1;
        }
    }
    qint64 exponent = 0;
    if (at < text.size()) {
        bool down = false;
        if (++at < text.size() && (text[at] == '+' || text[at] == '-'))
            down = text[at++] == '-';
        for (; at < text.size(); ++at)
            exponent = std::min<qint64>(exponent * 10 + (text[at] - '0'), plainLimit);
        exponent = down ? -exponent : exponent;
    }
    while (!digits.isEmpty() && digits.back() == '0')
        digits.removeLast();
    if (digits.isEmpty()) {
        out.append(u'0');
        return true;
    }
    point += exponent;
    const qint64 size = digits.size();
    if (std::max<qint64>(point, size) - std::min<qint64>(point, 0) > plainLimit)
        return false;
    if (negative)
        out.append(u'-');
    if (point <= 0) {
        out.append(u'0');
        out.append(u'.');
        for (qint64 i = point; i < 0; ++i)
            out.append(u'0');
    }
    for (qint64 i = 0; i < size; ++i) {
        if (i == point && point > 0)
            out.append(u'.');
        out.append(char16_t(digits[i]));
    }
    for (qint64 i = size; i < point; ++i)
        out.append(u'0');
    return true;
}

// Appends the plain decimal of a number: the digits it came with when a double could not
// hold them, else those of the text it is sent as (its integer, or the shortest decimal that
// reads back as it). Every number has one: a number is exact as written.
bool appendPlain(const JSONValue &number, Folded &out)
{
    if (const auto written = number.writtenNumber())
        return appendPlain(std::string_view(written->constData(), size_t(written->size())), out);
    const double value = number.numberValue();
    if (!std::isfinite(value))
        return false;
    char text[64];
    if (value > -twoTo63 && value < twoTo63 && std::trunc(value) == value) {
        // An integer's digits are already plain (zero of either sign is "0").
        const auto done = std::to_chars(text, text + sizeof text, qint64(value));
        for (const char *c = text; c < done.ptr; ++c)
            out.append(char16_t(*c));
        return true;
    }
    const auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    return done.ec == std::errc() &&
           appendPlain(std::string_view(text, size_t(done.ptr - text)), out);
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The end of the number written in `text` from `at` (an optional minus, digits without a
// leading zero, an optional point and digits), or none; `point` is set to its point, if any.
qsizetype numberEnd(const char16_t *text, qsizetype size, qsizetype &point)
{
    point = none;
    qsizetype at = size > 0 && text[0] == u'-' ? 1 : 0;
    if (at == size || !isDigit(text[at]))
        return none;
    if (text[at] == u'0')
        ++at;
    else
        while (at < size && isDigit(text[at]))
            ++at;
    if (at < size && text[at] == u'.') {
        point = at++;
        const qsizetype fraction = at;
        while (at < size && isDigit(text[at]))
            ++at;
        if (at == fraction)
            return none;
    }
    return at;
}

// A text that reads as a number, written plainly: its point and trailing zeros dropped where
// they add nothing, "-0" as "0".
void asNumber(Folded &text)
{
    qsizetype point = none;
    if (numberEnd(text.data(), text.size(), point) != text.size())
        return;
    qsizetype end = text.size();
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

// Whether `text` is a number written plainly: as `appendPlain` writes it.
bool isPlainNumber(QStringView text)
{
    qsizetype point = none;
    if (numberEnd(text.utf16(), text.size(), point) != text.size())
        return false;
    if (text == u"-0")
        return false; // zero is "0"
    return point == none || text.back() != u'0';
}

// A row's id, where it has one: a number, or a text that writes one plainly, is held as that
// plain text (so 7 and "7" are one id); any other id as it is. Taken without a copy: it names
// the id in its row, with its hash.
struct Id {
    const JSONValue *value = nullptr; // none: no id
    bool plain = false;
    size_t hash = 0;
    bool isFree() const { return !value; }
    bool sameAs(const Id &other) const;
};

// The plain text of an id held so.
void appendPlainId(const Id &id, Folded &out)
{
    if (id.value->isNumber()) {
        appendPlain(*id.value, out);
        return;
    }
    const QString text = id.value->stringValue();
    out.append(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
}

const JSONValue *idMember(const JSONValue &row)
{
    const JSONValue::Object *object = row.objectPointer();
    if (!object)
        return nullptr;
    const auto found = object->constFind(QLatin1StringView("id"));
    return found == object->cend() || blank(*found) ? nullptr : &*found;
}

Id idOf(const JSONValue &row)
{
    const JSONValue *id = idMember(row);
    if (!id)
        return {};
    if (id->isString()) {
        if (const QString text = id->stringValue(); isPlainNumber(text))
            return {id, true, qHash(QStringView(text), seed())};
    } else if (Folded plain; id->isNumber() && appendPlain(*id, plain)) {
        return {id, true, qHash(QStringView(plain.data(), plain.size()), seed())};
    }
    return {id, false, spread(qHashAsWritten(*id, seed()))};
}

bool Id::sameAs(const Id &other) const
{
    if (plain != other.plain || hash != other.hash)
        return false;
    if (!plain || (value->isNumber() && other.value->isNumber()))
        return value->sameAsWritten(*other.value);
    Folded x;
    Folded y;
    appendPlainId(*this, x);
    appendPlainId(other, y);
    return QStringView(x.data(), x.size()) == QStringView(y.data(), y.size());
}

bool hasId(const JSONValue &row)
{
    return idMember(row);
}

// The hash of a row's telling members.
size_t contentsHash(const JSONValue &row, KeyHashes &keys)
{
    const JSONValue::Object *object = row.objectPointer();
    if (!object)
        return spread(qHashAsWritten(row, seed()));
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

bool sameRows(const JSONValue &x, const JSONValue &y)
{
    const JSONValue::Object *a = x.objectPointer();
    const JSONValue::Object *b = y.objectPointer();
    if (!a || !b)
        return !a && !b && x.sameAsWritten(y);
    auto i = a->members().begin();
    auto j = b->members().begin();
    while (true) {
        while (i != a->members().end() && !telling(*i))
            ++i;
        while (j != b->members().end() && !telling(*j))
            ++j;
        if (i == a->members().end() || j == b->members().end())
            return i == a->members().end() && j == b->members().end();
        if (i->key != j->key || !i->value.sameAsWritten(j->value))
            return false;
        ++i;
        ++j;
    }
}

// Appends `text` without white space.
void appendTelling(QStringView text, Folded &folded)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        const bool pair =
            QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(char16_t(c), text.at(i + 1).unicode());
        if (!QChar::isSpace(c)) {
            folded.append(text.at(i).unicode());
            if (pair)
                folded.append(text.at(i + 1).unicode());
        }
        i += pair ? 1 : 0;
    }
}

// One of ICU's case mappings of `from` into `to`; false when it fails.
template <typename Map> bool mapCase(const QString &from, QString &to, Map map)
{
    to.resize(from.size());
    UErrorCode status = U_ZERO_ERROR;
    int32_t size =
        map(reinterpret_cast<UChar *>(to.data()), int32_t(to.size()),
            reinterpret_cast<const UChar *>(from.utf16()), int32_t(from.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        to.resize(size);
        status = U_ZERO_ERROR;
        size = map(reinterpret_cast<UChar *>(to.data()), int32_t(to.size()),
                   reinterpret_cast<const UChar *>(from.utf16()), int32_t(from.size()), &status);
    }
    if (U_FAILURE(status))
        return false;
    to.resize(size);
    return true;
}

// A text of more than ASCII: composed, upper-cased, folded in full, without white space, and
// composed again. Upper-casing first makes the letters one another's case (dotless "ı" and
// "i" both become "I") one letter, so a row that two rows could have become by case alone
// meets both; composing last joins a letter and a mark that a fold or a removed space left
// apart ("e \u0301" is "é").
void foldUnicode(const QString &text, Folded &folded)
{
    const QString composed = TextNormalization::nfc(text);
    QString upper;
    QString lower;
    const bool mapped =
        mapCase(composed, upper,
                [](UChar *to, int32_t toSize, const UChar *from, int32_t size, UErrorCode *status) {
                    return u_strToUpper(to, toSize, from, size, "", status);
                }) &&
        mapCase(upper, lower,
                [](UChar *to, int32_t toSize, const UChar *from, int32_t size, UErrorCode *status) {
                    return u_strFoldCase(to, toSize, from, size, U_FOLD_CASE_DEFAULT, status);
                });
    // Only a text too long to map fails: left as it is, it differs from any other way of
    // writing it, which keeps an edit off a row rather than on the wrong one.
    Folded spaced;
    appendTelling(mapped ? lower : composed, spaced);
    const QString joined = TextNormalization::nfc(
        QString::fromRawData(reinterpret_cast<const QChar *>(spaced.data()), spaced.size()));
    folded.append(reinterpret_cast<const char16_t *>(joined.utf16()), joined.size());
}

// False when the value tells nothing (null, or a text of white space at most). `folded` holds
// the form of a text or of an exact number; it is empty for any other value, which is compared
// as it is.
bool fold(const JSONValue &value, Folded &folded)
{
    folded.clear();
    if (value.isNumber()) {
        if (!appendPlain(value, folded))
            folded.clear();
        return true;
    }
    if (!value.isString())
        return !value.isNull();
    const QString text = value.stringValue();
    // Most texts are ASCII, folded here without a lookup.
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80) {
            folded.clear();
            foldUnicode(text, folded);
            break;
        }
        if (unit == u' ' || (unit >= u'\t' && unit <= u'\r'))
            continue;
        folded.append(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit);
    }
    asNumber(folded);
    return !folded.isEmpty();
}

// The telling members of rows folded for step 4, each once: a row's forms are made into a
// scratch block that is reused row after row, and kept (`keep`) only for the rows step 4
// compares, the edited rows and the rows that meet them.
class FoldedRows {
public:
    // The hash of the row's telling members folded. `kept`: a row to compare, whose folds
    // `keep` then holds (until the next row is folded).
    size_t fold(const JSONValue &row, KeyHashes &keys, bool kept)
    {
        m_recording = kept;
        m_pending.clear();
        m_pendingText.clear();
        const JSONValue::Object *object = row.objectPointer();
        m_pendingObject = object;
        if (!object)
            return spread(add(nullptr, row).value_or(0));
        size_t sum = 0;
        qsizetype place = 0;
        for (const JSONMember &member : object->members()) {
            if (member.key != QLatin1String("id"))
                if (const auto hash = add(&member.key, member.value))
                    sum += withKey(keys(place, member.key), *hash);
            ++place;
        }
        return sum;
    }

    void keep(qsizetype at)
    {
        m_rows.insert(at, {m_members.size(), m_pending.size(), m_pendingObject});
        for (Member member : m_pending) {
            member.start += m_text.size();
            m_members.push_back(member);
        }
        m_text.insert(m_text.end(), m_pendingText.begin(), m_pendingText.end());
    }

    // Whether two kept rows are equal once folded.
    bool same(qsizetype at, const FoldedRows &other, qsizetype otherAt) const
    {
        const auto a = m_rows.constFind(at);
        const auto b = other.m_rows.constFind(otherAt);
        if (a == m_rows.cend() || b == other.m_rows.cend() || a->object != b->object ||
            a->count != b->count || (!a->object && a->count == 0))
            return false;
        for (size_t k = 0; k < a->count; ++k) {
            const Member &x = m_members[a->first + k];
            const Member &y = other.m_members[b->first + k];
            if (x.key && *x.key != *y.key)
                return false;
            const auto text = [](const FoldedRows &rows, const Member &member) {
                return QStringView(rows.m_text.data() + member.start, qsizetype(member.size));
            };
            if (x.size == 0 && y.size == 0 ? !x.value->sameAsWritten(*y.value)
                                           : text(*this, x) != text(other, y))
                return false;
        }
        return true;
    }

private:
    struct Member {
        const QString *key; // none: a row that is no object is its own one member
        const JSONValue *value;
        size_t start;
        size_t size;
    };
    struct Row {
        size_t first = 0;
        size_t count = 0;
        bool object = true;
    };

    // The member's part of the hash, or none when it tells nothing.
    std::optional<size_t> add(const QString *key, const JSONValue &value)
    {
        if (!::fold(value, m_scratch))
            return std::nullopt;
        if (m_recording) {
            m_pending.push_back({key, &value, m_pendingText.size(), size_t(m_scratch.size())});
            m_pendingText.insert(m_pendingText.end(), m_scratch.begin(), m_scratch.end());
        }
        return m_scratch.isEmpty() ? qHashAsWritten(value, seed())
                                   : qHash(QStringView(m_scratch.data(), m_scratch.size()), seed());
    }

    QHash<qsizetype, Row> m_rows;
    std::vector<Member> m_members;
    std::vector<char16_t> m_text;
    std::vector<Member> m_pending;
    std::vector<char16_t> m_pendingText;
    bool m_pendingObject = true;
    bool m_recording = false;
    Folded m_scratch;
};

// The rows of each side under one key: none, the one row, or `many`.
template <typename Row> void note(Row &slot, qsizetype row)
{
    slot = slot == none ? Row(row) : Row(many);
}

// A key that is its hash alone: 0 marks a free slot (a hash that is 0 is taken as 1: two rows
// that meet so are only not told apart).
struct HashKey {
    size_t hash = 0;
    HashKey() = default;
    HashKey(size_t h) : hash(h ? h : 1) {}
    bool isFree() const { return !hash; }
    bool sameAs(const HashKey &other) const { return hash == other.hash; }
};

// Rows by key, open-addressed in one block: a reply lands with tens of thousands of rows, where
// a node per row costs more than the hashing. Keys whose hashes meet are compared (`sameAs`),
// so each slot holds one key.
template <typename Key> class RowsByKey {
public:
    struct Slot {
        Key key; // free: a free slot
        qint32 before = none;
        qint32 after = none;
    };
    bool isEmpty() const { return m_slots.empty(); }
    void reset(qsizetype expected)
    {
        size_t size = 16;
        while (size < size_t(2 * expected))
            size *= 2;
        m_slots.assign(size, Slot{});
        m_mask = size - 1;
    }
    Slot &operator[](const Key &key) { return *probe(key, true); }
    // None when no slot holds `key`.
    Slot *find(const Key &key) { return probe(key, false); }
    const std::vector<Slot> &all() const { return m_slots; }

private:
    Slot *probe(const Key &key, bool make)
    {
        for (size_t at = key.hash & m_mask;; at = (at + 1) & m_mask) {
            Slot &slot = m_slots[at];
            if (slot.key.isFree()) {
                if (!make)
                    return nullptr;
                slot.key = key;
                return &slot;
            }
            if (slot.key.sameAs(key))
                return &slot;
        }
    }
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};
using RowsByHash = RowsByKey<HashKey>;
using IdsByHash = RowsByKey<Id>;

} // namespace

QList<qsizetype> WorkflowModel::matchRows(const JSONValue::Array &before,
                                          const JSONValue::Array &after,
                                          const QHash<qsizetype, QStringList> &edited, bool inPlace)
{
    QList<qsizetype> match(before.size(), none);
    // 1. A list as it was sent, every number as written.
    if (before.size() == after.size() &&
        std::equal(before.cbegin(), before.cend(), after.cbegin(),
                   [](const JSONValue &x, const JSONValue &y) { return x.sameAsWritten(y); })) {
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
    IdsByHash ids;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (const Id id = idOf(before.at(i)); id.value) {
            if (ids.isEmpty())
                ids.reset(before.size());
            note(ids[id].before, i);
            decided[i] = true;
        }
    }
    for (qsizetype j = 0; j < after.size() && !ids.isEmpty(); ++j) {
        if (const Id id = idOf(after.at(j)); id.value) {
            if (IdsByHash::Slot *slot = ids.find(id)) {
                note(slot->after, j);
                taken[j] = true;
            }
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
    if (!ids.isEmpty())
        for (const IdsByHash::Slot &rows : ids.all())
            if (rows.before >= 0 && rows.after >= 0)
                pair(rows.before, rows.after);

    // 5. Edits in place: a row without an id that is still where it was.
    const auto atTheirPlace = [&] {
        for (qsizetype i = 0; i < before.size() && i < after.size(); ++i)
            if (!decided.at(i) && !taken.at(i) && !hasId(after.at(i)))
                pair(i, i);
    };
    // The user's own edits never move a row: its place first.
    if (inPlace)
        atTheirPlace();

    // 3. The same contents, unique on each side.
    // Step 4 compares the edited rows without an id. Its hashes are taken with these while
    // each row is at hand, where they may be wanted and both steps see the same rows (none
    // paired by place first).
    QList<bool> editedRow(before.size(), false);
    bool anyEdited = false;
    for (auto it = edited.keyBegin(); it != edited.keyEnd(); ++it)
        if (*it >= 0 && *it < before.size() && withoutId.at(*it))
            editedRow[*it] = anyEdited = true;
    const bool foldAlong = !inPlace && anyEdited;
    KeyHashes keyHashes;
    FoldedRows foldedBefore;
    FoldedRows foldedAfter;
    QList<size_t> foldedHashBefore(anyEdited ? before.size() : 0);
    QList<size_t> foldedHashAfter(anyEdited ? after.size() : 0);
    const auto foldBefore = [&](qsizetype i) {
        foldedHashBefore[i] = foldedBefore.fold(before.at(i), keyHashes, editedRow.at(i));
        if (editedRow.at(i))
            foldedBefore.keep(i);
    };
    const auto foldAfter = [&](qsizetype j) {
        foldedHashAfter[j] = foldedAfter.fold(after.at(j), keyHashes, false);
    };
    RowsByHash keys;
    keys.reset(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (decided.at(i))
            continue;
        note(keys[contentsHash(before.at(i), keyHashes)].before, i);
        if (foldAlong)
            foldBefore(i);
    }
    for (qsizetype j = 0; j < after.size(); ++j) {
        if (taken.at(j))
            continue;
        if (RowsByHash::Slot *at = keys.find(contentsHash(after.at(j), keyHashes)))
            note(at->after, j);
        if (foldAlong)
            foldAfter(j);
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
        if (!foldAlong) {
            for (qsizetype i = 0; i < before.size(); ++i)
                if (withoutId.at(i))
                    foldBefore(i);
            for (qsizetype j = 0; j < after.size(); ++j)
                if (unlisted.at(j))
                    foldAfter(j);
        }
        keys.reset(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            if (withoutId.at(i))
                note(keys[foldedHashBefore.at(i)].before, i);
        for (qsizetype j = 0; j < after.size(); ++j)
            if (unlisted.at(j))
                if (RowsByHash::Slot *at = keys.find(foldedHashAfter.at(j)))
                    note(at->after, j);
        for (const qsizetype i : std::as_const(formatted)) {
            const RowsByHash::Slot *rows = keys.find(foldedHashBefore.at(i));
            if (rows->before != i || rows->after < 0 || taken.at(rows->after))
                continue;
            // The one row that meets it, folded again to be compared: a row meets at most
            // one edited row, so no row is folded more than twice.
            foldedAfter.fold(after.at(rows->after), keyHashes, true);
            foldedAfter.keep(rows->after);
            if (foldedBefore.same(i, foldedAfter, rows->after))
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
    // Each edited path under every list it may pass through ("list.<row>.<member>…"), so a
    // list finds its edited rows at once, however many lists and edits there are.
    for (const QString &path : edited) {
        const QStringList parts = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        QString list;
        for (qsizetype depth = 0; depth + 1 < parts.size(); ++depth) {
            if (const auto row = JSONValue::parseInteger(parts.at(depth)))
                m_edited[list][*row].append(parts.at(depth + 1));
            if (depth > 0)
                list += QLatin1Char('.');
            list += parts.at(depth);
        }
    }
}

QList<qsizetype> WorkflowModel::RowFollower::pairing(const QStringList &list,
                                                     const JSONValue::Array &was,
                                                     const JSONValue::Array &now)
{
    const QString key = list.join(QLatin1Char('.'));
    auto cached = m_matches.constFind(key);
    if (cached != m_matches.cend())
        return *cached;
    return *m_matches.insert(key, matchRows(was, now, m_edited.value(key)));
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
            return m_before.at(it.value()).sameAsWritten(m_after.at(it.value()))
                       ? std::optional(path)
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
