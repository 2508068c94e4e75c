#include "core/JSONDecoding.h"
#include "core/TextNormalization.h"

#include <QHash>
#include <QMutex>

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool JSONDecoding::isAscii(std::string_view text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; p < end; ++p) {
        if (static_cast<unsigned char>(*p) & 0x80)
            return false;
    }
    return true;
}

namespace {

// UTF-16 from UTF-8 that simdjson has already checked; returns the units written.
qsizetype toUtf16(std::string_view text, char16_t *out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    char16_t *o = out;
    while (p < end) {
        // Runs of ASCII, most of a reply's text, sixteen or eight bytes at a time.
#if defined(__SSE2__)
        for (; end - p >= 16; p += 16, o += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            if (_mm_movemask_epi8(bytes))
                break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8), _mm_unpackhi_epi8(bytes, zero));
        }
#endif
        for (quint64 word; end - p >= 8; p += 8, o += 8) {
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            for (int i = 0; i < 8; ++i)
                o[i] = char16_t(p[i]);
        }
        if (p == end)
            break;
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            p += 1;
        } else if (c < 0xe0) {
            *o++ = char16_t(((c & 0x1f) << 6) | (p[1] & 0x3f));
            p += 2;
        } else if (c < 0xf0) {
            *o++ = char16_t(((c & 0x0f) << 12) | ((p[1] & 0x3f) << 6) | (p[2] & 0x3f));
            p += 3;
        } else {
            const char32_t cp =
                ((c & 0x07) << 18) | ((p[1] & 0x3f) << 12) | ((p[2] & 0x3f) << 6) | (p[3] & 0x3f);
            *o++ = QChar::highSurrogate(cp);
            *o++ = QChar::lowSurrogate(cp);
            p += 4;
        }
    }
    return o - out;
}

QString toQString(std::string_view text)
{
    const auto size = qsizetype(text.size());
    return JSONDecoding::isAscii(text) ? QString::fromLatin1(text.data(), size)
                                       : JSONDecoding::fromCheckedUtf8(text.data(), size);
}

// The texts of a reply's values, many to one allocation: each value is a QString over its
// slice of a shared block, ended by a '\0' as every QString's data is. A value written to
// later detaches as any shared QString does; a value kept keeps only its block alive.
// A block is given, when it is made, a reference for every text it could hold (each takes at
// least its ending '\0'), so handing one out costs no atomic operation; those not handed out
// are given back together when the block is left.
class TextBlocks {
public:
    TextBlocks() = default;
    TextBlocks(const TextBlocks &) = delete;
    TextBlocks &operator=(const TextBlocks &) = delete;
    ~TextBlocks() { leaveBlock(); }

    QString text(std::string_view raw)
    {
        // UTF-16 never takes more units than UTF-8 takes bytes.
        const size_t room = raw.size() + 1;
        if (room > blockUnits / 16)
            return toQString(raw);
        if (room > m_free)
            startBlock();
        const qsizetype size = toUtf16(raw, m_next);
        m_next[size] = u'\0';
        --m_unclaimed;
        QString text(QString::DataPointer(m_block.data_ptr().d_ptr(), m_next, size));
        m_next += size + 1;
        m_free -= size_t(size) + 1;
        return text;
    }

private:
    void startBlock()
    {
        leaveBlock();
        m_block = QString(blockUnits, Qt::Uninitialized);
        // Its data is written in place while shared: asked through QString, that would copy it.
        m_next = m_block.data_ptr().data();
        m_block.data_ptr().d_ptr()->ref_.fetchAndAddOrdered(int(blockUnits));
        m_unclaimed = int(blockUnits);
        m_free = blockUnits;
    }

    // The block keeps its own reference until `m_block` lets it go, so this never frees it.
    void leaveBlock()
    {
        if (m_unclaimed > 0)
            m_block.data_ptr().d_ptr()->ref_.fetchAndAddOrdered(-m_unclaimed);
        m_unclaimed = 0;
    }

