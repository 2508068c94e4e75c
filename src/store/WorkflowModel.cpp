#include "store/WorkflowModel.h"

#include "core/Async.h"
#include "core/Secrets.h"
#include "store/OploStore.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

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

void WorkflowModel::setState(const JSONValue &state, RowFollower *reply)
{
    // Code unit for code unit: canonical equality would normalise a long text of marks on
    // every update, and a canonically equal text signalled again does no harm.
    if (m_state.isSameAs(state))
        return;
    rekeyRows(state, reply);
    m_state = state;
    emit stateChanged();
}

QList<quint64> WorkflowModel::rowKeys(const QString &path)
{
    auto found = m_rowKeys.find(path);
    if (found == m_rowKeys.end()) {
        const JSONValue::Array *rows = m_state.at(path).arrayPointer();
        QList<quint64> keys(rows ? rows->size() : 0);
        for (quint64 &key : keys)
            key = ++m_lastRowKey;
        found = m_rowKeys.insert(path, keys);
    }
    return *found;
}

void WorkflowModel::rekeyRows(const JSONValue &next, RowFollower *reply)
{
    for (auto it = m_rowKeys.begin(); it != m_rowKeys.end(); ++it) {
        const QList<quint64> &was = it.value();
        const JSONValue::Array *rows = next.at(it.key()).arrayPointer();
        QList<quint64> keys(rows ? rows->size() : 0, 0);
        if (reply) {
            // The rows on show are the rows sent (edited where they stand) and rows added
            // since, which kept edits put after the reply's.
            const QList<qsizetype> to = reply->rows(it.key(), was.size());
            for (qsizetype i = 0; i < was.size(); ++i)
                if (to.at(i) >= 0 && to.at(i) < keys.size())
                    keys[to.at(i)] = was.at(i);
        } else {
            for (qsizetype i = 0; i < was.size() && i < keys.size(); ++i)
                keys[i] = was.at(i);
        }
        for (quint64 &key : keys)
            if (!key)
                key = ++m_lastRowKey;
        it.value() = keys;
    }
}

void WorkflowModel::addNotice(const QString &text)
{
    if (text.isEmpty() || m_notices.contains(text))
        return;
    m_notices.append(text);
    emit noticesChanged();
}

void WorkflowModel::clearNotices()
{
    if (m_notices.isEmpty())
        return;
    m_notices.clear();
    emit noticesChanged();
}

namespace {
// A typed value as the user would recognise it: a row by its texts.
QString typedText(const JSONValue &value)
{
    if (value.isObject() || value.isArray()) {
        QStringList texts;
        for (const JSONValue &element :
             value.isObject() ? value.objectValue().values() : value.arrayValue())
            if (const QString text = typedText(element); !text.isEmpty())
                texts << text;
        return texts.join(QStringLiteral(", "));
    }
    // A tick or a blank is not something the user would know again by its text.
    return value.isNull() || value.isBool() ? QString() : value.display();
}
} // namespace

