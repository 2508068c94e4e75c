/*
 * Loads expense claims through the store and formats them for a list. load() fetches "expenses",
 * then for reviewers "oplo/expenses", and each fetch checks a serial number so only the newest
 * load writes m_data or the error. act() sends one request for a claim and then runs load() again.
 * ExpenseListModel listens for changed(), rereads the chosen tab's claims, the review right and
 * the user id, and resets itself only when one of them differs. The static helpers build each
 * row's texts and its list of actions.
 */
#include "money/ExpensesModel.h"

#include "core/Async.h"
#include "store/OploStore.h"

namespace {
// A bool is used as it is; any other value counts only when integer() gives exactly 1, so 2 or a
// missing value is false.
bool setFlag(const JSONValue &value)
{
    if (value.isBool())
        return value.boolValue();
    const auto number = value.integer();
    return number && *number == 1;
}

QString nameOf(const JSONValue &value)
{
    // A missing or non-text name gives an empty string, which details() then drops.
    return value[QStringLiteral("name")].text().value_or(QString());
}
} // namespace

ExpensesModel::ExpensesModel(OploStore *store, QObject *parent) : QObject(parent), m_store(store)
{
}

void ExpensesModel::setTab(const QString &tab)
{
    // Returns early when nothing changed, so listeners such as ExpenseListModel are not reset for
    // nothing.
    if (m_tab == tab)
        return;
    m_tab = tab;
    emit changed();
}

void ExpensesModel::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit changed();
}

bool ExpensesModel::isReviewer(const JSONValue &data)
{
    return setFlag(data[QStringLiteral("can_review")]);
}

bool ExpensesModel::isReviewer() const
{
    return isReviewer(m_data);
}

QList<TolvanRecord> ExpensesModel::claims() const
{
    // m_tab is a key of the reply; load() adds the "history" key for reviewers.
    return m_data[m_tab].records();
}

qint64 ExpensesModel::userID() const
{
    return m_store && m_store->user() ? m_store->user()->id() : 0;
}

// Actions are added in a fixed order, receipt first. Example: a reviewer and an approved claim
// with a receipt and a null paid_on give receipt, recordPayment; the owner of a pending claim who
// is not a reviewer gets withdraw, plus receipt if the claim has one.
QList<ExpenseAction> ExpensesModel::actions(const TolvanRecord &claim, bool reviewer,
                                            qint64 userID)
{
    QList<ExpenseAction> out;
    const std::optional<QString> status = claim[QStringLiteral("status")].text();
    const bool pending = status == QStringLiteral("pending");
    if (claim.flag(QStringLiteral("has_receipt")) ||
        claim.fields.contains(QStringLiteral("receipt_url")))
        out << ExpenseAction::receipt;
    if (reviewer && pending)
        out << ExpenseAction::approve << ExpenseAction::reject;
    if (reviewer && status == QStringLiteral("approved") &&
        claim[QStringLiteral("paid_on")].isNull())
        out << ExpenseAction::recordPayment;
    const auto owner = claim[QStringLiteral("user_id")].integer();
    if (pending && owner && *owner == userID)
        out << ExpenseAction::withdraw;
    return out;
}

QString ExpensesModel::title(const TolvanRecord &claim)
{
    // The description wins when it is text; otherwise the category, else an empty string.
    if (const auto description = claim[QStringLiteral("description")].text())
        return *description;
    return claim[QStringLiteral("category")].text().value_or(QString());
}

QString ExpensesModel::amountLine(const TolvanRecord &claim)
{
    // The space is always added, so a missing currency leaves a trailing space, e.g. "12.50 ".
    return claim.text(QStringLiteral("amount")) + QLatin1Char(' ') +
           claim.text(QStringLiteral("currency"));
}

