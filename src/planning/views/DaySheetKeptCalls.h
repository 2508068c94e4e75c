#pragma once

#include "store/DaySheetCalls.h"

#include <QHash>
#include <QList>
#include <QWidget>

class DaySheetModel;
class QVBoxLayout;
class DaySheetKeptCallRow;

// Calls of the day taken and not added, as lines of the day's list: each with its time and
// text, "Waiting to be sent" until it goes, or why it was not added with "Dismiss". Rows are
// kept by the call, so a change of one touches only its own row.
class DaySheetKeptCalls : public QWidget {
    Q_OBJECT
public:
    explicit DaySheetKeptCalls(DaySheetModel *model, QWidget *parent = nullptr);
    ~DaySheetKeptCalls() override;

    void setCalls(const QList<DaySheetCall> &calls);
    static QString waitingText();

private:
    DaySheetModel *m_model;
    QVBoxLayout *m_layout;
    QList<quint64> m_order;
    QHash<quint64, DaySheetKeptCallRow *> m_rows;
};
