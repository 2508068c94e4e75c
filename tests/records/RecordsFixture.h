/*
 * Helpers shared by the records tests: fetch a bundled resource definition or one of its relations
 * by key, wrap a field map as a JSON record, and run a short local event loop.
 */
#pragma once

#include "catalog/ResourceCatalog.h"
#include "core/Async.h"
#include "workflow/SignedInStore.h"

#include <QEventLoop>
#include <QTimer>

namespace RecordsFixture {

// Callers must pass an id the bundled catalog holds; Q_ASSERT checks this only in debug builds.
inline ResourceDefinition definition(const QString &id)
{
    const auto found = ResourceCatalog::bundled().resource(id);
    Q_ASSERT(found);
    return *found;
}

inline ResourceRelation relationOf(const QString &definitionID, const QString &key)
{
    for (const ResourceRelation &relation : definition(definitionID).relations) {
        if (relation.key == key)
            return relation;
    }
    // Ends the whole test run when the definition has no relation with that key.
    qFatal("no relation");
}

inline JSONValue record(JSONValue::Object fields)
{
    return JSONValue(std::move(fields));
}

// Lets queued replies and resumptions run.
inline void settle(int ms = 30)
{
    // The timer quits the loop after ms milliseconds, so only work queued within that window is
    // delivered.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace RecordsFixture
