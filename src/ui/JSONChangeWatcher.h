#pragma once

#include "core/JSONValue.h"

#include <QObject>
#include <QPointer>

#include <functional>

class WorkflowModel;

// Watches one dotted path of a workflow model's state or data and reports when the value there
// really changes ("when state.tab changes, ..."). The value seen first is taken as the start and
// reported only with `reportFirst`; unrelated changes of the model are ignored.
class JSONChangeWatcher : public QObject {
    Q_OBJECT
public:
    enum class Source { state, data };

    JSONChangeWatcher(WorkflowModel *model, Source source, const QString &path,
                      QObject *parent = nullptr);

    // A watcher on any value, fed by hand (for values that do not live in a workflow model).
    explicit JSONChangeWatcher(QObject *parent = nullptr);

    // Whether the first value seen is itself reported (default: no).
    void setReportFirst(bool reportFirst) { m_reportFirst = reportFirst; }
    const JSONValue &value() const { return m_value; }
    bool hasValue() const { return m_seen; }
    // Feeds a value; emits `changed` when it differs from the last one.
    void feed(const JSONValue &value);

signals:
    void changed(const JSONValue &value, const JSONValue &previous);

private:
    void pull();

    QPointer<WorkflowModel> m_model;
    Source m_source = Source::state;
    QString m_path;
    JSONValue m_value;
    bool m_seen = false;
    bool m_reportFirst = false;
};
