#include "store/DaySheetCalls.h"

#include "api/APIError.h"
#include "core/Async.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"

#include <QMetaObject>

namespace {
const QString workflowKind = QStringLiteral("day-sheet");
const QString previewMark = QStringLiteral("preview ");

// The user of a workspace text ("<user id>:<crew id>").
QString userOf(const QString &workspace)
{
    return workspace.section(QLatin1Char(':'), 0, 0);
}

void addToAlert(OploStore *store, const QString &text)
{
    const QString shown = store->alert().value_or(QString());
    if (!shown.contains(text))
        store->setAlert(shown.isEmpty() ? text : shown + QLatin1Char(' ') + text);
}
} // namespace

QString DaySheetCall::label() const
{
    const QString at = time.value_or(QString());
    return at.isEmpty() ? line : at + QLatin1Char(' ') + line;
}

DaySheetCalls::DaySheetCalls(OploStore *store) : QObject(store), m_store(store)
{
    setObjectName(QStringLiteral("daySheetCalls"));
    m_workspace = currentWorkspace();
    connect(store, &OploStore::workspaceIDChanged, this, &DaySheetCalls::workspaceChanged);
    // Calls wait while a crew loads (a sign-in, a switch): they go once it is known.
    connect(store, &OploStore::isLoadingChanged, this, &DaySheetCalls::schedulePump);
    // What was said of calls set aside stays in the alert until the user closes it, whatever
    // the store writes there after (its sign-out or crew message comes later).
    connect(store, &OploStore::alertChanged, this, [this] {
        if (!m_store->alert())
            m_told.clear();
        else if (!m_told.isEmpty())
            addToAlert(m_store, m_told);
    });
}

DaySheetCalls *DaySheetCalls::of(OploStore *store)
{
    if (!store)
        return nullptr;
    if (auto *calls = store->findChild<DaySheetCalls *>(QString(), Qt::FindDirectChildrenOnly))
        return calls;
    return new DaySheetCalls(store);
}

qsizetype DaySheetCalls::notSent(const OploStore *store)
{
    const auto *calls =
        store ? store->findChild<DaySheetCalls *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!calls)
        return 0;
    return std::count_if(calls->m_calls.cbegin(), calls->m_calls.cend(), [](const auto &call) {
        return call.state != DaySheetCall::State::refused &&
               !call.workspace.startsWith(previewMark);
    });
}

QString DaySheetCalls::currentWorkspace() const
{
    if (!m_store)
        return {};
    return (m_store->isPreview() ? previewMark : QString()) + m_store->workspaceID();
}

quint64 DaySheetCalls::take(QDate day, JSONValue eventID, bool panel, QString line,
                            std::optional<QString> time)
{
    DaySheetCall call;
    call.serial = m_nextSerial++;
    call.workspace = currentWorkspace();
    call.day = day;
    call.eventID = std::move(eventID);
    call.panel = panel;
    call.line = std::move(line);
    call.time = std::move(time);
    m_calls.append(call);
    emit changed(day);
    schedulePump();
    return call.serial;
}

QList<DaySheetCall> DaySheetCalls::calls(QDate day) const
{
    const QString workspace = currentWorkspace();
    QList<DaySheetCall> shown;
    for (const DaySheetCall &call : m_calls)
        if (call.day == day && call.workspace == workspace)
            shown.append(call);
    return shown;
}

DaySheetCall *DaySheetCalls::find(quint64 serial)
{
    for (DaySheetCall &call : m_calls)
        if (call.serial == serial)
            return &call;
    return nullptr;
}

void DaySheetCalls::dismiss(quint64 serial)
{
    const DaySheetCall *call = find(serial);
    if (!call || call->state != DaySheetCall::State::refused)
        return;
    const QDate day = call->day;
    m_calls.removeIf([serial](const DaySheetCall &each) { return each.serial == serial; });
    emit changed(day);
}

void DaySheetCalls::host(QObject *owner, WorkflowModel *workflow, QDate day)
{
    m_hosts.removeIf([owner](const Host &each) { return !each.owner || each.owner == owner; });
    if (!workflow)
        return;
    m_hosts.append(Host{owner, workflow, currentWorkspace(), day});
    // A step of the page's ends: the call whose turn it is goes.
    connect(workflow, &WorkflowModel::busyChanged, this, &DaySheetCalls::schedulePump,
            Qt::UniqueConnection);
    schedulePump();
}

WorkflowModel *DaySheetCalls::hostFor(const QString &workspace, QDate day) const
{
    // The latest page's editor of that day.
    for (auto it = m_hosts.crbegin(); it != m_hosts.crend(); ++it)
        if (it->owner && it->workflow && it->workspace == workspace && it->day == day)
            return it->workflow;
    return nullptr;
}

void DaySheetCalls::schedulePump()
{
    // On the next turn of the loop: a step that just ended finishes its own task first.
    if (m_pumpAsked)
        return;
    m_pumpAsked = true;
    QMetaObject::invokeMethod(this, &DaySheetCalls::pump, Qt::QueuedConnection);
}

