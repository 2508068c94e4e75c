#include "store/WorkflowModel.h"

#include "core/Async.h"
#include "store/OploStore.h"

#include <QPointer>
#include <QUuid>

#include <utility>

WorkflowModel::WorkflowModel(const QString &kind, const JSONValue::Object &context, QObject *parent)
    : QObject(parent), m_kind(kind), m_context(context),
      m_firstSaveKey(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

WorkflowModel::~WorkflowModel()
{
    // The screen goes while its request runs (rebuilt by a refresh): what was typed into it
    // waits for the next editor of the same kind and context.
    if (m_busy)
        handOver();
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
    if (JSONValue(m_context).isSameAs(JSONValue(context)))
        return;
    m_context = context;
    emit contextChanged();
}

void WorkflowModel::setState(const JSONValue &state)
{
    // Code unit for code unit: canonical equality would normalise a long text of marks on
    // every update, and a canonically equal text signalled again does no harm.
    if (m_state.isSameAs(state))
        return;
    m_state = state;
    emit stateChanged();
}

void WorkflowModel::setData(const JSONValue &data)
{
    if (m_data.isSameAs(data))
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
    // Overlapping requests of a screen of its own keep the edits until the last reply.
    const QList<KeptEdit> kept = m_outsideRequests > 1 ? m_kept : std::exchange(m_kept, {});
    // A reply without a state object has nothing to keep them in.
    if (!incoming.isObject())
        return incoming;
    for (const KeptEdit &edit : kept)
        if (edit.owner && edit.keep)
            edit.keep(incoming);
    return incoming;
}

bool WorkflowModel::reaches(const JSONValue &root, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    JSONValue at = root;
    for (const QString &part : parts) {
        if (at.isArray()) {
            const auto index = JSONValue::parseInteger(part);
            if (!index || *index < 0 || *index >= at.arrayValue().size())
                return false;
            const JSONValue next = at.arrayValue().at(*index);
            at = next;
        } else if (at.isObject()) {
            const JSONValue next = at[part];
            at = next;
        } else {
            return true; // missing parents are made as objects
        }
    }
    return true;
}

namespace {
void collectChanges(const JSONValue &loaded, const JSONValue &now, const QString &path,
                    JSONValue::Object &changes)
{
    if (loaded == now)
        return;
    const auto below = [&path](const QString &key) {
        return path.isEmpty() ? key : path + QLatin1Char('.') + key;
    };
    if (now.isObject() && loaded.isObject()) {
        const JSONValue::Object members = now.objectValue();
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            collectChanges(loaded[it.key()], it.value(), below(it.key()), changes);
        return;
    }
    if (now.isArray() && loaded.isArray() &&
        now.arrayValue().size() == loaded.arrayValue().size() && !path.isEmpty()) {
        const JSONValue::Array items = now.arrayValue();
        const JSONValue::Array before = loaded.arrayValue();
        for (qsizetype i = 0; i < items.size(); ++i)
            collectChanges(before.at(i), items.at(i), below(QString::number(i)), changes);
        return;
    }
    if (!path.isEmpty())
        changes.insert(path, now);
}
} // namespace

JSONValue::Object WorkflowModel::unsavedEntries() const
{
    JSONValue::Object changes;
    collectChanges(m_loadedState, m_state, QString(), changes);
    for (const QString &secret : m_neverKept)
        for (auto it = changes.begin(); it != changes.end();) {
            if (it.key() == secret || it.key().startsWith(secret + QLatin1Char('.')))
                it = changes.erase(it);
            else
                ++it;
        }
    return changes;
}

QString WorkflowModel::editorKey() const
{
    return m_kind + QLatin1Char(' ') + QString::fromUtf8(JSONValue(m_context).encode());
}

void WorkflowModel::handOver()
{
    // Before a first reply there is nothing to tell the user's entries from the screen's own.
    if (m_store && m_loaded)
        m_store->keepUnsavedEdits(editorKey(), unsavedEntries());
}

void WorkflowModel::watch(OploStore *store)
{
    if (!store || m_store == store)
        return;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    connect(store, &OploStore::sessionExpiring, this, &WorkflowModel::handOver);
}

void WorkflowModel::setKeptAfterExpiry(bool kept)
{
    if (m_keptAfterExpiry == kept)
        return;
    m_keptAfterExpiry = kept;
    emit keptAfterExpiryChanged();
}

void WorkflowModel::land(JSONValue state, bool firstLoad)
{
    m_loadedState = state;
    state = withKeptEdits(std::move(state));
    if (firstLoad && m_store && state.isObject()) {
        if (auto kept = m_store->takeUnsavedEdits(editorKey())) {
            for (auto it = kept->entries.cbegin(); it != kept->entries.cend(); ++it)
                if (reaches(state, it.key()))
                    state.put(it.key(), it.value());
            setKeptAfterExpiry(kept->expired);
        }
    }
    setState(state);
}

void WorkflowModel::beginRequest(OploStore *store)
{
    watch(store);
    ++m_outsideRequests;
    setBusy(true);
}

void WorkflowModel::endRequest(std::optional<JSONValue> state, bool loaded)
{
    if (m_outsideRequests == 0)
        return;
    if (state) {
        if (loaded) {
            land(std::move(*state), !m_loaded);
            setLoaded(true);
        } else {
            setState(withKeptEdits(std::move(*state)));
        }
    }
    if (--m_outsideRequests > 0)
        return;
    m_kept.clear();
    setBusy(false);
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
    watch(store);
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
    const bool firstLoad = !action && !m_loaded;
    if (reply.isObject()) {
        land(reply[QStringLiteral("state")], firstLoad);
        setData(reply[QStringLiteral("data")]);
        snapshot = reply[QStringLiteral("snapshot")].text();
    } else {
        land(JSONValue(), firstLoad);
        setData(JSONValue());
    }
    if (action)
        setKeptAfterExpiry(false);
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
