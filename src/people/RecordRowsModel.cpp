/*
 * Serves Row values to item views through the display, accessible, subtitle and id roles. setRows
 * chooses between a full reset and an in-place update by comparing the row ids position by
 * position. mark drives a view's selection model from a record id, rowOf supplies the row for it,
 * and a missing id clears the selection.
 */
#include "people/RecordRowsModel.h"

#include <QItemSelectionModel>

RecordRowsModel::RecordRowsModel(QObject *parent) : QAbstractListModel(parent) {}

void RecordRowsModel::setRows(const QList<Row> &rows)
{
    // An identical list emits nothing.
    if (rows == m_rows)
        return;
    // A different count, or any position whose id differs, resets the model, because the rows no
    // longer line up with the view's indexes.
    bool sameIds = rows.size() == m_rows.size();
    for (int i = 0; sameIds && i < rows.size(); ++i)
        sameIds = rows.at(i).id == m_rows.at(i).id;
    if (!sameIds) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    // Here the lists differ but have the same size. Two empty lists would have returned above, so
    // the last row is at least 0 and the range is valid.
    m_rows = rows;
    emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

int RecordRowsModel::rowOf(qint64 id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return i;
    return -1;
}

void RecordRowsModel::mark(QItemSelectionModel *selection, std::optional<qint64> id) const
{
    // No id, or an id not in the rows, gives -1 and clears the selection.
    const int row = id ? rowOf(*id) : -1;
    if (row < 0)
        selection->clearSelection();
    else
        selection->setCurrentIndex(index(row), QItemSelectionModel::ClearAndSelect);
}

int RecordRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordRowsModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or one from another model, gives an empty variant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case SubtitleRole:
    case Qt::AccessibleDescriptionRole:
        return row.subtitle;
    case IdRole:
        return row.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordRowsModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(SubtitleRole, "subtitle");
    names.insert(IdRole, "recordId");
    return names;
}