void WorkflowModel::noteNotKept(const QString &path, const JSONValue &value)
{
    // Nothing under a secret is named, nor a secret inside what is named.
    JSONValue shown = value;
    for (const QString &secret : std::as_const(m_neverKept))
        if (secret.startsWith(path + QLatin1Char('.')) || path.isEmpty())
            if (const QString below = secret.mid(path.isEmpty() ? 0 : path.size() + 1);
                !shown.at(below).isNull())
                shown.put(below, JSONValue());
    QString text = isSecret(path) ? QString() : typedText(shown);
    // Enough to recognise it; the line keeps room for why.
    if (text.size() > 80) {
        qsizetype cut = 79;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QChar(0x2026);
    }
    addNotice(text.isEmpty()
                  ? QStringLiteral("An entry you made was not kept: the row it was made in "
                                   "was removed or changed on the server.")
                  : QStringLiteral("“%1” was not kept: the row it was typed into was removed or "
                                   "changed on the server.")
                        .arg(text));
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

void WorkflowModel::keepThroughReply(QObject *owner, const QString &path, Keeper keep)
{
    if (!m_busy || !owner)
        return;
    // What was typed, as the state holds it now: a later reply may have put another row's
    // value at this path by the time the edit is named. A secret is never named.
    const JSONValue typed = isSecret(path) ? JSONValue() : m_state.at(path);
    // The same place only in the same layout: an entry an earlier reply could not place keeps
    // its own path, which now names another row, and is named if it goes. Typed again, an
    // entry goes last, as the latest typing writes last.
    m_kept.removeIf(
        [&](const KeptEdit &kept) { return kept.path == path && kept.base.isSameAs(m_sentState); });
    m_kept.append({owner, path, std::move(keep), typed, m_sentState});
}

WorkflowModel::RowFollower WorkflowModel::sentRows(const JSONValue &reply) const
{
    QStringList edited;
    for (const KeptEdit &edit : m_kept)
        if (edit.base.isSameAs(m_sentState))
            edited.append(edit.path);
    return RowFollower(m_sentState, reply, edited, m_positions);
}

JSONValue WorkflowModel::withKeptEdits(JSONValue incoming, RowFollower &rows)
{
    // Overlapping requests of a screen of its own keep the edits until the last reply, and
    // only the last one says which it could not keep: an earlier one may lack a row the last
    // one has.
    const bool last = m_outsideRequests <= 1;
    const QList<KeptEdit> kept = last ? std::exchange(m_kept, {}) : m_kept;
    const auto notKept = [this, last](const KeptEdit &edit) {
        if (last)
            noteNotKept(edit.path, edit.typed);
    };
    // A reply without a state object has nothing to keep them in.
    if (!incoming.isObject()) {
        for (const KeptEdit &edit : kept)
            if (edit.owner && edit.keep)
                notKept(edit);
        return incoming;
    }
    // The next layout is the reply as the server sent it, before any edit goes in: the
    // server's rows are what a later reply is matched from.
    const JSONValue asSent = last ? JSONValue() : withoutSecrets(incoming);
    // Every edit's row is looked up in the reply as it came, before any edit changes it, from
    // the state its path was typed in: the state sent, or, with requests overlapping, an
    // earlier reply that landed meanwhile. The writes then change the reply's lists in place:
    // each is copied once, however many edits go into it.
    std::vector<std::unique_ptr<RowFollower>> others;
    const auto followerOf = [&](const KeptEdit &edit) -> RowFollower & {
        if (edit.base.isSameAs(m_sentState))
            return rows;
        for (const auto &other : others)
            if (other->before().isSameAs(edit.base))
                return *other;
        QStringList edited;
        for (const KeptEdit &each : kept)
            if (each.base.isSameAs(edit.base))
                edited.append(each.path);
        others.push_back(std::make_unique<RowFollower>(edit.base, incoming, edited, m_positions));
        return *others.back();
    };
    QList<std::pair<const KeptEdit *, QString>> placed;
    for (const KeptEdit &edit : kept) {
        if (!edit.owner || !edit.keep)
            continue;
        if (const auto at = followerOf(edit).follow(edit.path))
            placed.append({&edit, *at});
        else
            notKept(edit);
    }
    QList<std::pair<const KeptEdit *, QString>> written;
    for (const auto &[edit, at] : placed) {
        if (edit->keep(incoming, at))
            written.append({edit, at});
        else
            notKept(*edit);
    }
    if (!last) {
        // A later reply is matched from this one as the server sent it: the paths typed from
        // now on are in its layout (an edit writes in place, a row added goes after its rows),
        // and so are the edits just written into it. An edit it could not place stays in the
        // layout it was typed in, to be tried again from there.
        for (const auto &[edit, at] : written) {
            for (KeptEdit &each : m_kept) {
                if (each.path == edit->path && each.base.isSameAs(edit->base)) {
                    each.path = at;
                    each.base = asSent;
                }
            }
        }
        // One entry a place: of two edits that now name one place in one layout (the same
        // member of the same row), the later typed wins, as it did in the state.
        QList<KeptEdit> unique;
        for (auto it = m_kept.crbegin(); it != m_kept.crend(); ++it)
            if (std::ranges::none_of(unique, [&](const KeptEdit &e) {
                    return e.path == it->path && e.base.isSameAs(it->base);
                }))
                unique.prepend(*it);
        m_kept = unique;
        m_sentState = asSent;
    }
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

bool WorkflowModel::place(JSONValue &root, const QString &path, const JSONValue &value)
{
    if (reaches(root, path))
        return root.put(path, value);
    // Just past the end of a list: a row added after the rows it holds.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString listPath = dot < 0 ? QString() : path.left(dot);
    const auto index = JSONValue::parseInteger(path.mid(dot + 1));
    const qsizetype rows = [&] {
        // Let go before the write, which would copy a list still held here.
        const JSONValue list = root.at(listPath);
        return list.isArray() ? list.arrayPointer()->size() : qsizetype(-1);
    }();
    if (rows < 0 || !index || *index != rows || !reaches(root, listPath))
        return false;
    return root.putOrAppend(path, value);
}

namespace {
// Dotted paths with their list indexes in number order ("rows.2" before "rows.10").
bool naturalOrder(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < left.size() && i < right.size(); ++i) {
        if (left.at(i) == right.at(i))
            continue;
        const auto x = JSONValue::parseInteger(left.at(i));
        const auto y = JSONValue::parseInteger(right.at(i));
        if (x && y)
            return *x < *y;
        return left.at(i) < right.at(i);
    }
    return left.size() < right.size();
}

} // namespace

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
    // A list that keeps its rows in their order (edited where they stand, records found by
    // id, rows added anywhere): each row's entries go on their own, under its place in
    // `loaded`, so they can follow their row into a later state of the list; rows added go
    // after the listed ones, whole.
    if (now.isArray() && loaded.isArray() && !loaded.arrayValue().isEmpty() && !path.isEmpty()) {
        const JSONValue::Array &items = *now.arrayPointer();
        const JSONValue::Array &before = *loaded.arrayPointer();
        const QList<qsizetype> match = WorkflowModel::matchRows(before, items, {}, true);
        const bool kept =
            std::ranges::adjacent_find(match, [](qsizetype a, qsizetype b) { return b <= a; }) ==
                match.cend() &&
            !match.contains(qsizetype(-1));
        if (kept) {
            QList<bool> listed(items.size(), false);
            for (qsizetype i = 0; i < before.size(); ++i) {
                listed[match.at(i)] = true;
                collectChanges(before.at(i), items.at(match.at(i)), below(QString::number(i)),
                               changes);
            }
            qsizetype added = before.size();
            for (qsizetype j = 0; j < items.size(); ++j)
                if (!listed.at(j))
                    changes.insert(below(QString::number(added++)), items.at(j));
            return;
        }
    }
    if (!path.isEmpty())
        changes.insert(path, now);
}
} // namespace

