#pragma once

#include <QAtomicInt>
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class TolvanRecord;

// A failure to read JSON into our types. `codingPath` names where in the document it happened
// (dotted, e.g. "data.3"), empty at the top level.
class DecodingError : public std::runtime_error {
public:
    DecodingError(const QString &description, const QString &codingPath = {});
    QString description() const { return m_description; }
    QString codingPath() const { return m_codingPath; }

private:
    QString m_description;
    QString m_codingPath;
};

// A value with no JSON form (a NaN or infinite number).
class EncodingError : public std::runtime_error {
public:
    explicit EncodingError(const QString &description);
};

class JSONValue;
struct JSONMember;
class JSONObject;

// Walks an object's members in key order; `*it` is the value, as a map's iterator gives.
template <bool Const> class JSONMemberIterator {
    using Member = std::conditional_t<Const, const JSONMember, JSONMember>;
    using Value = std::conditional_t<Const, const JSONValue, JSONValue>;

public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = JSONValue;
    using difference_type = qsizetype;
    using pointer = Value *;
    using reference = Value &;

    JSONMemberIterator() = default;
    explicit JSONMemberIterator(Member *member) : m_member(member) {}
    // Any iterator is also a const one.
    operator JSONMemberIterator<true>() const requires(!Const)
    {
        return JSONMemberIterator<true>(m_member);
    }

    const QString &key() const { return m_member->key; }
    Value &value() const { return m_member->value; }
    Value &operator*() const { return m_member->value; }
    Value *operator->() const { return &m_member->value; }
    JSONMemberIterator &operator++()
    {
        ++m_member;
        return *this;
    }
    JSONMemberIterator operator++(int)
    {
        auto old = *this;
        ++m_member;
        return old;
    }
    JSONMemberIterator &operator--()
    {
        --m_member;
        return *this;
    }
    JSONMemberIterator operator--(int)
    {
        auto old = *this;
        --m_member;
        return old;
    }
    JSONMemberIterator operator+(qsizetype n) const { return JSONMemberIterator(m_member + n); }
    JSONMemberIterator operator-(qsizetype n) const { return JSONMemberIterator(m_member - n); }
    qsizetype operator-(const JSONMemberIterator &other) const { return m_member - other.m_member; }
    bool operator==(const JSONMemberIterator &other) const = default;

private:
    Member *m_member = nullptr;
};

// The members of a JSON object with a map's interface: one flat list sorted by key (in QString
// order, the order a QMap keeps), implicitly shared. An object of n members is one allocation
// (a header and the members, held through one pointer), a copy is a reference-count increment
// and a lookup a binary search. Writes keep the order; a key written twice keeps the last
// value. Keys are stored as given: JSONValue is what keeps them in NFC. An insert may move
// every member, so, as with a list, iterators do not outlive one, and `operator[]` hands out
// no reference at all.
class JSONObject {
public:
    // What `operator[]` gives on an object that may be written: read, it is the member's value
    // (null when missing); assigned to, it inserts. It holds no reference into the members, so
    // `o["c"] = o["b"]` reads "b" whole before "c" goes in.
    class Slot {
    public:
        Slot(const Slot &) = default;
        Slot &operator=(const JSONValue &value);
        Slot &operator=(JSONValue &&value);
        Slot &operator=(const Slot &other);
        JSONValue value() const;
        operator JSONValue() const;

    private:
        friend class JSONObject;
        Slot(JSONObject *object, const QString &key) : m_object(object), m_key(key) {}
        JSONObject *m_object;
        QString m_key;
    };

    using const_iterator = JSONMemberIterator<true>;
    using iterator = JSONMemberIterator<false>;
    using ConstIterator = const_iterator;
    using Iterator = iterator;
    using key_type = QString;
    using mapped_type = JSONValue;
    using size_type = qsizetype;

    JSONObject() = default;
    JSONObject(const JSONObject &other) noexcept;
    JSONObject(JSONObject &&other) noexcept : d(std::exchange(other.d, nullptr)) {}
    JSONObject &operator=(const JSONObject &other) noexcept;
    JSONObject &operator=(JSONObject &&other) noexcept;
    ~JSONObject();
    JSONObject(std::initializer_list<std::pair<QString, JSONValue>> members);
    // Takes members in any order; a repeated key keeps its last value.
    static JSONObject fromMembers(QList<JSONMember> members);
    // The positions of `count` members in key order, keeping of a repeated key only the last
    // written; `keyAt(i)` gives the key of the member at position i.
    template <typename KeyAt> static std::vector<qsizetype> keyOrder(qsizetype count, KeyAt keyAt);

