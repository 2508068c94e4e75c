#pragma once

#include "api/DownloadedFile.h"
#include "core/JSONValue.h"
#include "store/DaySheetCalls.h"
#include "store/OploStore.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class WorkflowModel;

// Everything the day sheet screen knows and does, without widgets: the shown day, the reader
// payload, the "day-sheet" workflow of editing mode, the texts being edited, check-in, the
// share link and the PDF download.
//
// Loads are bound to the shown day: every load takes a new generation, and a result or
// failure that arrives for an older one is dropped, so a slow reply for one day never lands
// under another.
//
// Calls typed into an add row are the store's (`DaySheetCalls`), not the page's: the fields
// hold only what the user types, and a call taken shows at once as a line of its day, waiting,
// then goes or stays in sight as not added. The page and its calls, state against event (the
// answers are to a call typed then; "told": the window's alert says how many and for whom):
//
// clang-format off
// | event       | idle                     | step running          | calls waiting           | call refused                       |
// |-------------|--------------------------|-----------------------|-------------------------|------------------------------------|
// | press       | sent                     | "Not sent" under it   | "Not sent" under it     | sent; the line stays               |
// | reply ok    | added                    | added after the step  | added after the others  | added; the line stays              |
// | refusal     | line "Not added: …"      | the same, after it    | the next to go refused  | a second line                      |
// | lost reply  | line "Not confirmed"     | the same, after it    | the next to go unsure   | a second line                      |
// | day change  | the other day loads      | the step ends         | sent to their own day   | stays with its day                 |
// | leaving     | the page goes            | the step ends         | sent all the same       | shown when back                    |
// | rebuild     | a new page               | the step ends         | sent, shown on the new  | shown on the new page              |
// | sign-out    | -                        | its answer is dropped | set aside, told         | kept for that user                 |
// | crew switch | -                        | its answer is dropped | set aside, told         | kept for that crew                 |
// | expiry      | the call set aside, told | the same              | all set aside, told     | kept; the new call set aside, told |
// | quit        | quits                    | quits                 | asked first, counted    | quits                              |
// clang-format on
class DaySheetModel : public QObject {
    Q_OBJECT
public:
    explicit DaySheetModel(OploStore *store, QObject *parent = nullptr);
    ~DaySheetModel() override;

