/*
 * Helpers shared by the form tests build their inputs from literal text: decoded JSON, bundled
 * catalogue definitions, a synthetic resource kind whose create and update forms share one field
 * list, and UTC instants parsed from ISO text.
 */
#pragma once

#include "catalog/ResourceCatalog.h"
#include "core/JSONValue.h"
#include "catalog/ResourceEditing.h"

#include <QString>

namespace FormFixture {

inline JSONValue json(const char *text)
{
    return JSONValue::decode(QByteArray(text));
}

// The lookup result is dereferenced directly, so the id must exist in the bundled catalogue.
inline ResourceDefinition catalogue(const QString &id)
{
    return *ResourceCatalog::bundled().resource(id);
}

// A made-up kind with the given fields (a JSON array of catalogue fields) for both forms.
inline ResourceDefinition kind(const QString &id, const char *fields)
{
    const QByteArray text = QByteArrayLiteral("{\"id\":\"") + id.toUtf8() +
                            QByteArrayLiteral("\",\"title\":\"Things\",\"endpoint\":\"things\","
                                              "\"symbol\":\"doc\",\"module\":\"\",\"group\":\"Library\","
                                              "\"titleKeys\":[\"name\"],\"subtitleKeys\":[],\"fields\":") +
                            fields + QByteArrayLiteral(",\"updateFields\":") + fields +
                            QByteArrayLiteral(",\"relations\":[]}");
    return ResourceDefinition::decode(JSONValue::decode(text));
}

// The parsed wall time is reinterpreted as UTC rather than converted, so "2025-06-01T10:00:00"
// means 10:00 UTC.
inline QDateTime utc(const char *text)
{
    QDateTime moment = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    moment.setTimeZone(QTimeZone::utc());
    return moment;
}

} // namespace FormFixture
