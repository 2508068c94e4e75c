#include "core/JSONDecoding.h"
#include "core/TextNormalization.h"

#include <QHash>

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>
#include <string_view>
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

private:
    // Members are gathered in a scratch list of their depth, then moved once, in key order,
    // into the object's own list.
    JSONValue object(simdjson::dom::object source)
    {
        if (m_depth == m_scratch.size())
            m_scratch.emplace_back();
        std::vector<JSONMember> &members = m_scratch[m_depth];
        members.clear();
        members.reserve(source.size());
        ++m_depth;
        for (const simdjson::dom::key_value_pair field : source)
            members.push_back(JSONMember{key(field.key), build(field.value)});
        --m_depth;

        const std::vector<qsizetype> &order = orderOf(members);
        QList<JSONMember> sorted;
        sorted.reserve(qsizetype(order.size()));
        for (qsizetype index : order)
            sorted.append(std::move(members[size_t(index)]));
        members.clear();
        return JSONDecodingAccess::objectOfSortedMembers(std::move(sorted));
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

    struct Shape {
        std::vector<QString> keys; // held, so no other key can take their address
        std::vector<qsizetype> order;
    };
    static constexpr qsizetype maxShapes = 256;
    static constexpr size_t maxShapeSize = 256;
    std::vector<qsizetype> m_wideOrder;

    QHash<QByteArray, QString> m_keys;
    static constexpr qsizetype maxKeys = 4096;
    TextBlocks m_texts;
    QHash<size_t, Shape> m_shapes;
    std::deque<std::vector<JSONMember>> m_scratch; // a deque: growing it moves no list
    size_t m_depth = 0;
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

std::optional<JSONValue> JSONDecoding::decodeFast(const QByteArray &json)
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
