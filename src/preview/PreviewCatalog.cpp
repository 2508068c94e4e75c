/*
 * Answers preview requests for catalogue resources from memory. answer splits the path below the
 * definition's endpoint. If the second piece names one of the definition's relations, the request
 * goes to relationAnswer; otherwise ownAnswer handles the resource's own list and records. Both
 * read current rows through rowsOf, which prefers the copy in PreviewState over the host's sample
 * rows. Every write stores a whole new list back into the state, and updatePreviewCore mirrors
 * events, tours, flights and hotels into the host.
 */
#include "preview/PreviewCatalog.h"

#include "catalog/ResourceCatalog.h"
#include "preview/PreviewHost.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

const QString savedNotice = QStringLiteral("Saved in preview");

// Empty pieces are dropped, so "tours//3/" gives "tours" and "3", and the piece counts in answer
// ignore stray slashes.
QStringList pieces(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

std::optional<qint64> integerPiece(const QStringList &rest, qsizetype index)
{
    if (index >= rest.size())
        return std::nullopt;
    return JSONValue::parseInteger(rest.at(index));
}

JSONValue recordArray(const QList<TolvanRecord> &rows)
{
    JSONValue::Array array;
    array.reserve(rows.size());
    for (const TolvanRecord &row : rows)
        array.append(row.value());
    return JSONValue(array);
}

// Once a resource has a list in the state, that list is used even when it is empty, so deleting
// every row never brings the sample rows back.
QList<TolvanRecord> rowsOf(PreviewHost &host, const PreviewState &state, const QString &resource)
{
    const auto edited = state.previewCollections.constFind(resource);
    if (edited != state.previewCollections.constEnd())
        return *edited;
    return host.previewRows(resource);
}

void removeId(QList<TolvanRecord> &rows, qint64 id)
{
    rows.removeIf([id](const TolvanRecord &row) { return row.id() == id; });
}

// The pointer points into `rows` and is only good until that list changes; callers copy what they
// need before removing or appending.
const TolvanRecord *findId(const QList<TolvanRecord> &rows, qint64 id)
{
    for (const TolvanRecord &row : rows) {
        if (row.id() == id)
            return &row;
    }
    return nullptr;
}

JSONValue dataReply(const JSONValue &data)
{
    return JSONValue(JSONValue::Object{{QStringLiteral("data"), data}});
}

// The gear and running-order relations answer fixed empty shapes and keep no state. Any other
// relation keeps its list in previewValues under a key such as "relation:tours/1/crew" (definition
// tours, record 1, relation crew). Until that key exists, the list comes from the crew members or
// from the related resource's current rows.
JSONValue relationAnswer(PreviewHost &host, PreviewState &state,
                         const ResourceDefinition &definition, const ResourceRelation &relation,
                         qint64 recordId, std::optional<qint64> childId, const QString &method)
{
    if (relation.special == QStringLiteral("gear"))
        return JSONValue(JSONValue::Object{{QStringLiteral("lines"), JSONValue::Array{}}});
    if (relation.special == QStringLiteral("running-order"))
        return dataReply(JSONValue::Array{});

    const QString key = QStringLiteral("relation:") + definition.id + QLatin1Char('/') +
                        QString::number(recordId) + QLatin1Char('/') + relation.key;
    const bool crew = relation.resource == QStringLiteral("crew");
    auto source = [&] { return crew ? host.members() : rowsOf(host, state, relation.resource); };

    QList<TolvanRecord> rows;
    const auto stored = state.previewValues.constFind(key);
    if (stored != state.previewValues.constEnd())
        rows = stored->records();
    else
        rows = source();

    // Applied to stored lists too: a child attached without a link to this record is not kept.
    if (relation.foreignKey) {
        const QString foreignKey = *relation.foreignKey;
        rows.removeIf([&](const TolvanRecord &row) {
            return row[foreignKey].integer() != std::optional<qint64>(recordId);
        });
    }

    // Naming a child stores the list whatever the method, so even a GET of ".../crew/2" fixes the
    // current list in the state. POST adds a child only when it is missing here and present in the
    // source, so an unknown id changes nothing.
    if (childId) {
        if (method == QStringLiteral("DELETE")) {
            removeId(rows, *childId);
        } else if (method == QStringLiteral("POST") && !findId(rows, *childId)) {
            const QList<TolvanRecord> candidates = source();
            if (const TolvanRecord *child = findId(candidates, *childId))
                rows.append(*child);
        }
        state.previewValues.insert(key, recordArray(rows));
    }
    return dataReply(recordArray(rows));
}

JSONValue ownAnswer(PreviewHost &host, PreviewState &state, const ResourceDefinition &definition,
                    const QStringList &rest, const QString &method, const JSONValue::Object &body)
{
    const std::optional<qint64> id = integerPiece(rest, 0);

    // Writes to an action that is not the record itself are not imitated: "announcements/read"
    // (marking notices read) names no record, and a create from its body would add a bogus
    // notice; undoing a record's action ("schedules/<id>/check-in") must not delete the record.
    const bool listAction = !rest.isEmpty() && !id;
    if (method != QStringLiteral("GET") &&
        (listAction || (method == QStringLiteral("DELETE") && rest.size() > 1)))
        return JSONValue(JSONValue::Object{});

    QList<TolvanRecord> rows = rowsOf(host, state, definition.id);

    // Reads ignore everything past the first piece, so "schedules/3/check-in" reads record 3 and
    // "announcements/read" reads the whole list.
    if (method == QStringLiteral("GET")) {
        if (id) {
            if (const TolvanRecord *row = findId(rows, *id))
                return dataReply(row->value());
        }
        // A read of an id nobody has answers the whole list, as a list request does.
        return dataReply(recordArray(rows));
    }

    // A DELETE without an id still writes the unchanged rows into the state, so the resource stops
    // following its sample rows from then on.
    if (method == QStringLiteral("DELETE")) {
        if (id) {
            removeId(rows, *id);
            if (definition.id == QStringLiteral("tours")) {
                // The events of a removed tour stay, detached from it.
                QList<TolvanRecord> events = host.events();
                for (TolvanRecord &event : events) {
                    if (event[QStringLiteral("tour_id")].integer() == id) {
                        event.fields.insert(QStringLiteral("tour_id"), JSONValue());
                        event.fields.insert(QStringLiteral("tour_leg_id"), JSONValue());
                    }
                }
                host.setEvents(events);
                state.previewCollections.insert(QStringLiteral("events"), events);
            }
        }
        state.previewCollections.insert(definition.id, rows);
        PreviewCatalog::updatePreviewCore(host, definition.id, rows);
        return JSONValue(JSONValue::Object{});
    }

    // Every other method creates or updates; an action path such as ".../approve" merges its
    // body into the record like an edit.
    qint64 recordId = 0;
    // A given id is used even when no row has it, so a PUT to ".../9" creates record 9. Without
    // one, the new id is one past the highest: rows 1, 2 and 5 give 6, and an empty list gives 1.
    if (id) {
        recordId = *id;
    } else {
        qint64 highest = 0;
        for (const TolvanRecord &row : rows)
            highest = std::max(highest, row.id());
        if (highest < std::numeric_limits<qint64>::max()) {
            recordId = highest + 1;
        } else {
            // Nothing above the largest id: take the smallest free one instead of wrapping.
            recordId = 1;
            while (findId(rows, recordId))
                ++recordId;
        }
    }
    // Body members replace the record's, members the body leaves out keep their old values, and
    // the id goes in last so a body cannot move the record. Removing and appending moves an edited
    // record to the end of the list.
    JSONValue::Object merged;
    if (const TolvanRecord *base = findId(rows, recordId))
        merged = base->fields;
    for (auto it = body.constBegin(); it != body.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    merged.insert(QStringLiteral("id"), JSONValue(recordId));

    removeId(rows, recordId);
    rows.append(TolvanRecord(merged));
    state.previewCollections.insert(definition.id, rows);
    PreviewCatalog::updatePreviewCore(host, definition.id, rows);
    // Only creates and updates set the saved notice; deletes return without one.
    host.setSavedNotice(savedNotice);
    return dataReply(JSONValue(merged));
}

} // namespace

namespace PreviewCatalog {

// Requiring "/" after the endpoint keeps "tours" from matching "toursheets". The first match wins,
// so an earlier endpoint that is a prefix shadows any later, longer endpoint below it.
std::optional<ResourceDefinition> definitionFor(const ResourceCatalog &catalog, const QString &path)
{
    for (const ResourceDefinition &definition : catalog.resources) {
        if (path == definition.endpoint || path.startsWith(definition.endpoint + QLatin1Char('/')))
            return definition;
    }
    return std::nullopt;
}

JSONValue answer(PreviewHost &host, PreviewState &state, const ResourceDefinition &definition,
                 const QString &path, const QString &method, const JSONValue::Object &body)
{
    // Example: endpoint "tours" and path "tours/4/crew/7" give the rest "4", "crew", "7": record
    // 4, relation crew, child 7. A path no longer than the endpoint leaves the rest empty, which
    // ownAnswer answers with the whole list.
    const QStringList all = pieces(path);
    const qsizetype skip = pieces(definition.endpoint).size();
    const QStringList rest = skip < all.size() ? all.mid(skip) : QStringList();

    const std::optional<qint64> recordId = integerPiece(rest, 0);
    if (rest.size() >= 2 && recordId) {
        for (const ResourceRelation &relation : definition.relations) {
            if (relation.key == rest.at(1))
                return relationAnswer(host, state, definition, relation, *recordId,
                                      integerPiece(rest, 2), method);
        }
    }
    return ownAnswer(host, state, definition, rest, method, body);
}

void updatePreviewCore(PreviewHost &host, const QString &resource, const QList<TolvanRecord> &rows)
{
    if (resource == QStringLiteral("events"))
        host.setEvents(rows);
    else if (resource == QStringLiteral("tours"))
        host.setTours(rows);
    else if (resource == QStringLiteral("flights"))
        host.setFlights(rows);
    else if (resource == QStringLiteral("hotels"))
        host.setHotels(rows);
}

} // namespace PreviewCatalog
