#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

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

// The one dynamic value of the client. A value type: copies never share changes.
class JSONValue {
public:
    // Order matters: it is the case index fed to the hash.
    enum class Type { String = 0, Number = 1, Bool = 2, Object = 3, Array = 4, Null = 5 };

    // Members have no order; QMap is used only because it is cheap to copy and compare.
    // Keys are kept in Unicode NFC (the constructor, lookups and writes normalise them), so
    // canonically equivalent keys name one member; values keep their text as written and
    // compare and hash canonically.
    using Object = QMap<QString, JSONValue>;
    using Array = QList<JSONValue>;

    JSONValue(); // null
    JSONValue(std::nullptr_t);
    JSONValue(const QString &s);
    JSONValue(const char *s);
    JSONValue(double n);
    JSONValue(int n);
    JSONValue(qint64 n);
    JSONValue(bool b);
    JSONValue(const Object &o);
    JSONValue(const Array &a);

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
    JSONValue operator[](const char *key) const { return (*this)[QString::fromUtf8(key)]; }
    bool contains(const QString &key) const;

    JSONValue at(const QString &path) const;
    // Writes at a dotted path. A path of more than `maxPathParts` parts is refused: the value
    // stays as it was and the result is false.
    bool put(const QString &path, const JSONValue &value);
    static constexpr int maxPathParts = 256;

    // JSON conversion. `decode` takes any JSON text, including a top-level scalar or null,
    // and throws DecodingError. `encode`/`toJson` throw EncodingError for non-finite numbers.
    static JSONValue decode(const QByteArray &json);
    static JSONValue fromJson(const QJsonValue &value);
    QJsonValue toJson() const;
    QByteArray encode() const;

    bool operator==(const JSONValue &other) const;
    bool operator!=(const JSONValue &other) const { return !(*this == other); }

    // Strict integer parsing shared by every reader of identifiers: optional sign, ASCII
    // digits only, fits in 64 bits.
    static std::optional<qint64> parseInteger(const QString &text);

private:
    struct NormalizedKeys {};
    JSONValue(Object &&o, NormalizedKeys); // keys already in NFC
    void encodeInto(QByteArray &out) const;

    std::variant<QString, double, bool, std::shared_ptr<const Object>, std::shared_ptr<const Array>,
                 std::monostate>
        m_value;
};

size_t qHash(const JSONValue &value, size_t seed = 0);

template <> struct std::hash<JSONValue> {
    size_t operator()(const JSONValue &value) const noexcept { return qHash(value); }
};

Q_DECLARE_METATYPE(JSONValue)
