/*
 * Server workflow replies are imitated here. answer loads the kind's kept or canned reply, merges
 * the panel's sent state over that reply's state and applies a small change for each kind and
 * action. The result is stored under "workflow:<kind>", and the next request starts from it. Title
 * and notes edits on the day sheet also rewrite the kept "day-sheet" route through
 * editDaySheetRoute, so the router's day-sheet reads match the panel. Refusals throw before
 * anything is stored.
 */
#include "preview/PreviewWorkflowImitation.h"

#include "api/APIError.h"
#include "preview/PreviewHost.h"

namespace {

const QString daySheetKey = QStringLiteral("day-sheet");

// Returns the first element of the body's "args", or null when args is missing, not an array or
// empty.
JSONValue firstArgument(const JSONValue::Object &body)
{
    const JSONValue args = body.value(QStringLiteral("args"));
    if (args.isArray() && !args.arrayValue().isEmpty())
        return args.arrayValue().constFirst();
    return JSONValue();
}

// The day sheet reader answers from the canned "day-sheet" route; a title or notes edit in the
// panel is copied there so the reader shows it too.
void editDaySheetRoute(PreviewHost &host, PreviewState &state, const QString &member,
                       const JSONValue &value)
{
    // Starts from the kept or canned route, or from an empty object when neither exists, and
    // writes the value at "data.<member>"; "title" lands at "data.title".
    JSONValue route = state.route(host, daySheetKey).value_or(JSONValue(JSONValue::Object{}));
    route.put(QStringLiteral("data.") + member, value);
    state.previewValues.insert(daySheetKey, route);
}

} // namespace

