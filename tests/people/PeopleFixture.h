#pragma once

#include "workflow/SignedInStore.h"

#include <QAbstractButton>
#include <QWidget>

namespace PeopleFixture {

inline JSONValue obj(const JSONValue::Object &members)
{
    return JSONValue(members);
}

inline JSONValue reply(const JSONValue &state, const JSONValue &data)
{
    return obj({{"state", state}, {"data", data}});
}

// The bodies of the workflow requests of one kind, in the order sent.
inline QList<JSONValue> workflowBodies(const SignedInStore &s, const QString &kind)
{
    QList<JSONValue> out;
    for (const auto &request : s.transport->requests("POST", QStringLiteral("oplo/workflows/") + kind))
        out << request.json();
    return out;
}

// The visible buttons under `root` with that text.
inline QList<QAbstractButton *> buttons(QWidget *root, const QString &text)
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->text() == text && button->isVisibleTo(root))
            out << button;
    return out;
}

} // namespace PeopleFixture
