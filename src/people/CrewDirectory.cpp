/*
 * Turns the store's member records into directory rows filtered by a name search, looks members up
 * by id, and decides by role who opens a workspace.
 */
#include "people/CrewDirectory.h"

#include <QLocale>

namespace CrewDirectory {

QString subtitle(const TolvanRecord &member)
{
    if (const auto label = member[QStringLiteral("role_label")].text())
        return *label;
    return member.text(QStringLiteral("role"));
}

bool matches(const TolvanRecord &member, const QString &search)
{
    if (search.isEmpty())
        return true;
    // Both sides are lowercased with the default locale and compared as a substring, so "an"
    // matches any name containing "An".
    const QLocale locale;
    return locale.toLower(member.text(QStringLiteral("name")))
        .contains(locale.toLower(search));
}

QList<RecordRowsModel::Row> rows(const QList<TolvanRecord> &members, const QString &search)
{
    QList<RecordRowsModel::Row> out;
    for (const TolvanRecord &member : members) {
        if (matches(member, search))
            out.append({member.id(), member.text(QStringLiteral("name")), subtitle(member)});
    }
    return out;
}

bool opensWorkspace(const QString &role)
{
    // The comparison is exact and case-sensitive: "Admin" does not match.
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

std::optional<TolvanRecord> member(const QList<TolvanRecord> &members, qint64 id)
{
    // This is a linear scan, so a later record with the same id is never returned.
    for (const TolvanRecord &record : members)
        if (record.id() == id)
            return record;
    return std::nullopt;
}

} // namespace CrewDirectory
