#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"
#include "preview/PreviewHost.h"

#include <QList>
#include <QPair>
#include <QString>

// The gear service of preview mode: a sample snapshot over the store's events, changed by
// stage checks and moves as the service would change it.
namespace GearPreview {

// One tour over the given events with four flight cases and one cable line; every switch on,
// nothing recorded yet.
JSONValue initial(const QList<TolvanRecord> &events);
// The snapshot after a POST to "gear/checks" or "gear/moves"; `events` only names events.
JSONValue apply(const QString &path, const JSONValue::Object &body, const JSONValue &snapshot,
                const QList<TolvanRecord> &events);
// (loaded, expected) of one date and stage, a row never counting more than it expects: what a
// stage check records.
QPair<qint64, qint64> counts(const JSONValue &snapshot, qint64 eventID, const QString &phase);

PreviewGearImitation imitation();

} // namespace GearPreview