    static constexpr size_t blockUnits = 16384;
    QString m_block; // never written through: its slices share it
    char16_t *m_next = nullptr;
    size_t m_free = 0;
    int m_unclaimed = 0; // references taken for texts not yet handed out
};

QString normalized(QString text)
{
    if (!TextNormalization::isTriviallyNormalized(text))
        text = TextNormalization::nfc(text);
    return text;
}

// Keys that records repeat, kept for as long as the program runs and handed out as raw data:
// a QString without a reference count, so the thousands of records that repeat a key copy and
// drop it without an atomic operation each, on whichever thread. A server names only so many
// keys; past the bounds (many keys, long ones) keys are made per reply as before. With `add`
// false, only a key already kept is given.
std::optional<QString> lastingKey(std::string_view raw, bool add)
{
    static constexpr qsizetype maxCount = 4096;
    static constexpr size_t maxBytes = 64;
    if (raw.empty() || raw.size() > maxBytes)
        return std::nullopt;
    struct Kept {
        QMutex mutex;
        QHash<QByteArray, QString> keys; // never shrinks: their data is handed out
    };
    static Kept *const kept = new Kept; // never freed: values may outlive static destructors
    const QMutexLocker lock(&kept->mutex);
    const QByteArray bytes = QByteArray::fromRawData(raw.data(), qsizetype(raw.size()));
    auto it = kept->keys.constFind(bytes);
    if (it == kept->keys.cend()) {
        if (!add || kept->keys.size() >= maxCount)
            return std::nullopt;
        it = kept->keys.insert(QByteArray(raw.data(), qsizetype(raw.size())),
                               normalized(toQString(raw)));
    }
    return QString::fromRawData(it->constData(), it->size());
}