namespace PreviewWorkflowImitation {

JSONValue answer(PreviewHost &host, PreviewState &state, const QString &kind,
                 const JSONValue::Object &body)
{
    JSONValue reply = state.workflow(host, kind);
    // A null reply means there is no kept copy and no canned entry for this kind, so the request
    // is refused before the merge.
    if (reply.isNull())
        throw APIError::validation(workflowMissingMessage);

    // The panel sends its whole state; its members win over the remembered ones.
    JSONValue::Object merged;
    // Example: a remembered state {"a":1,"b":2} and a sent state {"b":5} merge to {"a":1,"b":5}. A
    // side that is not an object adds nothing.
    if (reply[QStringLiteral("state")].isObject())
        merged = reply[QStringLiteral("state")].objectValue();
    const JSONValue sent = body.value(QStringLiteral("state"));
    if (sent.isObject()) {
        const JSONValue::Object members = sent.objectValue();
        for (auto it = members.constBegin(); it != members.constEnd(); ++it)
            merged.insert(it.key(), it.value());
    }
    const JSONValue panel(merged);
    reply.put(QStringLiteral("state"), panel);

    // A missing action becomes empty. It matches no branch below and skips the saved notice.
    const QString action = body.value(QStringLiteral("action")).text().value_or(QString());

    // The AI actions are refused for every kind, and create and revoke only for ai-keys. The throw
    // comes before the store, so the kept reply stays as it was.
    if (action == QStringLiteral("draftWithAi") || action == QStringLiteral("proofread") ||
        (kind == QStringLiteral("ai-keys") &&
         (action == QStringLiteral("create") || action == QStringLiteral("revoke"))))
        throw APIError::validation(accountFeatureMessage);

    // Saving modules writes the merged panel's "enabled" value into the host's capabilities under
    // "modules" and hands back the whole object.
    if (kind == QStringLiteral("modules") && action == QStringLiteral("save")) {
        JSONValue capabilities = host.capabilities();
        capabilities.put(QStringLiteral("modules"), panel[QStringLiteral("enabled")]);
        host.setCapabilities(capabilities);
    } else if (kind == QStringLiteral("per-diem") && action == QStringLiteral("save")) {
        // A saved sheet has an id; the panel carries it into its next requests.
        reply.put(QStringLiteral("state.sheetId"), JSONValue(1));
        // The saved sheet is the panel's current "form", shown as the reply's data.
        reply.put(QStringLiteral("data.sheet"), panel[QStringLiteral("form")]);
    } else if (kind == QStringLiteral("crew-message")) {
        // Every crew-message request, with or without an action, rebuilds the preview from the
        // panel's subject and body.
        reply.put(QStringLiteral("data.preview.subject"), panel[QStringLiteral("subject")]);
        reply.put(QStringLiteral("data.preview.html"), panel[QStringLiteral("body")]);
    } else if (kind == QStringLiteral("member") && action == QStringLiteral("editTerms")) {
        reply.put(QStringLiteral("state.editingTerms"), JSONValue(true));
    } else if (kind == QStringLiteral("member") && action == QStringLiteral("saveTerms")) {
        reply.put(QStringLiteral("data.profile.terms"), panel[QStringLiteral("terms")]);
        reply.put(QStringLiteral("state.editingTerms"), JSONValue(false));
    } else if (kind == QStringLiteral("member") && action == QStringLiteral("startPay")) {
        reply.put(QStringLiteral("state.addingPay"), JSONValue(true));
        const JSONValue line(JSONValue::Object{
            {QStringLiteral("description"), QStringLiteral("Day rate")},
            {QStringLiteral("amount"), QStringLiteral("250")},
        });
        // startPay replaces any existing pay lines with one sample line.
        reply.put(QStringLiteral("state.payLines"), JSONValue(JSONValue::Array{line}));
    } else if (kind == QStringLiteral("member") && action == QStringLiteral("addPayLine")) {
        const JSONValue current = panel[QStringLiteral("payLines")];
        // Appends one blank line, or starts a new list when payLines is missing or not an array;
        // two lines become three.
        JSONValue::Array lines = current.isArray() ? current.arrayValue() : JSONValue::Array{};
        lines.append(JSONValue(JSONValue::Object{
            {QStringLiteral("description"), QString()},
            {QStringLiteral("amount"), QString()},
        }));
        reply.put(QStringLiteral("state.payLines"), JSONValue(lines));
    } else if ((kind == QStringLiteral("per-diem") || kind == QStringLiteral("member")) &&
               action == QStringLiteral("startPaying")) {
        // The first argument becomes the paying target, or "all" when no argument is given.
        const JSONValue args = body.value(QStringLiteral("args"));
        const bool given = args.isArray() && !args.arrayValue().isEmpty();
        reply.put(QStringLiteral("state.paying"),
                  given ? args.arrayValue().constFirst() : JSONValue(QStringLiteral("all")));
    } else if (action == QStringLiteral("cancelPaying") || action == QStringLiteral("pay")) {
        // Reached by cancelPaying or pay for any kind that no earlier branch caught (crew-message
        // is caught first). The paying target is cleared to null.
        reply.put(QStringLiteral("state.paying"), JSONValue());
    } else if (kind == daySheetKey && action == QStringLiteral("setTitle")) {
        const JSONValue title = firstArgument(body);
        // The reply nests its data under data.data, while the route copy gets data.title.
        reply.put(QStringLiteral("data.data.title"), title);
        editDaySheetRoute(host, state, QStringLiteral("title"), title);
    } else if (kind == daySheetKey && action == QStringLiteral("setNotes")) {
        const JSONValue notes = firstArgument(body);
        reply.put(QStringLiteral("data.data.notes"), notes);
        editDaySheetRoute(host, state, QStringLiteral("notes"), notes);
    }

    // Any non-empty action marks the state as saved with the preview notice, even one without a
    // branch above.
    if (!action.isEmpty())
        reply.put(QStringLiteral("state.saved"), JSONValue(previewNotice));

    // Stored only after every check has passed, so the merged state carries over to the next
    // request for this kind.
    state.previewValues.insert(PreviewState::workflowKey(kind), reply);
    return reply;
}

} // namespace PreviewWorkflowImitation
