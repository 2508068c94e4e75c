#include "preview/PreviewWorkflowImitation.h"

#include "api/APIError.h"
#include "preview/PreviewHost.h"

namespace {

const QString daySheetKey = QStringLiteral("day-sheet");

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
    JSONValue route = state.route(host, daySheetKey).value_or(JSONValue(JSONValue::Object{}));
    route.put(QStringLiteral("data.") + member, value);
    state.previewValues.insert(daySheetKey, route);
}

// Preview keeps one member reply for everybody; it is shown as the member that was opened,
// so choosing a person in the directory never shows somebody else's name.
void showOpenedMember(const PreviewHost &host, const JSONValue &context, bool termsSent,
                      JSONValue &reply)
{
    const std::optional<qint64> id = context[QStringLiteral("memberId")].integer();
    if (!id)
        return;
    for (const TolvanRecord &member : host.members()) {
        if (member.id() != *id)
            continue;
        const QString name = member.text(QStringLiteral("name"));
        QString mailbox = name.toLower();
        mailbox.replace(QLatin1Char(' '), QLatin1Char('.'));
        reply.put(QStringLiteral("data.member.name"), JSONValue(name));
        reply.put(QStringLiteral("data.member.email"),
                  JSONValue(mailbox + QStringLiteral("@preview.tolvan.example")));
        if (const auto label = member["role_label"].text())
            reply.put(QStringLiteral("data.roleLabel"), JSONValue(*label));
        reply.put(QStringLiteral("data.profile.position"), JSONValue(name));
        if (!termsSent)
            reply.put(QStringLiteral("state.terms.position"), JSONValue(name));
        return;
    }
}

} // namespace

namespace PreviewWorkflowImitation {

JSONValue answer(PreviewHost &host, PreviewState &state, const QString &kind,
                 const JSONValue::Object &body)
{
    JSONValue reply = state.workflow(host, kind);
    if (reply.isNull())
        throw APIError::validation(workflowMissingMessage);

    // The panel sends its whole state; its members win over the remembered ones.
    JSONValue::Object merged;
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
    if (kind == QStringLiteral("member"))
        showOpenedMember(host, body.value(QStringLiteral("context")),
                         sent.contains(QStringLiteral("terms")), reply);

    const QString action = body.value(QStringLiteral("action")).text().value_or(QString());

    if (action == QStringLiteral("draftWithAi") || action == QStringLiteral("proofread") ||
        (kind == QStringLiteral("ai-keys") &&
         (action == QStringLiteral("create") || action == QStringLiteral("revoke"))))
        throw APIError::validation(accountFeatureMessage);

    if (kind == QStringLiteral("modules") && action == QStringLiteral("save")) {
        JSONValue capabilities = host.capabilities();
        capabilities.put(QStringLiteral("modules"), panel[QStringLiteral("enabled")]);
        host.setCapabilities(capabilities);
    } else if (kind == QStringLiteral("per-diem") && action == QStringLiteral("save")) {
        // A saved sheet has an id; the panel carries it into its next requests.
        reply.put(QStringLiteral("state.sheetId"), JSONValue(1));
        reply.put(QStringLiteral("data.sheet"), panel[QStringLiteral("form")]);
    } else if (kind == QStringLiteral("crew-message")) {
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
        reply.put(QStringLiteral("state.payLines"), JSONValue(JSONValue::Array{line}));
    } else if (kind == QStringLiteral("member") && action == QStringLiteral("addPayLine")) {
        const JSONValue current = panel[QStringLiteral("payLines")];
        JSONValue::Array lines = current.isArray() ? current.arrayValue() : JSONValue::Array{};
        lines.append(JSONValue(JSONValue::Object{
            {QStringLiteral("description"), QString()},
            {QStringLiteral("amount"), QString()},
        }));
        reply.put(QStringLiteral("state.payLines"), JSONValue(lines));
    } else if ((kind == QStringLiteral("per-diem") || kind == QStringLiteral("member")) &&
               action == QStringLiteral("startPaying")) {
        const JSONValue args = body.value(QStringLiteral("args"));
        const bool given = args.isArray() && !args.arrayValue().isEmpty();
        reply.put(QStringLiteral("state.paying"),
                  given ? args.arrayValue().constFirst() : JSONValue(QStringLiteral("all")));
    } else if (action == QStringLiteral("cancelPaying") || action == QStringLiteral("pay")) {
        reply.put(QStringLiteral("state.paying"), JSONValue());
    } else if (kind == daySheetKey && action == QStringLiteral("setTitle")) {
        const JSONValue title = firstArgument(body);
        reply.put(QStringLiteral("data.data.title"), title);
        editDaySheetRoute(host, state, QStringLiteral("title"), title);
    } else if (kind == daySheetKey && action == QStringLiteral("setNotes")) {
        const JSONValue notes = firstArgument(body);
        reply.put(QStringLiteral("data.data.notes"), notes);
        editDaySheetRoute(host, state, QStringLiteral("notes"), notes);
    }

    if (!action.isEmpty())
        reply.put(QStringLiteral("state.saved"), JSONValue(previewNotice));

    state.previewValues.insert(PreviewState::workflowKey(kind), reply);
    return reply;
}

} // namespace PreviewWorkflowImitation
