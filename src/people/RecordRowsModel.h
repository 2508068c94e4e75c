#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

class QItemSelectionModel;

// Rows of a title over a subtitle, each tagged with a record id: the crew directory's people
// and the crew message list. Setting rows with the same ids in the same order updates them in
// place, so the view keeps its selection and scroll position.
class RecordRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { SubtitleRole = Qt::UserRole + 1, IdRole };

    struct Row {
        qint64 id = 0;
        QString title;
        QString subtitle;
        bool operator==(const Row &other) const
        {
            return id == other.id && title == other.title && subtitle == other.subtitle;
        }
    };

    explicit RecordRowsModel(QObject *parent = nullptr);

    void setRows(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows; }
    // The first row with that id, or -1.
    int rowOf(qint64 id) const;
    // Makes the row of `id` the current and only selected one of a view on this model; none
    // when there is no id or no such row.
    void mark(QItemSelectionModel *selection, std::optional<qint64> id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};
