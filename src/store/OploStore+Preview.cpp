// Preview mode answers every request locally: the router answers from the memory the store
// keeps, and catalogue resources not yet edited there show one sample row each.

#include "preview/PreviewData.h"
#include "preview/PreviewRouter.h"
#include "store/OploStore.h"

#include <QLocale>

// The router works on a copy of the preview memory, and the copy is written back through the
// setters, so change signals fire only for what the router actually altered. The query is not
// passed to the router. Every method other than GET is announced through previewWrote.
JSONValue OploStore::previewCall(const QString &path, const QString &method,
                                 const JSONValue::Object &body, const URLQuery &query)
{
    Q_UNUSED(query);
    PreviewState state{m_previewValues, m_previewCollections};
    const JSONValue reply = PreviewRouter::answer(*this, state, path, method, body);
    setPreviewValues(state.previewValues);
    setPreviewCollections(state.previewCollections);
    if (method != QStringLiteral("GET"))
        emit previewWrote(method, path);
    return reply;
}

// Built-in resources come straight from the store's own lists. Schedules are built for the first
// event, or for the first sample event when there are none. Any other catalogue resource yields
// one synthesized row with id 1, and a resource not in the catalogue yields nothing.
QList<TolvanRecord> OploStore::previewRows(const QString &resource) const
{
    if (resource == QStringLiteral("events"))
        return m_events;
    if (resource == QStringLiteral("tours"))
        return m_tours;
    if (resource == QStringLiteral("flights"))
        return m_flights;
    if (resource == QStringLiteral("hotels"))
        return m_hotels;
    if (resource == QStringLiteral("users"))
        return m_members;
    if (resource == QStringLiteral("schedules")) {
        const TolvanRecord event =
            m_events.isEmpty() ? PreviewData::events(now()).first() : m_events.first();
        return PreviewData::schedule(event);
    }

    const std::optional<ResourceDefinition> definition = catalog().resource(resource);
    if (!definition)
        return {};

    // A title "Set lists" gives "Sample set lists".
    const QString sampleText = QStringLiteral("Sample ") + definition->title.toLower();
    // Written in the sample time zone with the POSIX locale, so the digits and format stay fixed
    // whatever the system locale.
    const QString today = QLocale(QStringLiteral("en_US_POSIX"))
                              .toString(now().toTimeZone(PreviewData::sampleZone()),
                                        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    JSONValue::Object row{{QStringLiteral("id"), 1}};
    for (const ResourceField &field : definition->fields) {
        const QString &kind = field.kind;
        if (kind == QStringLiteral("boolean")) {
            row.insert(field.key, true);
        } else if (kind == QStringLiteral("reference") || kind == QStringLiteral("number")) {
            row.insert(field.key, 1);
        } else if (kind == QStringLiteral("multiReference") ||
                   kind == QStringLiteral("structured")) {
            row.insert(field.key, JSONValue(JSONValue::Array{}));
        } else if (kind == QStringLiteral("date")) {
            row.insert(field.key, today);
        } else if (kind == QStringLiteral("choice")) {
            // A choice field takes its first option's value, or an empty text when it has no
            // options.
            row.insert(field.key,
                       field.options.isEmpty() ? QString() : field.options.first().value);
        } else if (kind == QStringLiteral("secret") || kind == QStringLiteral("file")) {
            // Secret and file fields are left out of the row altogether.
            continue;
        } else {
            // Any other kind is treated as text, and only these keys get the sample wording. For
            // example, a "notes" field gets an empty text.
            static const QStringList textKeys = {QStringLiteral("name"), QStringLiteral("title"),
                                                 QStringLiteral("description"),
                                                 QStringLiteral("text")};
            row.insert(field.key, textKeys.contains(field.key) ? sampleText : QString());
        }
    }
    return {TolvanRecord(std::move(row))};
}
