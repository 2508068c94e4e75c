#pragma once

#include "core/TolvanRecord.h"

#include <QAbstractListModel>

// The tour dates offered by the event picker, narrowed by its search.
class GearEventListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DetailRole = Qt::UserRole + 1, IDRole, SelectedRole };

    explicit GearEventListModel(QObject *parent = nullptr);

    // Kind · date · place · location, leaving out the empty ones.
    static QString detail(const TolvanRecord &event);

    void setEvents(const QList<TolvanRecord> &events, qint64 selected);
    void setSearch(const QString &search);
    const QList<TolvanRecord> &filtered() const { return m_filtered; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void rebuild();

    QList<TolvanRecord> m_events;
    QStringList m_searchText;
    QList<TolvanRecord> m_filtered;
    qint64 m_selected = 0;
    QString m_search;
};
