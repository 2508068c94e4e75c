#include "core/JSONDecoding.h"
#include "core/TextNormalization.h"

#include <QHash>

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <vector>
#include <string_view>
#include <utility>

namespace {

bool isAscii(std::string_view text)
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

QString toQString(std::string_view text)
{
    const auto size = qsizetype(text.size());
    return isAscii(text) ? QString::fromLatin1(text.data(), size)
                         : QString::fromUtf8(text.data(), size);
}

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
            return JSONValue(value(element.get_string().value_unsafe()));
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
        shape.order =
            JSONObject::keyOrder(qsizetype(members.size()), [&](qsizetype i) -> const QString & {
                return members[size_t(i)].key;
            });
        if (m_shapes.size() >= maxShapes)
            m_shapes.clear();
        return m_shapes.insert(hash, std::move(shape))->order;
    }

    // One QString per distinct key, normalised once.
    const QString &key(std::string_view raw)
    {
        const QByteArray bytes = QByteArray::fromRawData(raw.data(), qsizetype(raw.size()));
        auto it = m_keys.find(bytes);
        if (it == m_keys.end()) {
            QString text = toQString(raw);
            if (!TextNormalization::isTriviallyNormalized(text))
                text = TextNormalization::nfc(text);
            it = m_keys.insert(QByteArray(raw.data(), qsizetype(raw.size())), text);
        }
        return *it;
    }

    // Short values (kinds, zone names, statuses) repeat from record to record, so each is
    // made once per reply where it can: a direct-mapped table, so a value seen once costs no
    // more than its own text.
    QString value(std::string_view raw)
    {
        if (raw.size() > maxSharedValue || !isAscii(raw))
            return toQString(raw);
        const auto size = qsizetype(raw.size());
        const QLatin1StringView text(raw.data(), size);
        QString &slot = m_values[qHashBits(raw.data(), raw.size()) % m_values.size()];
        if (slot.size() != size || slot != text)
            slot = QString(text);
        return slot;
    }

    struct Shape {
        std::vector<QString> keys; // held, so no other key can take their address
        std::vector<qsizetype> order;
    };
    static constexpr qsizetype maxShapes = 256;

    QHash<QByteArray, QString> m_keys;
    static constexpr size_t maxSharedValue = 24;
    std::array<QString, 1024> m_values;
    QHash<size_t, Shape> m_shapes;
    std::deque<std::vector<JSONMember>> m_scratch; // a deque: growing it moves no list
    size_t m_depth = 0;
};

constexpr size_t keptParserCapacity = 16 << 20;

} // namespace

std::optional<JSONValue> JSONDecoding::decodeFast(const QByteArray &json)
{
    // One parser per thread: its buffers are what makes it fast. After an unusually large
    // reply it is dropped rather than holding that much memory for good.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element document;
    // The input is copied into padded memory: a QByteArray promises no room after its data.
    if (parser.parse(json.constData(), size_t(json.size()), true).get(document))
        return std::nullopt;
    JSONValue result = Builder().build(document);
    if (parser.capacity() > keptParserCapacity)
        parser = simdjson::dom::parser();
    return std::optional<JSONValue>(std::in_place, std::move(result));
}
