#pragma once

#include "core/TolvanRecord.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>

#include <optional>

class OploStore;

// The crew's per diem sheets by name and dates. Loads may overlap (refresh, every editor
// action, the new-sheet window closing); only the newest one's outcome is applied.
class PerDiemSheetsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, DatesRole };

    explicit PerDiemSheetsModel(OploStore *store, QObject *parent = nullptr);

    const QList<TolvanRecord> &sheets() const { return m_sheets; }
    std::optional<QString> error() const { return m_error; }
    // "starts_on – ends_on", each as the server sent it.
    static QString datesLine(const TolvanRecord &sheet);

    QCoro::Task<> load();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The row of a sheet id, or -1.
    int rowOf(qint64 id) const;

signals:
    void errorChanged();

private:
    void setError(const std::optional<QString> &error);

    QPointer<OploStore> m_store;
    QList<TolvanRecord> m_sheets;
    std::optional<QString> m_error;
    quint64 m_serial = 0;
};
