#pragma once

#include <QList>
#include <QString>

#include <optional>

// The four handoff stages: the venue's load in and load out, and the two optional truck steps.
class GearPhase {
public:
    enum Case { loadIn, loadOut, truckLoad, truckUnload };

    constexpr GearPhase(Case value = loadIn) : m_case(value) {}

    static QList<GearPhase> allCases();
    // Exactly the four wire texts, letter case included; anything else is no stage.
    static std::optional<GearPhase> fromRawValue(const QString &raw);

    Case value() const { return m_case; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString label() const;
    bool isTruck() const { return m_case == truckLoad || m_case == truckUnload; }

    bool operator==(const GearPhase &other) const { return m_case == other.m_case; }
    bool operator!=(const GearPhase &other) const { return m_case != other.m_case; }

private:
    Case m_case;
};

size_t qHash(const GearPhase &phase, size_t seed = 0);
