#include "catalog/ResourceCatalog.h"

#include "core/ResourceFolder.h"
#include "core/TolvanRecord.h"

#include <QFile>
#include <QHashFunctions>

#include <cstdio>
#include <cstdlib>
#include <functional>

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

    QString text(const QString &key) const { return textValue(required(key), key); }

    bool boolean(const QString &key) const { return boolValue(required(key), key); }

    qint64 integer(const QString &key) const
    {
        const JSONValue value = required(key);
        const auto number = value.isNumber() ? value.integer() : std::nullopt;
        if (!number)
            wrongType(QStringLiteral("an integer"), value, childPath(m_path, key));
        return *number;
    }

    // Optional members: missing and null both mean none.
    std::optional<QString> optionalText(const QString &key) const
    {
        const JSONValue value = m_members.value(key);
        if (value.isNull())
            return std::nullopt;
        return textValue(value, key);
    }

    std::optional<bool> optionalBoolean(const QString &key) const
    {
        const JSONValue value = m_members.value(key);
        if (value.isNull())
            return std::nullopt;
        return boolValue(value, key);
    }

    template <typename T>
    QList<T> list(const QString &key,
                  const std::function<T(const JSONValue &, const QString &)> &decodeElement) const
    {
        const JSONValue value = required(key);
        const QString path = childPath(m_path, key);
        if (!value.isArray())
            wrongType(QStringLiteral("an array"), value, path);
        const JSONValue::Array elements = value.arrayValue();
        QList<T> result;
        result.reserve(elements.size());
        for (qsizetype i = 0; i < elements.size(); ++i)
            result.append(decodeElement(elements.at(i), childPath(path, QString::number(i))));
        return result;
    }

    QStringList textList(const QString &key) const
    {
        return list<QString>(key, [](const JSONValue &element, const QString &path) {
            if (!element.isString())
                wrongType(QStringLiteral("text"), element, path);
            return element.stringValue();
        });
    }

private:
    JSONValue required(const QString &key) const
    {
        const auto found = m_members.constFind(key);
        if (found == m_members.constEnd())
            throw DecodingError(QStringLiteral("Missing required member \"%1\"").arg(key), m_path);
        return *found;
    }

    QString textValue(const JSONValue &value, const QString &key) const
    {
        if (!value.isString())
            wrongType(QStringLiteral("text"), value, childPath(m_path, key));
        return value.stringValue();
    }

    bool boolValue(const JSONValue &value, const QString &key) const
    {
        if (!value.isBool())
            wrongType(QStringLiteral("a boolean"), value, childPath(m_path, key));
        return value.boolValue();
    }

    JSONValue::Object m_members;
    QString m_path;
};

template <typename T> size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    return value ? qHashMulti(seed, 1, *value) : qHash(0, seed);
}

} // namespace

// MARK: - Decoding

ResourceField::Choice ResourceField::Choice::decode(const JSONValue &json,
                                                    const QString &codingPath)
{
    const ObjectReader reader(json, codingPath);
    return {reader.text(QStringLiteral("value")), reader.text(QStringLiteral("label"))};
}

ResourceField ResourceField::decode(const JSONValue &json, const QString &codingPath)
{
    const ObjectReader reader(json, codingPath);
    ResourceField field;
    field.key = reader.text(QStringLiteral("key"));
    field.label = reader.text(QStringLiteral("label"));
    field.kind = reader.text(QStringLiteral("kind"));
    field.required = reader.boolean(QStringLiteral("required"));
    field.reference = reader.optionalText(QStringLiteral("reference"));
    field.options = reader.list<Choice>(QStringLiteral("options"), &Choice::decode);
    return field;
}

ResourceRelation ResourceRelation::decode(const JSONValue &json, const QString &codingPath)
{
    const ObjectReader reader(json, codingPath);
    ResourceRelation relation;
    relation.key = reader.text(QStringLiteral("key"));
    relation.label = reader.text(QStringLiteral("label"));
    relation.resource = reader.text(QStringLiteral("resource"));
    relation.foreignKey = reader.optionalText(QStringLiteral("foreignKey"));
    relation.attachment = reader.boolean(QStringLiteral("attachment"));
    relation.oplo = reader.optionalBoolean(QStringLiteral("oplo"));
    relation.special = reader.optionalText(QStringLiteral("special"));
    return relation;
}

ResourceDefinition ResourceDefinition::decode(const JSONValue &json, const QString &codingPath)
{
    const ObjectReader reader(json, codingPath);
    ResourceDefinition definition;
    definition.id = reader.text(QStringLiteral("id"));
    definition.title = reader.text(QStringLiteral("title"));
    definition.endpoint = reader.text(QStringLiteral("endpoint"));
    definition.symbol = reader.text(QStringLiteral("symbol"));
    definition.module = reader.text(QStringLiteral("module"));
    definition.group = reader.text(QStringLiteral("group"));
    definition.titleKeys = reader.textList(QStringLiteral("titleKeys"));
    definition.subtitleKeys = reader.textList(QStringLiteral("subtitleKeys"));
    definition.fields =
        reader.list<ResourceField>(QStringLiteral("fields"), &ResourceField::decode);
    definition.updateFields =
        reader.list<ResourceField>(QStringLiteral("updateFields"), &ResourceField::decode);
    definition.relations =
        reader.list<ResourceRelation>(QStringLiteral("relations"), &ResourceRelation::decode);
    return definition;
}

ResourceCatalog ResourceCatalog::decode(const JSONValue &json)
{
    const ObjectReader reader(json, {});
    ResourceCatalog catalog;
    catalog.version = reader.integer(QStringLiteral("version"));
    catalog.resources =
        reader.list<ResourceDefinition>(QStringLiteral("resources"), &ResourceDefinition::decode);
    return catalog;
}

ResourceCatalog ResourceCatalog::decode(const QByteArray &json)
{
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
    const QByteArray bytes = file.readAll();
    try {
        return ResourceCatalog::decode(bytes);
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
