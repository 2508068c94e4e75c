#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>

class ResourceListModel;

// The rows a workspace list shows: the list model's rows in display order, kept by the search
// text and, for events, the Dates filter. A keystroke or a filter change only rebuilds an
// index over what the list model worked out at load.
class RecordFilterModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit RecordFilterModel(ResourceListModel *source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QString search() const { return m_search; }
    // Not trimmed: a search of blanks keeps only records whose text holds those blanks.
    void setSearch(const QString &search);
    QString dateFilter() const { return m_dateFilter; }
    // "All dates", "Upcoming" or "Past"; only events are filtered by date.
    void setDateFilter(const QString &filter);
    // The moment "today" is taken from (tests fix it).
    void setClock(Clock clock);

    // The list model's row shown at `row`, and the shown row of a record id (-1 when hidden).
    int sourceRow(int row) const { return m_rows[row]; }
    int rowOfID(qint64 id) const;
    qint64 idAt(int row) const;

signals:
    void filtered();

private:
    void rebuild();

    QPointer<ResourceListModel> m_source;
    QString m_search;
    QString m_dateFilter = QStringLiteral("All dates");
    Clock m_clock;
    QList<int> m_rows;
};
