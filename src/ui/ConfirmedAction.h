#pragma once

#include "core/JSONValue.h"

#include <QList>
#include <QString>
#include <QUuid>

// A destructive action waiting for the user's confirmation. A screen keeps at most one and runs
// it only from the confirmation dialog's destructive button.
struct ConfirmedAction {
    QUuid id = QUuid::createUuid();
    QString title;
    QString action;
    QList<JSONValue> args;
    // The destructive button's label when it differs from the question ("Undo this
    // collection?" / "Undo Collection"); empty: the title.
    QString buttonTitle = {};

    static ConfirmedAction make(const QString &title, const QString &action,
                                QList<JSONValue> args = {})
    {
        return ConfirmedAction{QUuid::createUuid(), title, action, std::move(args), QString()};
    }
    bool operator==(const ConfirmedAction &other) const { return id == other.id; }
};
