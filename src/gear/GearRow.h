#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QString>

// One manifest line of one tour date and stage: a case or a piece of equipment, what the
// stage expects of it and what has been recorded so far.
struct GearRow {
    TolvanRecord record;
    bool isCase = true;
    qint64 expected = 1;
    qint64 loaded = 0;
    QString truck;
    JSONValue movement; // the newest movement of this gear at this date and stage, or null

    // "p:<id>" for a case, "i:<id>" for equipment.
    QString id() const;
    QString description() const;
    QString location() const;
    // May be negative: more can be recorded than the manifest expects.
    qint64 remaining() const;
    QString name() const;

    bool operator==(const GearRow &other) const;
    bool operator!=(const GearRow &other) const { return !(*this == other); }
};

size_t qHash(const GearRow &row, size_t seed = 0);

// Keeps the first value given for a key: readers of the gear reply take the first match.
template <typename Hash, typename Key, typename Value>
void insertFirst(Hash &hash, const Key &key, const Value &value)
{
    if (!hash.contains(key))
        hash.insert(key, value);
}

namespace GearText {
// The text reading of a value, empty when it has none.
QString of(const JSONValue &value);
} // namespace GearText
