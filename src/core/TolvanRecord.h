#pragma once

#include "core/JSONValue.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QTimeZone>

// An event's start as the record's own zone reads it, worked out once for lists that order,
// filter or show many events.
struct EventStart {
    QDateTime start;    // TolvanRecord::farFuture() when "event_start" does not parse
    QTimeZone zone;     // TolvanRecord::timezone()
    qint64 msecs = 0;   // start, for ordering
    bool known = false; // whether "event_start" parsed
};

// One server record: the members of a JSON object, read through a few typed accessors.
class TolvanRecord {
public:
    JSONValue::Object fields;

    TolvanRecord() = default;
    explicit TolvanRecord(JSONValue::Object fields) : fields(std::move(fields)) {}

    // Requires an object with an integer "id" > 0, else DecodingError("Missing record
    // identifier", codingPath). A non-object throws DecodingError too.
    static TolvanRecord decode(const JSONValue &value, const QString &codingPath = {});
    // Wraps the object elements of an array without checking identifiers.
    static QList<TolvanRecord> records(const JSONValue &value);

    JSONValue value() const { return JSONValue(fields); } // the record as one JSON object
    JSONValue operator[](const QString &key) const { return fields.value(key); }
    JSONValue operator[](const char *key) const;

    qint64 id() const;
    QString text(const QString &key, const QString &fallback = {}) const;
    bool flag(const QString &key) const;
    QList<TolvanRecord> records(const QString &key) const;
    // A literal key would otherwise be ambiguous with the static records(const JSONValue &).
    QList<TolvanRecord> records(const char *key) const { return records(QString::fromUtf8(key)); }
    QTimeZone timezone() const;
    QDateTime start() const;       // farFuture() when "event_start" does not parse
    EventStart eventStart() const; // start and zone in one reading
    QString kindLabel() const;

    static QDateTime farFuture();

    bool operator==(const TolvanRecord &other) const
    {
        return fields.sharesMembersWith(other.fields) ||
               JSONValue(fields) == JSONValue(other.fields);
    }
    bool operator!=(const TolvanRecord &other) const { return !(*this == other); }
};

size_t qHash(const TolvanRecord &record, size_t seed = 0);

Q_DECLARE_METATYPE(TolvanRecord)

// The server's wall-clock date texts, always read and written in the record's zone.
namespace TourDate {
std::optional<QDateTime> parse(const QString &text, const QTimeZone &zone);
QString encode(const QDateTime &date, const QTimeZone &zone);
// `format` uses Unicode (UTS #35) date patterns as the screens write them, e.g.
// "EEE, d MMM yyyy · h:mm a"; month and weekday names follow the user's locale.
QString display(const QDateTime &date, const QTimeZone &zone, const QString &format);
} // namespace TourDate
