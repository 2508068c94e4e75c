/*
 * Presents the workflow's data as an editable grid: people from "rows" down the side, one column
 * per object in "dates", and a total column at the end. Each cell is addressed by a "<row
 * id>-<date id>" key. That key picks the server's amount from "cells", decides editability through
 * "squares", and names the state text at "typed.<key>" that editable cells show and write. The
 * workflow's dataChanged runs takeData, which either repaints in place or resets the model. Its
 * stateChanged only repaints, because typed text is read fresh on every data() call.
 */
#include "money/PaySheetModel.h"

#include "store/WorkflowModel.h"
#include "ui/PlainText.h"

namespace {
const QString typedPrefix = QStringLiteral("typed.");

qint64 idOf(const JSONValue &value)
{
    // A missing or non-integer id reads as 0, so two rows without ids produce the same cell keys.
    return value[QStringLiteral("id")].integer().value_or(0);
}

// An array's elements, or an object's values in key order.
QList<JSONValue> listOf(const JSONValue &value)
{
    return value.elements();
}
} // namespace

PaySheetModel::PaySheetModel(WorkflowModel *workflow, QObject *parent)
    : QAbstractTableModel(parent), m_workflow(workflow)
{
    if (m_workflow) {
        // Each new workflow reply goes through takeData, which chooses between a repaint and a
        // full reset.
        connect(m_workflow, &WorkflowModel::dataChanged, this, &PaySheetModel::takeData);
        // Typed amounts live in the state.
        connect(m_workflow, &WorkflowModel::stateChanged, this, &PaySheetModel::repaintAll);
    }
    // With no workflow the data is an empty JSONValue: no rows, and only the person and total
    // columns.
    takeData();
}

QString PaySheetModel::cellKey(const JSONValue &row, const JSONValue &date)
{
    // Example: a row with id 12 and a date with id 305 give "12-305".
    return QString::number(idOf(row)) + QLatin1Char('-') + QString::number(idOf(date));
}

QString PaySheetModel::rowKey(const JSONValue &row)
{
    // Unlike cellKey, the id is read as text, and a row without one maps to the empty key.
    return row[QStringLiteral("id")].text().value_or(QString());
}

bool PaySheetModel::isEditable(const JSONValue &data, const QString &cellKey)
{
    const JSONValue squares = data[QStringLiteral("squares")];
    // When "squares" is not an object, nothing is editable; a key present with a null value is
    // also not editable.
    return squares.isObject() && squares.contains(cellKey) && !squares[cellKey].isNull();
}

QString PaySheetModel::choiceLabel(const JSONValue &choice, const JSONValue &pickedIds)
{
    QString label;
    const JSONValue id = choice[QStringLiteral("id")];
    // A non-array pickedIds never gives a check mark; membership compares the whole id value.
    if (pickedIds.isArray() && pickedIds.arrayValue().contains(id))
        label = QStringLiteral("✓ ");
    const JSONValue event = choice[QStringLiteral("event")];
    // The event's name is used only when "event" is an object whose "name" has text; anything else
    // falls back to the choice's own name.
    if (const auto eventName = event.isObject() ? event[QStringLiteral("name")].text()
                                                : std::optional<QString>())
        return label + *eventName;
    return label + choice[QStringLiteral("name")].display();
}