void DaySheetCalls::pump()
{
    m_pumpAsked = false;
    if (m_sending || !m_store || !m_store->user() || !m_store->currentTeamID() ||
        m_store->crewLoading())
        return;
    const QString workspace = currentWorkspace();
    for (const DaySheetCall &call : m_calls) {
        if (call.workspace != workspace || call.state != DaySheetCall::State::waiting)
            continue;
        // After the step the page's editor is taking; the calls behind wait for this one.
        if (WorkflowModel *editor = hostFor(workspace, call.day); editor && editor->busy())
            return;
        Async::launch(this, send(call.serial));
        return;
    }
}

QCoro::Task<> DaySheetCalls::send(quint64 serial)
{
    QPointer<DaySheetCalls> self(this);
    DaySheetCall *call = find(serial);
    if (!call)
        co_return;
    m_sending = true;
    call->state = DaySheetCall::State::sending;
    const QDate day = call->day;
    const QString workspace = call->workspace;
    QList<JSONValue> args{call->eventID, JSONValue(call->line),
                          call->time ? JSONValue(*call->time) : JSONValue()};
    emit changed(day);

    QPointer<WorkflowModel> workflow = hostFor(workspace, day);
    bool went = true;
    QPointer<WorkflowModel> own;
    if (!workflow) {
        // No page holds that day's editor: one of its own, read first as a page's is.
        own = new WorkflowModel(
            workflowKind,
            JSONValue::Object{{QStringLiteral("date"), JSONValue(day.toString(Qt::ISODate))}},
            this);
        workflow = own;
        co_await workflow->perform(m_store);
        went = workflow && !workflow->error();
    }
    if (workflow && went)
        co_await workflow->perform(m_store, QStringLiteral("addLine"), std::move(args));
    if (!self)
        co_return;
    m_sending = false;
    const std::exception_ptr failure = workflow ? workflow->failure() : nullptr;
    const std::optional<QString> error = workflow ? workflow->error() : std::nullopt;
    if (own)
        own->deleteLater();
    call = find(serial);
    if (!call) {
        schedulePump();
        co_return;
    }
    // Taken when the server answered the call itself (a read before it says nothing of it).
    if (went && workflow && (!error || OploStore::tookIt(failure))) {
        m_calls.removeIf([serial](const DaySheetCall &each) { return each.serial == serial; });
        emit changed(day);
        emit added(day, workflow);
        schedulePump();
        co_return;
    }
    const QString message = error.value_or(QString());
    std::optional<APIError> apiError;
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const APIError &caught) {
        apiError = caught;
    } catch (...) {
    }
    const bool ended = apiError && (apiError->kind() == APIError::Kind::expired ||
                                    apiError->kind() == APIError::Kind::changedCrew);
    const bool moved = workspace != currentWorkspace();
    if (ended && (moved || m_store->crewLoading())) {
        // Not taken (a 401, or the crew check before the write): it waits for its user and
        // crew to be back, with the others set aside, and is told as they were (by the change
        // of crew itself when it is still to come).
        call->state = DaySheetCall::State::waiting;
        if (moved)
            tellSetAside(1, workspace);
    } else if (!went || (apiError && (apiError->isRefusal() || ended))) {
        // The server said no, or it was never sent: typing it again is how it goes again.
        call->state = DaySheetCall::State::refused;
        call->reason = QStringLiteral("Not added: ") + message;
    } else {
        call->state = DaySheetCall::State::refused;
        call->reason = mayBeAddedText(message);
    }
    emit changed(day);
    schedulePump();
}

void DaySheetCalls::workspaceChanged()
{
    const QString now = currentWorkspace();
    const QString before = std::exchange(m_workspace, now);
    if (before == now)
        return;
    // The sample's calls are practice: they go with it.
    const qsizetype practice = m_calls.removeIf([&now](const DaySheetCall &call) {
        return call.workspace.startsWith(previewMark) && call.workspace != now;
    });
    const qsizetype waiting =
        std::count_if(m_calls.cbegin(), m_calls.cend(), [&before](const DaySheetCall &call) {
            return call.workspace == before && call.state == DaySheetCall::State::waiting;
        });
    tellSetAside(waiting, before);
    if (practice > 0 || waiting > 0)
        emit changed(QDate());
    schedulePump();
}

void DaySheetCalls::tellSetAside(qsizetype count, const QString &workspace)
{
    if (count == 0 || !m_store || workspace.startsWith(previewMark))
        return;
    const bool untilSignIn = !m_store->user() || userOf(workspace) != userOf(currentWorkspace());
    const QString text = setAsideText(count, untilSignIn);
    m_told += (m_told.isEmpty() ? QString() : QStringLiteral(" ")) + text;
    addToAlert(m_store, text);
}

QString DaySheetCalls::setAsideText(qsizetype count, bool untilSignIn)
{
    QString text = count == 1 ? QStringLiteral("1 day-sheet call was not sent. It is")
                              : QString::number(count) +
                                    QStringLiteral(" day-sheet calls were not sent. They are");
    text += untilSignIn ? QStringLiteral(" kept for this user and crew and will be sent after you "
                                         "sign in again.")
                        : QStringLiteral(" kept for that crew and will be sent when you switch "
                                         "back to it.");
    return text;
}

QString DaySheetCalls::mayBeAddedText(const QString &message)
{
    QString text = QStringLiteral("Not confirmed:");
    if (!message.isEmpty())
        text += QLatin1Char(' ') + message;
    return text + QStringLiteral(" It may have been added; check this day’s calls before typing "
                                 "it again.");
}
