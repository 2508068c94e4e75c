/*
 * Implements a JSON value type and its sorted, copy-on-write object map, with conversion to and
 * from Qt's JSON classes, compact UTF-8 encoding, equality and hashing. JSONObject holds one
 * pointer to a reference-counted, malloc'd block of members kept sorted by key; it finds keys by
 * binary search and copies a block only when a shared one is written. JSONValue is a 16-byte
 * tagged value whose text, arrays and digit-keeping numbers sit behind reference-counted pointers,
 * and whose object keys are held in NFC so that two maps can be walked in step. Number text is
 * checked by fromNumberText, and JSONDecoding::number then keeps the written digits only when the
 * nearest double would not give the same number back. Equality comes in canonical, exact and
 * as-written kinds, and hashing comes in matching canonical and as-written kinds.
 */
#include "core/JSONValue.h"

#include "core/JSONDecoding.h"
#include "core/TextNormalization.h"
#include "core/TolvanRecord.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using TextNormalization::isTriviallyNormalized;

// Composes text to Unicode NFC through TextNormalization; JSONValue calls it before looking up or
// storing a key and before comparing or hashing strings canonically.
QString normalizedText(const QString &text)
{
    return TextNormalization::nfc(text);
}

// Object keys are stored in NFC, so canonically equivalent keys name one member. Returns the
// map unchanged (shared) when every key already is.
JSONValue::Object normalizedKeys(const JSONValue::Object &object)
{
    // The scan stops at the first key that may need normalizing; only then is a new member list
    // built, which fromMembers sorts again because normalizing can change a key's place.
    bool clean = true;
    for (const JSONMember &member : object.members()) {
        if (!isTriviallyNormalized(member.key)) {
            clean = false;
            break;
        }
    }
    if (clean)
        return object;
    QList<JSONMember> members(object.members().begin(), object.members().end());
    for (JSONMember &member : members)
        member.key = normalizedText(member.key);
    return JSONObject::fromMembers(std::move(members));
}

// 2^63 exactly, which a double holds; it is the first value past qint64's range.
constexpr double twoTo63 = 9223372036854775808.0;

// The integral value of a number when it has one that fits 64 bits.
std::optional<qint64> integralValue(double number)
{
    // The upper bound is exclusive because 2^63 does not fit qint64, while -2^63 does.
    if (!(number >= -twoTo63 && number < twoTo63))
        return std::nullopt; // also NaN
    // A fraction such as 2.5 rounds to 3, which is unequal, so it has no integral value;
    // infinities were excluded above.
    if (std::round(number) != number)
        return std::nullopt;
    return static_cast<qint64>(number);
}

// 3.0 gives "3" and 0.1 gives "0.1"; 1e21 lies past 2^63, so it takes the 'g' form "1e+21".
QString numberText(double number)
{
    if (auto whole = integralValue(number))
        return QString::number(*whole);
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

// The text a finite double is encoded with: its integer when it is whole and fits 64 bits,
// else the shortest decimal that reads back as it.
QByteArray doubleText(double number)
{
    if (auto whole = integralValue(number))
        return QByteArray::number(*whole);
    return QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
}

// Throws EncodingError for NaN or an infinity rather than writing text that no JSON reader
// accepts.
void appendNumber(QByteArray &out, double number)
{
    if (!std::isfinite(number))
        throw EncodingError(QStringLiteral("A number that is not finite has no JSON form."));
    out += doubleText(number);
}

void appendEscape(QByteArray &out, char16_t unit)
{
    static const char hex[] = "0123456789abcdef";
    const char escape[] = {'\\',
                           'u',
                           hex[(unit >> 12) & 0xf],
                           hex[(unit >> 8) & 0xf],
                           hex[(unit >> 4) & 0xf],
                           hex[unit & 0xf]};
    out.append(escape, sizeof escape);
}

// UTF-8 written directly from the UTF-16 units. A lone surrogate has no UTF-8 form, so it is
// written as its \u escape: the text then reads back exactly as it was sent to us.
void appendString(QByteArray &out, QStringView text)
{
    // Only the quote, the backslash and units below 0x20 are escaped, using JSON's short forms
    // where they exist; '/' and 0x7f pass through as they are.
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    out.reserve(out.size() + size + 2);
    out += '"';
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = data[i];
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                out += char(u);
                continue;
            }
            switch (u) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                appendEscape(out, u);
            }
        } else if (u < 0x800) {
            // U+0080 to U+07FF take two bytes: U+00E9 gives 0xC3 0xA9.
            const char bytes[] = {char(0xc0 | (u >> 6)), char(0x80 | (u & 0x3f))};
            out.append(bytes, 2);
        } else if (QChar::isHighSurrogate(u) && i + 1 < size &&
                   QChar::isLowSurrogate(data[i + 1])) {
            // A high surrogate followed by a low one is one code point above U+FFFF, written as
            // four bytes, and ++i consumes the low unit; D83D DE00 is U+1F600, written F0 9F 98
            // 80.
            const char32_t cp = QChar::surrogateToUcs4(u, data[i + 1]);
            ++i;
            const char bytes[] = {char(0xf0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3f)),
                                  char(0x80 | ((cp >> 6) & 0x3f)), char(0x80 | (cp & 0x3f))};
            out.append(bytes, 4);
        } else if (QChar::isSurrogate(u)) {
            appendEscape(out, u);
        } else {
            // The remaining units, U+0800 to U+FFFF without surrogates, take three bytes.
            const char bytes[] = {char(0xe0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3f)),
                                  char(0x80 | (u & 0x3f))};
            out.append(bytes, 3);
        }
    }
    out += '"';
}

// A JSON number's value as digits and a place: 0.d1d2d3... times ten to `exponent`, the
// digits without leading or trailing zeros (none for zero, whatever its sign).
struct DecimalForm {
    bool negative = false;
    std::string digits;
    qint64 exponent = 0;
    // The defaulted equality compares all three fields, so two spellings of one number compare
    // equal: "2.50" and "25e-1" both give digits "25" and exponent 1.
    bool operator==(const DecimalForm &) const = default;
};

// Of text the readers have checked to be a JSON number.
DecimalForm decimalForm(std::string_view text)
{
    // Trace of "-0.0250e2": the sign is taken, the zero before the point is skipped, the zero
    // after it moves point to -1, and "250" is collected; the exponent is 2 and the trailing zero
    // is trimmed, so digits "25" with exponent -1 + 2 = 1 give 0.25 × 10 = 2.5, negative.
    DecimalForm form;
    size_t at = 0;
    if (at < text.size() && text[at] == '-') {
        form.negative = true;
        ++at;
    }
    qint64 point = 0;
    bool seenPoint = false;
    for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
        const char c = text[at];
        if (c == '.') {
            seenPoint = true;
            continue;
        }
        // Leading zeros never become digits, and before the point they leave `point` unchanged, so
        // "00.5" and "0.5" give the same form.
        if (form.digits.empty() && c == '0') {
            if (seenPoint)
                --point; // a zero after the point and before the first digit
            continue;
        }
        form.digits += c;
        if (!seenPoint)
            ++point;
    }
    qint64 exponent = 0;
    if (at < text.size()) {
        ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            negative = text[at++] == '-';
        for (; at < text.size(); ++at)
            exponent = std::min<qint64>(exponent * 10 + (text[at] - '0'), qint64(1) << 40);
        if (negative)
            exponent = -exponent;
    }
    while (!form.digits.empty() && form.digits.back() == '0')
        form.digits.pop_back();
    // A mantissa of only zeros gives the zero form whatever its sign or exponent, so "-0.0" and
    // "0e5" equal "0".
    if (form.digits.empty())
        return DecimalForm{};
    form.exponent = point + exponent;
    return form;
}

