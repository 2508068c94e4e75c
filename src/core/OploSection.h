#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <optional>


// One of the 42 fixed sections of the workspace. Wraps an enumeration, so a section converts to
// its `Case` for `switch` and compares like one.
class OploSection {
public:
    // Declaration order is the order of `allCases()` and decides the group.
    enum Case {
        overview,
        daySheet,
        calendar,
        map,
        tours,
        events,
        venues,
        schedules,
        tasks,
        cues,
        crew,
        travel,
        hotels,
        rooms,
        crewMessages,
        gear,
        equipment,
        cases,
        categories,
        movements,
        eventItems,
        documents,
        songs,
        charts,
        setLists,
        finances,
        payroll,
        myPay,
        paySheet,
        perDiem,
        expenses,
        chat,
        notices,
        emails,
        tags,
        crewSettings,
        masterTour,
        account,
        aiKeys,
        users,
        roles,
        permissions,
    };
    static constexpr int count = permissions + 1;

    constexpr OploSection() = default;
    constexpr OploSection(Case value) : m_case(value) {}
    constexpr operator Case() const { return m_case; }
    constexpr Case value() const { return m_case; }
    constexpr int index() const { return static_cast<int>(m_case); }

    // The title, e.g. "Day Sheet"; also the section's identity.
    QString rawValue() const;
    QString title() const { return rawValue(); }
    // Exact, case-sensitive match on the title; labels are not titles.
    static std::optional<OploSection> fromRawValue(const QString &rawValue);
    static const QList<OploSection> &allCases();

    // The catalogue resource that backs the section, if any.
    std::optional<QString> resourceID() const;
    // Shown in the sidebar and the jump menu, and searched.
    QString label() const;
    QString group() const;
    // The section's own system symbol name (e.g. "person.crop.circle"); a catalogue definition
    // backing the section may name another (sectionSymbol in catalog/SectionSymbol.h).
    QString fallbackSymbol() const;

    // Whether "label title group" contains the query, ignoring case by the user's locale.
    // An empty query matches nothing.
    bool matches(const QString &query) const;

private:
    Case m_case = overview;
};

size_t qHash(OploSection section, size_t seed = 0);

Q_DECLARE_METATYPE(OploSection)
