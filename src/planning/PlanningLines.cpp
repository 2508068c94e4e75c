/*
 * Serves the rows of a PlanningLinesModel to item views, each field of a row under its own role,
 * with the check state the only thing a view may edit. setLines swaps the whole list inside a
 * model reset, so views drop their indexes and selection. setData stores a tick, repaints it, and
 * then reports it through checkToggled so the tool can rebuild the rows.
 */
#include "planning/PlanningLines.h"

// --- PlanningLinesModel ---------------------------------------------------------------------

void PlanningLinesModel::setLines(QList<PlanningLine> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

int PlanningLinesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant PlanningLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const PlanningLine &line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // Screen readers get the title alone, without the detail or caption.
    case Qt::AccessibleTextRole:
        return line.title;
    case DetailRole:
        return line.detail;
    case CaptionRole:
        return line.caption;
    case NumberRole:
        return line.number;
    case SymbolRole:
        return line.symbol;
    case IDRole:
        return line.id;
    case Qt::CheckStateRole:
        // A row that is not checkable returns no check state at all, so the view draws no tick box
        // for it.
        if (line.checkable)
            return line.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags PlanningLinesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_lines.at(index.row()).checkable)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

bool PlanningLinesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid())
        return false;
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    PlanningLine &line = m_lines[index.row()];
    if (!line.checkable)
        return false;
    // Any value but Qt::Checked, Qt::PartiallyChecked included, counts as unticked.
    const bool checked = value.toInt() == Qt::Checked;
    // Setting the state a row already has succeeds without a signal, so a repeated tick is not
    // reported twice.
    if (checked == line.checked)
        return true;
    line.checked = checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // dataChanged goes out first, so the view already shows the new tick when the tool hears of
    // it.
    emit checkToggled(index.row(), checked);
    return true;
}
