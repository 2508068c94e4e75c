/*
 * Maps the four handoff stages to and from their wire texts and gives each a display label.
 * Parsing walks allCases and compares each stage's wire text, so the case list and the two
 * switches must stay in step.
 */
#include "gear/GearPhase.h"

#include <QHash>

QList<GearPhase> GearPhase::allCases()
{
    return {loadIn, loadOut, truckLoad, truckUnload};
}

std::optional<GearPhase> GearPhase::fromRawValue(const QString &raw)
{
    for (const GearPhase phase : allCases())
        if (phase.rawValue() == raw)
            return phase;
    return std::nullopt;
}

QString GearPhase::rawValue() const
{
    switch (m_case) {
    case loadIn:
        return QStringLiteral("load_in");
    case loadOut:
        return QStringLiteral("load_out");
    case truckLoad:
        return QStringLiteral("truck_load");
    case truckUnload:
        return QStringLiteral("truck_unload");
    }
    return {};
}

QString GearPhase::label() const
{
    switch (m_case) {
    case loadIn:
        return QStringLiteral("Load In");
    case loadOut:
        return QStringLiteral("Load Out");
    case truckLoad:
        return QStringLiteral("Loaded on truck");
    case truckUnload:
        return QStringLiteral("Unloaded from truck");
    }
    return {};
}

// Hashes by wire text, so stages that compare equal (operator== compares the case) hash alike.
size_t qHash(const GearPhase &phase, size_t seed)
{
    return qHash(phase.rawValue(), seed);
}
