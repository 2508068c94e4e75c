#pragma once

#include "core/JSONValue.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class OploStore;
class WorkflowModel;
class PaySheetModel;
class QTableView;
class QPushButton;
class QMenu;
class QVBoxLayout;
class EmptyState;
class BoundComboBox;
class ValueTreeView;

// The crew's day-rate table on the "pay-sheet" workflow: filters, the dates to pay, the grid
// of amounts (typed where the server allows), row totals and the table's total.
class PaySheetView : public QWidget {
    Q_OBJECT
public:
    explicit PaySheetView(OploStore *store, QWidget *parent = nullptr);

    WorkflowModel *model() const { return m_model; }
    PaySheetModel *gridModel() const { return m_grid; }
    QTableView *grid() const { return m_table; }
    QMenu *datesMenu() const { return m_datesMenu; }
    EmptyState *emptyNotice() const { return m_empty; }

    // Sends the whole state with the action (none: a plain reload). Returns at once.
    void run(std::optional<QString> action, QList<JSONValue> args = {});

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *addActionButton(QLayout *row, const QString &label, const QString &name,
                                 std::optional<QString> action, QList<JSONValue> args = {});
    void refreshTours();
    void refreshMenu();
    void refreshFromModel();
    void fitColumns();

    QPointer<OploStore> m_store;
    WorkflowModel *m_model;
    PaySheetModel *m_grid;
    BoundComboBox *m_tour = nullptr;
    QMenu *m_datesMenu = nullptr;
    QPushButton *m_save = nullptr;
    QTableView *m_table = nullptr;
    EmptyState *m_empty = nullptr;
    QVBoxLayout *m_totalHolder = nullptr;
    class QScrollArea *m_totalScroll = nullptr;
    ValueTreeView *m_total = nullptr;
};