    qsizetype size() const;
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return size() == 0; }
    void clear() { *this = JSONObject(); }

    bool contains(const QString &key) const { return constFind(key) != cend(); }
    bool contains(QLatin1StringView key) const { return constFind(key) != cend(); }
    JSONValue value(const QString &key) const;
    JSONValue value(const QString &key, const JSONValue &fallback) const;
    JSONValue operator[](const QString &key) const;
    Slot operator[](const QString &key) { return Slot(this, key); }
    QList<QString> keys() const;
    QList<JSONValue> values() const;

    const_iterator constFind(const QString &key) const { return constFind(QStringView(key)); }
    const_iterator constFind(QLatin1StringView key) const;
    const_iterator constFind(QStringView key) const;
    // A key written in the code: found without making a QString when it is ASCII (as every
    // such key is); other text is read as UTF-8 and looked up as given.
    const_iterator constFind(const char *key) const;
    static bool isAsciiKey(const char *key);
    const_iterator find(const QString &key) const { return constFind(key); }
    iterator find(const QString &key);

    iterator insert(const QString &key, const JSONValue &value);
    iterator insert(const QString &key, JSONValue &&value);
    // Removes the member; returns how many were removed (0 or 1).
    qsizetype remove(const QString &key);
    JSONValue take(const QString &key);
    iterator erase(const_iterator position);

    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator cbegin() const;
    const_iterator cend() const;
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }
    iterator begin();
    iterator end();

    // Members in key order.
    std::span<const JSONMember> members() const;

    bool operator==(const JSONObject &other) const;
    bool operator!=(const JSONObject &other) const { return !(*this == other); }
    // Whether both are copies of one member list, which makes them equal without a walk.
    bool sharesMembersWith(const JSONObject &other) const { return d == other.d; }

private:
    friend struct JSONDecodingAccess;
    struct Block;
    // Where `key` is or would go, and whether it is there.
    template <typename Key> std::pair<qsizetype, bool> locate(Key key) const;
    template <typename Key> const_iterator findKey(Key key) const;
    iterator insertValue(const QString &key, JSONValue value);
    // The members at the positions of `order` (moved), which names them in key order.
    static JSONObject inKeyOrder(std::span<JSONMember> members,
                                 const std::vector<qsizetype> &order);
    // The same from members taken over as bytes: afterwards none of `members` is alive (each
    // moved into the object, or destroyed when `order` leaves it out).
    static JSONObject relocatedInKeyOrder(std::span<JSONMember> members,
                                          const std::vector<qsizetype> &order);
    static size_t blockBytes(qsizetype capacity);
    static void releaseBlock(Block *block) noexcept;
    const JSONMember *constData() const;
    // The members, this object's own (copied if shared), with room for `capacity`.
    JSONMember *detach(qsizetype capacity);
    void insertAt(qsizetype index, JSONMember &&member);
    void removeAt(qsizetype index);

    Block *d = nullptr; // none when empty
};

// The one dynamic value of the client. A value type: copies never share changes.
class JSONValue {
public:
    // Order matters: it is the case index fed to the hash.
    enum class Type { String = 0, Number = 1, Bool = 2, Object = 3, Array = 4, Null = 5 };

    JSONValue(const JSONValue &other) noexcept;
    JSONValue(JSONValue &&other) noexcept;
    JSONValue &operator=(const JSONValue &other) noexcept;
    JSONValue &operator=(JSONValue &&other) noexcept;
    ~JSONValue();

    // Keys are kept in Unicode NFC (the constructor, lookups and writes normalise them), so
    // canonically equivalent keys name one member; values keep their text as written and
    // compare and hash canonically.
    using Object = JSONObject;
    using Array = QList<JSONValue>;

    JSONValue(); // null
    JSONValue(std::nullptr_t);
    JSONValue(const QString &s);
    JSONValue(QString &&s);
    JSONValue(const char *s);
    JSONValue(double n);
    JSONValue(int n);
    JSONValue(qint64 n);
    JSONValue(bool b);
    JSONValue(const Object &o);
    JSONValue(const Array &a);
    JSONValue(Array &&a);

