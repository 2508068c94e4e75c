#pragma once

#include "store/OploStore.h"
#include "ui/FocusKeeper.h"

#include <QList>
#include <QWidget>

using StoreSignal = void (OploStore::*)();

// Connects several of the store's change signals to one reaction, ended with `context`.
template <typename Slot>
void watchStore(OploStore *store, QObject *context, const QList<StoreSignal> &signalList, Slot slot)
{
    for (StoreSignal signal : signalList)
        QObject::connect(store, signal, context, slot);
}

// Everything the store's availability rule and role label read.
inline QList<StoreSignal> availabilitySignals()
{
    return {&OploStore::isPreviewChanged,  &OploStore::userChanged,
            &OploStore::teamsChanged,      &OploStore::currentTeamIDChanged,
            &OploStore::membersChanged,    &OploStore::capabilitiesChanged,
            &OploStore::workspaceIDChanged};
}

// Takes a replaced view out of service: it stops hearing the store at once (it and every
// object under it) and is deleted from the event loop, so a view that asked for its own
// replacement is never deleted under its own feet.
inline void retireView(QObject *view, OploStore *store)
{
    if (!view)
        return;
    if (store) {
        store->disconnect(view);
        for (QObject *child : view->findChildren<QObject *>())
            store->disconnect(child);
    }
    if (view->isWidgetType())
        FocusKeeper::retire(static_cast<QWidget *>(view)); // its focus stays in the screen
    else
        view->deleteLater();
}