// Whether two runs of `size` bytes are equal: for keys, mostly short, which a call to memcmp
// costs more to compare than this.
bool sameBytes(const char *a, const char *b, size_t size)
{
    for (; size >= 8; a += 8, b += 8, size -= 8) {
        quint64 x;
        quint64 y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    for (; size > 0; ++a, ++b, --size) {
        if (*a != *b)
            return false;
    }
    return true;
}

bool isLasting(const QString &key)
{
    return !key.data_ptr().isMutable();
}

// The texts of a reply's numbers, in the order they were written, from simdjson's index of
// where each value starts: its tape holds a number's value, not how it was written.
class NumberTexts {
public:
    NumberTexts() = default;
    NumberTexts(const char *input, size_t size, const uint32_t *starts, uint32_t count)
        : m_input(input), m_size(size), m_starts(starts), m_count(count)
    {
    }

    // The next number's place is passed over unread.
    void skip() { ++m_skipped; }
    // The next number's text; empty when the index does not hold it (`lost` then says so).
    std::string_view next()
    {
        for (; m_at < m_count; ++m_at) {
            const size_t start = m_starts[m_at];
            if (start >= m_size)
                break;
            const char c = m_input[start];
            if (c != '-' && (c < '0' || c > '9'))
                continue;
            if (m_skipped > 0) {
                --m_skipped;
                continue;
            }
            ++m_at;
            size_t end = m_at < m_count ? std::min<size_t>(m_starts[m_at], m_size) : m_size;
            while (end > start &&
                   JSONDecoding::skipSpace(m_input + end - 1, m_input + end) != m_input + end - 1)
                --end;
            return {m_input + start, end - start};
        }
        m_lost = true;
        return {};
    }
    bool lost() const { return m_lost; }
    void lose() { m_lost = true; }

private:
    const char *m_input = nullptr;
    size_t m_size = 0;
    const uint32_t *m_starts = nullptr;
    uint32_t m_count = 0;
    uint32_t m_at = 0;
    qsizetype m_skipped = 0;
    bool m_lost = false;
};

class Builder {
public:
    explicit Builder(NumberTexts numbers = {}) : m_numbers(numbers) {}
    // Whether a number's text could not be found: the reply is then read another way.
    bool lostNumbers() const { return m_numbers.lost(); }

    JSONValue build(simdjson::dom::element element)
    {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
        case Type::NULL_VALUE:
            return {};
        case Type::BOOL:
            return JSONValue(bool(element.get_bool().value_unsafe()));
        case Type::INT64:
            // Written as this integer: one past 2^53 keeps its digits.
            m_numbers.skip();
            return JSONValue(qint64(element.get_int64().value_unsafe()));
        case Type::UINT64: {
            // 2^63 and more: written as this integer.
            m_numbers.skip();
            const quint64 whole = element.get_uint64().value_unsafe();
            char digits[24];
            const auto [end, error] = std::to_chars(digits, digits + sizeof digits, whole);
            return JSONDecoding::number(std::string_view(digits, size_t(end - digits)),
                                        double(whole));
        }
        case Type::DOUBLE: {
            const double value = element.get_double().value_unsafe();
            const std::string_view text = m_numbers.next();
            if (text.empty())
                return JSONValue(value);
            JSONValue number = JSONDecoding::number(text, value);
            // Digits kept are those of this very number, or the reply is read another way.
            if (number.writtenNumber()) {
                double again = 0;
                auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), again);
                if (error == std::errc::result_out_of_range) {
                    // Too small for a double (a zero of its sign, or a subnormal), as strtod
                    // reads it: it wants its text ended and the C locale's point.
                    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
                    const std::string ended(text);
                    char *stop = nullptr;
                    again = strtod_l(ended.c_str(), &stop, cLocale);
                    error = std::signbit(again) == std::signbit(value) ? std::errc() : error;
                    end = text.data() + (stop - ended.c_str());
                }
                if (error != std::errc() || end != text.data() + text.size() || again != value)
                    m_numbers.lose();
            }
            return number;
        }
        case Type::STRING:
            return JSONValue(m_texts.text(element.get_string().value_unsafe()));
        case Type::ARRAY: {
            const simdjson::dom::array source = element.get_array().value_unsafe();
            const qsizetype start = openArray();
            for (simdjson::dom::element child : source)
                addElement(build(child));
            return closeArray(start);
        }
        case Type::OBJECT:
            return object(element.get_object().value_unsafe());
        }
        return {};
    }

    JSONValue text(std::string_view raw) { return JSONValue(m_texts.text(raw)); }

    // One QString per distinct key, normalised once.
    QString key(std::string_view raw)
    {
        const QByteArray bytes = QByteArray::fromRawData(raw.data(), qsizetype(raw.size()));
        auto it = m_keys.find(bytes);
        if (it == m_keys.end()) {
            // Past a few thousand, keys are the names of one wide object, met once each:
            // keeping them would cost more than making them.
            if (m_keys.size() >= maxKeys)
                return normalized(m_texts.text(raw));
            const std::optional<QString> lasting = lastingKey(raw, false);
            it = m_keys.insert(QByteArray(raw.data(), qsizetype(raw.size())),
                               lasting ? *lasting : normalized(toQString(raw)));
        }
        return *it;
    }

    // The key of the member at `index` of the object being read: records of one reply mostly
    // repeat their keys in the same order, so the key last read at that place of that depth
    // is compared first, byte for byte, before the table of keys is asked.
    QString keyAt(std::string_view raw, size_t index)
    {
        const size_t depth = m_depth - 1;
        if (index >= maxRecentIndex || depth >= maxRecentDepth)
            return key(raw);
        if (m_recent.size() <= depth)
            m_recent.resize(depth + 1);
        std::vector<RecentKey> &row = m_recent[depth];
        if (row.size() <= index)
            row.resize(index + 1);
        RecentKey &recent = row[index];
        if (recent.raw.size() == qsizetype(raw.size()) && !recent.key.isNull() &&
            sameBytes(recent.raw.constData(), raw.data(), raw.size())) {
            if (!recent.settled) {
                // Met again at the same place: a key records repeat, worth keeping for good.
                recent.settled = true;
                if (std::optional<QString> lasting = lastingKey(raw, true)) {
                    recent.key = *lasting;
                    if (const auto it = m_keys.find(recent.raw); it != m_keys.end())
                        *it = *lasting;
                }
            }
            return recent.key;
        }
        QString text = key(raw);
        recent.raw = QByteArray(raw.data(), qsizetype(raw.size()));
        recent.key = text;
        recent.settled = isLasting(text);
        return text;
    }

    // An object's members are gathered on a stack shared by every object being read (between
    // `openObject` and `closeObject`), then moved once, in key order, into the object's own
    // block. `openObject` gives where the object's members start.
    qsizetype openObject()
    {
        ++m_depth;
        return m_members.size();
    }

    // Where the next member goes; it is the object's `index`th.
    qsizetype memberIndex(qsizetype start) const { return m_members.size() - start; }

    void addMember(QString &&key, JSONValue &&value)
    {
        new (m_members.slot()) JSONMember{std::move(key), std::move(value)};
        m_members.pushed();
    }

    JSONValue closeObject(qsizetype start)
    {
        --m_depth;
        const std::span<JSONMember> members(m_members.data() + start,
                                            size_t(m_members.size() - start));
        JSONValue object = JSONDecodingAccess::objectRelocatedInKeyOrder(members, orderOf(members));
        m_members.forget(start);
        return object;
    }

    // An array's elements are gathered the same way on a stack of values.
    qsizetype openArray() const { return m_elements.size(); }

    void addElement(JSONValue &&value)
    {
        new (m_elements.slot()) JSONValue(std::move(value));
        m_elements.pushed();
    }

    JSONValue closeArray(qsizetype start)
    {
        const qsizetype count = m_elements.size() - start;
        JSONValue::Array array;
        if (count > 0) {
            // Made null, which holds nothing, then written over as bytes.
            array.resize(count);
            std::memcpy(static_cast<void *>(array.data()),
                        static_cast<const void *>(m_elements.data() + start),
                        size_t(count) * sizeof(JSONValue));
            m_elements.forget(start);
        }
        return JSONValue(std::move(array));
    }

