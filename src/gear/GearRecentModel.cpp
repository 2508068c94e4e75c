/*
 * Turns a list of recent movements into list rows served by role. Each object becomes a headline
 * of name and type label, a secondary line of who, when, where and truck, and its notes; elements
 * that are not objects are skipped.
 */
#include "gear/GearRecentModel.h"

#include "gear/GearPhase.h"
#include "gear/GearRow.h"
#include "gear/GearTime.h"

GearRecentModel::GearRecentModel(QObject *parent) : QAbstractListModel(parent) {}

// A stage's wire text gets its stage label; any other type is split at underscores, each word
// capitalized, so "repair_return" becomes "Repair Return".
QString GearRecentModel::typeLabel(const QString &type)
{
    if (const auto phase = GearPhase::fromRawValue(type))
        return phase->label();
    QStringList words = type.split(QLatin1Char('_'));
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

void GearRecentModel::setMovements(const JSONValue &recent, const QTimeZone &zone)
{
    // The whole list is replaced at once, so views are reset rather than told of each row.
    beginResetModel();
    m_lines.clear();
    for (const JSONValue &movement : recent.elements()) {
        if (!movement.isObject())
            continue;
        Line line;
        line.headline = GearText::of(movement["name"]) + QStringLiteral(" \u00b7 ") +
                        typeLabel(GearText::of(movement["type"]));
        const JSONValue event = movement["event"];
        // A movement with no event object shows Warehouse as its place; empty parts are left out
        // below so no separator is doubled.
        const QStringList parts{
            GearText::of(movement["by"]),
            GearTime::display(GearText::of(movement["at"]), zone),
            event.isObject() ? GearText::of(event["name"]) : QStringLiteral("Warehouse"),
            GearText::of(movement["truck"]),
        };
        QStringList shown;
        for (const QString &part : parts)
            if (!part.isEmpty())
                shown << part;
        line.secondary = shown.join(QStringLiteral(" \u00b7 "));
        line.notes = GearText::of(movement["notes"]);
        m_lines.append(line);
    }
    endResetModel();
}

int GearRecentModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant GearRecentModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const Line &line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return line.headline;
    case SecondaryRole:
        return line.secondary;
    case NotesRole:
        return line.notes;
    default:
        return {};
    }
}
