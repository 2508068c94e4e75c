#pragma once

#include "core/TolvanRecord.h"
#include "people/RecordRowsModel.h"

#include <QList>
#include <QString>

#include <optional>

// What the crew directory shows of the store's member records.
namespace CrewDirectory {

// "role_label" when it holds a text, else "role", else empty.
QString subtitle(const TolvanRecord &member);
// The name contains the search (case-insensitive, as typed); an empty search matches all.
bool matches(const TolvanRecord &member, const QString &search);
// The listed rows, in the store's order.
QList<RecordRowsModel::Row> rows(const QList<TolvanRecord> &members, const QString &search);
// Owners and admins open a person's workspace; everybody else a read-only card.
bool opensWorkspace(const QString &role);
// The first member with that id.
std::optional<TolvanRecord> member(const QList<TolvanRecord> &members, qint64 id);

} // namespace CrewDirectory
