#pragma once

#include "catalog/ResourceCatalog.h"
#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <optional>

// A request to open the generic record form. Each request has its own id, so asking twice for
// the same record opens a fresh form.
struct ResourceEditing {
    QUuid id = QUuid::createUuid();
    ResourceDefinition definition;
    std::optional<TolvanRecord> record; // none for a new record
    JSONValue::Object preset;           // starting values on top of the record's
    // Entries typed into an earlier form of this request before its session expired: put on
    // top as the user's own changes (not as starting values), so they still count as unsaved.
    JSONValue::Object kept;

    ResourceEditing() = default;
    explicit ResourceEditing(ResourceDefinition definition,
                             std::optional<TolvanRecord> record = std::nullopt,
                             JSONValue::Object preset = {})
        : definition(std::move(definition)), record(std::move(record)), preset(std::move(preset))
    {
    }

    // Requests are told apart by identity alone.
    bool operator==(const ResourceEditing &other) const { return id == other.id; }
};

// The record a catalogue workspace selects after a save.
struct ResourceFocus {
    QString resource; // the definition's id
    qint64 id = 0;

    bool operator==(const ResourceFocus &) const = default;
};

inline size_t qHash(const ResourceFocus &focus, size_t seed = 0)
{
    return qHashMulti(seed, focus.resource, focus.id);
}

// A request to open the fixed record editor.
struct EditorRequest {
    enum class Kind { tour, event, schedule, flight, hotel };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::tour;
    std::optional<TolvanRecord> record; // none for a new one
    std::optional<TolvanRecord> event;  // the event the record belongs to
    std::optional<qint64> tourID;

    static QString rawValue(Kind kind)
    {
        switch (kind) {
        case Kind::tour:
            return QStringLiteral("tour");
        case Kind::event:
            return QStringLiteral("event");
        case Kind::schedule:
            return QStringLiteral("schedule");
        case Kind::flight:
            return QStringLiteral("flight");
        case Kind::hotel:
            return QStringLiteral("hotel");
        }
        return {};
    }
    static std::optional<Kind> kindFromRawValue(const QString &text)
    {
        for (Kind kind : {Kind::tour, Kind::event, Kind::schedule, Kind::flight, Kind::hotel}) {
            if (rawValue(kind) == text)
                return kind;
        }
        return std::nullopt;
    }

    // Requests are told apart by identity alone.
    bool operator==(const EditorRequest &other) const { return id == other.id; }
};

inline size_t qHash(EditorRequest::Kind kind, size_t seed = 0)
{
    return qHash(EditorRequest::rawValue(kind), seed);
}