private:
    // A stack of values of a relocatable type: they move as bytes as it grows, and leave it
    // as bytes (`forget`) once taken over. Those still on it when it goes are destroyed.
    template <typename T> class Stack {
    public:
        Stack() = default;
        Stack(const Stack &) = delete;
        Stack &operator=(const Stack &) = delete;
        ~Stack()
        {
            std::destroy_n(m_data, m_size);
            ::free(m_data);
        }

        qsizetype size() const { return m_size; }
        T *data() { return m_data; }
        // Room for one more, to be made there by the caller and then counted by `pushed`.
        void *slot()
        {
            if (m_size == m_capacity) {
                m_capacity = std::max<qsizetype>(64, m_capacity * 2);
                void *grown =
                    ::realloc(static_cast<void *>(m_data), size_t(m_capacity) * sizeof(T));
                Q_CHECK_PTR(grown);
                m_data = static_cast<T *>(grown);
            }
            return m_data + m_size;
        }
        void pushed() { ++m_size; }
        void forget(qsizetype from) { m_size = from; }

    private:
        T *m_data = nullptr;
        qsizetype m_size = 0;
        qsizetype m_capacity = 0;
    };

    JSONValue object(simdjson::dom::object source)
    {
        const qsizetype start = openObject();
        for (const simdjson::dom::key_value_pair field : source) {
            QString key = keyAt(field.key, size_t(memberIndex(start)));
            addMember(std::move(key), build(field.value));
        }
        return closeObject(start);
    }

    // The positions of the members to keep, in key order; of a repeated key the last. Records
    // of one reply mostly share their keys in the same order (their shape), and every key is
    // one shared QString per reply, so the order is worked out once per shape.
    const std::vector<qsizetype> &orderOf(std::span<const JSONMember> members)
    {
        const auto keyAt = [&](qsizetype i) -> const QString & { return members[size_t(i)].key; };
        // A wide object is one of a kind: caching its shape would only copy its keys.
        if (members.size() > maxShapeSize) {
            m_wideOrder = JSONObject::keyOrder(qsizetype(members.size()), keyAt);
            return m_wideOrder;
        }
        // Most often the shape of the last object of this depth.
        Shape *last = m_depth < maxRecentDepth ? &lastShapeAt(m_depth) : nullptr;
        if (last && last->fits(members))
            return last->order;
        size_t hash = members.size();
        for (const JSONMember &member : members)
            hash = qHashMulti(hash, member.key.constData());
        auto cached = m_shapes.constFind(hash);
        if (cached == m_shapes.cend() || !cached->fits(members)) {
            Shape shape;
            shape.keys.reserve(members.size());
            for (const JSONMember &member : members)
                shape.keys.push_back(member.key);
            shape.order = JSONObject::keyOrder(qsizetype(members.size()), keyAt);
            if (m_shapes.size() >= maxShapes)
                m_shapes.clear();
            cached = m_shapes.insert(hash, std::move(shape));
        }
        if (!last)
            return cached->order;
        *last = *cached;
        return last->order;
    }

    struct Shape {
        std::vector<QString> keys; // held, so no other key can take their address
        std::vector<qsizetype> order;

        bool fits(std::span<const JSONMember> members) const
        {
            return keys.size() == members.size() &&
                   std::equal(members.begin(), members.end(), keys.begin(),
                              [](const JSONMember &member, const QString &key) {
                                  return member.key.constData() == key.constData();
                              });
        }
    };
    Shape &lastShapeAt(size_t depth)
    {
        if (m_lastShapes.size() <= depth)
            m_lastShapes.resize(depth + 1);
        return m_lastShapes[depth];
    }
    std::vector<Shape> m_lastShapes; // per depth
    static constexpr qsizetype maxShapes = 256;
    static constexpr size_t maxShapeSize = 256;
    std::vector<qsizetype> m_wideOrder;

    QHash<QByteArray, QString> m_keys;
    static constexpr qsizetype maxKeys = 4096;
    struct RecentKey {
        QByteArray raw;
        QString key;
        bool settled = false; // lasting, or not to be
    };
    // Past these a place is one of a kind (a wide object's member, a deep nest).
    static constexpr size_t maxRecentIndex = 64;
    static constexpr size_t maxRecentDepth = 16;
    std::vector<std::vector<RecentKey>> m_recent; // per depth, per member position
    TextBlocks m_texts;
    NumberTexts m_numbers;
    QHash<size_t, Shape> m_shapes;
    Stack<JSONMember> m_members;
    Stack<JSONValue> m_elements;
    size_t m_depth = 0; // of objects
};

