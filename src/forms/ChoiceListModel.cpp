/*
 * Serves a flat list of choice rows to views: setRows swaps the whole list, and data exposes each
 * row's fields through roles, with the title serving as both the display and the accessible text.
 */
#include "forms/ChoiceListModel.h"

void ChoiceListModel::setRows(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ChoiceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChoiceListModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes from another model or out of range before at() reads the row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case SelectedRole:
        return row.selected;
    case KeyRole:
        return row.key;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChoiceListModel::roleNames() const
{
    // The base names stay, so the title is also reachable as display.
    auto names = QAbstractListModel::roleNames();
    names.insert(SubtitleRole, "subtitle");
    names.insert(SelectedRole, "selected");
    names.insert(KeyRole, "key");
    return names;
}
