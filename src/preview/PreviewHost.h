#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"
#include "preview/PreviewWorkflows.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class PreviewHost;
class ResourceCatalog;

// Everything preview mode remembers between requests. The store owns it, hands it to the
// router for every request and empties it whenever it clears its workspace.
struct PreviewState {
    // "gear", "workflow:<kind>", canned route copies ("day-sheet", "tour-settings", a path) and
    // related lists ("relation:<resource>/<record id>/<relation key>").
    QMap<QString, JSONValue> previewValues;
    // Resource id -> the rows of every catalogue resource written in preview, in list order.
    QMap<QString, QList<TolvanRecord>> previewCollections;

    // A canned route's reply: the copy kept here, else the resource file's "routes" member (a
    // canned null counts too); none when neither has one.
    std::optional<JSONValue> route(const PreviewHost &host, const QString &key) const;
    // A workflow's reply: the last one kept here, else its canned one; null when neither exists.
    JSONValue workflow(const PreviewHost &host, const QString &kind) const;
    static QString workflowKey(const QString &kind) { return QStringLiteral("workflow:") + kind; }
};

// The local gear service. Both functions are set, or neither: without them the gear paths get
// no special answer.
struct PreviewGearImitation {
    std::function<JSONValue(const QList<TolvanRecord> &events)> initial;
    std::function<JSONValue(const QString &path, const JSONValue::Object &body,
                            const JSONValue &snapshot, const QList<TolvanRecord> &events)>
        apply;

    explicit operator bool() const { return initial && apply; }
};

// What the preview answers need of the store: its catalogue, its sample rows, the cached lists
// they read and replace, its capabilities and its footer notice. The signatures are the
// store's own, so the store can be the host as it is.
class PreviewHost {
public:
    virtual ~PreviewHost() = default;

    virtual const ResourceCatalog &catalog() const = 0;
    // The sample rows of a resource that was never written in preview, built afresh per call.
    virtual QList<TolvanRecord> previewRows(const QString &resource) const = 0;
    // The decoded "PreviewWorkflows.json"; null when it is missing or unreadable.
    virtual JSONValue workflowsFixture() const { return PreviewWorkflows::fixture(); }
    virtual PreviewGearImitation gearImitation() const { return {}; }

    virtual const QList<TolvanRecord> &members() const = 0;
    virtual const QList<TolvanRecord> &events() const = 0;
    // Each replaces the store's list whole, in the order given.
    virtual void setEvents(QList<TolvanRecord> events) = 0;
    virtual void setTours(QList<TolvanRecord> tours) = 0;
    virtual void setFlights(QList<TolvanRecord> flights) = 0;
    virtual void setHotels(QList<TolvanRecord> hotels) = 0;

    virtual const JSONValue &capabilities() const = 0;
    virtual void setCapabilities(JSONValue capabilities) = 0;
    virtual void setSavedNotice(std::optional<QString> notice) = 0;
};

inline std::optional<JSONValue> PreviewState::route(const PreviewHost &host,
                                                    const QString &key) const
{
    const auto stored = previewValues.constFind(key);
    if (stored != previewValues.constEnd())
        return *stored;
    const JSONValue routes = host.workflowsFixture()[QStringLiteral("routes")];
    if (routes.contains(key))
        return routes[key];
    return std::nullopt;
}

inline JSONValue PreviewState::workflow(const PreviewHost &host, const QString &kind) const
{
    const auto stored = previewValues.constFind(workflowKey(kind));
    if (stored != previewValues.constEnd())
        return *stored;
    return host.workflowsFixture()[QStringLiteral("workflows")][kind];
}
