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
#include <cstring>
#include <vector>
#include <optional>
#include <cstdlib>
#include <algorithm>
#include <bit>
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

// The catalogue's reading as a tape: every answer the reading gets, in the order it asks,
// as 32-bit words (texts as indexes into a table of texts kept after them). Written by
// wrapping ObjectReader while the build reads the shipped file; replayed by `tape::Reader`,
// which asks the same questions in the same order: both run the one list of members below.
namespace tape {

constexpr quint32 magic = 0x544c504f; // the file starts "OPLT" on a little-endian machine
constexpr quint32 format = 2;
constexpr quint32 none = 0xffffffff; // an absent optional text
constexpr quint32 noFlag = 2;        // an absent optional flag
constexpr int headerWords = 12;
constexpr int checksumWord = 10; // and the next: the checksum, taken with both at zero

// A tape is a small multiple of the catalogue it was made from (texts as UTF-16, a word for
// each answer). Anything larger is refused unread, so a damaged file costs nothing to refuse.
qsizetype sizeLimit(qsizetype jsonBytes)
{
    return 4 * jsonBytes + 4096;
}

// Every step is one-to-one in the word and in the state, so a change within one word always
// changes the result; changes in several words cancel out with a chance of 2^-64.
quint64 checksum(const quint32 *words, size_t count)
{
    quint64 hash = 0x9e3779b97f4a7c15ULL ^ count;
    for (size_t i = 0; i < count; ++i) {
        const quint32 word = i == checksumWord || i == checksumWord + 1 ? 0 : words[i];
        hash ^= quint64(word) * 0xff51afd7ed558ccdULL;
        hash = std::rotl(hash, 29) * 0xc4ceb9fe1a85ec53ULL;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    return hash ^ (hash >> 33);
}

// The fewest answers one element of a list takes on the tape: a count larger than the words
// left allow for its elements is damage, found before anything is set aside for them.
template <typename T> constexpr quint32 leastWords = 1;
template <> constexpr quint32 leastWords<ResourceField::Choice> = 2;
template <> constexpr quint32 leastWords<ResourceField> = 6;
template <> constexpr quint32 leastWords<ResourceRelation> = 7;
template <> constexpr quint32 leastWords<ResourceDefinition> = 11;

// FNV-1a: the tape names the exact bytes it was made from, and the members asked for in
// making it, so a tape from a build that read other members is refused, not misread.
constexpr quint64 fingerprintStart = 0xcbf29ce484222325ULL;

quint64 fingerprint(QByteArrayView bytes, quint64 hash = fingerprintStart)
{
    for (const char byte : bytes) {
        hash ^= quint8(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

struct Recording {
    QList<quint32> words;
    quint64 keys = fingerprintStart;
    QHash<QString, quint32> indexOf;
    QStringList texts;

    quint32 text(const QString &value)
    {
        const auto found = indexOf.constFind(value);
        if (found != indexOf.cend())
            return *found;
        texts.append(value);
        return *indexOf.insert(value, quint32(texts.size() - 1));
    }
};

class Writer {
public:
    Writer(const ObjectReader &inner, Recording &recording) : m_inner(inner), m_out(recording) {}

    QString text(const char *key) const
    {
        asked(key);
        QString value = m_inner.text(key);
        m_out.words.append(m_out.text(value));
        return value;
    }
    bool boolean(const char *key) const
    {
        asked(key);
        const bool value = m_inner.boolean(key);
        m_out.words.append(value ? 1 : 0);
        return value;
    }
    qint64 integer(const char *key) const
    {
        asked(key);
        const qint64 value = m_inner.integer(key);
        m_out.words.append(quint32(quint64(value) & 0xffffffff));
        m_out.words.append(quint32(quint64(value) >> 32));
        return value;
    }
    std::optional<QString> optionalText(const char *key) const
    {
        asked(key);
        std::optional<QString> value = m_inner.optionalText(key);
        m_out.words.append(value ? m_out.text(*value) : none);
        return value;
    }
    std::optional<bool> optionalBoolean(const char *key) const
    {
        asked(key);
        const std::optional<bool> value = m_inner.optionalBoolean(key);
        m_out.words.append(value ? (*value ? 1 : 0) : noFlag);
        return value;
    }
    template <typename T, typename Decode>
    QList<T> list(const char *key, Decode decodeElement) const
    {
        asked(key);
        const qsizetype count = m_out.words.size();
        m_out.words.append(0);
        QList<T> result = m_inner.template list<T>(key, [&](const ObjectReader &element) {
            const qsizetype start = m_out.words.size();
            T value = decodeElement(Writer(element, m_out));
            // The reader's bound on counts must never refuse a tape the build wrote.
            if (m_out.words.size() - start < qsizetype(leastWords<T>))
                throw DecodingError(QStringLiteral("The tape's least words for a list "
                                                   "element are wrong"),
                                    QLatin1String(key));
            return value;
        });
        m_out.words[count] = quint32(result.size());
        return result;
    }
    QStringList textList(const char *key) const
    {
        asked(key);
        QStringList value = m_inner.textList(key);
        m_out.words.append(quint32(value.size()));
        for (const QString &text : std::as_const(value))
            m_out.words.append(m_out.text(text));
        return value;
    }

private:
    void asked(const char *key) const { m_out.keys = fingerprint(key, m_out.keys); }

    const ObjectReader &m_inner;
    Recording &m_out;
};

// Any word out of place refuses the whole tape.
class Reader {
public:
    Reader(const quint32 *words, qsizetype count, const QStringList &texts)
        : m_at(words), m_end(words + count), m_texts(texts)
    {
    }

    QString text(const char *key) const { return textAt(next(key)); }
    bool boolean(const char *key) const { return flag(next(key)); }
    qint64 integer(const char *key) const
    {
        const quint64 low = next(key);
        return qint64(low | (quint64(next()) << 32));
    }
    std::optional<QString> optionalText(const char *key) const
    {
        const quint32 word = next(key);
        return word == none ? std::nullopt : std::optional<QString>(textAt(word));
    }
    std::optional<bool> optionalBoolean(const char *key) const
    {
        const quint32 word = next(key);
        return word == noFlag ? std::nullopt : std::optional<bool>(flag(word));
    }
    template <typename T, typename Decode>
    QList<T> list(const char *key, Decode decodeElement) const
    {
        const quint32 count = countOf(key, leastWords<T>);
        QList<T> result;
        result.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            result.append(decodeElement(*this));
        return result;
    }
    QStringList textList(const char *key) const
    {
        const quint32 count = countOf(key, 1);
        QStringList result;
        result.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            result.append(textAt(next()));
        return result;
    }

    bool atEnd() const { return m_at == m_end; }
    quint64 keys() const { return m_keys; }

private:
    // The next answer, for the member `key` (the first word of a question asks it).
    quint32 next(const char *key) const
    {
        m_keys = fingerprint(key, m_keys);
        return next();
    }
    // A count of elements, each at least `least` words: more than the words left is damage.
    quint32 countOf(const char *key, quint32 least) const
    {
        const quint32 count = next(key);
        if (count > quint64(m_end - m_at) / least)
            throw Refused{};
        return count;
    }
    quint32 next() const
    {
        if (m_at == m_end)
            throw Refused{};
        return *m_at++;
    }
    QString textAt(quint32 index) const
    {
        if (index >= quint32(m_texts.size()))
            throw Refused{};
        return m_texts.at(index);
    }
    static bool flag(quint32 word)
    {
        if (word > 1)
            throw Refused{};
        return word == 1;
    }

    mutable const quint32 *m_at;
    mutable quint64 m_keys = fingerprintStart;
    const quint32 *m_end;
    const QStringList &m_texts;
};

} // namespace tape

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

// The catalogue read straight from the parser's document when that reading is sure of it,
// else through the value tree, which has the exact errors. `padded` holds the bytes of `json`
// and stays readable for simdjson's padding past their end.
ResourceCatalog decodeFrom(const QByteArray &json, const char *padded)
{
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (!parser.parse(reinterpret_cast<const uint8_t *>(padded), size_t(json.size()), false)
             .get(document)) {
        try {
            DocumentReader::Texts texts;
            return catalogFrom(DocumentReader(document, texts));
        } catch (const Refused &) {
        }
    }
    return ResourceCatalog::decode(JSONValue::decode(json));
}

} // namespace

QByteArray ResourceCatalog::tapeOf(const QByteArray &json)
{
    const JSONValue value = JSONValue::decode(json);
    tape::Recording recording;
    catalogFrom(tape::Writer(ObjectReader(value, {}), recording));
    const quint64 fingerprint = tape::fingerprint(json);
    // Header, texts (length, then UTF-16 two units a word), then the answers.
    QList<quint32> words{tape::magic,
                         tape::format,
                         quint32(json.size()),
                         quint32(quint64(json.size()) >> 32),
                         quint32(fingerprint & 0xffffffff),
                         quint32(fingerprint >> 32),
                         quint32(recording.texts.size()),
                         quint32(recording.words.size()),
                         quint32(recording.keys & 0xffffffff),
                         quint32(recording.keys >> 32),
                         0,
                         0};
    for (const QString &text : std::as_const(recording.texts)) {
        words.append(quint32(text.size()));
        for (qsizetype i = 0; i < text.size(); i += 2)
            words.append(text.at(i).unicode() |
                         (i + 1 < text.size() ? quint32(text.at(i + 1).unicode()) << 16 : 0));
    }
    words.append(recording.words);
    return sealedTape(QByteArray(reinterpret_cast<const char *>(words.constData()),
                                 words.size() * qsizetype(sizeof(quint32))));
}

QByteArray ResourceCatalog::sealedTape(QByteArray bytes)
{
    const qsizetype count = bytes.size() / qsizetype(sizeof(quint32));
    if (count < tape::headerWords)
        return bytes;
    std::vector<quint32> words(static_cast<size_t>(count));
    std::memcpy(words.data(), bytes.constData(), words.size() * sizeof(quint32));
    const quint64 sum = tape::checksum(words.data(), words.size());
    const quint32 halves[2] = {quint32(sum & 0xffffffff), quint32(sum >> 32)};
    std::memcpy(bytes.data() + tape::checksumWord * sizeof(quint32), halves, sizeof(halves));
    return bytes;
}

std::optional<ResourceCatalog> ResourceCatalog::fromTape(QByteArrayView bytes, QByteArrayView json)
{
    if (bytes.size() > tape::sizeLimit(json.size()) ||
        bytes.size() < tape::headerWords * qsizetype(sizeof(quint32)) ||
        bytes.size() % qsizetype(sizeof(quint32)) != 0)
        return std::nullopt;
    std::vector<quint32> words(size_t(bytes.size()) / sizeof(quint32));
    std::memcpy(words.data(), bytes.data(), size_t(bytes.size()));
    if (words[0] != tape::magic || words[1] != tape::format || words[2] != quint32(json.size()) ||
        words[3] != quint32(quint64(json.size()) >> 32))
        return std::nullopt;
    // The whole tape is checked before any of it is believed.
    const quint64 sum = tape::checksum(words.data(), words.size());
    if (words[tape::checksumWord] != quint32(sum & 0xffffffff) ||
        words[tape::checksumWord + 1] != quint32(sum >> 32))
        return std::nullopt;
    const quint64 fingerprint = tape::fingerprint(json);
    if (words[4] != quint32(fingerprint & 0xffffffff) || words[5] != quint32(fingerprint >> 32))
        return std::nullopt;
    size_t at = tape::headerWords;
    if (words[6] > words.size() - at) // each text takes a word at least
        return std::nullopt;
    QStringList texts;
    texts.reserve(words[6]);
    for (quint32 i = 0; i < words[6]; ++i) {
        if (at >= words.size())
            return std::nullopt;
        const quint32 length = words[at++];
        const size_t span = (size_t(length) + 1) / 2;
        if (span > words.size() - at)
            return std::nullopt;
        QString text(qsizetype(length), Qt::Uninitialized);
        for (quint32 unit = 0; unit < length; ++unit)
            text[unit] = QChar(char16_t(words[at + unit / 2] >> (16 * (unit % 2))));
        texts.append(std::move(text));
        at += span;
    }
    if (words.size() - at != words[7])
        return std::nullopt;
    try {
        const tape::Reader reader(words.data() + at, qsizetype(words[7]), texts);
        ResourceCatalog catalog = catalogFrom(reader);
        if (!reader.atEnd() || words[8] != quint32(reader.keys() & 0xffffffff) ||
            words[9] != quint32(reader.keys() >> 32))
            return std::nullopt;
        return catalog;
    } catch (const Refused &) {
        return std::nullopt;
    }
}

std::optional<ResourceCatalog> ResourceCatalog::fromTapeFile(const QString &fileName,
                                                             QByteArrayView json)
{
    QFile file(fileName);
    const qsizetype limit = tape::sizeLimit(json.size());
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > limit)
        return std::nullopt;
    // Read up to one byte past the limit, whatever the file has grown to since.
    return fromTape(file.read(limit + 1), json);
}

ResourceCatalog ResourceCatalog::decode(const QByteArray &json)
{
    const simdjson::padded_string padded(json.constData(), size_t(json.size()));
    return decodeFrom(json, padded.data());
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
        const qint64 size = file.size();
        const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
        const QByteArray json =
            mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size)
                   : file.readAll();
        // The build's record of reading these very bytes, when it is there: nothing to parse.
        if (std::optional<ResourceCatalog> catalog = ResourceCatalog::fromTapeFile(
                ResourceFolder::file(QStringLiteral("TolvanCatalog.tape")), json))
            return std::move(*catalog);
        // Parsed from the page cache where the file's last page leaves room for the parser's
        // padding (past the end of the file a mapping reads as zeros): no padded copy.
        const qint64 page = sysconf(_SC_PAGESIZE);
        const qint64 room = page > 0 ? (page - size % page) % page : 0;
        if (mapped && room >= qint64(simdjson::SIMDJSON_PADDING))
            return decodeFrom(json, json.constData());
        return ResourceCatalog::decode(json);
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