QString ExpensesModel::details(const TolvanRecord &claim)
{
    QString person;
    const JSONValue personValue = claim[QStringLiteral("person")];
    const JSONValue userValue = claim[QStringLiteral("user")];
    // A person object is preferred over a user object.
    if (personValue.isObject())
        person = nameOf(personValue);
    else if (userValue.isObject())
        person = nameOf(userValue);
    const JSONValue event = claim[QStringLiteral("event")];
    QStringList parts{claim.text(QStringLiteral("spent_on")), person,
                      event.isObject() ? nameOf(event) : QString()};
    // Empty parts are removed so the separator never doubles: with no person, "spent_on · event".
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

QString ExpensesModel::actionLabel(ExpenseAction action)
{
    switch (action) {
    case ExpenseAction::receipt:
        return QStringLiteral("Receipt…");
    case ExpenseAction::approve:
        return QStringLiteral("Approve");
    case ExpenseAction::reject:
        return QStringLiteral("Reject");
    case ExpenseAction::recordPayment:
        return QStringLiteral("Record Payment…");
    case ExpenseAction::withdraw:
        return QStringLiteral("Withdraw");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

QCoro::Task<> ExpensesModel::load()
{
    QPointer<ExpensesModel> self(this);
    // Every call, including the one from act(), raises the serial, so any earlier load still in
    // flight will discard its reply.
    const quint64 serial = ++m_loadSerial;
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    JSONValue reply;
    try {
        reply = co_await store->call(QStringLiteral("expenses"));
    } catch (...) {
        const auto failure = std::current_exception();
        // A failure is shown only by the newest load and never for a cancellation; listed() turns
        // false so an empty list does not read as "no claims".
        if (self && serial == m_loadSerial && !Async::isCancellation(failure)) {
            m_listed = false;
            setError(Async::errorMessage(failure));
        }
        co_return;
    }
    // A newer load has started meanwhile: its result is the one to show.
    if (!self || serial != m_loadSerial)
        co_return;
    // The claims are shown before the history request, so the list fills without waiting for it.
    m_data = reply;
    emit changed();
    if (isReviewer(reply)) {
        JSONValue history;
        try {
            // The store may have been destroyed while the first request was awaited.
            if (!store)
                co_return;
            history = co_await store->call(QStringLiteral("oplo/expenses"));
        } catch (...) {
            const auto failure = std::current_exception();
            if (self && serial == m_loadSerial && !Async::isCancellation(failure)) {
                m_listed = false;
                setError(Async::errorMessage(failure));
            }
            co_return;
        }
        if (!self || serial != m_loadSerial)
            co_return;
        // Only the reply's "data" field is kept, under "history", which setTab() can then choose.
        m_data.put(QStringLiteral("history"), history[QStringLiteral("data")]);
        emit changed();
    }
    // Set only after every request this load needed has succeeded.
    m_listed = true;
    setError(std::nullopt);
    emit changed();
}

QCoro::Task<> ExpensesModel::act(TolvanRecord claim, QString action, QString method,
                                 JSONValue::Object body)
{
    QPointer<ExpensesModel> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    // Example: claim id 42 with action "approve" gives "expenses/42/approve"; an empty action
    // gives "expenses/42".
    QString path = QStringLiteral("expenses/") + QString::number(claim.id());
    if (!action.isEmpty())
        path += QLatin1Char('/') + action;
    try {
        co_await store->call(path, method, body);
    } catch (...) {
        const auto failure = std::current_exception();
        // A failed request sets the error and skips the reload.
        if (self && !Async::isCancellation(failure))
            setError(Async::errorMessage(failure));
        co_return;
    }
    if (!self)
        co_return;
    // The reload raises the serial, so an older load still running cannot overwrite the new
    // result.
    co_await load();
}

ExpenseListModel::ExpenseListModel(ExpensesModel *source, QObject *parent)
    : QAbstractListModel(parent), m_source(source)
{
    if (m_source)
        connect(m_source, &ExpensesModel::changed, this, &ExpenseListModel::refresh);
    // Filled right away; with no source the list stays empty.
    refresh();
}

void ExpenseListModel::refresh()
{
    const QList<TolvanRecord> claims = m_source ? m_source->claims() : QList<TolvanRecord>();
    const bool reviewer = m_source && m_source->isReviewer();
    const qint64 userID = m_source ? m_source->userID() : 0;
    // Skipping the reset when nothing differs keeps the view's selection and scroll position
    // through repeated reloads.
    if (claims == m_claims && reviewer == m_reviewer && userID == m_userID)
        return;
    beginResetModel();
    m_claims = claims;
    m_reviewer = reviewer;
    m_userID = userID;
    endResetModel();
}

int ExpenseListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_claims.size());
}

QVariant ExpenseListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects rows out of range and indexes that have a parent.
    if (!index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TolvanRecord &claim = m_claims.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return ExpensesModel::title(claim);
    case AmountRole:
        return ExpensesModel::amountLine(claim);
    case StatusRole:
        return claim.text(QStringLiteral("status"));
    case DetailsRole:
        return ExpensesModel::details(claim);
    case ActionsRole: {
        QList<int> actions;
        // Actions become ints so they fit in a QVariant list.
        for (ExpenseAction action : ExpensesModel::actions(claim, m_reviewer, m_userID))
            actions << int(action);
        return QVariant::fromValue(actions);
    }
    case RecordRole:
        return QVariant::fromValue(claim);
    case Qt::AccessibleTextRole:
        return ExpensesModel::title(claim) + QStringLiteral(", ") +
               ExpensesModel::amountLine(claim) + QStringLiteral(", ") +
               claim.text(QStringLiteral("status"));
    default:
        return {};
    }
}
