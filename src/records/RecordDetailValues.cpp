/*
 * Decides which of a record's fields its read-only details list and how each value reads there.
 * detailFields keeps the definition's update fields that the record holds with a value.
 * detailValue turns one field's JSON value into a style and text, resolving references against
 * choice lists keyed by resource id.
 */
#include "records/RecordDetailValues.h"

QList<ResourceField> detailFields(const ResourceDefinition &definition, const TolvanRecord &record)
{
    QList<ResourceField> fields;
    for (const ResourceField &field : definition.updateFields) {
        // A field the record lacks, or holds as null, is dropped rather than shown as "Not set";
        // secret fields are never listed.
        if (field.kind == u"secret" || !record.fields.contains(field.key) ||
            record[field.key].isNull())
            continue;
        fields.append(field);
    }
    return fields;
}

bool inFormSection(const ResourceDefinition &definition, const QString &key)
{
    for (const ManagerFormSection &section : definition.formSections()) {
        if (section.keys.contains(key))
            return true;
    }
    return false;
}

DetailValue detailValue(const ResourceDefinition &definition, const ResourceField &field,
                        const TolvanRecord &record,
                        const QMap<QString, QList<TolvanRecord>> &references,
                        const ResourceCatalog &catalog)
{
    using Style = DetailValue::Style;
    const JSONValue value = record[field.key];
    if (field.kind == u"reference") {
        const QString resource = field.reference.value_or(QString());
        // A reference resolves only when the value reads as an integer id found among the loaded
        // choices of that resource; a missing list or unmatched id gives the dimmed "Not
        // available".
        if (const auto wanted = value.integer()) {
            for (const TolvanRecord &choice : references.value(resource)) {
                if (choice.id() != *wanted)
                    continue;
                // The target's own title rule wins; the "name" text is used only when the catalog
                // has no definition for that resource.
                if (const auto target = catalog.resource(resource))
                    return {Style::text, target->titleOf(choice)};
                return {Style::text, choice.text(QStringLiteral("name"))};
            }
        }
        return {Style::secondary, QStringLiteral("Not available")};
    }
    if (field.kind == u"choice") {
        // Only strings and numbers name an option; a bool never does.
        if (value.isString() || value.isNumber()) {
            const QString text = value.text().value_or(QString());
            for (const ResourceField::Choice &option : field.options) {
                if (option.value == text)
                    return {Style::text, option.label};
            }
        }
        // A value matching no option, and any bool, shows as its plain display text.
        return {Style::text, value.display()};
    }
    if (field.kind == u"date") {
        const QTimeZone zone = record.timezone();
        // Parsed and shown in the record's own timezone; an empty or unreadable value reads "Time
        // not set".
        if (const auto date = TourDate::parse(value.text().value_or(QString()), zone))
            return {Style::text,
                    TourDate::display(*date, zone, QStringLiteral("EEE, MMM d · h:mm a"))};
        return {Style::text, QStringLiteral("Time not set")};
    }
    // An empty array is not a tree; it falls through to the plain rule and may read "Not set".
    if (value.isObject() || (value.isArray() && !value.arrayValue().isEmpty()))
        return {Style::tree, {}};
    if (definition.id == u"events" && field.key == u"is_active") {
        // A JSON bool or the integer 1 counts as visible; 0, strings and null read as "Draft".
        const bool visible =
            value.isBool() ? value.boolValue() : value.integer() == std::optional<qint64>(1);
        return visible ? DetailValue{Style::visible, QStringLiteral("Visible to crew")}
                       : DetailValue{Style::draft, QStringLiteral("Draft")};
    }
    const QString shown = value.display();
    return {Style::text, shown.isEmpty() ? QStringLiteral("Not set") : shown};
}
