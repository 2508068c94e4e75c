#include "core/JSONDecoding.h"
#include "core/TextNormalization.h"

#include <QHash>

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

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
        // Runs of ASCII, most of a reply's text, eight bytes at a time.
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
class TextBlocks {
public:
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
        QTypedArrayData<char16_t> *block = m_block.data_ptr().d_ptr();
        block->ref();
        QString text(QString::DataPointer(block, m_next, size));
        m_next += size + 1;
        m_free -= size_t(size) + 1;
        return text;
    }

private:
    void startBlock()
    {
        m_block = QString(blockUnits, Qt::Uninitialized);
        m_next = reinterpret_cast<char16_t *>(m_block.data());
        m_free = blockUnits;
    }

    static constexpr size_t blockUnits = 16384;
    QString m_block; // never written through: its slices share it
    char16_t *m_next = nullptr;
    size_t m_free = 0;
};

class Builder {
public:
    JSONValue build(simdjson::dom::element element)
    {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
        case Type::NULL_VALUE:
            return {};
        case Type::BOOL:
            return JSONValue(bool(element.get_bool().value_unsafe()));
        case Type::INT64:
            return JSONValue(double(element.get_int64().value_unsafe()));
        case Type::UINT64:
            return JSONValue(double(element.get_uint64().value_unsafe()));
        case Type::DOUBLE:
            return JSONValue(element.get_double().value_unsafe());
        case Type::STRING:
            return JSONValue(m_texts.text(element.get_string().value_unsafe()));
        case Type::ARRAY: {
            const simdjson::dom::array source = element.get_array().value_unsafe();
            JSONValue::Array array;
            array.reserve(qsizetype(source.size()));
            for (simdjson::dom::element child : source)
                array.append(build(child));
            return JSONValue(std::move(array));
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
            const bool kept = m_keys.size() < maxKeys;
            QString text = kept ? toQString(raw) : m_texts.text(raw);
            if (!TextNormalization::isTriviallyNormalized(text))
                text = TextNormalization::nfc(text);
            if (!kept)
                return text;
            it = m_keys.insert(QByteArray(raw.data(), qsizetype(raw.size())), text);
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
            std::memcmp(recent.raw.constData(), raw.data(), raw.size()) == 0)
            return recent.key;
        QString text = key(raw);
        recent.raw = QByteArray(raw.data(), qsizetype(raw.size()));
        recent.key = text;
        return text;
    }

    // An object's members are gathered in a scratch list of its depth (between `openObject`
    // and `closeObject`), then moved once, in key order, into the object's own list.
    std::vector<JSONMember> &openObject(size_t sizeHint)
    {
        if (m_depth == m_scratch.size())
            m_scratch.emplace_back();
        std::vector<JSONMember> &members = m_scratch[m_depth];
        members.clear();
        members.reserve(sizeHint);
        ++m_depth;
        return members;
    }

    JSONValue closeObject()
    {
        std::vector<JSONMember> &members = m_scratch[--m_depth];
        JSONValue object = JSONDecodingAccess::objectInKeyOrder(members, orderOf(members));
        members.clear();
        return object;
    }

private:
    JSONValue object(simdjson::dom::object source)
    {
        std::vector<JSONMember> &members = openObject(source.size());
        for (const simdjson::dom::key_value_pair field : source)
            members.push_back(JSONMember{keyAt(field.key, members.size()), build(field.value)});
        return closeObject();
    }

    // The positions of the members to keep, in key order; of a repeated key the last. Records
    // of one reply mostly share their keys in the same order (their shape), and every key is
    // one shared QString per reply, so the order is worked out once per shape.
    const std::vector<qsizetype> &orderOf(const std::vector<JSONMember> &members)
    {
        const auto keyAt = [&](qsizetype i) -> const QString & { return members[size_t(i)].key; };
        // A wide object is one of a kind: caching its shape would only copy its keys.
        if (members.size() > maxShapeSize) {
            m_wideOrder = JSONObject::keyOrder(qsizetype(members.size()), keyAt);
            return m_wideOrder;
        }
        size_t hash = members.size();
        for (const JSONMember &member : members)
            hash = qHashMulti(hash, member.key.constData());
        const auto cached = m_shapes.constFind(hash);
        if (cached != m_shapes.cend() && cached->keys.size() == members.size() &&
            std::equal(members.begin(), members.end(), cached->keys.begin(),
                       [](const JSONMember &member, const QString &key) {
                           return member.key.constData() == key.constData();
                       }))
            return cached->order;

        Shape shape;
        shape.keys.reserve(members.size());
        for (const JSONMember &member : members)
            shape.keys.push_back(member.key);
        shape.order = JSONObject::keyOrder(qsizetype(members.size()), keyAt);
        if (m_shapes.size() >= maxShapes)
            m_shapes.clear();
        return m_shapes.insert(hash, std::move(shape))->order;
    }

    struct Shape {
        std::vector<QString> keys; // held, so no other key can take their address
        std::vector<qsizetype> order;
    };
    static constexpr qsizetype maxShapes = 256;
    static constexpr size_t maxShapeSize = 256;
    std::vector<qsizetype> m_wideOrder;

    QHash<QByteArray, QString> m_keys;
    static constexpr qsizetype maxKeys = 4096;
    struct RecentKey {
        QByteArray raw;
        QString key;
    };
    // Past these a place is one of a kind (a wide object's member, a deep nest).
    static constexpr size_t maxRecentIndex = 64;
    static constexpr size_t maxRecentDepth = 16;
    std::vector<std::vector<RecentKey>> m_recent; // per depth, per member position
    TextBlocks m_texts;
    QHash<size_t, Shape> m_shapes;
    std::deque<std::vector<JSONMember>> m_scratch; // a deque: growing it moves no list
    size_t m_depth = 0;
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
        default:
            return JSONValue(number());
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
        JSONValue::Array array;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
        } else {
            elementsFollow();
            for (;;) {
                array.append(value());
                const char mark = nextMark();
                if (mark == ']')
                    break;
                if (mark != ',')
                    refuse();
            }
            // Small lists are many: each keeps only its elements' room.
            if (array.capacity() > array.size() && array.size() < 1024)
                array.squeeze();
        }
        --m_depth;
        return JSONValue(std::move(array));
    }

    JSONValue object()
    {
        ++m_p;
        enter();
        std::vector<JSONMember> &members = m_builder.openObject(0);
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
        } else {
            elementsFollow();
            for (;;) {
                if (nextMark() != '"')
                    refuse();
                QString key = m_builder.keyAt(string(), members.size());
                if (nextMark() != ':')
                    refuse();
                members.push_back(JSONMember{std::move(key), value()});
                const char mark = nextMark();
                if (mark == '}')
                    break;
                if (mark != ',')
                    refuse();
            }
        }
        --m_depth;
        return m_builder.closeObject();
    }

    // The text of the string whose opening quote was just read, unescaped: a view into the
    // input when it holds no escape, else into a scratch buffer valid until the next string.
    // The input is valid UTF-8 as a whole, so the text is too. A control character written
    // as it is (not escaped) is refused, as simdjson refuses it.
    std::string_view string()
    {
        const char *start = m_p;
        // Eight bytes at a time up to the first that may end the string, start an escape or be
        // a control character.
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

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20; }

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
    if (reader.parser.parse(reader.padded(json), size_t(json.size()), false).get(document))
        return std::nullopt;
    JSONValue result = Builder().build(document);
    // After an unusually large reply the buffers are dropped rather than held for good.
    if (reader.parser.capacity() > keptParserCapacity)
        reader = ThreadReader();
    return std::optional<JSONValue>(std::in_place, std::move(result));
}