// Reads a reply straight into values, one pass over the input: nothing but the input and what
// is built is held, where simdjson keeps an index and a tape of several times the reply beside
// the tree while it is built. Whatever it is not sure of (an integer beyond 64 bits, a lone
// surrogate escape, a number out of range, nesting past simdjson's limit, any error) it
// refuses, and the careful reader decides, as it does for simdjson's refusals.
class StreamReader {
public:
    explicit StreamReader(const QByteArray &json)
        : m_p(json.constData()), m_end(json.constData() + json.size())
    {
    }

    std::optional<JSONValue> read()
    {
        if (!simdjson::validate_utf8(m_p, size_t(m_end - m_p)))
            return std::nullopt;
        try {
            JSONValue result = value();
            skipSpace();
            if (m_p != m_end)
                return std::nullopt;
            return std::optional<JSONValue>(std::in_place, std::move(result));
        } catch (const Refused &) {
            return std::nullopt;
        }
    }

private:
    struct Refused {};
    [[noreturn]] static void refuse() { throw Refused{}; }

    static constexpr int maxDepth = 1024; // simdjson's

    void skipSpace() { m_p = JSONDecoding::skipSpace(m_p, m_end); }

    // The next mark past any space, stepped over.
    char nextMark()
    {
        skipSpace();
        if (m_p == m_end)
            refuse();
        return *m_p++;
    }

