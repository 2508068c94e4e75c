#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"
#include "gear/GearPhase.h"
#include "gear/GearRow.h"

#include <QDateTime>
#include <QList>
#include <QPair>

#include <memory>
#include <optional>

// One reply of GET "gear", kept whole and read only through these accessors. The reply is
// indexed once when the snapshot is made (cases and equipment by id, the tour of each date,
// the stage records, the newest movement of each gear, date and stage). The sorted lines of a
// date are built once for all its stages, and the rows and counts of a date and stage once,
// shared by every copy of the snapshot (stage cards and checklist alike), so a scan or a
// repaint never walks the reply again. Main thread only.
class GearSnapshot {
public:
    GearSnapshot(); // the empty snapshot (JSON null)
    explicit GearSnapshot(JSONValue value);

    const JSONValue &value() const { return m_value; }
    bool isEmpty() const { return !m_value.isObject(); }

    bool enabled() const;
    bool canMove() const;
    bool canFix() const;
    bool truckSteps() const;

    std::optional<TolvanRecord> tour(qint64 eventID) const;
    // The given events that some tour lists, by start, then id.
    QList<TolvanRecord> events(const QList<TolvanRecord> &records) const;
    JSONValue load(qint64 eventID, GearPhase phase) const;
    // Sorted by name as a file browser would list them; equal names keep manifest order.
    const QList<GearRow> &rows(qint64 eventID, GearPhase phase) const;
    // (loaded, expected); a row never counts more than it expects. Taken from the stage's rows
    // when they are built, else worked out once by the same rules without making rows.
    QPair<qint64, qint64> counts(qint64 eventID, GearPhase phase) const;
    std::optional<qint64> suggestedEvent(const QList<TolvanRecord> &records,
                                         const QDateTime &now) const;
    // The same, among what events() already returned.
    static std::optional<qint64> suggestedAmong(const QList<TolvanRecord> &tourEvents,
                                                const QDateTime &now);

    // The object elements of "packs" or "items", in the reply's order.
    QList<TolvanRecord> records(const QString &kind) const;

private:
    struct Index;
    JSONValue m_value;
    std::shared_ptr<Index> m_index;
};
