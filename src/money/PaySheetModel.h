#pragma once

#include "core/JSONValue.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

class WorkflowModel;

// The pay sheet's grid over the "pay-sheet" workflow: one row per crew member, the first
// column the person, one column per chosen date, the last the row's total. Every amount is
// the server's text; a cell the server marks in "squares" is editable and edits the state's
// "typed.<cell key>" as text. The grid follows the workflow's replies: a reply with the same
// rows and dates only repaints, so an open cell editor survives it.
class PaySheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1, // the person's currency (first column), the date's day
        EditableRole,                    // bool: the cell takes a typed amount
        CellKeyRole,                     // "12-305"
    };

    explicit PaySheetModel(WorkflowModel *workflow, QObject *parent = nullptr);

    // "<row id>-<date id>", each id read as an integer (0 when it has none).
    static QString cellKey(const JSONValue &row, const JSONValue &date);
    // The key of the row's total in "across": the id's text (empty when it has none).
    static QString rowKey(const JSONValue &row);
    // A cell is editable when "squares" holds its key with any value but null.
    static bool isEditable(const JSONValue &data, const QString &cellKey);
    // The "Choose dates" label of one choice: a check mark when picked, then the event's
    // name, else the choice's own name.
    static QString choiceLabel(const JSONValue &choice, const JSONValue &pickedIds);

    const QList<JSONValue> &rows() const { return m_rows; }
    const QList<JSONValue> &dates() const { return m_dates; }
    int dateColumn(int dateIndex) const { return dateIndex + 1; }
    int totalColumn() const { return int(m_dates.size()) + 1; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void takeData();
    void repaintAll();

    QPointer<WorkflowModel> m_workflow;
    QList<JSONValue> m_rows;
    QList<JSONValue> m_dates;
    JSONValue m_data;
};
