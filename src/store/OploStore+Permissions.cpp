// Roles, permissions and section availability: derived from the store's fields, no requests.

#include "store/OploStore.h"

#include <QStringList>
#include <QTime>

#include <algorithm>

namespace {

// Any action on these resources, reads included, is refused unless the role is owner or admin.
// This applies only when the server's capabilities say nothing about the resource and action.
const QStringList kMoneyResources = {QStringLiteral("finances"), QStringLiteral("payrolls"),
                                     QStringLiteral("payroll-lines"),
                                     QStringLiteral("payroll-payments")};
// Music resources are refused to any role outside kMusicRoles, so a crewmember cannot even read
// them.
const QStringList kMusicResources = {QStringLiteral("tracks"), QStringLiteral("music-sheets"),
                                     QStringLiteral("set-lists"), QStringLiteral("set-list-notes")};
const QStringList kManagers = {QStringLiteral("owner"), QStringLiteral("admin")};
const QStringList kMusicRoles = {QStringLiteral("owner"), QStringLiteral("admin"),
                                 QStringLiteral("musician")};
// The role "crewmember" appears only in this list, so a crewmember may create and update ordinary
// resources but may not delete them.
const QStringList kCrewRoles = {QStringLiteral("owner"), QStringLiteral("admin"),
                                QStringLiteral("crewmember"), QStringLiteral("musician")};

// Used for every role test in this file, so a user with no role fails all of them.
bool roleIn(const QString &role, const QStringList &roles)
{
    // An empty role passes no list.
    return !role.isEmpty() && roles.contains(role);
}

} // namespace

// Ownership of the current team outranks the member list: a team whose "user_id" equals the user's
// id yields "owner" even when the member record says otherwise. The result is empty with no user,
// with no matching member, or when the member has no "role" text.
QString OploStore::role() const
{
    if (m_user) {
        const qint64 userID = m_user->id();
        if (m_currentTeamID) {
            for (const TolvanRecord &team : m_teams) {
                if (team.id() == *m_currentTeamID) {
                    if (team[QStringLiteral("user_id")].integer() == userID)
                        return QStringLiteral("owner");
                    // The current team was found and is not the user's, so the other teams are
                    // skipped and the role comes from the member list.
                    break;
                }
            }
        }
        // Member records are matched by their id against the user's id.
        for (const TolvanRecord &member : m_members) {
            if (member.id() == userID)
                return member[QStringLiteral("role")].text().value_or(QString());
        }
    }
    return QString();
}

// Ownership is decided by role(), so an owner gets "Owner" even if the member record has a label.
// A matching member without a "role_label" text yields an empty label. "Staff" is returned only
// when there is no user or no member matches.
QString OploStore::roleLabel() const
{
    if (role() == QStringLiteral("owner"))
        return QStringLiteral("Owner");
    if (m_user) {
        const qint64 userID = m_user->id();
        for (const TolvanRecord &member : m_members) {
            if (member.id() == userID)
                return member[QStringLiteral("role_label")].text().value_or(QString());
        }
    }
    return QStringLiteral("Staff");
}

// Built as "user:crew", with 0 for whatever is missing. User 7 on team 3 gives "7:3", and a
// signed-out store gives "0:0". Unsaved edits and parked work are keyed by this text.
QString OploStore::workspaceID() const
{
    const qint64 userID = m_user ? (*m_user)[QStringLiteral("id")].integer().value_or(0) : 0;
    return QStringLiteral("%1:%2").arg(userID).arg(m_currentTeamID.value_or(0));
}

// Modules are enabled unless the capabilities list the name under "modules". For example,
// {"money": false} turns money off, while a name that is absent, or a "modules" value that is not
// an object, leaves it on.
bool OploStore::moduleEnabled(const QString &name) const
{
    if (name.isEmpty())
        return true;
    const JSONValue modules = m_capabilities[QStringLiteral("modules")];
    if (modules.isObject() && modules.contains(name))
        return modules[name].flag();
    return true;
}

