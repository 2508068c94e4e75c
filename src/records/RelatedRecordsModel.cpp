/*
 * Two list models: RecordChoicesModel holds (id, title) pairs for the attach picker, and
 * RelatedRecordsModel holds the records under one relation of one record plus its tab's state.
 * RelatedRecordsModel loads rows from the relation path, fills the choices model from the store's
 * reference options filtered by the choice search, and attaches or detaches members with POST and
 * DELETE on member paths, reloading afterwards. Its coroutines keep QPointers and stop when the
 * model is gone after an await; state changes are announced through stateChanged.
 */
#include "records/RelatedRecordsModel.h"
#include <algorithm>

#include "core/Async.h"
#include "store/OploStore.h"

int RecordChoicesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordChoicesModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    // Each pair is (id, title): first answers IdRole, second the display text.
    const auto &row = m_rows[index.row()];
    if (role == Qt::DisplayRole)
        return row.second;
    if (role == IdRole)
        return row.first;
    return {};
}

void RecordChoicesModel::setChoices(QList<QPair<qint64, QString>> choices)
{
    beginResetModel();
    m_rows = std::move(choices);
    endResetModel();
}

// Linear scan; the first match wins, -1 when absent.
int RecordChoicesModel::rowOfID(qint64 id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].first == id)
            return i;
    }
    return -1;
}

namespace {
std::optional<ResourceDefinition> targetOf(OploStore *store, const QString &resource)
{
    // No store, or no catalog definition for the related resource, leaves the target empty; this
    // disables definition titles, subtitles and the create and edit requests.
    return store ? store->catalog().resource(resource) : std::nullopt;
}
} // namespace

RelatedRecordsModel::RelatedRecordsModel(OploStore *store, ResourceDefinition parentDefinition,
                                         TolvanRecord record, ResourceRelation relation,
                                         QObject *parent)
    : QAbstractListModel(parent), m_store(store), m_parent(std::move(parentDefinition)),
      m_record(std::move(record)), m_relation(std::move(relation)),
      m_target(targetOf(store, m_relation.resource)), m_choicesModel(new RecordChoicesModel(this))
{
}

int RelatedRecordsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RelatedRecordsModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const TolvanRecord &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return title(row);
    case SubtitleRole:
        // No line at all without a definition; an empty line with one.
        return m_target ? QVariant(m_target->subtitleOf(row)) : QVariant();
    case QuantityRole: {
        // Only rows with a "pivot" object holding an integer "quantity" answer QuantityRole.
        const JSONValue pivot = row[QStringLiteral("pivot")];
        if (pivot.isObject()) {
            if (const auto quantity = pivot[QStringLiteral("quantity")].integer())
                return *quantity;
        }
        return {};
    }
    case IdRole:
        return row.id();
    default:
        return {};
    }
}

QString RelatedRecordsModel::path() const
{
    return m_relation.path(m_parent, m_record);
}

QString RelatedRecordsModel::memberPath(qint64 id) const
{
    // For id 12 this appends "/12" to the relation path; attachChosen posts to it and detach
    // deletes it.
    return path() + QLatin1Char('/') + QString::number(id);
}

bool RelatedRecordsModel::refreshes() const
{
    const QString &key = m_relation.key;
    return key == u"messages" || key == u"schedules" || key == u"notifications";
}

bool RelatedRecordsModel::quantityRelation() const
{
    return m_parent.id == u"item-packs" && m_relation.key == u"items";
}

void RelatedRecordsModel::setChosenID(qint64 id)
{
    if (m_chosenID == id)
        return;
    m_chosenID = id;
    emit stateChanged();
}

void RelatedRecordsModel::setQuantity(int quantity)
{
    // 0 or a negative value becomes 1 and anything above 100000 becomes 100000; the signal fires
    // only when the clamped value differs.
    quantity = std::clamp(quantity, 1, 100000);
    if (m_quantity == quantity)
        return;
    m_quantity = quantity;
    emit stateChanged();
}

void RelatedRecordsModel::setChoiceSearch(const QString &search)
{
    if (m_choiceSearch == search)
        return;
    m_choiceSearch = search;
    // The picker rows are rebuilt on each search change so the choices model matches
    // filteredChoices.
    updateChoicesModel();
    emit stateChanged();
}

QList<TolvanRecord> RelatedRecordsModel::filteredChoices() const
{
    if (m_choiceSearch.isEmpty())
        return m_choices;
    QList<TolvanRecord> kept;
    for (const TolvanRecord &choice : m_choices) {
        // A case-ignoring substring test on title(); an empty search returns every choice
        // untested.
        if (title(choice).contains(m_choiceSearch, Qt::CaseInsensitive))
            kept.append(choice);
    }
    return kept;
}

void RelatedRecordsModel::updateChoicesModel()
{
    QList<QPair<qint64, QString>> rows;
    for (const TolvanRecord &choice : filteredChoices())
        rows.append({choice.id(), title(choice)});
    m_choicesModel->setChoices(std::move(rows));
}

QString RelatedRecordsModel::title(const TolvanRecord &record) const
{
    if (m_target)
        return m_target->titleOf(record);
    // Without a definition: "title" before "text" before "name".
    for (const char *key : {"title", "text", "name"}) {
        if (const auto text = record[key].text())
            return *text;
    }
    return {};
}

