#pragma once

#include "core/JSONValue.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class OploStore;

// The one client of the server's workflows ("oplo/workflows/<kind>"). One model serves one
// panel: it keeps the last reply, runs one request at a time, and lets form fields edit the
// state in place so the edits travel with the next request.
class WorkflowModel : public QObject {
    Q_OBJECT
public:
    WorkflowModel(const QString &kind, const JSONValue::Object &context = {},
                  QObject *parent = nullptr);

    QString kind() const { return m_kind; }
    JSONValue::Object context() const { return m_context; }
    JSONValue state() const { return m_state; }
    JSONValue data() const { return m_data; }
    std::optional<QString> snapshot() const { return m_snapshot; }
    std::optional<QString> error() const { return m_error; }
    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }
    bool removed() const { return m_removed; }
    // Idempotency key of the first save of a new per diem sheet; fixed for the model's life.
    QString firstSaveKey() const { return m_firstSaveKey; }

    // Panels may show their own failure text through the same place.
    void setError(const std::optional<QString> &error);

    // Runs one request. Never throws: every failure lands in error(). A call while another
    // request runs is dropped. The first load of a panel passes no action and no arguments.
    QCoro::Task<> perform(OploStore *store, std::optional<QString> action = std::nullopt,
                          QList<JSONValue> args = {});

    // Writes `value` into the state at a dotted path, creating missing parents.
    void set(const QString &path, const JSONValue &value);

    // Two-way text binding: the text of the value at `path`, empty when it has none;
    // writing stores a string (an empty one too).
    QString text(const QString &path) const;
    void setText(const QString &path, const QString &value);

    // Two-way flag binding: a bool as is, else true when the value reads as the integer 1.
    bool flag(const QString &path) const;
    void setFlag(const QString &path, bool value);

    // An edit the user made while a request is in flight. That request's reply must not undo
    // it: when the reply arrives, `keep` writes the edit into the reply's state before the state
    // is replaced, so the edit stays on screen and travels with the next request. One entry per
    // `key` (the last given wins), dropped with its owner and once the request ends. Outside a
    // request the state already holds the edit and nothing is kept.
    using Keeper = std::function<void(JSONValue &incoming)>;
    void keepThroughReply(QObject *owner, const QString &key, Keeper keep);

signals:
    void contextChanged();
    void stateChanged();
    void dataChanged();
    void snapshotChanged();
    void errorChanged();
    void busyChanged();
    void loadedChanged();
    void removedChanged();

private:
    void setContext(const JSONValue::Object &context);
    void setState(const JSONValue &state);
    void setData(const JSONValue &data);
    void setSnapshot(const std::optional<QString> &snapshot);
    void setBusy(bool busy);
    void setLoaded(bool loaded);
    void setRemoved(bool removed);
    JSONValue withKeptEdits(JSONValue incoming);

    struct KeptEdit {
        QPointer<QObject> owner;
        QString key;
        Keeper keep;
    };
    const QString m_kind;
    JSONValue::Object m_context;
    JSONValue m_state{JSONValue::Object{}};
    JSONValue m_data{JSONValue::Object{}};
    std::optional<QString> m_snapshot;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_loaded = false;
    bool m_removed = false;
    const QString m_firstSaveKey;
    QList<KeptEdit> m_kept;
};
