#include "catalog/ResourceCatalog.h"

#include "core/ResourceFolder.h"
#include "core/JSONDecoding.h"
#include "core/TolvanRecord.h"

#include <QFile>
#include <QHash>
#include <QHashFunctions>

#include <simdjson.h>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <cstdlib>
#include <algorithm>
#include <string_view>

namespace {

QString childPath(const QString &path, const QString &part)
{
    return path.isEmpty() ? part : path + u'.' + part;
}

[[noreturn]] void wrongType(const QString &expected, const JSONValue &found, const QString &path)
{
    throw DecodingError(QStringLiteral("Expected %1 but found %2")
                            .arg(expected, found.typeName(QStringLiteral("text"))),
                        path);
}

// Reads the members of one JSON object, refusing anything the catalogue format does not allow.
class ObjectReader {
public:
    ObjectReader(const JSONValue &json, const QString &path) : m_path(path)
    {
        if (!json.isObject())
            wrongType(QStringLiteral("an object"), json, path);
        m_members = json.objectValue();
    }

    QString text(const char *key) const { return textValue(required(key), key); }

    bool boolean(const char *key) const { return boolValue(required(key), key); }

    qint64 integer(const char *key) const
    {
        const JSONValue value = required(key);
        const auto number = value.isNumber() ? value.integer() : std::nullopt;
        if (!number)
            wrongType(QStringLiteral("an integer"), value, childPath(m_path, QLatin1String(key)));
        return *number;
    }

    // Optional members: missing and null both mean none.
    std::optional<QString> optionalText(const char *key) const
    {
        const JSONValue value = member(key);
        if (value.isNull())
            return std::nullopt;
        return textValue(value, key);
    }

    std::optional<bool> optionalBoolean(const char *key) const
    {
        const JSONValue value = member(key);
        if (value.isNull())
            return std::nullopt;
        return boolValue(value, key);
    }

    // The objects of an array member, each read by `decodeElement` from its own reader.
    template <typename T, typename Decode>
    QList<T> list(const char *key, Decode decodeElement) const
    {
        const JSONValue::Array elements = array(key);
        const QString path = childPath(m_path, QLatin1String(key));
        QList<T> result;
        result.reserve(elements.size());
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const ObjectReader reader(elements.at(i), childPath(path, QString::number(i)));
            result.append(decodeElement(reader));
        }
        return result;
    }

    QStringList textList(const char *key) const
    {
        const JSONValue::Array elements = array(key);
        const QString path = childPath(m_path, QLatin1String(key));
        QStringList result;
        result.reserve(elements.size());
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const JSONValue &element = elements.at(i);
            if (!element.isString())
                wrongType(QStringLiteral("text"), element, childPath(path, QString::number(i)));
            result.append(element.stringValue());
        }
        return result;
    }

private:
    JSONValue member(const char *key) const
    {
        const auto found = m_members.constFind(key);
        return found == m_members.constEnd() ? JSONValue() : *found;
    }

    JSONValue required(const char *key) const
    {
        const auto found = m_members.constFind(key);
        if (found == m_members.constEnd())
            throw DecodingError(
                QStringLiteral("Missing required member \"%1\"").arg(QLatin1String(key)), m_path);
        return *found;
    }

    JSONValue::Array array(const char *key) const
    {
        const JSONValue value = required(key);
        if (!value.isArray())
            wrongType(QStringLiteral("an array"), value, childPath(m_path, QLatin1String(key)));
        return value.arrayValue();
    }

    QString textValue(const JSONValue &value, const char *key) const
    {
        if (!value.isString())
            wrongType(QStringLiteral("text"), value, childPath(m_path, QLatin1String(key)));
        return value.stringValue();
    }

    bool boolValue(const JSONValue &value, const char *key) const
    {
        if (!value.isBool())
            wrongType(QStringLiteral("a boolean"), value, childPath(m_path, QLatin1String(key)));
        return value.boolValue();
    }

    JSONValue::Object m_members;
    QString m_path;
};

