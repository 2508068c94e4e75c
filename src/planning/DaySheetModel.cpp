#include "planning/DaySheetModel.h"

#include "core/Async.h"
#include "planning/DaySheetReading.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"

namespace {
const QString workflowKind = QStringLiteral("day-sheet");
// The title and notes typed and not saved, kept through an expired session beside the
// workflow's own entries.
const QString textsKind = QStringLiteral("day-sheet-texts");

QString textAt(const JSONValue &value, const QString &path)
{
    return value.at(path).text().value_or(QString());
}
} // namespace

DaySheetModel::DaySheetModel(OploStore *store, QObject *parent)
    : QObject(parent), m_store(store),
      m_date(store ? store->now().toLocalTime().date() : QDate::currentDate()),
      m_workflow(new WorkflowModel(workflowKind, {}, this))
{
    if (!store)
        return;
    connect(store, &OploStore::sessionExpiring, this, &DaySheetModel::keepTypedTexts);
    connect(calls(), &DaySheetCalls::changed, this, [this](QDate day) {
        if (!day.isValid() || day == m_date)
            emit callsChanged();
    });
    connect(calls(), &DaySheetCalls::added, this, &DaySheetModel::callAdded);
    connect(this, &DaySheetModel::dateChanged, this, &DaySheetModel::callsChanged);
}

QString DaySheetModel::textsKey(QDate day)
{
    return textsKind + QLatin1Char(' ') +
           QString::fromUtf8(JSONValue(JSONValue::Object{{QStringLiteral("date"),
                                                          JSONValue(DaySheetReading::dayKey(day))}})
                                 .encode());
}

void DaySheetModel::keepTypedTexts()
{
    if (!m_store)
        return;
    // Only what was typed and differs from what the server gave: the server's own texts come
    // back with the next load anyway.
    JSONValue::Object typed;
    if (m_title != m_serverTitle)
        typed.insert(QStringLiteral("title"), m_title);
    if (m_notes != m_serverNotes)
        typed.insert(QStringLiteral("notes"), m_notes);
    // Kept under the day they were typed for: a day read since without its editor has
    // nothing to do with them.
    const QDate day = m_textsDate.isValid() ? m_textsDate : m_date;
    m_store->keepUnsavedEdits(textsKey(day), std::move(typed), JSONValue());
}

void DaySheetModel::takeKeptTexts()
{
    const auto kept = m_store->takeUnsavedEdits(textsKey(m_workflowDate));
    if (!kept)
        return;
    // Put back as typed: later steps leave them alone as they do all typed text. A text the
    // server now holds as it was typed is no longer unsaved.
    bool unsaved = false;
    if (const auto title = kept->entries.value(QStringLiteral("title")).text();
        title && *title != m_serverTitle) {
        setTitle(*title);
        unsaved = true;
    }
    if (const auto notes = kept->entries.value(QStringLiteral("notes")).text();
        notes && *notes != m_serverNotes) {
        setNotes(*notes);
        unsaved = true;
    }
    if (!unsaved || m_workflow->keptAfterExpiry())
        return;
    m_workflow->addNotice(kept->expired ? WorkflowModel::keptText() : notSavedText());
}

QString DaySheetModel::notSavedText()
{
    return QStringLiteral("The title or notes typed for this day are not saved yet. Check them "
                          "and save them.");
}

DaySheetModel::~DaySheetModel()
{
    keepTypedTexts();
    DaySheetCalls *kept = calls();
    if (!kept)
        return;
    kept->host(this, nullptr, {});
    // A step on its way (a call's among them) ends on its editor, whose reply says whether it
    // was taken; the editor goes once it is over.
    if (WorkflowModel *workflow = m_workflow; workflow->busy()) {
        workflow->setParent(kept);
        connect(workflow, &WorkflowModel::busyChanged, workflow, [workflow] {
            if (!workflow->busy())
                workflow->deleteLater();
        });
    }
}

DaySheetModel::Running::Running(DaySheetModel *model) : m_model(model)
{
    if (model && model->m_running++ == 0)
        emit model->busyChanged();
}

DaySheetModel::Running::~Running()
{
    if (m_model && --m_model->m_running == 0)
        emit m_model->busyChanged();
}

QString DaySheetModel::dayKey() const
{
    return DaySheetReading::dayKey(m_date);
}

QString DaySheetModel::dayPath() const
{
    return DaySheetReading::dayPath(m_date);
}

