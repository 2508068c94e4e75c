#include "core/JSONDecoding.h"
#include "core/TextNormalization.h"

#include <QHash>

#include <simdjson.h>

#include <cstring>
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
            return JSONValue(array);
        }
        case Type::OBJECT: {
            const simdjson::dom::object source = element.get_object().value_unsafe();
            JSONValue::Object object;
            for (const simdjson::dom::key_value_pair field : source)
                object.insert(key(field.key), build(field.value)); // the last of a key wins
            return JSONValue(object);
        }
        }
        return {};
    }

private:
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

    // Short values (kinds, zone names, statuses) repeat from record to record: one QString
    // each per reply.
    QString value(std::string_view raw)
    {
        if (raw.size() > 24)
            return toQString(raw);
        const QByteArray bytes = QByteArray::fromRawData(raw.data(), qsizetype(raw.size()));
        auto it = m_values.find(bytes);
        if (it == m_values.end()) {
            if (m_values.size() > 4096)
                return toQString(raw);
            it = m_values.insert(QByteArray(raw.data(), qsizetype(raw.size())), toQString(raw));
        }
        return *it;
    }

    QHash<QByteArray, QString> m_keys;
    QHash<QByteArray, QString> m_values;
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