// The shipped catalogue read straight from the parser's document, without a tree of values
// in between: it is read at every start, before the first window is painted. It reads only
// what it is sure of (ASCII keys, none twice, integers as integers); anything else, malformed
// input included, is refused and left to ObjectReader, which has the exact errors.
struct Refused {};

class DocumentReader {
public:
    // Texts repeat across the catalogue (kinds, labels, keys): each is made once.
    using Texts = QHash<std::string_view, QString>;

    DocumentReader(simdjson::dom::element element, Texts &texts) : m_texts(texts)
    {
        if (element.get_object().get(m_object))
            throw Refused{};
        constexpr size_t widest = 64;
        std::string_view keys[widest];
        size_t count = 0;
        for (const simdjson::dom::key_value_pair field : m_object) {
            if (count == widest || !JSONDecoding::isAscii(field.key) ||
                std::find(keys, keys + count, field.key) != keys + count)
                throw Refused{};
            keys[count++] = field.key;
        }
    }

    QString text(const char *key) const { return textOf(required(key)); }

    bool boolean(const char *key) const { return booleanOf(required(key)); }

    qint64 integer(const char *key) const
    {
        int64_t number = 0;
        if (required(key).get_int64().get(number))
            throw Refused{};
        return number;
    }

    std::optional<QString> optionalText(const char *key) const
    {
        const auto value = member(key);
        if (!value || value->is_null())
            return std::nullopt;
        return textOf(*value);
    }

    std::optional<bool> optionalBoolean(const char *key) const
    {
        const auto value = member(key);
        if (!value || value->is_null())
            return std::nullopt;
        return booleanOf(*value);
    }

    template <typename T, typename Decode>
    QList<T> list(const char *key, Decode decodeElement) const
    {
        const simdjson::dom::array elements = array(key);
        QList<T> result;
        result.reserve(qsizetype(elements.size()));
        for (const simdjson::dom::element element : elements)
            result.append(decodeElement(DocumentReader(element, m_texts)));
        return result;
    }

    QStringList textList(const char *key) const
    {
        const simdjson::dom::array elements = array(key);
        QStringList result;
        result.reserve(qsizetype(elements.size()));
        for (const simdjson::dom::element element : elements)
            result.append(textOf(element));
        return result;
    }

private:
    std::optional<simdjson::dom::element> member(const char *key) const
    {
        simdjson::dom::element value;
        if (m_object.at_key(key).get(value))
            return std::nullopt;
        return value;
    }

    simdjson::dom::element required(const char *key) const
    {
        const auto value = member(key);
        if (!value)
            throw Refused{};
        return *value;
    }

    simdjson::dom::array array(const char *key) const
    {
        simdjson::dom::array elements;
        if (required(key).get_array().get(elements))
            throw Refused{};
        return elements;
    }

    QString textOf(simdjson::dom::element value) const
    {
        std::string_view raw;
        if (value.get_string().get(raw))
            throw Refused{};
        auto found = m_texts.find(raw);
        if (found == m_texts.end())
            found = m_texts.insert(
                raw, JSONDecoding::fromCheckedUtf8(raw.data(), qsizetype(raw.size())));
        return *found;
    }

    static bool booleanOf(simdjson::dom::element value)
    {
        bool flag = false;
        if (value.get_bool().get(flag))
            throw Refused{};
        return flag;
    }

    simdjson::dom::object m_object;
    Texts &m_texts;
};

// The members of each kind, once for both readers.

template <typename Reader> ResourceField::Choice choiceFrom(const Reader &reader)
{
    return {reader.text("value"), reader.text("label")};
}