    // A JSON number as written ("1234567890123456789", "0.1", "1e21"); none when the text is
    // no JSON number. A number a double cannot give back (it would be encoded with other
    // digits) keeps the digits as written for its encoding; see `writtenNumber`.
    static std::optional<JSONValue> fromNumberText(std::string_view text);

    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    bool isString() const { return type() == Type::String; }
    bool isNumber() const { return type() == Type::Number; }
    bool isBool() const { return type() == Type::Bool; }
    bool isObject() const { return type() == Type::Object; }
    bool isArray() const { return type() == Type::Array; }
    // The kind of value as a message names it: "a number", "a boolean", "an object",
    // "an array", "null", and `stringName` for a string (readers differ on "a string" or
    // "text").
    QString typeName(const QString &stringName = QStringLiteral("a string")) const;

    // Raw payloads; each returns an empty/zero value for another case.
    QString stringValue() const;
    double numberValue() const;
    bool boolValue() const;
    Object objectValue() const;
    Array arrayValue() const;
    // The digits of a number that came as a double cannot hold them (an id past 2^53,
    // "123.00000000000000001"), as written; none for any other value. Such a number is
    // encoded with them and its `integer` is read from them; it compares, hashes and displays
    // as its double.
    std::optional<QByteArray> writtenNumber() const;
    // Borrowed views of the payload without a copy; null for another case. Valid while this
    // value is alive and unchanged.
    const Object *objectPointer() const;
    const Array *arrayPointer() const;

    std::optional<QString> text() const;
    std::optional<qint64> integer() const;
    QString display() const;
    // The flag reading of server data: JSON true, or any value whose integer reading is 1 (so
    // 1 and "1" count; false, 0, null, "true" and a missing value do not).
    bool flag() const;
    QList<TolvanRecord> records() const;
    QList<JSONValue> elements() const;

    // Member by key; null when missing or when this is not an object.
    JSONValue operator[](const QString &key) const;
    JSONValue operator[](const char *key) const;
    bool contains(const QString &key) const;

    JSONValue at(const QString &path) const;
    // Writes at a dotted path. A path of more than `maxPathParts` parts is refused: the value
    // stays as it was and the result is false. Each list and object on the path is copied
    // only while it is shared, so a run of writes into one value copies each of them once.
    bool put(const QString &path, const JSONValue &value);
    // The same, and a last part that is the place just past the end of a list appends there.
    bool putOrAppend(const QString &path, const JSONValue &value);
    static constexpr int maxPathParts = 256;

    // JSON conversion. `decode` takes any JSON text, including a top-level scalar or null,
    // and throws DecodingError. `encode`/`toJson` throw EncodingError for non-finite numbers.
    static JSONValue decode(const QByteArray &json);
    static JSONValue fromJson(const QJsonValue &value);
    QJsonValue toJson() const;
    QByteArray encode() const;

    // Texts compare canonically (NFC), so a text and its decomposed spelling are equal.
    bool operator==(const JSONValue &other) const;
    bool operator!=(const JSONValue &other) const { return !(*this == other); }
    // Equal code unit for code unit: whether anything changed at all. Cheaper than `==` on
    // texts that differ, which that normalises.
    bool isSameAs(const JSONValue &other) const;
    // As `==`, but two numbers are equal only when their digits as written are one number
    // (1234567890123456789 and 1234567890123456768 differ, though one double holds both;
    // 100 and 100.0 do not). For telling records apart, where a rounded number is another.
    bool sameAsWritten(const JSONValue &other) const;

    // Strict integer parsing shared by every reader of identifiers: optional sign, ASCII
    // digits only, fits in 64 bits.
    static std::optional<qint64> parseInteger(const QString &text);

private:
    friend struct JSONDecodingAccess;
    struct NormalizedKeys {};
    JSONValue(Object &&o, NormalizedKeys); // keys already in NFC
    // The list held, this value's own to change (the box copied if shared); none for an empty
    // list or another case.
    Array *writableArray();
    bool putPath(const QString &path, const JSONValue &value, bool append);
    static void putParts(JSONValue &target, const QStringList &parts, qsizetype index,
                         const JSONValue &value, bool append);
    void encodeInto(QByteArray &out) const;