    void expectWord(std::string_view word)
    {
        if (size_t(m_end - m_p) < word.size() || std::memcmp(m_p, word.data(), word.size()) != 0)
            refuse();
        m_p += word.size();
    }

    JSONValue value()
    {
        skipSpace();
        if (m_p == m_end)
            refuse();
        switch (*m_p) {
        case '{':
            return object();
        case '[':
            return array();
        case '"':
            ++m_p;
            return m_builder.text(string());
        case 't':
            expectWord("true");
            return JSONValue(true);
        case 'f':
            expectWord("false");
            return JSONValue(false);
        case 'n':
            expectWord("null");
            return {};
        default: {
            const char *start = m_p;
            const double value = number();
            return JSONDecoding::number(std::string_view(start, size_t(m_p - start)), value);
        }
        }
    }

    void enter()
    {
        if (++m_depth > maxDepth)
            refuse();
    }

    // simdjson counts a container's elements one level below it, scalars too: a container at
    // the limit may only be empty.
    void elementsFollow() const
    {
        if (m_depth >= maxDepth)
            refuse();
    }

    JSONValue array()
    {
        ++m_p;
        enter();
        const qsizetype start = m_builder.openArray();
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
        } else {
            elementsFollow();
            for (;;) {
                m_builder.addElement(value());
                const char mark = nextMark();
                if (mark == ']')
                    break;
                if (mark != ',')
                    refuse();
            }
        }
        --m_depth;
        return m_builder.closeArray(start);
    }

    JSONValue object()
    {
        ++m_p;
        enter();
        const qsizetype start = m_builder.openObject();
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
        } else {
            elementsFollow();
            for (;;) {
                if (nextMark() != '"')
                    refuse();
                QString key = m_builder.keyAt(string(), size_t(m_builder.memberIndex(start)));
                if (nextMark() != ':')
                    refuse();
                m_builder.addMember(std::move(key), value());
                const char mark = nextMark();
                if (mark == '}')
                    break;
                if (mark != ',')
                    refuse();
            }
        }
        --m_depth;
        return m_builder.closeObject(start);
    }

    // The text of the string whose opening quote was just read, unescaped: a view into the
    // input when it holds no escape, else into a scratch buffer valid until the next string.
    // The input is valid UTF-8 as a whole, so the text is too. A control character written
    // as it is (not escaped) is refused, as simdjson refuses it.
    std::string_view string()
    {
        const char *start = m_p;
        // Sixteen or eight bytes at a time up to the first that may end the string, start an
        // escape or be a control character.
#if defined(__SSE2__)
        while (m_end - m_p >= 16) {
            if (const int marks = marksIn16(m_p)) {
                m_p += std::countr_zero(unsigned(marks));
                break;
            }
            m_p += 16;
        }
#endif
        while (m_end - m_p >= 8 && !needsALook(load(m_p)))
            m_p += 8;
        for (;;) {
            if (m_p == m_end)
                refuse();
            const char c = *m_p;
            if (c == '"') {
                ++m_p;
                return std::string_view(start, size_t(m_p - 1 - start));
            }
            if (c == '\\')
                break;
            if (isControl(c))
                refuse();
            ++m_p;
        }
        m_unescaped.assign(start, m_p);
        for (;;) {
            if (m_p == m_end)
                refuse();
            const char c = *m_p++;
            if (c == '"')
                return m_unescaped;
            if (c != '\\') {
                if (isControl(c))
                    refuse();
                m_unescaped.push_back(c);
                continue;
            }
            if (m_p == m_end)
                refuse();
            switch (const char escape = *m_p++) {
            case '"':
            case '\\':
            case '/':
                m_unescaped.push_back(escape);
                break;
            case 'b':
                m_unescaped.push_back('\b');
                break;
            case 'f':
                m_unescaped.push_back('\f');
                break;
            case 'n':
                m_unescaped.push_back('\n');
                break;
            case 'r':
                m_unescaped.push_back('\r');
                break;
            case 't':
                m_unescaped.push_back('\t');
                break;
            case 'u':
                appendUtf8(codePoint());
                break;
            default:
                refuse();
            }
        }
    }

    static quint64 load(const char *p)
    {
        quint64 word;
        std::memcpy(&word, p, 8);
        return word;
    }