void PaySheetModel::takeData()
{
    const JSONValue data = m_workflow ? m_workflow->data() : JSONValue();
    // Rows are taken as they come, while dates keep only their object elements; a missing or
    // non-array "dates" gives no date columns.
    QList<JSONValue> rows = listOf(data[QStringLiteral("rows")]);
    QList<JSONValue> dates;
    const JSONValue dateList = data[QStringLiteral("dates")];
    if (dateList.isArray()) {
        for (const JSONValue &date : dateList.arrayValue())
            if (date.isObject())
                dates << date;
    }
    // Same people and the same columns: repaint in place so editing goes on undisturbed.
    QList<qint64> oldDateIds, newDateIds;
    for (const JSONValue &date : std::as_const(m_dates))
        oldDateIds << idOf(date);
    for (const JSONValue &date : std::as_const(dates))
        newDateIds << idOf(date);
    // Rows are compared as whole values, dates only by id. Renamed dates therefore take this path
    // and get their headers refreshed, instead of a reset that would close an open editor and drop
    // the selection.
    if (rows == m_rows && oldDateIds == newDateIds) {
        m_data = data;
        m_dates = dates;
        repaintAll();
        // Sections 0 through totalColumn() span every column, since columnCount() is the date
        // count plus 2.
        emit headerDataChanged(Qt::Horizontal, 0, totalColumn());
        return;
    }
    // Any change in the people or in the date ids rebuilds the grid from scratch.
    beginResetModel();
    m_data = data;
    m_rows = std::move(rows);
    m_dates = std::move(dates);
    endResetModel();
}

void PaySheetModel::repaintAll()
{
    // With no rows, index(-1, …) would be invalid, so there is nothing to signal.
    if (m_rows.isEmpty())
        return;
    // Always a range wider than one cell: a one-cell change would reset an open editor.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int PaySheetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PaySheetModel::columnCount(const QModelIndex &parent) const
{
    // Example: 3 dates give 5 columns: 0 the person, 1 to 3 the dates, 4 the total.
    return parent.isValid() ? 0 : int(m_dates.size()) + 2;
}

QVariant PaySheetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const JSONValue &row = m_rows.at(index.row());
    const int column = index.column();
    if (column == 0) {
        switch (role) {
        case Qt::DisplayRole:
            return row[QStringLiteral("name")].display();
        case Qt::ToolTipRole:
            return PlainText::tip(row[QStringLiteral("name")].display());
        case SubtitleRole:
            return row[QStringLiteral("currency")].display();
        default:
            return {};
        }
    }
    if (column == totalColumn()) {
        if (role == Qt::DisplayRole)
            return m_data[QStringLiteral("across")][rowKey(row)].display();
        return {};
    }
    // Column c shows date c - 1; columns 0 and totalColumn() returned above.
    const QString key = cellKey(row, m_dates.at(column - 1));
    const bool editable = isEditable(m_data, key);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // An editable cell shows and edits the typed text kept in the workflow state. A read-only
        // cell shows the server's amount and offers nothing to edit.
        if (editable)
            return m_workflow ? m_workflow->text(typedPrefix + key) : QString();
        return role == Qt::DisplayRole
                   ? m_data[QStringLiteral("cells")][key][QStringLiteral("amount")].display()
                   : QVariant();
    case EditableRole:
        return editable;
    case CellKeyRole:
        return key;
    case Qt::AccessibleTextRole:
        // Accessibility reads exactly what is displayed.
        return data(index, Qt::DisplayRole);
    default:
        return {};
    }
}

bool PaySheetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Writes need a workflow and an editable cell, which by flags() means a date column marked in
    // "squares".
    if (role != Qt::EditRole || !m_workflow || !index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString path = typedPrefix + index.data(CellKeyRole).toString();
    const QString text = value.toString();
    // Unchanged text reports success without touching the state, so no stateChanged and no repaint
    // follow.
    if (m_workflow->state().at(path) == JSONValue(text))
        return true;
    m_workflow->setText(path, text); // repaints through stateChanged
    return true;
}

Qt::ItemFlags PaySheetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int column = index.column();
    // Only date columns can be editable; the person and total columns never are.
    if (column > 0 && column < totalColumn() &&
        isEditable(m_data, cellKey(m_rows.at(index.row()), m_dates.at(column - 1))))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant PaySheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Crew member")) : QVariant();
    if (section == totalColumn())
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Total")) : QVariant();
    const JSONValue &date = m_dates.at(section - 1);
    switch (role) {
    case Qt::DisplayRole:
        return date[QStringLiteral("name")].text().value_or(QString());
    case SubtitleRole:
        // The date part of the wire format.
        return date[QStringLiteral("event_start")].text().value_or(QString()).left(10);
    default:
        return {};
    }
}