    OploStore *store() const { return m_store; }
    QDate date() const { return m_date; }
    QString dayKey() const;
    QString dayPath() const;
    const JSONValue &day() const { return m_day; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &share() const { return m_share; }
    bool editing() const { return m_editing; }
    // Whether a read, check-in, share link or download of this screen is under way.
    bool busy() const { return m_running > 0; }
    WorkflowModel *workflow() const { return m_workflow; }
    // The blocks shown: the workflow's while editing, else the reader's.
    JSONValue::Array blocks() const;
    // Owners and admins edit and share the day sheet.
    bool canEdit() const;

    QString title() const { return m_title; }
    QString notes() const { return m_notes; }
    QString newLine() const { return m_newLine; }
    QString newTime() const { return m_newTime; }
    bool includeDraftNotes() const { return m_includeDraftNotes; }
    QString wordKey() const { return m_wordKey; }
    QString wordField() const { return m_wordField; }
    QString wordValue() const { return m_wordValue; }

    // Shows another day and loads it (a running load is dropped).
    void setDate(QDate date);
    void changeDay(int days);
    void setEditing(bool editing);
    void setTitle(const QString &title);
    void setNotes(const QString &notes);
    void setNewLine(const QString &text);
    void setNewTime(const QString &text);
    void setIncludeDraftNotes(bool include);
    // Choosing another record also picks the first of its fields.
    void setWordKey(const QString &key);
    void setWordField(const QString &field);
    void setWordValue(const QString &value);
    void setError(const std::optional<QString> &error);

    // Starts the day's load (the screen calls it when first shown). A day whose editor kept
    // entries through an expired session is opened in the editor first; a later change of day
    // by the user never jumps there.
    void startLoad();
    // Clears the error and the share link, reads the day, then loads the editor while editing.
    QCoro::Task<> load();

    // Runs a workflow action and, when it succeeds, reads the day again. Returns false when
    // nothing was sent because the workflow is still busy with an earlier step (the screen
    // says so beside the press: `notSentText`).
    bool act(const QString &action, QList<JSONValue> args);
    // The add-call row of a block: the block's event id as the server sent it. The call is
    // taken at once (the texts empty) for the day of the editor it was typed in, shown as a
    // line of that day and sent when the calls and steps before it are over, in the order
    // taken. One that is refused stays a line of its day, with the reason, until dismissed;
    // nothing is ever put back into the fields.
    void addBlockCall(const JSONValue &eventID);
    // The tool panel's call row (no blocks), taken the same way.
    void addPanelCall();
    // The shown day's calls taken and not added (waiting, on their way or refused).
    QList<DaySheetCall> keptCalls() const;
    // Of those, the ones not yet sent.
    int waitingCalls() const;
    void dismissCall(quint64 serial);
    // False when the workflow is busy and nothing was sent.
    bool saveLine(qint64 lineID, const QString &time, const QString &text);
    bool toggle(const QString &key);
    bool reword();
    // What the screen says beside a press that was not sent.
    static QString notSentText();

    // POST (to check in) or DELETE (to undo) a call's check-in, then reload.
    void checkIn(qint64 lineID, bool currentlyIn);
    void makeShareLink();
    // The day's PDF; throws what the store throws.
    QCoro::Task<DownloadedFile> downloadPDF();

signals:
    void dateChanged();
    void dayChanged();
    void errorChanged();
    void shareChanged();
    void editingChanged();
    // A new workflow model replaced the previous one (each editor load makes one).
    void workflowReplaced();
    void titleChanged();
    void notesChanged();
    void newLineChanged();
    void newTimeChanged();
    void includeDraftNotesChanged();
    void wordChanged();
    void busyChanged();
    // A press was not sent: the workflow is busy with an earlier step.
    void pressNotSent();
    // A press was sent (what said it was not is over).
    void pressSent();
    // The shown day's kept calls changed.
    void callsChanged();

private:
    DaySheetCalls *calls() const { return DaySheetCalls::of(m_store); }
    // The day whose editor takes the calls typed now.
    QDate callDay() const;
    void callAdded(QDate day, WorkflowModel *through);
    QCoro::Task<> readAfterCall();

    void reopenKeptEditor();
    // The title and notes typed and not saved stay with the day they were typed for, for as
    // long as the program runs: handed to the store as the editor loads another day, as this
    // screen goes and as the session expires; put back by the next editor load of that day
    // for the same user and crew, with a word that they are not saved.
    static QString textsKey(QDate day);
    static QString notSavedText();
    void keepTypedTexts();
    void takeKeptTexts();
    // Counts one request of the screen while alive.
    class Running {
    public:
        explicit Running(DaySheetModel *model);
        ~Running();
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

    private:
        QPointer<DaySheetModel> m_model;
    };

    QCoro::Task<> runLoad(quint64 generation);
    QCoro::Task<> loadReader(quint64 generation);
    QCoro::Task<> loadEditor(quint64 generation);
    // True when the step ended without a workflow error.
    QCoro::Task<bool> runAction(QPointer<WorkflowModel> workflow, QString action,
                                QList<JSONValue> args);
    QCoro::Task<> runCheckIn(qint64 lineID, bool currentlyIn);
    QCoro::Task<> runShare(QString dayKey);
    // What a step takes from the reply into the texts being edited.
    struct Takes {
        bool title;
        bool notes;
    };
    // Which of the texts `action` sends or asks the server to replace: a text typed and not
    // saved stays through every other action.
    static Takes takenBy(const QString &action, const QList<JSONValue> &args);
    // Takes the reply's title and notes, each unless the user typed into it since `since`
    // (the `m_edits` count when the step began: what is typed while a step runs stays), and,
    // where the step does not take it, unless it holds typed text the server has not got.
    void copyTitleAndNotes(quint64 since, Takes takes = {true, true});
    void assignText(QString &field, const QString &value, void (DaySheetModel::*changed)());
    void replaceWorkflow(WorkflowModel *workflow);
    void setDay(const JSONValue &day);
    void setShare(const std::optional<QString> &share);

    QPointer<OploStore> m_store;
    QDate m_date;
    JSONValue m_day;
    WorkflowModel *m_workflow = nullptr;
    QString m_title;
    QString m_notes;
    // The server's title and notes as last read: a text that differs holds typed text.
    QString m_serverTitle;
    QString m_serverNotes;
    // The day of the current workflow, and the day whose editor last filled the title and
    // notes: the texts belong to that day, whatever day is shown since.
    QDate m_workflowDate;
    QDate m_textsDate;
    QString m_newLine;
    QString m_newTime;
    std::optional<QString> m_share;
    bool m_editing = false;
    std::optional<QString> m_error;
    bool m_includeDraftNotes = true;
    QString m_wordKey;
    QString m_wordField = QStringLiteral("name");
    QString m_wordValue;
    quint64 m_generation = 0;
    // Counts the user's changes of title and notes; each remembers the count of its last one.
    quint64 m_edits = 0;
    quint64 m_titleEdited = 0;
    quint64 m_notesEdited = 0;
    int m_running = 0;
    // A load is reading the day; it loads the editor itself once that read is over.
    bool m_readingForLoad = false;
};
