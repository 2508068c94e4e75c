/*
 * Lists per diem sheets from the store's "oplo/per-diem-sheets" reply. load() numbers each call
 * and applies a reply or failure only while it is still the newest one. The model resets only when
 * the sheet list actually changes, and the load's error is exposed with errorChanged.
 */
#include "money/PerDiemSheetsModel.h"

#include "core/Async.h"
#include "store/OploStore.h"

PerDiemSheetsModel::PerDiemSheetsModel(OploStore *store, QObject *parent)
    : QAbstractListModel(parent), m_store(store)
{
}

QString PerDiemSheetsModel::datesLine(const TolvanRecord &sheet)
{
    return sheet.text(QStringLiteral("starts_on")) + QStringLiteral(" – ") +
           sheet.text(QStringLiteral("ends_on"));
}

void PerDiemSheetsModel::setError(const std::optional<QString> &error)
{
    // Setting the same error again emits nothing.
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

QCoro::Task<> PerDiemSheetsModel::load()
{
    // Guarded copies, because the coroutine resumes after the call and the model or store may be
    // gone by then.
    QPointer<PerDiemSheetsModel> self(this);
    QPointer<OploStore> store = m_store;
    // The serial is bumped before the store check, so even a load that cannot run supersedes every
    // earlier one.
    const quint64 serial = ++m_serial;
    if (!store)
        co_return;
    JSONValue reply;
    try {
        reply = co_await store->call(QStringLiteral("oplo/per-diem-sheets"));
    } catch (...) {
        const auto failure = std::current_exception();
        // Cancellations never become an error, and a failure of a superseded load is dropped.
        if (self && serial == m_serial && !Async::isCancellation(failure))
            setError(Async::errorMessage(failure));
        co_return;
    }
    // A later load has been started: its outcome is the one that counts.
    if (!self || serial != m_serial)
        co_return;
    const QList<TolvanRecord> sheets = reply[QStringLiteral("data")].records();
    // An identical list skips the reset, so attached views keep their selection and scroll
    // position.
    if (sheets != m_sheets) {
        beginResetModel();
        m_sheets = sheets;
        endResetModel();
    }
    // A successful load clears any earlier error.
    setError(std::nullopt);
}

int PerDiemSheetsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sheets.size());
}

QVariant PerDiemSheetsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TolvanRecord &sheet = m_sheets.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return sheet.text(QStringLiteral("name"));
    case DatesRole:
        return datesLine(sheet);
    case IdRole:
        return sheet.id();
    case Qt::AccessibleTextRole:
        return sheet.text(QStringLiteral("name")) + QStringLiteral(", ") + datesLine(sheet);
    default:
        return {};
    }
}

int PerDiemSheetsModel::rowOf(qint64 id) const
{
    // Linear scan returning the first row with that id.
    for (int row = 0; row < m_sheets.size(); ++row)
        if (m_sheets.at(row).id() == id)
            return row;
    return -1;
}
