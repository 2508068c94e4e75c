#pragma once

#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <optional>

class OploStore;
class WorkflowModel;
class JSONChangeWatcher;

// One person's workspace over the "member" workflow, without its widgets: the model, the first
// load, the actions, and the two values whose change asks the server for fresh data (the open
// tab, and the tour of a new per diem while its form is open). A change seen while a request
// runs is sent once that request is over, so none is lost and each is sent once.
class MemberWorkspace : public QObject {
    Q_OBJECT
public:
    MemberWorkspace(OploStore *store, qint64 memberId, QObject *parent = nullptr);

    OploStore *store() const { return m_store; }
    WorkflowModel *model() const { return m_model; }
    qint64 memberId() const { return m_memberId; }

    // The first load; later calls do nothing.
    void start();
    // Sends one request (an action with its arguments, or none); dropped while one runs.
    void run(std::optional<QString> action, QList<JSONValue> args = {});

    // The tab picker's segments (value, label) from the reply's "tabs".
    static QList<QPair<QString, QString>> tabSegments(const JSONValue &data);
    // Each word's first letter upper case, the rest lower case.
    static QString capitalized(const QString &text);
    // "per_diem_rate" -> "Per Diem Rate".
    static QString fieldLabel(const QString &key);
    // JSON true, or a value that reads as the integer 1.
    static bool isSet(const JSONValue &value);
    static QString payTitle(const TolvanRecord &pay);
    static QString expenseTitle(const TolvanRecord &expense);
    static QString paymentLine(const TolvanRecord &payment);
    // Two tour values the user cannot tell apart ("12" and 12, "" and none) are the same.
    static bool sameTour(const JSONValue &a, const JSONValue &b);

private:
    void stateSeen();
    void schedule();
    void flush();

    QPointer<OploStore> m_store;
    const qint64 m_memberId;
    WorkflowModel *m_model;
    JSONChangeWatcher *m_tabWatcher;
    bool m_started = false;
    bool m_tabPending = false;
    bool m_tourWatching = false;
    bool m_tourPending = false;
    bool m_flushQueued = false;
    JSONValue m_tour;
};