#if defined(__SSE2__)
    // A bit for each of the sixteen bytes at `p` that is a quote, a backslash or below 0x20.
    static int marksIn16(const char *p)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i quotes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
        const __m128i backslashes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
        // Unsigned below 0x20 is signed below 0x20 - 0x80 once 0x80 is flipped.
        const __m128i controls = _mm_cmplt_epi8(_mm_xor_si128(bytes, _mm_set1_epi8(char(0x80))),
                                                _mm_set1_epi8(char(0xa0)));
        return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quotes, backslashes), controls));
    }
#endif

    // Whether any byte of `word` is a quote, a backslash or below 0x20 (a control character).
    static bool needsALook(quint64 word)
    {
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        const quint64 quotes = word ^ (ones * '"');
        const quint64 backslashes = word ^ (ones * '\\');
        return (((quotes - ones) & ~quotes) | ((backslashes - ones) & ~backslashes) |
                ((word - ones * 0x20) & ~word)) &
               highs;
    }

    char16_t hexUnit()
    {
        if (m_end - m_p < 4)
            refuse();
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = unsigned(c - 'A' + 10);
            else
                refuse();
            unit = unit << 4 | digit;
        }
        return char16_t(unit);
    }

    // The character of a \u escape (its "\u" read), a surrogate pair taken whole; a lone
    // surrogate has no UTF-8 form and is left to the careful reader.
    char32_t codePoint()
    {
        const char16_t unit = hexUnit();
        if (QChar::isLowSurrogate(unit))
            refuse();
        if (!QChar::isHighSurrogate(unit))
            return unit;
        if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
            refuse();
        m_p += 2;
        const char16_t low = hexUnit();
        if (!QChar::isLowSurrogate(low))
            refuse();
        return QChar::surrogateToUcs4(unit, low);
    }

    void appendUtf8(char32_t cp)
    {
        if (cp < 0x80) {
            m_unescaped.push_back(char(cp));
        } else if (cp < 0x800) {
            m_unescaped.push_back(char(0xc0 | (cp >> 6)));
            m_unescaped.push_back(char(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            m_unescaped.push_back(char(0xe0 | (cp >> 12)));
            m_unescaped.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
            m_unescaped.push_back(char(0x80 | (cp & 0x3f)));
        } else {
            m_unescaped.push_back(char(0xf0 | (cp >> 18)));
            m_unescaped.push_back(char(0x80 | ((cp >> 12) & 0x3f)));
            m_unescaped.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
            m_unescaped.push_back(char(0x80 | (cp & 0x3f)));
        }
    }

    static bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }
    static bool isControl(char c)
    {
        return static_cast<unsigned char>(c) < 0x20;
    }

    void digits()
    {
        if (m_p == m_end || !isDigit(*m_p))
            refuse();
        while (m_p < m_end && isDigit(*m_p))
            ++m_p;
    }

    // As simdjson reads a number: an integer that fits 64 bits as one, widened; any other
    // number as the nearest double.
    double number()
    {
        const char *start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        const char *whole = m_p;
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else
            digits();
        const char *wholeEnd = m_p;
        bool integral = true;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            digits();
            integral = false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            digits();
            integral = false;
        }
        if (integral) {
            if (wholeEnd - whole > 20)
                refuse();
            quint64 magnitude = 0;
            for (const char *d = whole; d < wholeEnd; ++d) {
                if (qMulOverflow(magnitude, quint64(10), &magnitude) ||
                    qAddOverflow(magnitude, quint64(*d - '0'), &magnitude))
                    refuse();
            }
            if (!negative)
                return double(magnitude);
            if (magnitude > quint64(1) << 63)
                refuse();
            return double(qint64(0 - magnitude));
        }
        double result = 0;
        const auto [end, error] = std::from_chars(start, m_p, result);
        if (error == std::errc::result_out_of_range) {
            // Too small for a double reads as (signed) zero or a subnormal; too large is left
            // to the careful reader. strtod wants its text ended and the C locale's point.
            static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
            const std::string text(start, m_p);
            result = strtod_l(text.c_str(), nullptr, cLocale);
        } else if (error != std::errc() || end != m_p) {
            refuse();
        }
        if (!std::isfinite(result))
            refuse();
        return result;
    }

    const char *m_p;
    const char *m_end;
    int m_depth = 0;
    std::string m_unescaped;
    Builder m_builder;
};

} // namespace

