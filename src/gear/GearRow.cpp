/*
 * Works out a manifest row's display text and counts from its record and recorded state. It also
 * gives rows value equality and a hash, so they can be compared and kept in hashed containers. A
 * case and a piece of equipment read different fields of the same record, chosen by isCase.
 */
#include "gear/GearRow.h"

#include "core/Saturating.h"

#include <QHash>

namespace GearText {

QString of(const JSONValue &value)
{
    return value.text().value_or(QString());
}

} // namespace GearText

qint64 GearRow::remaining() const
{
    // The result is negative when more was recorded than expected: expected 1, loaded 3 gives -2.
    return Saturating::subtract(expected, loaded);
}

QString GearRow::id() const
{
    // The prefix keeps a case and a piece of equipment that share a numeric id apart: id 7 gives
    // "p:7" for a case and "i:7" for equipment.
    return (isCase ? QStringLiteral("p:") : QStringLiteral("i:")) + QString::number(record.id());
}

QString GearRow::name() const
{
    return GearText::of(record["name"]);
}

QString GearRow::description() const
{
    // A case falls back from notes to kind_label, and equipment from category to unit. An empty
    // first field counts as missing.
    const QString first = GearText::of(record[isCase ? "notes" : "category"]);
    if (!first.isEmpty())
        return first;
    return GearText::of(record[isCase ? "kind_label" : "unit"]);
}

QString GearRow::location() const
{
    // Equipment has no single place, so it shows how many units are out: an "out" of 3 gives "3
    // out", and a missing or non-integer one gives "0 out".
    if (!isCase)
        return QString::number(record["out"].integer().value_or(0)) + QStringLiteral(" out");
    const QString where = GearText::of(record["where"]);
    if (where == QLatin1String("truck"))
        return QStringLiteral("On truck");
    if (where == QLatin1String("venue"))
        return QStringLiteral("At venue");
    if (where == QLatin1String("left"))
        return QStringLiteral("Left at venue");
    if (where == QLatin1String("sent"))
        return QStringLiteral("Sent by venue");
    if (where == QLatin1String("dock"))
        return QStringLiteral("Off truck");
    if (where == QLatin1String("home") || where == QLatin1String("warehouse"))
        return QStringLiteral("At warehouse");
    // Any other "where" text, including an empty or missing one, ends here.
    return QStringLiteral("Location unconfirmed");
}

bool GearRow::operator==(const GearRow &other) const
{
    // Every stored field takes part, so a change to any count, the truck text, the record or the
    // movement makes two rows unequal.
    return isCase == other.isCase && expected == other.expected && loaded == other.loaded &&
           truck == other.truck && record == other.record && movement == other.movement;
}

size_t qHash(const GearRow &row, size_t seed)
{
    // Hashes the same fields that operator== compares, so rows that compare equal also hash equal.
    return qHashMulti(seed, row.record, row.isCase, row.expected, row.loaded, row.truck,
                      row.movement);
}