// An explicit flag under capabilities "resources" → resource → action decides alone. Only when
// there is none do the local rules below apply, in order.
bool OploStore::allows(const QString &resource, const QString &action) const
{
    const JSONValue resources = m_capabilities[QStringLiteral("resources")];
    if (resources.isObject()) {
        const JSONValue actions = resources[resource];
        if (actions.isObject() && actions.contains(action))
            return actions[action].flag();
    }

    // Administration resources need an explicit grant from the server.
    const std::optional<ResourceDefinition> definition = catalog().resource(resource);
    if (definition && definition->group == QStringLiteral("Administration"))
        return false;

    const QString currentRole = role();
    if (kMoneyResources.contains(resource) && !roleIn(currentRole, kManagers))
        return false;
    if (kMusicResources.contains(resource) && !roleIn(currentRole, kMusicRoles))
        return false;
    // Past the money and music gates, reading is open to any role, even an empty one. For example,
    // an empty role may read "events" but not "tracks".
    if (action == QStringLiteral("read"))
        return true;
    if (action == QStringLiteral("delete"))
        return roleIn(currentRole, kManagers);
    // Every other action, such as create or update, needs one of the crew roles.
    return roleIn(currentRole, kCrewRoles);
}

// A section tied to a catalogue resource depends only on its module and on read permission. A
// section whose resource id is not in the catalogue falls through to the switch.
bool OploStore::sectionAvailable(OploSection section) const
{
    if (const std::optional<QString> resource = section.resourceID()) {
        if (const std::optional<ResourceDefinition> definition = catalog().resource(*resource))
            return moduleEnabled(definition->module) && allows(*resource, QStringLiteral("read"));
    }
    switch (section) {
    case OploSection::crewMessages:
    case OploSection::masterTour:
        return roleIn(role(), kManagers);
    case OploSection::gear:
        return moduleEnabled(QStringLiteral("gear"));
    case OploSection::myPay:
    case OploSection::expenses:
        return moduleEnabled(QStringLiteral("money"));
    case OploSection::paySheet:
    case OploSection::perDiem:
        return roleIn(role(), kManagers) && moduleEnabled(QStringLiteral("money"));
    default:
        return true;
    }
}

// True only for the first load, before any sync has been recorded. Later refreshes leave the
// earlier data showing.
bool OploStore::crewLoading() const
{
    return m_isLoading && !m_lastSynced;
}

// Reports whether a section would be open to every role: a catalogue resource with no module, not
// in Administration, and outside the money and music lists. An unknown resource yields false here,
// whereas sectionAvailable falls through to its switch.
bool OploStore::everyCrewHas(OploSection section) const
{
    if (const std::optional<QString> resource = section.resourceID()) {
        const std::optional<ResourceDefinition> definition = catalog().resource(*resource);
        return definition && definition->module.isEmpty() &&
               definition->group != QStringLiteral("Administration") &&
               !kMoneyResources.contains(*resource) && !kMusicResources.contains(*resource);
    }
    switch (section) {
    case OploSection::crewMessages:
    case OploSection::masterTour:
    case OploSection::gear:
    case OploSection::myPay:
    case OploSection::expenses:
    case OploSection::paySheet:
    case OploSection::perDiem:
        return false;
    default:
        return true;
    }
}

// m_startOrder holds event positions sorted by start (see setEvents), so a binary search finds the
// first event starting at or after local midnight. Events earlier today therefore still count as
// upcoming. With starts yesterday, today at 09:00 and tomorrow, the result is 1.
qsizetype OploStore::firstUpcoming() const
{
    const QDateTime startOfToday(now().toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
    const auto first =
        std::partition_point(m_startOrder.cbegin(), m_startOrder.cend(), [&](int position) {
            return m_eventStarts.at(position).start < startOfToday;
        });
    return first - m_startOrder.cbegin();
}

qsizetype OploStore::upcomingCount() const
{
    return m_startOrder.size() - firstUpcoming();
}

// A negative limit means no limit, and 0 gives an empty list. Events come back in start order.
QList<TolvanRecord> OploStore::upcomingEvents(qsizetype limit) const
{
    const qsizetype first = firstUpcoming();
    qsizetype count = m_startOrder.size() - first;
    if (limit >= 0)
        count = std::min(count, limit);
    QList<TolvanRecord> upcoming;
    upcoming.reserve(count);
    for (qsizetype i = first; i < first + count; ++i)
        upcoming.append(m_events.at(m_startOrder.at(i)));
    return upcoming;
}
