#pragma once

#include <QStyledItemDelegate>

// A list line of the gear sheets: a headline over a secondary line, an optional caption
// line, and an optional check mark at the right.
class GearLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GearLineDelegate(int secondaryRole, int captionRole, int checkRole, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_secondaryRole;
    int m_captionRole; // 0: none
    int m_checkRole;   // 0: none
};
