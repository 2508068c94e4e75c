#pragma once

#include "core/JSONValue.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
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
    ~WorkflowModel() override;

    QString kind() const { return m_kind; }
    JSONValue::Object context() const { return m_context; }
    JSONValue state() const { return m_state; }
    JSONValue data() const { return m_data; }
    std::optional<QString> snapshot() const { return m_snapshot; }
    std::optional<QString> error() const { return m_error; }
    // What the last request failed with (null when it succeeded): whether the server took a
    // write is read from it, not from the message.
    std::exception_ptr failure() const { return m_failure; }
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

    // An edit the user made while a request is in flight, at `path` of the state on show. That
    // request's reply must not undo it: when the reply arrives, the edit's row is found in the
    // reply (`follow`) and `keep` writes the edit there (`at`) before the state is replaced, so
    // the edit stays on its row and travels with the next request. An edit whose row the reply
    // no longer has, or does not tell apart from others, goes on no row, nor does one that
    // `keep` could not write (it returns false): the status says so (`notices`). One entry per
    // path of the layout it was typed in (given again there, the last given wins and goes
    // last), dropped with its owner and once the request ends. Outside a request the state
    // already holds the edit and nothing is kept.
    // An entry (a path in a layout: the state sent, or under overlapping requests the last
    // reply as the server sent it), against what reaches it:
    //   typed again, same path and layout      the later replaces it, and writes last
    //   typed at its path in another layout    another entry; neither replaces the other
    //   a reply lands, more requests running   placed: written, and it moves to its place in
    //                                          that reply as sent (its new layout); not placed
    //                                          or no state: it stays as it was, unsaid
    //   two entries come to name one place     the later typed stays (the state shows it)
    //   the last reply lands                   placed and written, else named in `notices`
    //   a request fails or is cancelled        the state keeps it; dropped when the last ends,
    //                                          named if it stayed in an older layout
    //   its owner goes                         dropped, unsaid (its control is gone)
    //   `forgetSecrets` names its path         dropped
    //   the model goes or the session expires  the state's entries handed over (`handOver`)
    using Keeper = std::function<bool(JSONValue &incoming, const QString &at)>;
    void keepThroughReply(QObject *owner, const QString &path, Keeper keep);

    // A screen whose requests go to an endpoint of its own (the account) holds its fields here
    // all the same: between `beginRequest` and `endRequest` its bound controls' edits are kept
    // through the replies as for `perform`. Requests may overlap; the edits are kept until the
    // last one ends. `endRequest` with a state replaces the state (a load: `loaded` marks it as
    // what the server holds), without one leaves it as it is (a failure).
    void beginRequest(OploStore *store);
    void endRequest(std::optional<JSONValue> state, bool loaded = false);

    // The entries of the state that differ from the last reply (what the server holds), as
    // dotted paths; each row of a list on its own, rows added at its end whole, any other
    // changed list whole. Secrets named by `neverKeep` are left out.
    JSONValue::Object unsavedEntries() const;
    // A secret the user types at `path` (a password): never kept for later, never held in the
    // copies kept for comparison (the last reply, the state a request sent).
    void neverKeep(const QString &path) { m_neverKept.append(path); }
    // Overwrites the secrets at `paths` where they are stored (the state and the fields that
    // show them share their text) and empties them; edits of them kept through a reply go too.
    void forgetSecrets(const QStringList &paths);
    // The state as the server last returned it, without the secrets.
    const JSONValue &loadedState() const { return m_loadedState; }
    // Those entries outlive the editor: handed to the store as the session expires (and as the
    // editor goes while a request of it runs), they are put back on top of the next first load
    // of the same kind and context, for the same user and crew.
    // `keptAfterExpiry` says the entries on screen came back so, until the next save succeeds.
    bool keptAfterExpiry() const { return m_keptAfterExpiry; }
    // The line of an editor whose entries came back so.
    static QString keptText();
    // Hands the entries over now, for a screen that goes (hidden to be replaced) while a
    // request of it runs.
    void handOver();

    // A key for each row of the list at `path` of the state, which stays with its row: a reply's
    // rows are paired with the rows its request sent as kept edits are (`matchRows`), rows added
    // since go after them, and local edits keep rows where they stand. A row that is new or that
    // a reply does not tell apart gets a key never given before. Views key their row widgets by
    // it, so a reply never puts a row's widget, its text or the focus on another row.
    QList<quint64> rowKeys(const QString &path);

    // The keys of the entries under `path` are places in the list at `list` ("picked.N" ticks
    // the N-th line of a draft): such an entry follows no row, and goes on none (the status says
    // so) when a reply or a later load brings that list changed.
    void keyedByPositionIn(const QString &path, const QString &list)
    {
        m_positions.insert(path, list);
    }

    // What the status line says of the last reply beside the server's texts: each typed value
    // it could not keep (its row gone or not told apart), and a screen's own word about it (a
    // row being typed in that went). Cleared when the next request starts.
    QStringList notices() const { return m_notices; }
    void addNotice(const QString &text);

    // Whether `put(path, ...)` on `root` keeps its shape: it would turn a list into an object to
    // reach an index past its end (a row the reply no longer has).
    static bool reaches(const JSONValue &root, const QString &path);
    // Where the entry at `path` of `before` stands in `after`, a later state of the same
    // panel: every index into a list names a row of `before`, which is looked up among the rows
    // of `after` (`matchRows`, the entry taken as the user's edit). A row past the end of
    // `before` was added since, and goes after the rows of `after`. None when the row is gone
    // or cannot be told apart (a record, or a row keyed by its id in an object, that `after` no
    // longer lists).
    static std::optional<QString> follow(const JSONValue &before, const JSONValue &after,
                                         const QString &path);
    // The same for many paths between the same two states: each list is matched once.
    // `edited`: the entries the user changed (the ones to follow), whose members a later state
    // may have rewritten; `positions`: as `keyedByPositionIn` names them.
    class RowFollower {
    public:
        RowFollower(const JSONValue &before, const JSONValue &after, const QStringList &edited = {},
                    const QHash<QString, QString> &positions = {});
        std::optional<QString> follow(const QString &path);
        const JSONValue &before() const { return m_before; }
        // Where each of the first `count` rows of the list at `path` of `before` (those past
        // its end added since) stands in `after`; -1: on no row.
        QList<qsizetype> rows(const QString &path, qsizetype count);

    private:
        QList<qsizetype> pairing(const QStringList &list, const JSONValue::Array &was,
                                 const JSONValue::Array &now);
        JSONValue m_before;
        JSONValue m_after;
        // The members edited in each row of a list, by the list's path.
        QHash<QString, QHash<qsizetype, QStringList>> m_edited;
        QHash<QString, QString> m_positions;
        QHash<QString, QList<qsizetype>> m_matches;
    };
    // For each row of `before`, the index of the same row in `after`, or -1 when it is gone or
    // cannot be told apart; never another row. A list as it was keeps every row where it was;
    // else a row with an "id" pairs by it (any JSON kind, as written: "7" and 7 alike, "07" and
    // 7 not, two texts never one id however near their numbers), and
    // a row without one with the later row equal to it (its gained id and blank or null members
    // aside), else, when it is one of the `edited` rows (members by row of `before`), with the
    // later row equal to it once white space, letter case and the writing of numbers are set
    // aside: each where exactly one row of each side is so. `inPlace` (the user's own edits,
    // which change rows where they stand) pairs a row without an id with the row without an id
    // at its place before its contents are looked at.
    static QList<qsizetype> matchRows(const JSONValue::Array &before, const JSONValue::Array &after,
                                      const QHash<qsizetype, QStringList> &edited = {},
                                      bool inPlace = false);
    // Writes at `path` when `root` keeps its shape, appending when the path names the place
    // just past the end of a list; false when it does not reach.
    static bool place(JSONValue &root, const QString &path, const JSONValue &value);