JSONValue::Object WorkflowModel::unsavedEntries() const
{
    JSONValue::Object changes;
    collectChanges(m_loadedState, m_state, QString(), changes);
    for (auto it = changes.begin(); it != changes.end();) {
        if (isSecret(it.key()))
            it = changes.erase(it);
        else
            ++it;
    }
    return changes;
}

bool WorkflowModel::isSecret(const QString &path) const
{
    return std::ranges::any_of(m_neverKept, [&path](const QString &secret) {
        return path == secret || path.startsWith(secret + QLatin1Char('.'));
    });
}

JSONValue WorkflowModel::withoutSecrets(JSONValue state) const
{
    for (const QString &secret : m_neverKept)
        if (const JSONValue value = state.at(secret); value.isString() && !value.text()->isEmpty())
            state.put(secret, JSONValue(QString()));
    return state;
}

void WorkflowModel::forgetSecrets(const QStringList &paths)
{
    JSONValue next = m_state;
    for (const QString &path : paths) {
        JSONValue secret = m_state.at(path);
        if (!secret.isString())
            continue;
        Secrets::wipe(secret);
        next.put(path, JSONValue(QString()));
    }
    m_kept.removeIf([&paths](const KeptEdit &edit) { return paths.contains(edit.path); });
    setState(next);
}

QString WorkflowModel::editorKey() const
{
    return m_kind + QLatin1Char(' ') + QString::fromUtf8(JSONValue(m_context).encode());
}

void WorkflowModel::handOver()
{
    // Before a first reply there is nothing to tell the user's entries from the screen's own.
    if (m_store && m_loaded)
        m_store->keepUnsavedEdits(editorKey(), unsavedEntries(), m_loadedState);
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

QString WorkflowModel::keptText()
{
    return QStringLiteral("Your session expired before this was saved. Your entries were kept; "
                          "check them and save again.");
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
    RowFollower reply = sentRows(state);
    m_loadedState = withoutSecrets(state);
    state = withKeptEdits(std::move(state), reply);
    if (firstLoad && m_store && state.isObject()) {
        if (auto kept = m_store->takeUnsavedEdits(editorKey())) {
            // Each entry goes to its row as this state lists it, every row looked up before
            // any entry is placed; rows added by the user go after the listed ones, in their
            // order.
            QStringList paths = kept->entries.keys();
            std::ranges::sort(paths, naturalOrder);
            RowFollower rows(kept->base, state, paths, m_positions);
            QList<std::pair<QString, QString>> targets;
            for (const QString &path : std::as_const(paths)) {
                if (const auto at = rows.follow(path))
                    targets.append({path, *at});
                else
                    noteNotKept(path, kept->entries.value(path));
            }
            for (const auto &[path, at] : std::as_const(targets))
                if (!place(state, at, kept->entries.value(path)))
                    noteNotKept(path, kept->entries.value(path));
            setKeptAfterExpiry(kept->expired);
        }
    }
    setState(state, &reply);
}

void WorkflowModel::beginRequest(OploStore *store)
{
    watch(store);
    if (m_outsideRequests == 0) {
        m_sentState = withoutSecrets(m_state);
        clearNotices();
    }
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
            RowFollower reply = sentRows(*state);
            setState(withKeptEdits(std::move(*state), reply), &reply);
        }
    }
    if (--m_outsideRequests > 0)
        return;
    // The last request ended without a state: an edit an earlier reply could not place (it
    // stayed in an older layout) is not on show.
    for (const KeptEdit &edit : std::exchange(m_kept, {}))
        if (edit.owner && edit.keep && !edit.base.isSameAs(m_sentState))
            noteNotKept(edit.path, edit.typed);
    m_sentState = JSONValue();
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
    m_failure = nullptr;
    clearNotices();
    m_sentState = withoutSecrets(m_state);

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
        if (self)
            m_failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The state was not replaced: the edits made meanwhile are in it already.
        m_kept.clear();
        m_sentState = JSONValue();
        setError(failure);
        setBusy(false);
        co_return;
    }

    const bool removed = saysRemoved(reply);
    setRemoved(removed);
    if (removed) {
        m_kept.clear();
        m_sentState = JSONValue();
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
    m_sentState = JSONValue();
    setBusy(false);
}