// Below 2^53 every integer is exactly a double.
constexpr double twoTo53 = 9007199254740992.0;

size_t hashNumber(double number, size_t seed)
{
    // Equality treats 0 and -0 as one number, so the two must share a hash.
    if (number == 0)
        number = 0; // -0 hashes as 0
    return qHash(number, seed);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// JSONObject

static_assert(sizeof(JSONObject) == sizeof(void *));
// These pin the sizes, so a change to the object's fields or to JSONMember fails to compile here.
static_assert(sizeof(JSONMember) == 40);

namespace {

// Members are relocatable (Q_RELOCATABLE_TYPE), so they move as bytes: a grown block is
// reallocated and an insert shifts the members after it in place.
void *memberBytes(JSONMember *member)
{
    // The cast to void * lets memmove and memcpy take a member as raw bytes.
    return static_cast<void *>(member);
}

} // namespace

size_t JSONObject::blockBytes(qsizetype capacity)
{
    // A block is the Block header followed directly by `capacity` members; capacity 3 needs
    // sizeof(Block) plus 120 bytes.
    return sizeof(Block) + size_t(capacity) * sizeof(JSONMember);
}

void JSONObject::releaseBlock(Block *block) noexcept
{
    // A null block is allowed. Only the last reference destroys the members and the header, then
    // frees with free() to match the malloc or realloc that made the block.
    if (block && !block->ref.deref()) {
        std::destroy_n(block->members(), block->size);
        block->~Block();
        ::free(block);
    }
}

// A copy shares the block and adds a reference; the members are copied only when a write detaches.
JSONObject::JSONObject(const JSONObject &other) noexcept : d(other.d)
{
    if (d)
        d->ref.ref();
}

JSONObject &JSONObject::operator=(const JSONObject &other) noexcept
{
    // Taking the new reference before dropping the old one keeps self-assignment, or assignment
    // from an object sharing the block, from freeing the block first.
    if (other.d)
        other.d->ref.ref();
    releaseBlock(std::exchange(d, other.d));
    return *this;
}

JSONObject &JSONObject::operator=(JSONObject &&other) noexcept
{
    // The moved-from object is left with no block.
    if (this != &other)
        releaseBlock(std::exchange(d, std::exchange(other.d, nullptr)));
    return *this;
}

JSONObject::~JSONObject()
{
    releaseBlock(d);
}

JSONMember *JSONObject::detach(qsizetype capacity)
{
    // The capacity never drops below the current member count.
    capacity = std::max(capacity, size());
    // As sole owner the object changes its block in place; realloc may move the block, and the
    // members move with it as bytes.
    if (d && d->ref.loadRelaxed() == 1) {
        if (d->capacity < capacity) {
            void *grown = ::realloc(static_cast<void *>(d), blockBytes(capacity));
            Q_CHECK_PTR(grown);
            d = static_cast<Block *>(grown);
            d->capacity = quint32(capacity);
        }
        return d->members();
    }
    // With nothing to hold, no block is made and null is returned.
    if (capacity == 0)
        return nullptr;
    // A shared or absent block is replaced by a new block with one reference holding copies of the
    // members; this object then drops its reference to the old block.
    void *memory = ::malloc(blockBytes(capacity));
    Q_CHECK_PTR(memory);
    Block *copy = new (memory) Block;
    copy->ref.storeRelaxed(1);
    copy->size = 0;
    copy->capacity = quint32(capacity);
    if (d) {
        std::uninitialized_copy_n(d->members(), d->size, copy->members());
        copy->size = d->size;
    }
    releaseBlock(std::exchange(d, copy));
    return d->members();
}

void JSONObject::insertAt(qsizetype index, JSONMember &&member)
{
    const qsizetype count = size();
    // Growing by half again keeps a run of inserts linear; a copy made to be written to
    // gets one place more.
    const bool own = d && d->ref.loadRelaxed() == 1;
    // An owned block of capacity 4 holding 4 gets room 6; capacity 8 holding 4 gets room 5, which
    // fits without realloc; a shared block of 4 becomes a new block of 5.
    const qsizetype room =
        own && d->capacity <= count ? std::max(count + 1, count + count / 2) : count + 1;
    JSONMember *data = detach(room);
    // Shifts the members from index onward up one place as bytes, leaving data[index] as raw
    // storage for the placement new; when index equals count nothing moves.
    std::memmove(memberBytes(data + index + 1), memberBytes(data + index),
                 size_t(count - index) * sizeof(JSONMember));
    new (data + index) JSONMember(std::move(member));
    ++d->size;
}

void JSONObject::removeAt(qsizetype index)
{
    // Detaches first so that a shared block is left as it is; the member is destroyed and the ones
    // after it slide down over its storage.
    JSONMember *data = detach(size());
    data[index].~JSONMember();
    std::memmove(memberBytes(data + index), memberBytes(data + index + 1),
                 size_t(size() - index - 1) * sizeof(JSONMember));
    --d->size;
}

JSONObject::JSONObject(std::initializer_list<std::pair<QString, JSONValue>> members)
{
    // Goes through fromMembers so that a literal list in any order ends up sorted.
    QList<JSONMember> list;
    list.reserve(qsizetype(members.size()));
    for (const auto &member : members)
        list.append(JSONMember{member.first, member.second});
    *this = fromMembers(std::move(list));
}

JSONObject JSONObject::fromMembers(QList<JSONMember> members)
{
    // Strictly ascending keys, which means no repeats, need no sorting; otherwise keyOrder works
    // out the order from the keys alone.
    bool strictlySorted = true;
    for (qsizetype i = 1; i < members.size() && strictlySorted; ++i)
        strictlySorted = members.at(i - 1).key < members.at(i).key;
    std::vector<qsizetype> order;
    if (strictlySorted) {
        order.resize(size_t(members.size()));
        std::iota(order.begin(), order.end(), qsizetype(0));
    } else {
        order = keyOrder(members.size(), [&](qsizetype i) -> const QString & {
            return std::as_const(members)[i].key;
        });
    }
    // Any member whose index is not in `order` stays in `members` and is destroyed with the list.
    return inKeyOrder(std::span<JSONMember>(members.data(), size_t(members.size())), order);
}

JSONObject JSONObject::inKeyOrder(std::span<JSONMember> members,
                                  const std::vector<qsizetype> &order)
{
    // Members are move-constructed one by one into a block sized for exactly `order.size()`, so
    // each index in `order` must be valid and appear once.
    JSONObject object;
    JSONMember *data = object.detach(qsizetype(order.size()));
    for (qsizetype index : order) {
        new (data + object.d->size) JSONMember(std::move(members[size_t(index)]));
        ++object.d->size;
    }
    return object;
}

JSONObject JSONObject::relocatedInKeyOrder(std::span<JSONMember> members,
                                           const std::vector<qsizetype> &order)
{
    // Members are moved by copying their bytes, not by move construction. Afterward the members
    // taken belong to the new object, and their storage in `members` must be released without
    // running destructors; the members not taken are destroyed here, so that storage holds no live
    // member.
    JSONObject object;
    JSONMember *data = object.detach(qsizetype(order.size()));
    for (qsizetype index : order)
        std::memcpy(memberBytes(data + object.d->size++), memberBytes(&members[size_t(index)]),
                    sizeof(JSONMember));
    if (order.size() < members.size()) {
        // A repeated key: the members written before its last stay behind.
        std::vector<bool> taken(members.size());
        for (qsizetype index : order)
            taken[size_t(index)] = true;
        for (size_t i = 0; i < members.size(); ++i) {
            if (!taken[i])
                members[i].~JSONMember();
        }
    }
    return object;
}

namespace {

// A stored key against a key written in the code, in QString order: inline, as the lookups of
// literal keys run for every record of every list. Every Latin-1 character is below every
// character that needs more, surrogates included, so code units compare as QString does.
int compareKey(QStringView stored, QLatin1StringView key)
{
    const qsizetype common = std::min(stored.size(), key.size());
    const char16_t *a = stored.utf16();
    const char *b = key.data();
    for (qsizetype i = 0; i < common; ++i) {
        if (const int order = int(a[i]) - int(uchar(b[i])))
            return order;
    }
    // When the shorter key matches the start of the longer, the shorter sorts first, as in
    // QString.
    return stored.size() < key.size() ? -1 : stored.size() > key.size() ? 1 : 0;
}

int compareKey(QStringView stored, QStringView key)
{
    // QStringView::compare defaults to a case-sensitive comparison by UTF-16 code units, the same
    // order that QString's operator< gives fromMembers.
    return stored.compare(key);
}

} // namespace

template <typename Key> std::pair<qsizetype, bool> JSONObject::locate(Key key) const
{
    // Binary search over the sorted members. On a miss, `low` is where the key would be inserted
    // to keep the order: "b" among "a" and "c" gives {1, false}.
    qsizetype low = 0;
    qsizetype high = size();
    const JSONMember *data = constData();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        const int order = compareKey(QStringView(data[middle].key), key);
        if (order == 0)
            return {middle, true};
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return {low, false};
}

template <typename Key> JSONObject::const_iterator JSONObject::findKey(Key key) const
{
    const auto [index, found] = locate(key);
    // Being const, lookups never reach begin(), which detaches.
    return found ? cbegin() + index : cend();
}

JSONObject::const_iterator JSONObject::constFind(QStringView key) const
{
    return findKey(key);
}

JSONObject::const_iterator JSONObject::constFind(QLatin1StringView key) const
{
    return findKey(key);
}

bool JSONObject::isAsciiKey(const char *key)
{
    return JSONDecoding::isAscii(key);
}

JSONObject::const_iterator JSONObject::constFind(const char *key) const
{
    // An ASCII key is compared byte for byte without building a QString; any other key is decoded
    // from UTF-8 first. Keys are not normalized here.
    if (isAsciiKey(key))
        return findKey(QLatin1StringView(key));
    return constFind(QString::fromUtf8(key));
}

JSONObject::iterator JSONObject::find(const QString &key)
{
    // This goes through begin(), so finding a key in a shared object detaches it even when nothing
    // is written.
    const auto [index, found] = locate(QStringView(key));
    return found ? begin() + index : end();
}

JSONValue JSONObject::value(const QString &key) const
{
    const auto it = constFind(key);
    // A missing key gives null, the same as a key that holds null.
    return it == cend() ? JSONValue() : *it;
}

JSONValue JSONObject::value(const QString &key, const JSONValue &fallback) const
{
    const auto it = constFind(key);
    return it == cend() ? fallback : *it;
}

JSONValue JSONObject::operator[](const QString &key) const
{
    return value(key);
}

JSONObject::Slot &JSONObject::Slot::operator=(const JSONValue &value)
{
    // A write through a slot inserts or replaces the member under its key in the object it refers
    // to.
    m_object->insert(m_key, value);
    return *this;
}

JSONObject::Slot &JSONObject::Slot::operator=(JSONValue &&value)
{
    m_object->insert(m_key, std::move(value));
    return *this;
}

JSONObject::Slot &JSONObject::Slot::operator=(const Slot &other)
{
    // Assigning one slot to another copies the value read from the other; this slot keeps its own
    // object and key.
    return *this = other.value();
}

JSONValue JSONObject::Slot::value() const
{
    return m_object->value(m_key);
}

JSONObject::Slot::operator JSONValue() const
{
    return value();
}

QList<QString> JSONObject::keys() const
{
    QList<QString> result;
    result.reserve(size());
    for (const JSONMember &member : members())
        result.append(member.key);
    return result;
}

QList<JSONValue> JSONObject::values() const
{
    QList<JSONValue> result;
    result.reserve(size());
    for (const JSONMember &member : members())
        result.append(member.value);
    return result;
}

// `value` is taken by value: the key or the value given may be one of this object's own
// members, which a write moves.
JSONObject::iterator JSONObject::insertValue(const QString &givenKey, JSONValue value)
{
    // The key is copied first because givenKey may be a member's own key, which the insert could
    // move or overwrite before it is used.
    QString key = givenKey;
    const qsizetype count = size();
    // Members written in key order, the common way to build one, go to the end.
    if (count == 0 || constData()[count - 1].key < key) {
        insertAt(count, JSONMember{std::move(key), std::move(value)});
        return end() - 1;
    }
    const auto [index, found] = locate(QStringView(key));
    // detach(count) keeps the capacity and only makes the block this object's own before the value
    // is replaced.
    if (found)
        detach(count)[index].value = std::move(value);
    else
        insertAt(index, JSONMember{std::move(key), std::move(value)});
    // begin() detaches, but the block is already owned here, so nothing more is copied.
    return begin() + index;
}

JSONObject::iterator JSONObject::insert(const QString &key, const JSONValue &value)
{
    return insertValue(key, value);
}

JSONObject::iterator JSONObject::insert(const QString &key, JSONValue &&value)
{
    return insertValue(key, std::move(value));
}

qsizetype JSONObject::remove(const QString &key)
{
    const auto [index, found] = locate(QStringView(key));
    // Returns how many members were removed, 0 or 1, since each key appears once in the map.
    if (!found)
        return 0;
    removeAt(index);
    return 1;
}

JSONValue JSONObject::take(const QString &key)
{
    const auto [index, found] = locate(QStringView(key));
    if (!found)
        return {};
    // The value is moved out before removeAt destroys the emptied member.
    JSONValue taken = std::move(detach(size())[index].value);
    removeAt(index);
    return taken;
}

JSONObject::iterator JSONObject::erase(const_iterator position)
{
    // The index is taken before removeAt, which may detach into a new block and leave `position`
    // pointing into the old one.
    const qsizetype index = position - cbegin();
    removeAt(index);
    return begin() + index;
}

JSONObject::iterator JSONObject::begin()
{
    // Any non-const iteration detaches, so a shared object is copied before its members can be
    // changed through the iterator.
    return iterator(detach(size()));
}

JSONObject::iterator JSONObject::end()
{
    return begin() + size();
}

bool JSONObject::operator==(const JSONObject &other) const
{
    // Objects that share members are equal without a walk; otherwise, since both maps are sorted,
    // equal objects hold equal keys at each index.
    if (sharesMembersWith(other))
        return true;
    if (size() != other.size())
        return false;
    const JSONMember *a = constData();
    const JSONMember *b = other.constData();
    for (qsizetype i = 0; i < size(); ++i) {
        if (a[i].key != b[i].key || a[i].value != b[i].value)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

DecodingError::DecodingError(const QString &description, const QString &codingPath)
    : std::runtime_error(description.toStdString()), m_description(description),
      m_codingPath(codingPath)
{
}

EncodingError::EncodingError(const QString &description)
    : std::runtime_error(description.toStdString())
{
}

// Holds text that cannot be packed into the value's own fields (see setText), with its own
// reference count.
struct JSONValue::TextBox {
    QAtomicInt ref;
    QString text;
};

// An empty array is kept as a null box pointer, so only a non-empty array allocates a box.
struct JSONValue::ArrayBox {
    QAtomicInt ref;
    Array array;
};

// A number that keeps its written digits: the nearest double for arithmetic, and the exact text
// for encoding and integer().
struct JSONValue::NumberBox {
    QAtomicInt ref;
    double number;
    QByteArray written;
};

// Every payload and its kind must fit in 16 bytes.
static_assert(sizeof(JSONValue) == 16);

JSONValue::JSONValue(std::nullptr_t) : JSONValue() {}
JSONValue::JSONValue(const QString &s) : JSONValue()
{
    // Copies and then moves, so that setText can take over the copy's reference to its data.
    setText(QString(s));
}
JSONValue::JSONValue(QString &&s) : JSONValue()
{
    setText(std::move(s));
}
JSONValue::JSONValue(const char *s) : JSONValue()
{
    setText(QString::fromUtf8(s));
}
JSONValue::JSONValue(double n) : m_number(n), m_kind(Kind::Number) {}
JSONValue::JSONValue(int n) : JSONValue(static_cast<double>(n)) {}
// n = 2^53 + 1 becomes 2^53 as a double and qint64(2^53) != n, so the value keeps
// "9007199254740993". n = 2^63 - 1 rounds to 2^63, which the >= twoTo63 test catches before a cast
// that could not hold it.
JSONValue::JSONValue(qint64 n) : JSONValue(static_cast<double>(n))
{
    // Past 2^53 not every integer is a double: such an id keeps its digits.
    if (std::fabs(m_number) >= twoTo53 && (m_number >= twoTo63 || qint64(m_number) != n))
        *this = JSONValue(m_number, QByteArray::number(n));
}
// The box starts with one reference, owned by this value.
JSONValue::JSONValue(double n, QByteArray &&written)
    : m_numberBox(new NumberBox{QAtomicInt(1), n, std::move(written)}), m_kind(Kind::WrittenNumber)
{
}
JSONValue::JSONValue(bool b) : m_bool(b), m_kind(Kind::Bool) {}
// Keys are normalized on the way in; the NormalizedKeys constructor skips that scan.
JSONValue::JSONValue(const Object &o) : m_object(normalizedKeys(o)), m_kind(Kind::Object) {}
JSONValue::JSONValue(const Array &a)
    : m_array(a.isEmpty() ? nullptr : new ArrayBox{QAtomicInt(1), a}), m_kind(Kind::Array)
{
}
JSONValue::JSONValue(Array &&a)
    : m_array(a.isEmpty() ? nullptr : new ArrayBox{QAtomicInt(1), std::move(a)}),
      m_kind(Kind::Array)
{
}
// The caller vouches that every key is already NFC; nothing is checked.
JSONValue::JSONValue(Object &&o, NormalizedKeys) : m_object(std::move(o)), m_kind(Kind::Object) {}

// m_number(0) zeroes the payload before either branch writes it. An object is copy-constructed, so
// its block gains a reference through JSONObject's own copy.
JSONValue::JSONValue(const JSONValue &other) noexcept : m_number(0)
{
    if (other.m_kind == Kind::Object) {
        new (&m_object) Object(other.m_object);
        m_kind = Kind::Object;
        return;
    }
    // Every other payload is a plain value or a pointer to shared data: its bytes and one
    // more reference.
    std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(JSONValue));
    switch (m_kind) {
    case Kind::Text:
        m_text->ref();
        break;
    case Kind::BoxedText:
        m_textBox->ref.ref();
        break;
    case Kind::Array:
        if (m_array)
            m_array->ref.ref();
        break;
    case Kind::WrittenNumber:
        m_numberBox->ref.ref();
        break;
    default:
        break;
    }
}

JSONValue &JSONValue::operator=(const JSONValue &other) noexcept
{
    if (this != &other) {
        JSONValue copy(other); // `other` may live inside this value
        // The release comes only once the copy holds its own references, so dropping this value's
        // payload cannot free data that `other` still needs.
        release();
        takeFrom(copy);
    }
    return *this;
}

JSONValue &JSONValue::operator=(JSONValue &&other) noexcept
{
    if (this != &other) {
        JSONValue taken(std::move(other));
        release();
        takeFrom(taken);
    }
    return *this;
}

void JSONValue::release() noexcept
{
    // Each kind drops the reference or object that the copy constructor added. The value is then
    // null, so a second release does nothing.
    switch (m_kind) {
    case Kind::Null:
    case Kind::Bool:
    case Kind::Number:
        break;
    case Kind::Text: {
        // Given back to a QString, which drops the reference and frees the data if last.
        const QString adopted(QString::DataPointer(m_text, const_cast<char16_t *>(textData()),
                                                   qsizetype(m_textSize)));
        break;
    }
    case Kind::BoxedText:
        // Boxes are deleted when their last reference goes.
        if (!m_textBox->ref.deref())
            delete m_textBox;
        break;
    case Kind::Object:
        m_object.~Object();
        break;
    case Kind::Array:
        if (m_array && !m_array->ref.deref())
            delete m_array;
        break;
    case Kind::WrittenNumber:
        if (!m_numberBox->ref.deref())
            delete m_numberBox;
        break;
    }
    m_number = 0;
    m_kind = Kind::Null;
}

// A QString with a heap block is packed as the block pointer, the data's offset into the block in
// UTF-16 units (at most 65535) and the length (at most 2^32 - 1). The offset lets the data start
// anywhere in its block without a copy.
void JSONValue::setText(QString &&text)
{
    QString::DataPointer &data = text.data_ptr();
    // A QString with no block (null d_ptr) is static data and cannot be reference-counted, so it
    // falls to the boxed branch.
    const quintptr block = quintptr(data.d_ptr());
    const quintptr start = quintptr(data.data());
    if (block && start >= block && (start - block) % sizeof(char16_t) == 0 &&
        (start - block) / sizeof(char16_t) <= std::numeric_limits<quint16>::max() &&
        quint64(text.size()) <= std::numeric_limits<quint32>::max()) {
        m_text = data.d_ptr();
        m_textOffset = quint16((start - block) / sizeof(char16_t));
        m_textSize = quint32(text.size());
        m_kind = Kind::Text;
        // The text's own reference becomes this value's: moved into an owner that is never
        // destroyed, rather than taken again and dropped (two atomic operations a text).
        alignas(QString) unsigned char owner[sizeof(QString)];
        // The placement QString is never destroyed, so its reference is never dropped; the move
        // leaves `text` empty.
        new (owner) QString(std::move(text));
    } else {
        // Static text (a literal, raw data) or text far into its block.
        m_textBox = new TextBox{QAtomicInt(1), std::move(text)};
        m_kind = Kind::BoxedText;
    }
}

const char16_t *JSONValue::textData() const
{
    // Rebuilds the character pointer from the block and the offset that setText stored.
    return reinterpret_cast<const char16_t *>(reinterpret_cast<const char *>(m_text) +
                                              m_textOffset * sizeof(char16_t));
}

QStringView JSONValue::textView() const
{
    if (m_kind == Kind::Text)
        return QStringView(textData(), qsizetype(m_textSize));
    // Any kind other than text gives an empty view.
    if (m_kind == Kind::BoxedText)
        return m_textBox->text;
    return {};
}

// Numbers and strings each have two storage kinds, and each pair reports one public type.
JSONValue::Type JSONValue::type() const
{
    switch (m_kind) {
    case Kind::Null:
        return Type::Null;
    case Kind::Bool:
        return Type::Bool;
    case Kind::Number:
    case Kind::WrittenNumber:
        return Type::Number;
    case Kind::Text:
    case Kind::BoxedText:
        return Type::String;
    case Kind::Object:
        return Type::Object;
    case Kind::Array:
        return Type::Array;
    }
    return Type::Null;
}

// The caller chooses the wording for strings; every other type has a fixed phrase such as "a
// number".
QString JSONValue::typeName(const QString &stringName) const
{
    switch (type()) {
    case Type::String:
        return stringName;
    case Type::Number:
        return QStringLiteral("a number");
    case Type::Bool:
        return QStringLiteral("a boolean");
    case Type::Object:
        return QStringLiteral("an object");
    case Type::Array:
        return QStringLiteral("an array");
    case Type::Null:
        return QStringLiteral("null");
    }
    return {};
}

QString JSONValue::stringValue() const
{
    if (m_kind == Kind::Text) {
        // The returned QString adopts and later drops the extra reference taken here; without it
        // the value's own reference would be given away.
        m_text->ref();
        return QString(QString::DataPointer(m_text, const_cast<char16_t *>(textData()),
                                            qsizetype(m_textSize)));
    }
    if (m_kind == Kind::BoxedText)
        return m_textBox->text;
    return {};
}

double JSONValue::numberValue() const
{
    if (m_kind == Kind::WrittenNumber)
        return m_numberBox->number;
    // Any non-number gives 0.
    return m_kind == Kind::Number ? m_number : 0;
}

std::optional<QByteArray> JSONValue::writtenNumber() const
{
    // Only a value that kept its digits has written text; a plain double gives nullopt even if it
    // came from text.
    if (m_kind == Kind::WrittenNumber)
        return m_numberBox->written;
    return std::nullopt;
}

std::optional<JSONValue> JSONValue::fromNumberText(std::string_view text)
{
    // The grammar of a JSON number, then its nearest double.
    size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
    // "-0.5e+3" passes the grammar, while "01", "1.", ".5", "1e" and "+1" each fail.
    const auto digits = [&] {
        const size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at > from;
    };
    const size_t whole = at;
    // text[whole] is read only after digits() has found at least one digit, so the index is in
    // range.
    if (!digits() || (text[whole] == '0' && at - whole > 1))
        return std::nullopt;
    if (at < text.size() && text[at] == '.' && (++at, !digits()))
        return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    // The C locale makes '.' the decimal point whatever the process locale is; the locale object
    // is made once and kept.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const double value = strtod_l(std::string(text).c_str(), nullptr, cLocale);
    // Text past the double range, such as 1e400, gives infinity and is rejected, while text too
    // small for a double gives zero and goes on.
    if (!std::isfinite(value))
        return std::nullopt;
    // JSONDecoding::number then decides whether the value must keep its digits.
    return JSONDecoding::number(text, value);
}

bool JSONValue::boolValue() const
{
    // Any non-bool gives false.
    return m_kind == Kind::Bool && m_bool;
}

JSONValue::Object JSONValue::objectValue() const
{
    // The copy shares the block; a non-object gives an empty object.
    return m_kind == Kind::Object ? m_object : Object();
}

JSONValue::Array JSONValue::arrayValue() const
{
    return m_kind == Kind::Array && m_array ? m_array->array : Array();
}

const JSONValue::Object *JSONValue::objectPointer() const
{
    return m_kind == Kind::Object ? &m_object : nullptr;
}

const JSONValue::Array *JSONValue::arrayPointer() const
{
    // An Array kind with a null box is the empty array, so a pointer to one static empty list is
    // returned; non-arrays give null.
    static const Array empty;
    if (m_kind != Kind::Array)
        return nullptr;
    return m_array ? &m_array->array : &empty;
}

std::optional<QString> JSONValue::text() const
{
    if (isString())
        return stringValue();
    // Numbers give their double's text through numberText, also for values that kept their digits:
    // 3.0 gives "3" and 2.5 gives "2.5".
    if (isNumber())
        return numberText(numberValue());
    return std::nullopt;
}

std::optional<qint64> JSONValue::integer() const
{
    // A string parses only as decimal digits with an optional sign, such as "42" or "-7", and not
    // "4.2" or " 42".
    if (isString())
        return parseInteger(stringValue());
    // The text of an integral number in range is its plain digits; every other number's text
    // has a point or an exponent, so it never parses.
    if (m_kind == Kind::Number)
        return integralValue(m_number);
    if (m_kind == Kind::WrittenNumber) {
        // The id as written, not its nearest double.
        const DecimalForm form = decimalForm(std::string_view(m_numberBox->written));
        // "1.5e3" gives digits "15" and exponent 4, padded to "1500". An exponent below the digit
        // count leaves a fraction ("1.5" has exponent 1, under 2), and one above 19 means more
        // digits than qint64 holds.
        if (form.exponent < qint64(form.digits.size()) || form.exponent > 19)
            return std::nullopt;
        std::string digits = form.digits;
        digits.resize(size_t(form.exponent), '0');
        return parseInteger((form.negative ? QStringLiteral("-") : QString()) +
                            QString::fromLatin1(digits.data(), qsizetype(digits.size())));
    }
    return std::nullopt;
}

bool JSONValue::flag() const
{
    if (isBool())
        return boolValue();
    // True, the number 1 and the string "1" count as set; any other value, including 2 or "true",
    // does not.
    return integer() == 1;
}

QString JSONValue::display() const
{
    switch (type()) {
    case Type::String:
        // Strings show as they are, numbers through numberText, bools as Yes or No, and null as an
        // em dash.
        return stringValue();
    case Type::Number:
        return numberText(numberValue());
    case Type::Bool:
        return m_bool ? QStringLiteral("Yes") : QStringLiteral("No");
    case Type::Null:
        return QStringLiteral("\u2014");
    // Arrays join each element's own display with ", ", so nested arrays flatten into the same
    // list.
    case Type::Array: {
        QStringList parts;
        for (const JSONValue &element : *arrayPointer())
            parts << element.display();
        return parts.join(QStringLiteral(", "));
    }
    case Type::Object: {
        const Object &object = *objectPointer();
        // The first of these keys that holds a string or number names the object: {"title": "A",
        // "name": 5} shows "5", because "name" is tried first. Otherwise the member count is
        // shown, such as "3 details".
        for (const char *key : {"name", "title", "description", "text"}) {
            const auto it = object.constFind(QLatin1String(key));
            if (it != object.cend() && (it->isString() || it->isNumber()))
                return *it->text();
        }
        return QString::number(object.size()) + QStringLiteral(" details");
    }
    }
    return {};
}

QList<TolvanRecord> JSONValue::records() const
{
    return TolvanRecord::records(*this);
}

QList<JSONValue> JSONValue::elements() const
{
    // An array is returned as it is; an object gives its values ordered by their keys read as
    // integers.
    if (const Array *array = arrayPointer())
        return *array;
    const Object *object = objectPointer();
    if (!object)
        return {};
    QList<std::pair<qint64, JSONValue>> keyed;
    keyed.reserve(object->size());
    for (auto it = object->cbegin(); it != object->cend(); ++it)
        keyed.append({parseInteger(it.key()).value_or(0), it.value()});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<JSONValue> result;
    result.reserve(keyed.size());
    for (auto &entry : keyed)
        result.append(std::move(entry.second));
    return result;
}

JSONValue JSONValue::operator[](const QString &key) const
{
    // The key is normalized first, so a key written in another Unicode form still finds the stored
    // NFC key.
    if (const Object *object = objectPointer())
        return object->value(normalizedText(key));
    return {};
}

JSONValue JSONValue::operator[](const char *key) const
{
    const Object *object = objectPointer();
    if (!object)
        return {};
    // Keys are kept in NFC, which an ASCII key already is; any other is normalized first.
    if (!JSONObject::isAsciiKey(key))
        return object->value(normalizedText(QString::fromUtf8(key)));
    // The ASCII path builds no QString.
    const auto found = object->constFind(key);
    return found == object->cend() ? JSONValue() : *found;
}

bool JSONValue::contains(const QString &key) const
{
    const Object *object = objectPointer();
    return object && object->contains(normalizedText(key));
}

JSONValue JSONValue::at(const QString &path) const
{
    // Parts are split on '.' and empty parts are dropped, so "a..b" and ".a.b" both reach a and
    // then b; an empty path returns this value.
    const QStringList parts = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    static const JSONValue null;
    const JSONValue *current = this;
    for (const QString &part : parts) {
        if (const Object *object = current->objectPointer()) {
            const auto it = object->constFind(normalizedText(part));
            // The walk uses pointers and copies only the final value. A missing key or a bad index
            // parks on a static null, after which any further step returns null.
            current = it == object->cend() ? &null : &*it;
        } else if (const Array *array = current->arrayPointer()) {
            const auto index = parseInteger(part);
            // An array step needs an integer index within range, as in "items.0.name"; "-1" or an
            // index past the end gives null.
            current = index && *index >= 0 && *index < array->size() ? &array->at(*index) : &null;
        } else {
            // A scalar with steps still to go gives null.
            return {};
        }
    }
    return *current;
}

JSONValue::Array *JSONValue::writableArray()
{
    if (m_kind != Kind::Array || !m_array)
        return nullptr;
    // When the box is shared, this value gets a new box of its own holding the list, and the old
    // box loses one reference.
    if (m_array->ref.loadRelaxed() != 1) {
        // The new box shares the list's data; the list copies it on the first write.
        ArrayBox *own = new ArrayBox{QAtomicInt(1), m_array->array};
        if (!m_array->ref.deref())
            delete m_array;
        m_array = own;
    }
    return &m_array->array;
}

// Written in place: a list or object this value alone holds is changed where it is, one that
// is shared is copied first (the list's or object's own copy-on-write), so each is copied at
// most once however many writes go into it.
void JSONValue::putParts(JSONValue &target, const QStringList &parts, qsizetype index,
                         const JSONValue &value, bool append)
{
    // Past the last part, the target is replaced by the whole value.
    if (index == parts.size()) {
        target = value;
        return;
    }
    const QString &head = parts.at(index);
    const bool last = index + 1 == parts.size();

    // An array target accepts only an in-range index, which recurses into that element, or, when
    // appending on the last part, exactly its size, which appends; on [a, b], "2" with putOrAppend
    // appends and "5" does not.
    if (const Array *rows = target.arrayPointer()) {
        const auto position = parseInteger(head);
        if (position && *position >= 0 && *position < rows->size()) {
            JSONValue &slot = (*target.writableArray())[*position];
            putParts(slot, parts, index + 1, value, append);
            return;
        }
        if (append && last && position && *position == rows->size()) {
            // An empty array has no box, so writableArray gives null and a one-element array
            // replaces it.
            if (Array *own = target.writableArray())
                own->append(value);
            else
                target = JSONValue(Array{value});
            return;
        }
    }

    // Any non-object that reaches here, including an array given a part it does not take, is
    // replaced by an empty object. put("a.0", v) on null makes {"a": {"0": v}}, since indices only
    // address arrays that already exist.
    if (target.m_kind != Kind::Object)
        target = JSONValue(Object{}, NormalizedKeys{});
    Object &object = target.m_object;
    const QString key = normalizedText(head);
    if (last) {
        object.insert(key, value);
        return;
    }
    // find detaches the object if it is shared; a missing step becomes an empty object that the
    // recursion fills in.
    auto child = object.find(key);
    if (child == object.end())
        child = object.insert(key, JSONValue(Object{}, NormalizedKeys{}));
    putParts(*child, parts, index + 1, value, append);
}

bool JSONValue::putPath(const QString &path, const JSONValue &value, bool append)
{
    const QStringList parts = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() > maxPathParts) {
        // Nesting that deep would overflow the stack when written or when freed.
        qWarning("JSONValue::put: refused a path of %lld parts (at most %d)",
                 static_cast<long long>(parts.size()), maxPathParts);
        // Nothing is written when the path is refused.
        return false;
    }
    JSONValue copy = value; // `value` may live inside *this
    putParts(*this, parts, 0, copy, append);
    return true;
}

bool JSONValue::put(const QString &path, const JSONValue &value)
{
    return putPath(path, value, false);
}

bool JSONValue::putOrAppend(const QString &path, const JSONValue &value)
{
    return putPath(path, value, true);
}

// ---------------------------------------------------------------------------------------------
// JSON conversion

JSONValue JSONValue::decode(const QByteArray &json)
{
    // The fast decoder's result is used when there is one; otherwise the careful decoder gives the
    // result.
    if (auto fast = JSONDecoding::decodeFast(json))
        return std::move(*fast);
    return JSONDecoding::decodeCareful(json);
}

JSONValue JSONValue::fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return JSONValue(value.toBool());
    case QJsonValue::Double: {
        // Qt keeps an integer as one: one past 2^53 keeps its digits.
        const double number = value.toDouble();
        // toInteger gives 0 for a number that is not a whole qint64, so 0 goes through the double
        // branch, which gives the same value. An integer such as 2^53 + 1 that Qt holds as an
        // integer reaches JSONValue(qint64), which keeps its digits.
        if (const qint64 whole = value.toInteger(); whole != 0 && double(whole) == number)
            return JSONValue(whole);
        return JSONValue(number);
    }
    case QJsonValue::String:
        return JSONValue(value.toString());
    case QJsonValue::Array: {
        const QJsonArray source = value.toArray();
        Array array;
        array.reserve(source.size());
        for (const QJsonValue &element : source)
            array.append(fromJson(element));
        return JSONValue(array);
    }
    case QJsonValue::Object: {
        const QJsonObject source = value.toObject();
        QList<JSONMember> members;
        members.reserve(source.size());
        for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
            QString key = it.key();
            // Keys are normalized before fromMembers sorts them.
            if (!isTriviallyNormalized(key))
                key = normalizedText(key);
            members.append(JSONMember{std::move(key), fromJson(it.value())});
        }
        Object object = Object::fromMembers(std::move(members));
        return JSONValue(std::move(object), NormalizedKeys{});
    }
    }
    return {};
}