    // Sixteen bytes: a list of a million values is sixteen megabytes. A text is held as its
    // QString's shared data, its place in that data and its size (one reference, no block of
    // its own) when it fits those fields, else in a shared box; a list in a shared box (lists
    // are never changed in place); an object as itself, one pointer.
    // A number that a double cannot give back is held with its digits in a shared box.
    enum class Kind : quint8 { Null, Bool, Number, Text, BoxedText, Object, Array, WrittenNumber };
    struct TextBox;
    struct ArrayBox;
    struct NumberBox;
    JSONValue(double n, QByteArray &&written); // digits that `n` does not give back
    void setText(QString &&text);
    const char16_t *textData() const;
    QStringView textView() const;
    enum class Equality : quint8 { Exact, Canonical, AsWritten };
    template <Equality how> bool equals(const JSONValue &other) const;
    void release() noexcept;
    void takeFrom(JSONValue &other) noexcept;

    union {
        double m_number;
        bool m_bool;
        QTypedArrayData<char16_t> *m_text;
        TextBox *m_textBox;
        ArrayBox *m_array; // none for an empty list
        NumberBox *m_numberBox;
        Object m_object;
    };
    quint32 m_textSize = 0;
    quint16 m_textOffset = 0; // code units from m_text to the first of the text
    Kind m_kind = Kind::Null;
};

// Inline: values are made, moved and dropped by the thousand when a reply is read.
inline JSONValue::JSONValue() : m_number(0) {}

inline JSONValue::JSONValue(JSONValue &&other) noexcept : m_number(0)
{
    takeFrom(other);
}

inline JSONValue::~JSONValue()
{
    if (m_kind > Kind::Number) // null, a flag or a number holds nothing
        release();
}

// Moves `other`'s payload into this null value and leaves `other` null. Every payload is
// relocatable (an object is one pointer), so it moves as bytes.
inline void JSONValue::takeFrom(JSONValue &other) noexcept
{
    std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(JSONValue));
    other.m_number = 0;
    other.m_textSize = 0;
    other.m_textOffset = 0;
    other.m_kind = Kind::Null;
}

struct JSONMember {
    QString key;
    JSONValue value;
};

Q_DECLARE_TYPEINFO(JSONValue, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(JSONMember, Q_RELOCATABLE_TYPE);

template <typename KeyAt> std::vector<qsizetype> JSONObject::keyOrder(qsizetype count, KeyAt keyAt)
{
    // Each key is compared many times while sorting; its first eight code units are kept
    // beside its position, so most comparisons never reach the text itself (in a wide object
    // nearly every such reach misses the cache). A shorter key pads with zeros, which keeps
    // the order: heads that differ order as the whole keys do.
    struct Entry {
        quint64 head[2];
        qsizetype index;
    };
    std::vector<Entry> entries(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        const QString &key = keyAt(i);
        Entry &entry = entries[static_cast<size_t>(i)];
        for (qsizetype u = 0; u < 8; ++u)
            entry.head[u / 4] = (entry.head[u / 4] << 16) | (u < key.size() ? key[u].unicode() : 0);
        entry.index = i;
    }
    const auto sameHead = [](const Entry &a, const Entry &b) {
        return a.head[0] == b.head[0] && a.head[1] == b.head[1];
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        return keyAt(a.index) < keyAt(b.index);
    });
    // Of a run of equal keys the last written stays.
    std::vector<qsizetype> kept;
    kept.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && sameHead(entries[i], entries[i + 1]) &&
            keyAt(entries[i].index) == keyAt(entries[i + 1].index))
            continue;
        kept.push_back(entries[i].index);
    }
    return kept;
}

struct alignas(alignof(JSONMember)) JSONObject::Block {
    QAtomicInt ref;
    quint32 size;
    quint32 capacity;
    JSONMember *members() { return reinterpret_cast<JSONMember *>(this + 1); }
};

inline qsizetype JSONObject::size() const
{
    return d ? qsizetype(d->size) : 0;
}
inline const JSONMember *JSONObject::constData() const
{
    return d ? d->members() : nullptr;
}
inline std::span<const JSONMember> JSONObject::members() const
{
    return {constData(), size_t(size())};
}
inline JSONObject::const_iterator JSONObject::cbegin() const
{
    return const_iterator(constData());
}
inline JSONObject::const_iterator JSONObject::cend() const
{
    return const_iterator(constData() + size());
}

size_t qHash(const JSONValue &value, size_t seed = 0);
// Agrees with `sameAsWritten`: a number whose digits a double cannot give back hashes by them.
size_t qHashAsWritten(const JSONValue &value, size_t seed = 0);

template <> struct std::hash<JSONValue> {
    size_t operator()(const JSONValue &value) const noexcept { return qHash(value); }
};

Q_DECLARE_METATYPE(JSONValue)
