#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QList>
#include <QString>

#include <optional>

class PreviewHost;
class ResourceCatalog;
struct PreviewState;
struct ResourceDefinition;

// Catalogue resources in preview: list, read, create, update and delete in memory, and the
// related lists of a record with attach and detach. A resource keeps its sample rows until it
// is first written; from then on its rows live in the preview state.
namespace PreviewCatalog {

// The first definition, in catalogue order, whose endpoint is the path or a prefix of it
// followed by "/".
std::optional<ResourceDefinition> definitionFor(const ResourceCatalog &catalog,
                                                const QString &path);

// Answers one request at or below `definition`'s endpoint. Never fails.
JSONValue answer(PreviewHost &host, PreviewState &state, const ResourceDefinition &definition,
                 const QString &path, const QString &method, const JSONValue::Object &body);

// Copies a written list of events, tours, flights or hotels into the store's own list, so the
// rest of the workspace shows it; any other resource is left alone.
void updatePreviewCore(PreviewHost &host, const QString &resource, const QList<TolvanRecord> &rows);

} // namespace PreviewCatalog