QJsonValue JSONValue::toJson() const
{
    switch (type()) {
    case Type::String:
        return stringValue();
    case Type::Number: {
        // A kept number that is whole and fits qint64 goes out as that integer, not as its rounded
        // double.
        if (m_kind == Kind::WrittenNumber)
            if (const auto whole = integer())
                return QJsonValue(*whole);
        const double n = numberValue();
        if (!std::isfinite(n))
            throw EncodingError(QStringLiteral("A number that is not finite has no JSON form."));
        // Whole doubles in range become integers; all others stay doubles.
        if (auto whole = integralValue(n))
            return QJsonValue(*whole);
        return n;
    }
    case Type::Bool:
        return m_bool;
    case Type::Null:
        return QJsonValue(QJsonValue::Null);
    case Type::Array: {
        QJsonArray array;
        for (const JSONValue &element : *arrayPointer())
            array.append(element.toJson());
        return array;
    }
    case Type::Object: {
        QJsonObject object;
        const Object &source = *objectPointer();
        // QJsonObject keeps its own key order, so the order of insertion does not matter.
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            object.insert(it.key(), it.value().toJson());
        return object;
    }
    }
    return {};
}

void JSONValue::encodeInto(QByteArray &out) const
{
    // The output is compact, with no whitespace between tokens.
    switch (type()) {
    case Type::String:
        appendString(out, textView());
        break;
    case Type::Number:
        // Kept digits go out exactly as held: 9007199254740993 stays so, where its double would
        // give ...992.
        if (m_kind == Kind::WrittenNumber)
            out += m_numberBox->written;
        else
            appendNumber(out, m_number);
        break;
    case Type::Bool:
        out += m_bool ? "true" : "false";
        break;
    case Type::Null:
        out += "null";
        break;
    case Type::Array: {
        out += '[';
        bool first = true;
        for (const JSONValue &element : *arrayPointer()) {
            if (!first)
                out += ',';
            first = false;
            element.encodeInto(out);
        }
        out += ']';
        break;
    }
    case Type::Object: {
        out += '{';
        const Object &source = *objectPointer();
        // Members come out in the map's sorted key order, so two objects built from the same
        // members in different orders encode alike.
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            if (it != source.cbegin())
                out += ',';
            appendString(out, it.key());
            out += ':';
            it.value().encodeInto(out);
        }
        out += '}';
        break;
    }
    }
}

