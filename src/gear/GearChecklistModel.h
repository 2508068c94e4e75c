#pragma once

#include "gear/GearRow.h"

#include <QAbstractTableModel>
#include <QTimeZone>

// The checklist of the chosen date and stage after the "Show" filter and the search. Filtering
// rebuilds an index over the rows; the search text of each row is worked out once per load.
class GearChecklistModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { gearColumn, stageColumn, locationColumn, recordedByColumn, actionColumn,
                  columnCount_ };
    enum Role {
        SecondaryRole = Qt::UserRole + 1, // the caption line under the main text
        CaseRole,                         // bool
        RemainingRole,                    // qint64
        LoadedRole,                       // qint64
        RowIDRole,                        // GearRow::id
    };

    explicit GearChecklistModel(QObject *parent = nullptr);

    void setRows(const QList<GearRow> &rows);
    void setFilter(const QString &filter); // "All", "Remaining", "Recorded"
    void setSearch(const QString &search);
    void setTimeZone(const QTimeZone &zone);

    QString filter() const { return m_filter; }
    QString search() const { return m_search; }
    bool hasRows() const { return !m_rows.isEmpty(); }
    const GearRow &gearRow(int visibleRow) const;
    // "No matching equipment." or "No equipment on this event’s tour manifest."; empty when
    // rows are shown.
    QString emptyText() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void rebuild();
    bool passes(qsizetype source) const;

    QList<GearRow> m_rows;
    QStringList m_searchText;
    QList<qsizetype> m_visible;
    QString m_filter = QStringLiteral("All");
    QString m_search;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
};