template <typename Reader> ResourceField fieldFrom(const Reader &reader)
{
    ResourceField field;
    field.key = reader.text("key");
    field.label = reader.text("label");
    field.kind = reader.text("kind");
    field.required = reader.boolean("required");
    field.reference = reader.optionalText("reference");
    field.options = reader.template list<ResourceField::Choice>(
        "options", [](const Reader &element) { return choiceFrom(element); });
    return field;
}

template <typename Reader> ResourceRelation relationFrom(const Reader &reader)
{
    ResourceRelation relation;
    relation.key = reader.text("key");
    relation.label = reader.text("label");
    relation.resource = reader.text("resource");
    relation.foreignKey = reader.optionalText("foreignKey");
    relation.attachment = reader.boolean("attachment");
    relation.oplo = reader.optionalBoolean("oplo");
    relation.special = reader.optionalText("special");
    return relation;
}

template <typename Reader> ResourceDefinition definitionFrom(const Reader &reader)
{
    const auto fields = [](const Reader &element) { return fieldFrom(element); };
    ResourceDefinition definition;
    definition.id = reader.text("id");
    definition.title = reader.text("title");
    definition.endpoint = reader.text("endpoint");
    definition.symbol = reader.text("symbol");
    definition.module = reader.text("module");
    definition.group = reader.text("group");
    definition.titleKeys = reader.textList("titleKeys");
    definition.subtitleKeys = reader.textList("subtitleKeys");
    definition.fields = reader.template list<ResourceField>("fields", fields);
    definition.updateFields = reader.template list<ResourceField>("updateFields", fields);
    definition.relations = reader.template list<ResourceRelation>(
        "relations", [](const Reader &element) { return relationFrom(element); });
    return definition;
}

template <typename Reader> ResourceCatalog catalogFrom(const Reader &reader)
{
    ResourceCatalog catalog;
    catalog.version = reader.integer("version");
    catalog.resources = reader.template list<ResourceDefinition>(
        "resources", [](const Reader &element) { return definitionFrom(element); });
    return catalog;
}

template <typename T> size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    return value ? qHashMulti(seed, 1, *value) : qHash(0, seed);
}

} // namespace

// MARK: - Decoding

ResourceField::Choice ResourceField::Choice::decode(const JSONValue &json,
                                                    const QString &codingPath)
{
    return choiceFrom(ObjectReader(json, codingPath));
}

ResourceField ResourceField::decode(const JSONValue &json, const QString &codingPath)
{
    return fieldFrom(ObjectReader(json, codingPath));
}

ResourceRelation ResourceRelation::decode(const JSONValue &json, const QString &codingPath)
{
    return relationFrom(ObjectReader(json, codingPath));
}

ResourceDefinition ResourceDefinition::decode(const JSONValue &json, const QString &codingPath)
{
    return definitionFrom(ObjectReader(json, codingPath));
}

ResourceCatalog ResourceCatalog::decode(const JSONValue &json)
{
    return catalogFrom(ObjectReader(json, {}));
}

namespace {

// The catalogue read straight from the parser's document when that reading is sure of it.
// `data` must be readable for simdjson's padding past `size`.
std::optional<ResourceCatalog> fromDocument(const char *data, size_t size)
{
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.parse(reinterpret_cast<const uint8_t *>(data), size, false).get(document))
        return std::nullopt;
    try {
        DocumentReader::Texts texts;
        return catalogFrom(DocumentReader(document, texts));
    } catch (const Refused &) {
        return std::nullopt;
    }
}

} // namespace

ResourceCatalog ResourceCatalog::decode(const QByteArray &json)
{
    const simdjson::padded_string padded(json.constData(), size_t(json.size()));
    if (std::optional<ResourceCatalog> catalog = fromDocument(padded.data(), padded.size()))
        return std::move(*catalog);
    return decode(JSONValue::decode(json));
}

// MARK: - Reading the shipped catalogue

