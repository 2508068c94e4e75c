#pragma once

#include "core/JSONValue.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class OploStore;
class WorkflowModel;

// A call typed into a day sheet's add row and not yet added.
struct DaySheetCall {
    enum class State {
        waiting, // to be sent, after the calls taken before it
        sending, // on its way
        refused, // not added: shown with `reason` until the user dismisses it
    };
    quint64 serial = 0;
    QString workspace; // the user and crew it was typed for
    QDate day;
    JSONValue eventID; // as the block's event id came; null for the tool panel's row
    bool panel = false;
    QString line;
    std::optional<QString> time; // none for the panel's row, which has no time field
    State state = State::waiting;
    QString reason;

    // "07:00 Rig lights", or the text alone.
    QString label() const;
};

// The day-sheet calls taken and not yet added, kept in the store by user and crew, so that
// they outlive the page that took them: leaving the section, a refresh, another day shown or
// the page rebuilt leaves them waiting, and they go, in the order taken, to the day, event
// and crew they were typed for, once; a sign-out or a crew switch sets them aside (the
// window's alert says how many and for whom) until that user and crew are back. A call goes
// through the editor of its day when a page holds one (`host`: the editor's data then takes
// the reply as for any step, one step at a time), else through a workflow of its own for that
// day. Memory only, never with the token; what quitting would lose is `notSent`.
//
// States of one call against what reaches it:
// clang-format off
//
// | event                 | waiting                      | sending                               | refused |
// |-----------------------|------------------------------|---------------------------------------|---------|
// | its turn, editor idle | sending                      | -                                     | -       |
// | reply ok              | -                            | gone (`added`)                        | -       |
// | refusal (4xx)         | -                            | refused, the server's reason          | -       |
// | lost reply            | -                            | refused, "may have been added"        | -       |
// | expiry, crew changed  | set aside (sent when back)   | waiting again when it was not sent    | kept    |
// | sign-out, crew switch | set aside, told in the alert | settled by its late reply             | kept    |
// | page left or rebuilt  | stays, sent all the same     | its editor's step ends before it goes | kept    |
// | another day shown     | stays with its own day       | stays with its own day                | kept    |
// | dismissed             | -                            | -                                     | gone    |
// | quit                  | counted by the quit question | counted                               | not     |
// clang-format on
class DaySheetCalls : public QObject {
    Q_OBJECT
public:
    // The store's calls, made on first use.
    static DaySheetCalls *of(OploStore *store);
    // What quitting would lose: calls not yet added, for every user and crew.
    static qsizetype notSent(const OploStore *store);

    // Takes a call typed now for `day` and sends it when the calls before it are over.
    quint64 take(QDate day, JSONValue eventID, bool panel, QString line,
                 std::optional<QString> time);
    // The calls of `day` for the current user and crew, in the order taken.
    QList<DaySheetCall> calls(QDate day) const;
    // Gives up a refused call (the user has read it).
    void dismiss(quint64 serial);
    // The workflow of `day`'s editor that a page shows (none: `owner` holds no editor).
    void host(QObject *owner, WorkflowModel *workflow, QDate day);

    // What the window says of calls set aside, and what a lost reply leaves unsure.
    static QString setAsideText(qsizetype count, bool untilSignIn);
    static QString mayBeAddedText(const QString &message);

signals:
    // A call of `day` was taken, sent, refused, dismissed or set aside.
    void changed(QDate day);
    // The server added a call to `day` through `workflow`.
    void added(QDate day, WorkflowModel *workflow);

private:
    explicit DaySheetCalls(OploStore *store);
    QString currentWorkspace() const;
    DaySheetCall *find(quint64 serial);
    WorkflowModel *hostFor(const QString &workspace, QDate day) const;
    void schedulePump();
    void pump();
    QCoro::Task<> send(quint64 serial);
    void workspaceChanged();
    // The window's alert names calls of `workspace` set aside now.
    void tellSetAside(qsizetype count, const QString &workspace);

    struct Host {
        QPointer<QObject> owner;
        QPointer<WorkflowModel> workflow;
        QString workspace;
        QDate day;
    };
    QPointer<OploStore> m_store;
    QList<DaySheetCall> m_calls;
    QList<Host> m_hosts;
    quint64 m_nextSerial = 1;
    bool m_sending = false;
    bool m_pumpAsked = false;
    QString m_workspace;
    // Said of calls set aside, until the alert is closed.
    QString m_told;
};
