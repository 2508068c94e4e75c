#pragma once

#include "core/Async.h"
#include "core/JSONValue.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class OploStore;

// One Master Tour tour as the server sent it: its id, whether its import runs, and the
// server path that addresses it.
class MasterTourItem {
public:
    explicit MasterTourItem(JSONValue value = {}) : m_value(std::move(value)) {}

    JSONValue value() const { return m_value; }
    // The display text of "id" ("—" when missing).
    QString id() const;
    // Its run is "queued" or "running".
    bool active() const;
    // "master-tour/tours/<id>" when the id is safe as one path piece, else none.
    std::optional<QString> path() const;

    // An id is used in a path only when it is not empty, not "." or "..", and every
    // character is a letter, mark or digit of any script or one of "-._~": no separator,
    // no escape, nothing the server could read as another resource.
    static bool isSafePathPiece(const QString &id);
    // True, 1 and "1" are set; anything else is not.
    static bool flag(const JSONValue &value);

private:
    JSONValue m_value;
};

// The active crew's link to Master Tour: the connection with its tour list, the held
// changes, one chosen import run, and the last failure and notice. The importing happens on
// the server; this only asks and reads back. Shared by the screen and the tasks its buttons
// start, so keep it in a shared pointer and run its work through `retained`.
class MasterTourModel : public QObject {
    Q_OBJECT
public:
    explicit MasterTourModel(QObject *parent = nullptr);

    JSONValue connection() const { return m_connection; }
    JSONValue held() const { return m_held; }
    JSONValue run() const { return m_run; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> notice() const { return m_notice; }
    bool busy() const { return m_busy; }
    bool loading() const { return m_loading; }
    std::optional<qint64> selectedRun() const { return m_selectedRun; }

    QList<MasterTourItem> tours() const;
    bool hasActiveRuns() const;
    bool connected() const;
    bool canManage() const;

    // How long `watch` sleeps between checks (5 s; tests shorten it).
    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    // Reloads the connection, the held changes and the chosen run. Skipped while busy or
    // loading; failures land in error() (a cancellation is dropped).
    QCoro::Task<> refresh(OploStore *store, bool clearError, CancellationToken cancel = {});
    // One refresh, then a refresh at every poll interval while an import is queued or
    // running, until `cancel` fires.
    QCoro::Task<> watch(OploStore *store, CancellationToken cancel);
    // Chooses an import run and loads its details.
    QCoro::Task<> inspect(OploStore *store, qint64 id);
    // One write, then a reload and a notice.
    QCoro::Task<> perform(OploStore *store, QString path, QString method,
                          JSONValue::Object body = {});
    // Refreshes the tour list on the server, then starts a sync of every idle tour.
    QCoro::Task<> syncAll(OploStore *store, CancellationToken cancel = {});

    // Keeps `model` alive until `work` (one of its operations) has ended.
    static QCoro::Task<> retained(std::shared_ptr<MasterTourModel> model, QCoro::Task<> work);

signals:
    void connectionChanged();
    void heldChanged();
    void runChanged();
    void errorChanged();
    void noticeChanged();
    void busyChanged();
    void loadingChanged();
    void selectedRunChanged();

private:
    QCoro::Task<> fetch(OploStore *store, CancellationToken cancel);
    QCoro::Task<> sleep(CancellationToken cancel);

    void setConnection(const JSONValue &value);
    void setHeld(const JSONValue &value);
    void setRun(const JSONValue &value);
    void setError(const std::optional<QString> &value);
    void setNotice(const std::optional<QString> &value);
    void setBusy(bool value);
    void setLoading(bool value);
    void setSelectedRun(std::optional<qint64> value);

    JSONValue m_connection;
    JSONValue m_held;
    JSONValue m_run;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    bool m_busy = false;
    bool m_loading = false;
    std::optional<qint64> m_selectedRun;
    std::chrono::milliseconds m_pollInterval{5000};
};
