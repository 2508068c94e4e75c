#pragma once

#include <QStyledItemDelegate>

// A list row of a headline title over a secondary caption (the model's subtitle role), with
// 8 points of air above and below.
class TwoLineRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TwoLineRowDelegate(int subtitleRole, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_subtitleRole;
};