QByteArray JSONValue::encode() const
{
    QByteArray out;
    encodeInto(out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Equality and hashing

namespace {
// The number a value holds, as the decimal it was written as: its digits where it kept them,
// else its double's own text.
DecimalForm writtenForm(const JSONValue &number)
{
    // The double 2.5 has the text "2.5", which gives digits "25" and exponent 1; a kept "2.50"
    // gives the same form.
    if (const auto written = number.writtenNumber())
        return decimalForm(std::string_view(written->constData(), size_t(written->size())));
    const QByteArray own = doubleText(number.numberValue());
    return decimalForm(std::string_view(own.constData(), size_t(own.size())));
}
} // namespace

template <JSONValue::Equality how> bool JSONValue::equals(const JSONValue &other) const
{
    // Values of different public types are never equal; the two storage kinds of one type do
    // compare with each other.
    if (type() != other.type())
        return false;
    switch (type()) {
    case Type::String: {
        const QStringView a = textView();
        const QStringView b = other.textView();
        if (a == b)
            return true;
        // Differing code units cannot be canonically equal when neither side changes under NFC, so
        // NFC is computed only when one side might.
        if (how == Equality::Exact || (isTriviallyNormalized(a) && isTriviallyNormalized(b)))
            return false;
        return normalizedText(stringValue()) == normalizedText(other.stringValue());
    }
    case Type::Number:
        // Two plain doubles compare by value under every kind of equality.
        if (m_kind == Kind::Number && other.m_kind == Kind::Number)
            return m_number == other.m_number;
        // Code unit for code unit, the digits as written count too.
        if (how == Equality::Exact && writtenNumber() != other.writtenNumber())
            return false;
        // A kept "9007199254740993" and the double 2^53 have the same nearest double, so canonical
        // equality holds. AsWritten compares the digits "9007199254740993" with "9007199254740992"
        // and fails.
        if (how == Equality::AsWritten)
            return writtenForm(*this) == writtenForm(other);
        return numberValue() == other.numberValue();
    case Type::Bool:
        return m_bool == other.m_bool;
    case Type::Null:
        return true;
    case Type::Array: {
        const Array *a = arrayPointer();
        const Array *b = other.arrayPointer();
        // The same list, or two empty arrays sharing the static empty list, are equal without a
        // walk; otherwise the elements are compared in order with the same kind of equality.
        if (a == b)
            return true;
        return std::equal(a->cbegin(), a->cend(), b->cbegin(), b->cend(),
                          [](const JSONValue &x, const JSONValue &y) { return x.equals<how>(y); });
    }
    case Type::Object: {
        // Keys are stored in NFC and the map is sorted, so equal objects walk in step.
        const Object *a = objectPointer();
        const Object *b = other.objectPointer();
        if (a == b || a->sharesMembersWith(*b))
            return true;
        if (a->size() != b->size())
            return false;
        for (auto i = a->cbegin(), j = b->cbegin(); i != a->cend(); ++i, ++j) {
            // Keys are compared code unit for code unit under every kind, since both sides are
            // already NFC.
            if (i.key() != j.key() || !i.value().template equals<how>(j.value()))
                return false;
        }
        return true;
    }
    }
    return false;
}

bool JSONValue::operator==(const JSONValue &other) const
{
    return equals<Equality::Canonical>(other);
}

bool JSONValue::isSameAs(const JSONValue &other) const
{
    return equals<Equality::Exact>(other);
}

bool JSONValue::sameAsWritten(const JSONValue &other) const
{
    return equals<Equality::AsWritten>(other);
}

std::optional<qint64> JSONValue::parseInteger(const QString &text)
{
    QStringView view(text);
    bool negative = false;
    // A leading '+' is accepted too; a sign alone or an empty string fails.
    if (!view.isEmpty() && (view.front() == u'+' || view.front() == u'-')) {
        negative = view.front() == u'-';
        view = view.mid(1);
    }
    if (view.isEmpty())
        return std::nullopt;
    // The positive limit is 9223372036854775807. After 922337203685477580, a digit 7 passes the
    // test and 8 fails, so overflow is caught before it happens. The negative limit is one more,
    // so "-9223372036854775808" parses.
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    quint64 value = 0;
    for (QChar c : view) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        const quint64 digit = u - u'0';
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative)
        return value == (quint64(1) << 63) ? std::numeric_limits<qint64>::min()
                                           : -static_cast<qint64>(value);
    return static_cast<qint64>(value);
}

namespace {
template <bool asWritten> size_t hashValue(const JSONValue &value, size_t seed)
{
    // Mixing in the type gives values of different types different starting seeds.
    const size_t caseSeed = qHashMulti(seed, static_cast<int>(value.type()));
    switch (value.type()) {
    case JSONValue::Type::String:
        // Strings hash in NFC, so canonically equal strings hash alike, as operator== needs.
        return qHash(normalizedText(value.stringValue()), caseSeed);
    case JSONValue::Type::Number:
        if constexpr (asWritten) {
            // Digits kept are never a double's own text, so they hash apart from every double.
            if (const auto written = value.writtenNumber()) {
                const DecimalForm form =
                    decimalForm(std::string_view(written->constData(), size_t(written->size())));
                return qHashMulti(
                    caseSeed, form.negative, form.exponent,
                    QByteArrayView(form.digits.data(), qsizetype(form.digits.size())));
            }
        }
        // Without asWritten, a kept number hashes by its double, alongside every value that
        // operator== equates it with.
        return hashNumber(value.numberValue(), caseSeed);
    case JSONValue::Type::Bool:
        return qHash(value.boolValue(), caseSeed);
    case JSONValue::Type::Null:
        return caseSeed;
    case JSONValue::Type::Array: {
        const JSONValue::Array *array = value.arrayPointer();
        size_t h = qHash(array->size(), caseSeed);
        // Each element's hash seeds the next, so element order changes the result.
        for (const JSONValue &element : *array)
            h = hashValue<asWritten>(element, h);
        return h;
    }
    case JSONValue::Type::Object: {
        // The map is sorted by its (NFC) keys, so walking it is already independent of the
        // order in which members were written.
        const JSONValue::Object *object = value.objectPointer();
        size_t h = qHash(object->size(), caseSeed);
        // Each key is mixed in before its value.
        for (auto it = object->cbegin(); it != object->cend(); ++it)
            h = hashValue<asWritten>(it.value(), qHash(it.key(), h));
        return h;
    }
    }
    return caseSeed;
}
} // namespace

size_t qHash(const JSONValue &value, size_t seed)
{
    // The hash that matches operator==.
    return hashValue<false>(value, seed);
}

size_t qHashAsWritten(const JSONValue &value, size_t seed)
{
    // Pairs with sameAsWritten: kept digits hash by their decimal form.
    return hashValue<true>(value, seed);
}

// ---------------------------------------------------------------------------------------------
// Numbers as written

JSONValue JSONDecoding::number(std::string_view text, double value)
{
    // Fifteen significant digits or fewer, below 2^53 and not subnormal: the double's own text
    // is the same number (fewer than 16 characters hold at most 15 digits).
    if (value == 0) {
        // A zero as written, else a number too small for a double: it keeps its digits, as
        // every other number a double cannot give back does.
        const auto mantissa =
            std::find_if(text.begin(), text.end(), [](char c) { return c == 'e' || c == 'E'; });
        // "0.000e5" has no nonzero digit before its exponent and gives a plain 0; "1e-400" reads
        // as 0 but keeps its text.
        if (std::none_of(text.begin(), mantissa, [](char c) { return c >= '1' && c <= '9'; }))
            return JSONValue(value);
        return JSONDecodingAccess::writtenNumber(value,
                                                 QByteArray(text.data(), qsizetype(text.size())));
    }
    const double size = std::fabs(value);
    // The fast paths apply only for magnitudes from DBL_MIN up to, but not including, 2^53;
    // subnormals and larger values skip them. "3.14" is plain at once.
    const bool plainRange = size < twoTo53 && size >= DBL_MIN;
    if (plainRange && text.size() < 16)
        return JSONValue(value);
    if (plainRange) {
        int significant = 0;
        bool started = false;
        for (const char c : text) {
            if (c == 'e' || c == 'E')
                break;
            started = started || (c >= '1' && c <= '9');
            // Counts digits from the first nonzero one up to any exponent, trailing zeros
            // included: "0.00123400" counts 6.
            significant += started && c >= '0' && c <= '9';
        }
        if (significant <= 15)
            return JSONValue(value);
        // Most often written as the double's own shortest text (a coordinate's 17 digits).
        char own[32];
        const auto whole = integralValue(value);
        // to_chars without a format writes the shortest text that reads back as the same double,
        // so a number written that way matches and needs no kept digits.
        const auto [end, error] = whole ? std::to_chars(own, own + sizeof own, *whole)
                                        : std::to_chars(own, own + sizeof own, value);
        if (error == std::errc() && std::string_view(own, size_t(end - own)) == text)
            return JSONValue(value);
    }
    // This last test compares numbers, not spelling. "12345678901234567" reads as
    // 12345678901234568, whose form differs, so its digits are kept; "1.0000000000000000" has the
    // same form as 1 and stays plain.
    if (decimalForm(text) == decimalForm(std::string_view(doubleText(value))))
        return JSONValue(value);
    return JSONDecodingAccess::writtenNumber(value,
                                             QByteArray(text.data(), qsizetype(text.size())));
}
