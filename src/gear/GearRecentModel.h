#pragma once

#include "core/JSONValue.h"

#include <QAbstractListModel>
#include <QTimeZone>

// The snapshot's recent movements, in the order the server sent them.
class GearRecentModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SecondaryRole = Qt::UserRole + 1, NotesRole };

    explicit GearRecentModel(QObject *parent = nullptr);
    void setMovements(const JSONValue &recent, const QTimeZone &zone);

    // "check_in" -> "Check In"; a stage's wire text -> its label.
    static QString typeLabel(const QString &type);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Line {
        QString headline;
        QString secondary;
        QString notes;
    };
    QList<Line> m_lines;
};