JSONValue::Array DaySheetModel::blocks() const
{
    return m_editing ? DaySheetReading::editorBlocks(m_workflow->data())
                     : DaySheetReading::readerBlocks(m_day);
}

bool DaySheetModel::canEdit() const
{
    if (!m_store)
        return false;
    const QString role = m_store->role();
    return role == QStringLiteral("owner") || role == QStringLiteral("admin");
}

void DaySheetModel::setDate(QDate date)
{
    if (!date.isValid() || date == m_date)
        return;
    m_date = date;
    emit dateChanged();
    Async::launch(this, load());
}

void DaySheetModel::changeDay(int days)
{
    setDate(m_date.addDays(days));
}

void DaySheetModel::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    emit editingChanged();
    // A load under way loads the editor after its read; a second editor load would only
    // replace the first.
    if (editing && !m_readingForLoad)
        Async::launch(this, loadEditor(m_generation));
}

void DaySheetModel::assignText(QString &field, const QString &value,
                               void (DaySheetModel::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void DaySheetModel::setTitle(const QString &title)
{
    if (title != m_title)
        m_titleEdited = ++m_edits;
    assignText(m_title, title, &DaySheetModel::titleChanged);
}

void DaySheetModel::setNotes(const QString &notes)
{
    if (notes != m_notes)
        m_notesEdited = ++m_edits;
    assignText(m_notes, notes, &DaySheetModel::notesChanged);
}

void DaySheetModel::setNewLine(const QString &text)
{
    assignText(m_newLine, text, &DaySheetModel::newLineChanged);
}

void DaySheetModel::setNewTime(const QString &text)
{
    assignText(m_newTime, text, &DaySheetModel::newTimeChanged);
}

void DaySheetModel::setWordField(const QString &field)
{
    assignText(m_wordField, field, &DaySheetModel::wordChanged);
}

void DaySheetModel::setWordValue(const QString &value)
{
    assignText(m_wordValue, value, &DaySheetModel::wordChanged);
}

void DaySheetModel::setIncludeDraftNotes(bool include)
{
    if (include == m_includeDraftNotes)
        return;
    m_includeDraftNotes = include;
    emit includeDraftNotesChanged();
}

void DaySheetModel::setWordKey(const QString &key)
{
    if (key == m_wordKey)
        return;
    m_wordKey = key;
    m_wordField = DaySheetReading::wordFields(key).value(0, QStringLiteral("name"));
    emit wordChanged();
}

void DaySheetModel::setError(const std::optional<QString> &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void DaySheetModel::setShare(const std::optional<QString> &share)
{
    if (share == m_share)
        return;
    m_share = share;
    emit shareChanged();
}

void DaySheetModel::setDay(const JSONValue &day)
{
    if (day == m_day)
        return;
    m_day = day;
    emit dayChanged();
}

void DaySheetModel::startLoad()
{
    reopenKeptEditor();
    Async::launch(this, load());
}

void DaySheetModel::reopenKeptEditor()
{
    // After signing in again, the day whose editor kept entries through an expired session
    // opens in the editor again; its first load puts the entries back.
    if (!m_store || m_editing || !canEdit())
        return;
    const QList<JSONValue::Object> contexts =
        m_store->keptEditorContexts(workflowKind) + m_store->keptEditorContexts(textsKind);
    for (const JSONValue::Object &context : contexts) {
        const QDate day = QDate::fromString(
            context.value(QStringLiteral("date")).text().value_or(QString()), Qt::ISODate);
        if (!day.isValid())
            continue;
        if (day != m_date) {
            m_date = day;
            emit dateChanged();
        }
        m_editing = true;
        emit editingChanged();
        return;
    }
}

QCoro::Task<> DaySheetModel::load()
{
    return runLoad(++m_generation);
}

QCoro::Task<> DaySheetModel::runLoad(quint64 generation)
{
    QPointer<DaySheetModel> self(this);
    setError(std::nullopt);
    setShare(std::nullopt);
    m_readingForLoad = true;
    co_await loadReader(generation);
    if (!self || generation != m_generation)
        co_return;
    m_readingForLoad = false;
    if (m_editing)
        co_await loadEditor(generation);
}

QCoro::Task<> DaySheetModel::loadReader(quint64 generation)
{
    QPointer<DaySheetModel> self(this);
    const Running running(this);
    const QString path = dayPath();
    JSONValue reply;
    std::optional<QString> failure;
    try {
        if (!m_store)
            co_return;
        reply = co_await m_store->call(path);
    } catch (...) {
        failure = Async::errorMessage(std::current_exception());
    }
    // A newer load owns the screen now: neither this day's payload nor its failure belongs there.
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        if (!failure->isEmpty())
            setError(failure);
        co_return;
    }
    setDay(reply[QStringLiteral("data")]);
}

QCoro::Task<> DaySheetModel::loadEditor(quint64 generation)
{
    if (generation != m_generation || !m_store)
        co_return;
    QPointer<DaySheetModel> self(this);
    auto *workflow = new WorkflowModel(
        workflowKind, JSONValue::Object{{QStringLiteral("date"), JSONValue(dayKey())}}, this);
    // A tick names a draft line by its place: it means nothing in another draft.
    workflow->keyedByPositionIn(QStringLiteral("picked"), QStringLiteral("draft.lines"));
    replaceWorkflow(workflow);
    m_workflowDate = m_date;
    calls()->host(this, workflow, m_workflowDate);
    QPointer<WorkflowModel> guard(workflow);
    co_await workflow->perform(m_store);
    if (!self || !guard || m_workflow != guard)
        co_return;
    if (m_textsDate == m_workflowDate) {
        // The same day read again: what is typed and not saved stays where it is.
        copyTitleAndNotes(m_edits, {false, false});
    } else {
        // Another day: the texts typed and not saved go with their own day, and this day's
        // own come back.
        keepTypedTexts();
        copyTitleAndNotes(m_edits);
    }
    takeKeptTexts();
}

void DaySheetModel::replaceWorkflow(WorkflowModel *workflow)
{
    WorkflowModel *old = m_workflow;
    m_workflow = workflow;
    emit workflowReplaced();
    if (!old)
        return;
    // A step still under way finishes on the old model; it goes once that step is over.
    if (old->busy())
        connect(old, &WorkflowModel::busyChanged, old, [old] {
            if (!old->busy())
                old->deleteLater();
        });
    else
        old->deleteLater();
}

void DaySheetModel::copyTitleAndNotes(quint64 since, Takes takes)
{
    const JSONValue data = m_workflow->data();
    const QString title = textAt(data, QStringLiteral("data.title"));
    const QString notes = textAt(data, QStringLiteral("data.notes"));
    if (m_titleEdited <= since && (takes.title || m_title == m_serverTitle))
        assignText(m_title, title, &DaySheetModel::titleChanged);
    if (m_notesEdited <= since && (takes.notes || m_notes == m_serverNotes))
        assignText(m_notes, notes, &DaySheetModel::notesChanged);
    m_serverTitle = title;
    m_serverNotes = notes;
    m_textsDate = m_workflowDate;
}

DaySheetModel::Takes DaySheetModel::takenBy(const QString &action, const QList<JSONValue> &args)
{
    // "Save Title" and "Save Notes" send their text; a reset the user confirmed puts the notes
    // back, and a draft applied with its notes replaces them.
    const bool draftNotes = action == u"takeDraft" && !args.isEmpty() && args.first().isBool() &&
                            args.first().boolValue();
    return Takes{action == u"setTitle",
                 action == u"setNotes" || action == u"resetEdits" || draftNotes};
}

bool DaySheetModel::act(const QString &action, QList<JSONValue> args)
{
    // The workflow takes one step at a time; a press during a step sends nothing, and then
    // nothing must be cleared or reloaded over what the user typed.
    if (!m_store)
        return false;
    if (m_workflow->busy()) {
        emit pressNotSent();
        return false;
    }
    emit pressSent();
    Async::launch(this, runAction(QPointer<WorkflowModel>(m_workflow), action, std::move(args)));
    return true;
}

QString DaySheetModel::notSentText()
{
    return QStringLiteral("Not sent: the last change is still being saved. Press again once it "
                          "is saved.");
}

QCoro::Task<bool> DaySheetModel::runAction(QPointer<WorkflowModel> workflow, QString action,
                                           QList<JSONValue> args)
{
    QPointer<DaySheetModel> self(this);
    const quint64 since = m_edits;
    const Takes takes = takenBy(action, args);
    co_await workflow->perform(m_store, action, std::move(args));
    if (!self || !workflow || workflow->error())
        co_return false;
    co_await loadReader(m_generation);
    if (!self || m_workflow != workflow)
        co_return true;
    copyTitleAndNotes(since, takes);
    co_return true;
}

QDate DaySheetModel::callDay() const
{
    // The blocks shown while editing are the editor's, whatever day is being loaded.
    return m_editing && m_workflowDate.isValid() ? m_workflowDate : m_date;
}

void DaySheetModel::addBlockCall(const JSONValue &eventID)
{
    const QString line = m_newLine;
    const QString time = m_newTime;
    setNewLine(QString());
    setNewTime(QString());
    if (DaySheetCalls *kept = calls())
        kept->take(callDay(), eventID, false, line, time);
}

void DaySheetModel::addPanelCall()
{
    const QString line = m_newLine;
    setNewLine(QString());
    if (DaySheetCalls *kept = calls())
        kept->take(callDay(), JSONValue(), true, line, std::nullopt);
}

QList<DaySheetCall> DaySheetModel::keptCalls() const
{
    const DaySheetCalls *kept = calls();
    return kept ? kept->calls(m_date) : QList<DaySheetCall>();
}

int DaySheetModel::waitingCalls() const
{
    const QList<DaySheetCall> kept = keptCalls();
    return int(std::count_if(kept.cbegin(), kept.cend(), [](const DaySheetCall &call) {
        return call.state == DaySheetCall::State::waiting;
    }));
}

void DaySheetModel::dismissCall(quint64 serial)
{
    if (DaySheetCalls *kept = calls())
        kept->dismiss(serial);
}

void DaySheetModel::callAdded(QDate day, WorkflowModel *through)
{
    if (through && through == m_workflow)
        Async::launch(this, readAfterCall());
    else if (day == m_date && !m_readingForLoad)
        Async::launch(this, load());
}

QCoro::Task<> DaySheetModel::readAfterCall()
{
    // As after any step of the editor: the reader again, the texts typed meanwhile kept.
    QPointer<DaySheetModel> self(this);
    const quint64 since = m_edits;
    QPointer<WorkflowModel> workflow = m_workflow;
    co_await loadReader(m_generation);
    if (!self || m_workflow != workflow)
        co_return;
    copyTitleAndNotes(since, {false, false});
}

bool DaySheetModel::saveLine(qint64 lineID, const QString &time, const QString &text)
{
    return act(QStringLiteral("saveLine"), {JSONValue(lineID), JSONValue(time), JSONValue(text)});
}

bool DaySheetModel::toggle(const QString &key)
{
    return act(QStringLiteral("toggle"), {JSONValue(key)});
}

bool DaySheetModel::reword()
{
    return act(QStringLiteral("reword"),
               {JSONValue(m_wordKey), JSONValue(m_wordField), JSONValue(m_wordValue), JSONValue()});
}

void DaySheetModel::checkIn(qint64 lineID, bool currentlyIn)
{
    Async::launch(this, runCheckIn(lineID, currentlyIn));
}

QCoro::Task<> DaySheetModel::runCheckIn(qint64 lineID, bool currentlyIn)
{
    QPointer<DaySheetModel> self(this);
    std::optional<QString> failure;
    try {
        const Running running(this);
        if (!m_store)
            co_return;
        co_await m_store->call(DaySheetReading::checkInPath(lineID),
                               currentlyIn ? QStringLiteral("DELETE") : QStringLiteral("POST"));
    } catch (...) {
        failure = Async::errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        if (!failure->isEmpty())
            setError(failure);
        co_return;
    }
    co_await load();
}

void DaySheetModel::makeShareLink()
{
    Async::launch(this, runShare(dayKey()));
}

QCoro::Task<> DaySheetModel::runShare(QString key)
{
    QPointer<DaySheetModel> self(this);
    JSONValue reply;
    std::optional<QString> failure;
    try {
        const Running running(this);
        if (!m_store)
            co_return;
        reply = co_await m_store->call(DaySheetReading::dayPath(m_date) + QStringLiteral("/share"),
                                       QStringLiteral("POST"));
    } catch (...) {
        failure = Async::errorMessage(std::current_exception());
    }
    // A link made for a day no longer shown would read as the link of the new day.
    if (!self || key != dayKey())
        co_return;
    if (failure) {
        if (!failure->isEmpty())
            setError(failure);
        co_return;
    }
    setShare(reply[QStringLiteral("url")].text());
}

QCoro::Task<DownloadedFile> DaySheetModel::downloadPDF()
{
    const Running running(this);
    if (!m_store)
        throw APIError::expired();
    co_return co_await m_store->download(dayPath() + QStringLiteral("/pdf"));
}
