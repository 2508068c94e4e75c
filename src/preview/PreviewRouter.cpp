/*
 * Each preview request passes through a chain of helpers. Every helper returns a reply or nothing,
 * so answer tries them in turn and stops at the first reply. The gear helper and the canned-route
 * helper read and write PreviewState::previewValues under "gear" or the route key, so what one
 * request keeps is what the next one reads. Workflow paths are cut down to their kind before they
 * go to the workflow imitation.
 */
#include "preview/PreviewRouter.h"

#include "api/APIError.h"
#include "catalog/ResourceCatalog.h"
#include "preview/PreviewCatalog.h"
#include "preview/PreviewHost.h"
#include "preview/PreviewWorkflowImitation.h"

#include <optional>

namespace {

const QString workflowPrefix = QStringLiteral("oplo/workflows/");
const QString gearKey = QStringLiteral("gear");

JSONValue dataReply(const JSONValue &data)
{
    return JSONValue(JSONValue::Object{{QStringLiteral("data"), data}});
}

// This answers only the three gear paths, and only when the host supplies both imitation
// functions; otherwise later rules get the path. The snapshot is the kept copy, or the first time,
// initial over the host's current events.
std::optional<JSONValue> gearAnswer(PreviewHost &host, PreviewState &state, const QString &path,
                                    const QString &method, const JSONValue::Object &body)
{
    if (path != gearKey && path != QStringLiteral("gear/moves") &&
        path != QStringLiteral("gear/checks"))
        return std::nullopt;
    const PreviewGearImitation gear = host.gearImitation();
    if (!gear)
        return std::nullopt;

    const auto stored = state.previewValues.constFind(gearKey);
    JSONValue snapshot =
        stored != state.previewValues.constEnd() ? *stored : gear.initial(host.events());
    // Every method other than GET goes through apply with the path and body; a GET returns the
    // snapshot unchanged.
    if (method != QStringLiteral("GET"))
        snapshot = gear.apply(path, body, snapshot, host.events());
    // Kept after a read too: the first read fixes which events the sample tour covers.
    state.previewValues.insert(gearKey, snapshot);
    return snapshot;
}

std::optional<JSONValue> cannedRoute(PreviewHost &host, PreviewState &state, const QString &path,
                                     const QString &method)
{
    // Day-sheet paths share keys: "day-sheets/12" reads "day-sheet", and another path containing
    // "/day-sheet", such as "tours/3/day-sheet", reads "tour-settings".
    QString key = path;
    if (path.startsWith(QStringLiteral("day-sheets/")))
        key = QStringLiteral("day-sheet");
    else if (path.contains(QStringLiteral("/day-sheet")))
        key = QStringLiteral("tour-settings");

    const std::optional<JSONValue> value = state.route(host, key);
    // A request other than GET keeps the reply it found under its key; the body is not merged into
    // it.
    if (value && method != QStringLiteral("GET"))
        state.previewValues.insert(key, *value);
    return value;
}

std::optional<JSONValue> fixedStub(PreviewHost &host, const PreviewState &state,
                                   const QString &path)
{
    if (path == QStringLiteral("oplo/crew/groups")) {
        // The group choices of forms follow the groups panel's current reply.
        const JSONValue reply = state.workflow(host, QStringLiteral("groups"));
        // The groups array comes from the groups workflow's data, so a reply kept under
        // "workflow:groups" shows up here.
        return dataReply(reply[QStringLiteral("data")][QStringLiteral("groups")]);
    }
    if (path == QStringLiteral("oplo/crew-messages") || path == QStringLiteral("oplo/expenses"))
        return dataReply(JSONValue::Array{});
    return std::nullopt;
}

} // namespace

namespace PreviewRouter {

JSONValue answer(PreviewHost &host, PreviewState &state, const QString &path, const QString &method,
                 const JSONValue::Object &body)
{
    // Only a non-GET account request whose action is "profile" passes; a missing action is refused
    // too.
    if (path == QStringLiteral("oplo/account") && method != QStringLiteral("GET") &&
        body.value(QStringLiteral("action")).text() != QStringLiteral("profile"))
        throw APIError::validation(accountSecurityMessage);

    if (path.startsWith(workflowPrefix))
        return PreviewWorkflowImitation::answer(host, state, path.mid(workflowPrefix.size()), body);

    if (auto gear = gearAnswer(host, state, path, method, body))
        return *gear;
    if (auto route = cannedRoute(host, state, path, method))
        return *route;
    if (auto stub = fixedStub(host, state, path))
        return *stub;
    if (const auto definition = PreviewCatalog::definitionFor(host.catalog(), path))
        return PreviewCatalog::answer(host, state, *definition, path, method, body);

    // Unknown paths get an empty list marked as preview, not an error.
    return JSONValue(JSONValue::Object{
        {QStringLiteral("data"), JSONValue::Array{}},
        {QStringLiteral("preview"), true},
    });
}

} // namespace PreviewRouter