namespace {

[[noreturn]] void stop(const QString &message)
{
    std::fprintf(stderr, "tolvan-oplo: cannot use the resource catalogue: %s\n",
                 qUtf8Printable(message));
    std::fflush(stderr);
    // The interface is built from the catalogue; there is nothing sensible to run without it.
    std::exit(EXIT_FAILURE);
}

ResourceCatalog readBundled()
{
    const QString fileName = ResourceFolder::file(QStringLiteral("TolvanCatalog.json"));
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        stop(QStringLiteral("TolvanCatalog.json not found (%1)")
                 .arg(fileName.isEmpty() ? QStringLiteral("no resource folder") : fileName));
    try {
        // Read from the page cache where its last page leaves room for the parser's padding
        // (past the end of the file a mapping reads as zeros): no copy of the text on the heap.
        const qint64 size = file.size();
        const qint64 page = sysconf(_SC_PAGESIZE);
        const qint64 room = page > 0 ? (page - size % page) % page : 0;
        if (size > 0 && room >= qint64(simdjson::SIMDJSON_PADDING)) {
            if (const uchar *mapped = file.map(0, size)) {
                const auto *text = reinterpret_cast<const char *>(mapped);
                if (std::optional<ResourceCatalog> catalog = fromDocument(text, size_t(size)))
                    return std::move(*catalog);
                return ResourceCatalog::decode(
                    JSONValue::decode(QByteArray::fromRawData(text, size)));
            }
        }
        return ResourceCatalog::decode(file.readAll());
    } catch (const DecodingError &error) {
        const QString where = error.codingPath().isEmpty()
                                  ? QString()
                                  : QStringLiteral(" at %1").arg(error.codingPath());
        stop(QStringLiteral("%1: %2%3").arg(fileName, error.description(), where));
    }
}

} // namespace

const ResourceCatalog &ResourceCatalog::bundled()
{
    // A function-local static: initialised exactly once, other first users wait for it.
    static const ResourceCatalog catalog = readBundled();
    return catalog;
}

// MARK: - Lookup and paths

std::optional<ResourceDefinition> ResourceCatalog::resource(const QString &id) const
{
    for (const ResourceDefinition &definition : resources) {
        if (definition.id == id)
            return definition;
    }
    return std::nullopt;
}

QString ResourceRelation::path(const ResourceDefinition &parent, const TolvanRecord &record) const
{
    const QString tail = u'/' + QString::number(record.id()) + u'/' + key;
    if (oplo.value_or(false))
        return QStringLiteral("oplo/") + parent.id + tail;
    return parent.endpoint + tail;
}

// MARK: - Hashing

size_t qHash(const ResourceField::Choice &choice, size_t seed)
{
    return qHashMulti(seed, choice.value, choice.label);
}

size_t qHash(const ResourceField &field, size_t seed)
{
    seed = qHashMulti(seed, field.key, field.label, field.kind, field.required);
    seed = hashOptional(field.reference, seed);
    return qHashRange(field.options.cbegin(), field.options.cend(), seed);
}

size_t qHash(const ResourceRelation &relation, size_t seed)
{
    seed = qHashMulti(seed, relation.key, relation.label, relation.resource);
    seed = hashOptional(relation.foreignKey, seed);
    seed = qHashMulti(seed, relation.attachment);
    seed = hashOptional(relation.oplo, seed);
    return hashOptional(relation.special, seed);
}

size_t qHash(const ResourceDefinition &definition, size_t seed)
{
    seed = qHashMulti(seed, definition.id, definition.title, definition.endpoint, definition.symbol,
                      definition.module, definition.group, definition.titleKeys,
                      definition.subtitleKeys);
    seed = qHashMulti(seed, definition.fields.size(), definition.updateFields.size(),
                      definition.relations.size());
    seed = qHashRange(definition.fields.cbegin(), definition.fields.cend(), seed);
    seed = qHashRange(definition.updateFields.cbegin(), definition.updateFields.cend(), seed);
    return qHashRange(definition.relations.cbegin(), definition.relations.cend(), seed);
}
