#pragma once

#include <QStyledItemDelegate>

// Paints the checklist's cells, the action column's "Record" button and correction menu
// included, so a manifest of thousands of lines has no widget per row. The table's keyboard
// path (RowKeys) reaches the same actions; the focused row shows the focus on the control
// that Return presses, or on the menu when that is all the row offers.
class GearChecklistDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GearChecklistDelegate(QObject *parent = nullptr);

    // What the action column offers right now.
    void setActions(bool recordEnabled, bool correctionOffered, bool correctionEnabled);
    // Whether a row with these counts offers "Record" / the correction menu that can be used now.
    bool canRecord(qint64 remaining) const { return remaining >= 1 && m_recordEnabled; }
    bool canCorrect(qint64 loaded) const
    {
        return loaded >= 1 && m_correctionOffered && m_correctionEnabled;
    }

    // Where the action cell's controls sit within a cell rectangle.
    static QRect recordRect(const QRect &cell);
    static QRect correctRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void recordClicked(const QModelIndex &index);
    void correctClicked(const QModelIndex &index, const QPoint &globalPos);

private:
    bool m_recordEnabled = false;
    bool m_correctionOffered = false;
    bool m_correctionEnabled = false;
};