QString JSONDecoding::fromCheckedUtf8(const char *data, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    text.resize(
        toUtf16(std::string_view(data, size_t(size)), reinterpret_cast<char16_t *>(text.data())));
    return text;
}

namespace {

constexpr size_t keptParserCapacity = 16 << 20;

// One per thread: the parser's buffers and the padded copy of the input are what make it
// fast when reused.
struct ThreadReader {
    simdjson::dom::parser parser;
    std::unique_ptr<char[]> input;
    size_t inputCapacity = 0;

    // The input in memory with simdjson's padding after it: a QByteArray promises no room
    // after its data.
    const char *padded(const QByteArray &json)
    {
        const size_t needed = size_t(json.size()) + simdjson::SIMDJSON_PADDING;
        if (needed > inputCapacity) {
            inputCapacity = std::max(needed, inputCapacity * 2);
            input.reset(new char[inputCapacity]);
        }
        std::memcpy(input.get(), json.constData(), size_t(json.size()));
        std::memset(input.get() + json.size(), 0, simdjson::SIMDJSON_PADDING);
        return input.get();
    }
};

} // namespace

std::optional<JSONValue> JSONDecoding::decodeInOnePass(const QByteArray &json)
{
    return StreamReader(json).read();
}

std::optional<JSONValue> JSONDecoding::decodeFast(const QByteArray &json)
{
    return json.size() >= onePassBytes ? decodeInOnePass(json) : decodeIndexed(json);
}

std::optional<JSONValue> JSONDecoding::decodeIndexed(const QByteArray &json)
{
    thread_local ThreadReader reader;
    simdjson::dom::element document;
    const char *input = reader.padded(json);
    if (reader.parser.parse(input, size_t(json.size()), false).get(document))
        return std::nullopt;
    // simdjson's index of where each value starts gives the numbers' texts; it is what its
    // parser keeps for benchmarks, checked as it is read.
    const auto &index = *reader.parser.implementation;
    Builder builder(NumberTexts(input, size_t(json.size()), index.structural_indexes.get(),
                                index.n_structural_indexes));
    JSONValue result = builder.build(document);
    if (builder.lostNumbers())
        return decodeInOnePass(json);
    // After an unusually large reply the buffers are dropped rather than held for good.
    if (reader.parser.capacity() > keptParserCapacity)
        reader = ThreadReader();
    return std::optional<JSONValue>(std::in_place, std::move(result));
}
