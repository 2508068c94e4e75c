/*
 * Drives the crew messages screen: the message list read from the store's "oplo/crew-messages"
 * path, the selection, the detail of a selected sent message, and the workflow model that holds
 * the draft in the editor. start reads the list and then performs a blank draft. select either
 * reads a sent message's detail or swaps in a model for the chosen draft. run and prepareSend
 * perform the model and then react to the result. Every coroutine checks QPointers after each
 * await, so a destroyed screen or a replaced model is never touched. m_loadSerial lets only the
 * newest list read land, and the setters emit a signal only when a value really changes.
 */
#include "people/CrewMessages.h"

#include "core/Async.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"

#include <QRegularExpression>

namespace {
const QString kind = QStringLiteral("crew-message");
const QString listPath = QStringLiteral("oplo/crew-messages");

// Turns a caught exception into the error text shown to the user; an empty message from
// Async::errorMessage is reported as a cancellation.
QString failureText(const std::exception_ptr &error)
{
    const QString message = Async::errorMessage(error);
    return message.isEmpty() ? QStringLiteral("The request was cancelled.") : message;
}
} // namespace

// The model starts with an empty context, which is the blank-draft form; start() performs it once
// the first list read is over.
CrewMessages::CrewMessages(OploStore *store, QObject *parent)
    : QObject(parent), m_store(store), m_model(new WorkflowModel(kind, {}, this))
{
}

// Scans the loaded list for the selected id. A record counts as sent only when "sent_at" reads as
// non-empty text, so a draft (null or missing "sent_at") gives nullopt, and so does an id that is
// not in the list.
std::optional<TolvanRecord> CrewMessages::sent() const
{
    if (!m_selected)
        return std::nullopt;
    for (const TolvanRecord &message : m_messages) {
        if (message.id() == *m_selected &&
            !message[QStringLiteral("sent_at")].text().value_or(QString()).isEmpty())
            return message;
    }
    return std::nullopt;
}

void CrewMessages::start()
{
    // m_started makes every call after the first do nothing.
    if (m_started)
        return;
    m_started = true;
    // The coroutine holds the screen through a QPointer and checks it after the list read, so a
    // screen destroyed meanwhile is not used to perform the model.
    auto first = [](QPointer<CrewMessages> self) -> QCoro::Task<> {
        co_await self->load();
        if (!self)
            co_return;
        co_await self->m_model->perform(self->m_store.data());
    };
    Async::launch(this, first(QPointer<CrewMessages>(this)));
}

