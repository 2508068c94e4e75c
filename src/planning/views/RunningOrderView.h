#pragma once

#include "core/Async.h"
#include "core/TolvanRecord.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class OploStore;
class PlanningLinesDelegate;
class PlanningLinesModel;
class QLabel;
class QListView;

// The running order of one set list: its lines numbered in the server's order, each movable
// one place up or down by those who may update set lists; every move saves the whole order.
class RunningOrderView : public QWidget {
    Q_OBJECT
public:
    RunningOrderView(OploStore *store, const TolvanRecord &setList, QWidget *parent = nullptr);

    const QList<TolvanRecord> &lines() const { return m_lines; }
    const std::optional<QString> &error() const { return m_error; }
    bool isReordering() const { return m_reordering; }
    QListView *list() const { return m_list; }

    // The reorder item of a line: its kind, ":" and its id.
    static QString reorderItem(const TolvanRecord &line);
    static qint64 lineID(const TolvanRecord &line);

    QCoro::Task<> load();
    // Swaps line `row` with its neighbour `step` (-1 or +1) away and saves the order. Ignored
    // while an earlier move is being saved or when the swap falls outside the list.
    void move(int row, int step);

signals:
    void loaded();
    void reorderFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> reorder(QList<TolvanRecord> order);
    void setError(const QString &message);
    void refresh();
    bool mayReorder() const;

    QPointer<OploStore> m_store;
    const TolvanRecord m_setList;
    QList<TolvanRecord> m_lines;
    std::optional<QString> m_error;
    bool m_reordering = false;
    bool m_loadStarted = false;
    // The line being moved: the highlight follows it to its new place.
    std::optional<qint64> m_followID;
    // Keyboard moves made while an earlier one is saved (each -1 or +1).
    QList<int> m_pendingSteps;

    QLabel *m_errorLabel;
    PlanningLinesModel *m_model;
    PlanningLinesDelegate *m_delegate;
    QListView *m_list;
    // Fires as this goes, so its list stops paging.
    CancellationSource m_lists;
};
