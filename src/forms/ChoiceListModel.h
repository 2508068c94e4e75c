#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The rows of a choice sheet: a title, an optional line under it and whether the row is the
// current choice. Filtering swaps the whole list, so it resets.
class ChoiceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, SelectedRole, KeyRole };

    struct Row {
        QString key; // what choosing the row hands back (a record id or a zone name)
        QString title;
        QString subtitle;
        bool selected = false;
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};