QCoro::Task<> CrewMessages::load()
{
    // Each read takes a new serial. If reads 1 and 2 overlap and read 1 ends last, it finds
    // m_loadSerial at 2 and drops its result, whether it succeeded or failed.
    const quint64 serial = ++m_loadSerial;
    QPointer<CrewMessages> self(this);
    QPointer<OploStore> store = m_store;
    QList<TolvanRecord> records;
    std::optional<QString> failure;
    // Only the list flag turns on; the detail flag keeps its current value.
    setLoading(true, m_detailLoading);
    try {
        // A missing store fails through the same catch as a failed request, so it ends as an error
        // text.
        if (!store)
            throw APIError::expired();
        records = co_await store->records(listPath);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // A read that a newer one overtook says nothing, whichever ends last.
    if (!self || serial != m_loadSerial)
        co_return;
    // The loading flag goes off only for the newest read; an overtaken read left it to that newer
    // one.
    setLoading(false, m_detailLoading);
    if (failure) {
        // On failure the previous list stays in place, and only the error changes.
        setError(failure);
        co_return;
    }
    m_messages = records;
    emit messagesChanged();
}

void CrewMessages::select(std::optional<qint64> id)
{
    // Selecting the current id again does nothing, so no signals and no new request.
    if (id == m_selected)
        return;
    m_selected = id;
    // Detail loading turns on only for a sent message; sent() already sees the new m_selected.
    setLoading(m_listLoading, id && sent());
    emit selectedChanged();
    setError(std::nullopt);
    // The previous message's detail is cleared at once, so it never shows under the new selection
    // while the new reply is pending.
    setSentDetail(JSONValue());
    // With no id the current model stays; newDraft and useAsNewDraft replace it themselves.
    if (!id)
        return;
    if (sent()) {
        Async::launch(this, readDetail(*id));
        return;
    }
    // A draft, or an id not in the list, opens a fresh model whose context names the message, and
    // performs it.
    replaceModel(JSONValue::Object{{QStringLiteral("messageId"), *id}});
    Async::launch(this, m_model->perform(m_store.data()));
}

QCoro::Task<> CrewMessages::readDetail(qint64 id)
{
    QPointer<CrewMessages> self(this);
    QPointer<OploStore> store = m_store;
    JSONValue reply;
    std::optional<QString> failure;
    try {
        if (!store)
            throw APIError::expired();
        // Reads one message at "oplo/crew-messages/<id>".
        reply = co_await store->call(listPath + QLatin1Char('/') + QString::number(id));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    // The loading flag and the detail apply only while the same id is still selected; a reply for
    // an earlier selection does not overwrite the current one.
    if (m_selected == id)
        setLoading(m_listLoading, false);
    if (failure) {
        setError(failure);
        co_return;
    }
    if (m_selected == id)
        setSentDetail(reply);
}

void CrewMessages::setLoading(bool list, bool detail)
{
    // Both flags share one loadingChanged signal, which is emitted only when either flag changes.
    if (list == m_listLoading && detail == m_detailLoading)
        return;
    m_listLoading = list;
    m_detailLoading = detail;
    emit loadingChanged();
}

void CrewMessages::newDraft()
{
    // Clearing the selection also clears the error and the sent detail before the blank model is
    // created.
    select(std::nullopt);
    replaceModel({});
    Async::launch(this, m_model->perform(m_store.data()));
}

void CrewMessages::useAsNewDraft()
{
    // sent() is read before select(nullopt), because after that call it would return nullopt.
    const std::optional<TolvanRecord> message = sent();
    if (!message)
        return;
    // The new draft's context carries "fromId" with the sent message's id.
    replaceModel(JSONValue::Object{{QStringLiteral("fromId"), message->id()}});
    select(std::nullopt);
    setError(std::nullopt);
    Async::launch(this, m_model->perform(m_store.data()));
}

void CrewMessages::run(std::optional<QString> action)
{
    // A press while a request runs would be dropped by the model: the buttons are off then.
    if (m_model->busy())
        return;
    Async::launch(this, runTask(std::move(action)));
}

QCoro::Task<> CrewMessages::runTask(std::optional<QString> action)
{
    QPointer<CrewMessages> self(this);
    // Performs the current model with the action. A preview passes no action and stops right after
    // the request.
    co_await m_model->perform(m_store.data(), action, {});
    // Decided on the model shown now, which may have replaced the one that sent.
    if (!self || !action || m_model->error())
        co_return;
    // Only a successful action reloads the list, so a saved, sent or deleted message appears in
    // its new form.
    co_await load();
    if (!self)
        co_return;
    // After a deletion no message is selected, and the editor gets a blank draft.
    if (*action == QLatin1String("deleteDraft")) {
        select(std::nullopt);
        replaceModel({});
        co_await m_model->perform(m_store.data());
        co_return;
    }
    // With no "messageId" in the current model's context, the selection stays where it is.
    const std::optional<qint64> id = m_model->context().value(QStringLiteral("messageId")).integer();
    if (!id)
        co_return;
    // Resetting m_selected makes select(*id) see a change, so select takes the sent branch and
    // reads the detail instead of returning early.
    if (*id == m_selected && *action == QLatin1String("send") && sent()) {
        // The selected draft is now a sent message: show it as one, with its recipients.
        m_selected.reset();
    }
    select(*id);
}

void CrewMessages::prepareSend()
{
    // Like run, a press is ignored while the model is busy.
    if (m_model->busy())
        return;
    Async::launch(this, sendTask());
}

QCoro::Task<> CrewMessages::sendTask()
{
    QPointer<CrewMessages> self(this);
    // The model is pinned here. If it is replaced during the request, the preview belongs to a
    // model no longer shown, so no confirmation is asked.
    QPointer<WorkflowModel> model = m_model;
    co_await model->perform(m_store.data());
    if (!self || !model || model != m_model || model->error())
        co_return;
    // The count comes from the fresh preview's "recipients" array.
    emit sendConfirmable(recipientCount(model->data()));
}

void CrewMessages::replaceModel(const JSONValue::Object &context)
{
    // The new model is parented to the screen, and modelChanged is emitted before the old one goes
    // so views can rebind to the new model.
    WorkflowModel *old = m_model;
    m_model = new WorkflowModel(kind, context, this);
    emit modelChanged();
    // Its reply, if one is still under way, lands in a model nobody shows.
    old->deleteLater();
}

void CrewMessages::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void CrewMessages::setSentDetail(JSONValue detail)
{
    if (m_sentDetail == detail)
        return;
    m_sentDetail = std::move(detail);
    emit sentDetailChanged();
}

bool CrewMessages::isDraftRow(const TolvanRecord &message)
{
    // The key must be present and null; a record without "sent_at" is not a draft row.
    return message.fields.contains(QStringLiteral("sent_at")) &&
           message[QStringLiteral("sent_at")].isNull();
}

QString CrewMessages::deliveryText(const TolvanRecord &message)
{
    QStringList parts;
    // Both flags give "Email · Phone notification"; neither gives an empty string.
    if (message.flag(QStringLiteral("by_email")))
        parts << QStringLiteral("Email");
    if (message.flag(QStringLiteral("by_push")))
        parts << QStringLiteral("Phone notification");
    return parts.join(QStringLiteral(" · "));
}

int CrewMessages::recipientCount(const JSONValue &data)
{
    const JSONValue recipients = data[QStringLiteral("recipients")];
    // A missing or non-array "recipients" counts as 0.
    return recipients.isArray() ? int(recipients.arrayValue().size()) : 0;
}

QString CrewMessages::previewText(const QString &html)
{
    // The pattern is compiled once. For example, "<p>Hi</p>" becomes "\nHi\n".
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    // A copy is made because QString::replace changes the string in place.
    QString text = html;
    return text.replace(tag, QStringLiteral("\n"));
}

QString CrewMessages::withPlaceholder(const QString &body, const QString &key)
{
    // For example, body "Hello" and key "name" give "Hello {name}".
    return body + QStringLiteral(" {") + key + QLatin1Char('}');
}

bool CrewMessages::isChosen(const JSONValue &state, const QString &stateKey, qint64 id)
{
    const JSONValue chosen = state.at(stateKey);
    if (!chosen.isArray())
        return false;
    for (const JSONValue &element : chosen.arrayValue())
        if (element.isNumber() && element.numberValue() == double(id))
            return true;
    return false;
}

// Removes every element whose integer reading equals the id, then appends the id when on, so the
// id appears at most once, at the end. For example, [3,5] with id 5 off gives [3], and on gives
// [3,5]. A missing or non-array value gives [] or [id].
JSONValue CrewMessages::toggled(const JSONValue &state, const QString &stateKey, qint64 id, bool on)
{
    const JSONValue chosen = state.at(stateKey);
    JSONValue::Array next;
    if (chosen.isArray()) {
        for (const JSONValue &element : chosen.arrayValue())
            if (element.integer() != id)
                next.append(element);
    }
    if (on)
        next.append(JSONValue(id));
    return JSONValue(next);
}
