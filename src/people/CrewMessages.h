#pragma once

#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class OploStore;
class WorkflowModel;

// The crew messages screen without its widgets: the list, the selection, a sent message's
// detail, and the "crew-message" workflow model of the draft in the editor (replaced, never
// reset). Every request runs on the main thread; late replies are dropped (see each member).
class CrewMessages : public QObject {
    Q_OBJECT
public:
    explicit CrewMessages(OploStore *store, QObject *parent = nullptr);

    OploStore *store() const { return m_store; }
    const QList<TolvanRecord> &messages() const { return m_messages; }
    WorkflowModel *model() const { return m_model; }
    std::optional<qint64> selected() const { return m_selected; }
    const std::optional<QString> &error() const { return m_error; }
    const JSONValue &sentDetail() const { return m_sentDetail; }
    // The selected message when it was sent ("sent_at" not empty).
    std::optional<TolvanRecord> sent() const;
    // The list is being read; the selected sent message's detail is being read.
    bool listLoading() const { return m_listLoading; }
    bool detailLoading() const { return m_detailLoading; }

    // The first load: the list, then a blank draft.
    void start();
    // Reads the list. Only the newest read started lands: an older one that ends later is
    // dropped, success or failure.
    QCoro::Task<> load();
    // The user's (or a run's) choice in the list.
    void select(std::optional<qint64> id);
    // "plus": a blank draft.
    void newDraft();
    // A draft prepared from the selected sent message.
    void useAsNewDraft();
    // Sends the editor's state with an action (none: a preview), then reloads and moves the
    // selection as the action asks.
    void run(std::optional<QString> action);
    // "Send…": a fresh preview first; `sendConfirmable` follows only when it succeeded.
    void prepareSend();

    // Helpers shared with the editor.
    static bool isDraftRow(const TolvanRecord &message); // "sent_at" present and null
    static QString deliveryText(const TolvanRecord &message);
    static int recipientCount(const JSONValue &data);
    // Every tag replaced by a line feed; nothing else changes.
    static QString previewText(const QString &html);
    static QString withPlaceholder(const QString &body, const QString &key);
    // On when the state's array at `stateKey` holds the id as a JSON number.
    static bool isChosen(const JSONValue &state, const QString &stateKey, qint64 id);
    // The array at `stateKey` without any element reading as the id, plus the id when on.
    static JSONValue toggled(const JSONValue &state, const QString &stateKey, qint64 id, bool on);

signals:
    void messagesChanged();
    void modelChanged();
    void selectedChanged();
    void errorChanged();
    void sentDetailChanged();
    void loadingChanged();
    // The fresh preview of "Send…" succeeded: ask whether to send to `count` people.
    void sendConfirmable(int count);

private:
    void setError(std::optional<QString> error);
    void setSentDetail(JSONValue detail);
    void setLoading(bool list, bool detail);
    void replaceModel(const JSONValue::Object &context);
    QCoro::Task<> readDetail(qint64 id);
    QCoro::Task<> runTask(std::optional<QString> action);
    QCoro::Task<> sendTask();

    QPointer<OploStore> m_store;
    QList<TolvanRecord> m_messages;
    WorkflowModel *m_model = nullptr;
    std::optional<qint64> m_selected;
    std::optional<QString> m_error;
    JSONValue m_sentDetail;
    quint64 m_loadSerial = 0;
    bool m_started = false;
    bool m_listLoading = false;
    bool m_detailLoading = false;
};
