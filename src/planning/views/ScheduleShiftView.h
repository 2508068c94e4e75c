#pragma once

#include "core/Async.h"
#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class OploStore;
class PlanningLinesModel;
class QLabel;
class QListView;
class QPushButton;
class QSpinBox;

// Moves ticked entries of one event's schedule earlier or later by a number of minutes in one
// request. The request's "Idempotency-Key" stays while the same shift is retried after a
// failure, so the server applies a shift once however often it is sent.
class ScheduleShiftView : public QWidget {
    Q_OBJECT
public:
    ScheduleShiftView(OploStore *store, const TolvanRecord &event, QWidget *parent = nullptr);

    const QList<TolvanRecord> &rows() const { return m_rows; }
    const QSet<qint64> &selection() const { return m_selection; }
    int minutes() const { return m_minutes; }
    const std::optional<QString> &error() const { return m_error; }
    QString operationID() const { return m_operationID; }

    void setSelected(qint64 id, bool selected);
    void selectAll();
    void setMinutes(int minutes);
    // The body the next shift sends.
    JSONValue::Object body() const;

    QCoro::Task<> load();
    QCoro::Task<> save();

    QSpinBox *stepper() const { return m_stepper; }
    QPushButton *shiftButton() const { return m_shift; }
    QListView *list() const { return m_list; }

signals:
    void loaded();
    void saved(bool ok);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshRows();
    void refreshButton();
    void setError(const QString &message);
    static QString newKey();

    QPointer<OploStore> m_store;
    const TolvanRecord m_event;
    QList<TolvanRecord> m_rows;
    QSet<qint64> m_selection;
    int m_minutes = 15;
    std::optional<QString> m_error;
    QString m_operationID = newKey();
    // The body last sent under m_operationID and not yet known to have succeeded.
    std::optional<JSONValue> m_pendingBody;

    QSpinBox *m_stepper;
    QLabel *m_errorLabel;
    PlanningLinesModel *m_model;
    QListView *m_list;
    QPushButton *m_shift;
    // Fires as this goes, so its list stops paging.
    CancellationSource m_lists;
};
