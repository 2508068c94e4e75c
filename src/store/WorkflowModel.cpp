#include "store/WorkflowModel.h"

#include "core/Async.h"
#include "store/OploStore.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace {
// Whether anything changed at all, code unit for code unit. JSONValue's own equality is
// canonical: it normalises two texts that differ, which for a long run of marks costs far more
// than the signal it would spare. A canonically equal text signalled again does no harm.
bool unchanged(const JSONValue &a, const JSONValue &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case JSONValue::Type::String:
        return a.stringValue() == b.stringValue();
    case JSONValue::Type::Number:
        return a.numberValue() == b.numberValue();
    case JSONValue::Type::Bool:
        return a.boolValue() == b.boolValue();
    case JSONValue::Type::Null:
        return true;
    case JSONValue::Type::Array: {
        const JSONValue::Array &x = *a.arrayPointer();
        const JSONValue::Array &y = *b.arrayPointer();
        if (x.constData() == y.constData() && x.size() == y.size())
            return true;
        return std::equal(x.cbegin(), x.cend(), y.cbegin(), y.cend(), unchanged);
    }
    case JSONValue::Type::Object: {
        const JSONValue::Object &x = *a.objectPointer();
        const JSONValue::Object &y = *b.objectPointer();
        if (x.sharesMembersWith(y))
            return true;
        if (x.size() != y.size())
            return false;
        for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j) {
            if (i.key() != j.key() || !unchanged(i.value(), j.value()))
                return false;
        }
        return true;
    }
    }
    return false;
}
} // namespace

WorkflowModel::WorkflowModel(const QString &kind, const JSONValue::Object &context, QObject *parent)
    : QObject(parent), m_kind(kind), m_context(context),
      m_firstSaveKey(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

void WorkflowModel::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void WorkflowModel::setContext(const JSONValue::Object &context)
{
    if (unchanged(JSONValue(m_context), JSONValue(context)))
        return;
    m_context = context;
    emit contextChanged();
}

void WorkflowModel::setState(const JSONValue &state)
{
    if (unchanged(m_state, state))
        return;
    m_state = state;
    emit stateChanged();
}

void WorkflowModel::setData(const JSONValue &data)
{
    if (unchanged(m_data, data))
        return;
    m_data = data;
    emit dataChanged();
}

void WorkflowModel::setSnapshot(const std::optional<QString> &snapshot)
{
    if (m_snapshot == snapshot)
        return;
    m_snapshot = snapshot;
    emit snapshotChanged();
}

void WorkflowModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void WorkflowModel::setLoaded(bool loaded)
{
    if (m_loaded == loaded)
        return;
    m_loaded = loaded;
    emit loadedChanged();
}

void WorkflowModel::setRemoved(bool removed)
{
    if (m_removed == removed)
        return;
    m_removed = removed;
    emit removedChanged();
}

void WorkflowModel::set(const QString &path, const JSONValue &value)
{
    JSONValue next = m_state;
    next.put(path, value);
    setState(next);
}

QString WorkflowModel::text(const QString &path) const
{
    return m_state.at(path).text().value_or(QString());
}

void WorkflowModel::setText(const QString &path, const QString &value)
{
    set(path, JSONValue(value));
}

bool WorkflowModel::flag(const QString &path) const
{
    return m_state.at(path).flag();
}

void WorkflowModel::setFlag(const QString &path, bool value)
{
    set(path, JSONValue(value));
}

void WorkflowModel::keepThroughReply(QObject *owner, const QString &key, Keeper keep)
{
    if (!m_busy || !owner)
        return;
    for (KeptEdit &kept : m_kept) {
        if (kept.key == key) {
            kept.owner = owner;
            kept.keep = std::move(keep);
            return;
        }
    }
    m_kept.append({owner, key, std::move(keep)});
}

JSONValue WorkflowModel::withKeptEdits(JSONValue incoming)
{
    const QList<KeptEdit> kept = std::exchange(m_kept, {});
    // A reply without a state object has nothing to keep them in.
    if (!incoming.isObject())
        return incoming;
    for (const KeptEdit &edit : kept)
        if (edit.owner && edit.keep)
            edit.keep(incoming);
    return incoming;
}

namespace {
bool saysRemoved(const JSONValue &reply)
{
    if (!reply.isObject() || !reply.contains(QStringLiteral("removed")))
        return false;
    const JSONValue removed = reply[QStringLiteral("removed")];
    if (removed.isBool())
        return removed.boolValue();
    const auto number = removed.integer();
    return number && *number == 1;
}
} // namespace

QCoro::Task<> WorkflowModel::perform(OploStore *store, std::optional<QString> action,
                                     QList<JSONValue> args)
{
    // Checked and marked before the first suspension, so two presses never both send.
    if (m_busy)
        co_return;
    setBusy(true);
    setError(std::nullopt);

    JSONValue::Object body;
    body.insert(QStringLiteral("context"), JSONValue(m_context));
    body.insert(QStringLiteral("state"), m_state);
    body.insert(QStringLiteral("args"), JSONValue(JSONValue::Array(args)));
    if (action)
        body.insert(QStringLiteral("action"), JSONValue(*action));
    if (m_snapshot)
        body.insert(QStringLiteral("snapshot"), JSONValue(*m_snapshot));

    // Only the first save of a new per diem sheet carries the key: a retry reuses it, and
    // once the server names the sheet the context holds "sheetId" and no key goes out.
    QMap<QString, QString> headers;
    if (m_kind == QLatin1String("per-diem") && action == QStringLiteral("save") &&
        !m_context.contains(QStringLiteral("sheetId")))
        headers.insert(QStringLiteral("Idempotency-Key"), m_firstSaveKey);

    QPointer<WorkflowModel> self(this);
    QPointer<OploStore> storeGuard(store);
    JSONValue reply;
    std::optional<QString> failure;
    try {
        if (!store)
            throw APIError::expired();
        reply = co_await store->call(QStringLiteral("oplo/workflows/") + m_kind,
                                     QStringLiteral("POST"), body, {}, {}, true, headers);
    } catch (...) {
        failure = Async::errorMessage(std::current_exception());
        if (failure->isEmpty())
            failure = QStringLiteral("The request was cancelled.");
    }
    if (!self)
        co_return;
    if (failure) {
        // The state was not replaced: the edits made meanwhile are in it already.
        m_kept.clear();
        setError(failure);
        setBusy(false);
        co_return;
    }

    const bool removed = saysRemoved(reply);
    setRemoved(removed);
    if (removed) {
        m_kept.clear();
        setBusy(false);
        co_return;
    }

    std::optional<QString> snapshot;
    if (reply.isObject()) {
        setState(withKeptEdits(reply[QStringLiteral("state")]));
        setData(reply[QStringLiteral("data")]);
        snapshot = reply[QStringLiteral("snapshot")].text();
    } else {
        setState(withKeptEdits(JSONValue()));
        setData(JSONValue());
    }
    setSnapshot(snapshot);

    if (m_state.isObject()) {
        JSONValue::Object context = m_context;
        for (const QString &key : {QStringLiteral("sheetId"), QStringLiteral("messageId")}) {
            if (const auto id = m_state[key].integer())
                context.insert(key, JSONValue(*id));
        }
        setContext(context);
    }
    setLoaded(true);

    if (action && storeGuard)
        storeGuard->setSavedNotice(storeGuard->isPreview() ? QStringLiteral("Updated in preview")
                                                           : QStringLiteral("Updated in Tolvan"));
    setBusy(false);
}