bool RelatedRecordsModel::canAttach() const
{
    // Attaching and removing depend on update permission for the parent resource, not the related
    // one, and only for attachment relations.
    return m_relation.attachment && m_store && m_store->allows(m_parent.id, QStringLiteral("update"));
}

bool RelatedRecordsModel::canCreate() const
{
    return !m_relation.attachment && m_store &&
           m_store->allows(m_relation.resource, QStringLiteral("create"));
}

bool RelatedRecordsModel::canEdit() const
{
    return !m_relation.attachment && m_target && m_store &&
           m_store->allows(m_target->id, QStringLiteral("update"));
}

JSONValue::Object RelatedRecordsModel::preset() const
{
    JSONValue::Object preset;
    // New and edited records get the relation's foreign key set to this record's id, when the
    // relation names one.
    if (m_relation.foreignKey)
        preset.insert(*m_relation.foreignKey, JSONValue(m_record.id()));
    return preset;
}

std::optional<ResourceEditing> RelatedRecordsModel::createRequest() const
{
    if (!m_target)
        return std::nullopt;
    return ResourceEditing(*m_target, std::nullopt, preset());
}

std::optional<ResourceEditing> RelatedRecordsModel::editRequest(const TolvanRecord &row) const
{
    if (!m_target)
        return std::nullopt;
    return ResourceEditing(*m_target, row, preset());
}

void RelatedRecordsModel::beginAttach()
{
    // 0 means nothing chosen, which attachChosen refuses.
    m_chosenID = 0;
    m_quantity = 1;
    m_choiceSearch.clear();
    // attachChosen compares this with the store's workspace at send time; no store leaves it
    // empty.
    m_attachmentWorkspace = m_store ? m_store->workspaceID() : QString();
    updateChoicesModel();
    emit stateChanged();
}

QCoro::Task<> RelatedRecordsModel::load()
{
    QPointer<RelatedRecordsModel> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    // Loads overlap (timer, after a write, after a save): only the newest one decides the
    // rows, and the tab stays busy while any of them is out.
    const quint64 serial = ++m_loadSerial;
    // Every load in flight is counted, so loading() stays true until the last one returns, even
    // when an older one ends after a newer one.
    ++m_loadsOut;
    m_error.reset();
    emit stateChanged();
    QList<TolvanRecord> rows;
    std::exception_ptr failure;
    try {
        rows = co_await store->records(path(), {}, m_lists.token());
    } catch (...) {
        failure = std::current_exception();
    }
    // If the model was destroyed during the await nothing is touched, not even the counter.
    if (!self)
        co_return;
    --m_loadsOut;
    // An older load finishing after a newer one began drops its rows and error, so a late reply
    // never overwrites fresher rows; a cancellation sets no error.
    if (serial == m_loadSerial) {
        if (failure) {
            if (!Async::isCancellation(failure))
                m_error = Async::errorMessage(failure);
        } else {
            beginResetModel();
            m_rows = std::move(rows);
            endResetModel();
        }
    }
    emit stateChanged();
}

QCoro::Task<> RelatedRecordsModel::loadChoices()
{
    QPointer<RelatedRecordsModel> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    m_loadingChoices = true;
    m_error.reset();
    emit stateChanged();
    QList<TolvanRecord> choices;
    std::exception_ptr failure;
    try {
        // Choices come from the related resource's reference options, not from the relation path.
        choices = co_await store->referenceOptions(m_relation.resource);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (!Async::isCancellation(failure))
            m_error = Async::errorMessage(failure);
    } else {
        m_choices = std::move(choices);
        updateChoicesModel();
    }
    // The flag clears whether or not the fetch failed; on failure the earlier choices stay.
    m_loadingChoices = false;
    emit stateChanged();
}

QCoro::Task<> RelatedRecordsModel::attachChosen()
{
    QPointer<RelatedRecordsModel> self(this);
    QPointer<OploStore> store = m_store;
    // A call while a write is out, or with nothing chosen, does nothing.
    if (!store || m_writeBusy || m_chosenID == 0)
        co_return;
    // The crew changed since the sheet opened: nothing goes to the other crew.
    if (m_attachmentWorkspace != store->workspaceID())
        co_return;
    m_writeBusy = true;
    m_error.reset();
    emit stateChanged();
    // The quantity is sent on every attach, not only for quantity relations; setQuantity and
    // beginAttach keep it at least 1.
    JSONValue::Object body{{QStringLiteral("quantity"), JSONValue(qint64(m_quantity))}};
    std::exception_ptr failure;
    try {
        co_await store->call(memberPath(m_chosenID), QStringLiteral("POST"), body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (!Async::isCancellation(failure))
            m_error = Async::errorMessage(failure);
        m_writeBusy = false;
        emit stateChanged();
        co_return;
    }
    // attached fires before the reload, so the sheet can close while the list reloads; writeBusy
    // stays true until that reload ends.
    emit attached();
    co_await load();
    if (!self)
        co_return;
    m_writeBusy = false;
    emit stateChanged();
}

QCoro::Task<> RelatedRecordsModel::detach(qint64 id)
{
    QPointer<RelatedRecordsModel> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    std::exception_ptr failure;
    try {
        // Detach sets no busy flag; a failure keeps the rows and shows its error, a success
        // reloads them.
        co_await store->call(memberPath(id), QStringLiteral("DELETE"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (!Async::isCancellation(failure)) {
            m_error = Async::errorMessage(failure);
            emit stateChanged();
        }
        co_return;
    }
    co_await load();
}
