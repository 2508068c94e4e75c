#pragma once

#include "catalog/ResourceCatalog.h"
#include "core/TolvanRecord.h"

#include <QList>
#include <QMap>
#include <QString>

// How one field of a record reads in its read-only details.
struct DetailValue {
    enum class Style {
        text,      // selectable text
        secondary, // "Not available", dimmed
        tree,      // a structured value, shown as a tree
        visible,   // an event visible to the crew
        draft,     // an event still a draft
    };
    Style style = Style::text;
    QString text;

    bool operator==(const DetailValue &) const = default;
};

// The fields a record's details list, in order: the definition's update fields that are not
// secrets and that the record holds with a non-null value.
QList<ResourceField> detailFields(const ResourceDefinition &definition, const TolvanRecord &record);

// Whether a field belongs to one of the definition's form sections (shown before "More
// details").
bool inFormSection(const ResourceDefinition &definition, const QString &key);

// A field's value as the details show it, by the first rule that applies: reference, choice,
// date, structured value, event visibility, plain.
DetailValue detailValue(const ResourceDefinition &definition, const ResourceField &field,
                        const TolvanRecord &record,
                        const QMap<QString, QList<TolvanRecord>> &references,
                        const ResourceCatalog &catalog);