signals:
    void contextChanged();
    void stateChanged();
    void dataChanged();
    void snapshotChanged();
    void errorChanged();
    void busyChanged();
    void loadedChanged();
    void removedChanged();
    void keptAfterExpiryChanged();
    void noticesChanged();

private:
    void setContext(const JSONValue::Object &context);
    // `reply`: the rows of a reply paired with the rows its request sent, as the edits kept
    // through it were; none for a local edit, which keeps rows where they stand.
    void setState(const JSONValue &state, RowFollower *reply = nullptr);
    void rekeyRows(const JSONValue &next, RowFollower *reply);
    void clearNotices();
    void noteNotKept(const QString &path, const JSONValue &value);
    void setData(const JSONValue &data);
    void setSnapshot(const std::optional<QString> &snapshot);
    void setBusy(bool busy);
    void setLoaded(bool loaded);
    void setRemoved(bool removed);
    // The reply's rows paired with the rows sent, the kept edits' members aside.
    RowFollower sentRows(const JSONValue &reply) const;
    JSONValue withKeptEdits(JSONValue incoming, RowFollower &rows);
    void watch(OploStore *store);
    // A reply's state lands: the edits made meanwhile stay on it, and the first load takes
    // back what an earlier editor of the same kind and context had to leave.
    void land(JSONValue state, bool firstLoad);
    void setKeptAfterExpiry(bool kept);
    QString editorKey() const;
    bool isSecret(const QString &path) const;
    JSONValue withoutSecrets(JSONValue state) const;

    struct KeptEdit {
        QPointer<QObject> owner;
        QString path;
        Keeper keep;
        JSONValue typed; // what the notice names when the edit is not kept
        JSONValue base;  // the state its path names a place in
    };
    const QString m_kind;
    JSONValue::Object m_context;
    JSONValue m_state{JSONValue::Object{}};
    JSONValue m_data{JSONValue::Object{}};
    std::optional<QString> m_snapshot;
    std::optional<QString> m_error;
    std::exception_ptr m_failure;
    bool m_busy = false;
    bool m_loaded = false;
    bool m_removed = false;
    const QString m_firstSaveKey;
    QList<KeptEdit> m_kept;
    QPointer<OploStore> m_store;
    JSONValue m_loadedState{JSONValue::Object{}};
    // The state as the running request sent it, or the last reply of overlapping requests as
    // the server sent it (before any kept edit went in): the layout of the rows on show, which
    // the edits kept are typed into.
    JSONValue m_sentState;
    QStringList m_neverKept;
    int m_outsideRequests = 0;
    bool m_keptAfterExpiry = false;
    QStringList m_notices;
    QHash<QString, QList<quint64>> m_rowKeys;
    QHash<QString, QString> m_positions;
    quint64 m_lastRowKey = 0;
};
