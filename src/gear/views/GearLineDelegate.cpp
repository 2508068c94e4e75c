/*
 * Paints a list row as a headline from the display role, a secondary line, an optional caption and
 * an optional orange tick. sizeHint adds up the same fonts, insets and 6px gaps that paint uses,
 * so the two must change together.
 */
#include "gear/views/GearLineDelegate.h"

#include "ui/Accent.h"
#include "ui/ShellStyle.h"
#include "ui/TextColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>

GearLineDelegate::GearLineDelegate(int secondaryRole, int captionRole, int checkRole,
                                   QObject *parent)
    : QStyledItemDelegate(parent), m_secondaryRole(secondaryRole), m_captionRole(captionRole),
      m_checkRole(checkRole)
{
}

void GearLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    // The style draws the background, selection and focus from a copy with its text cleared; the
    // text is drawn below.
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);

    painter->save();
    // The 8px top and bottom insets are the 16 in sizeHint.
    QRect area = option.rect.adjusted(10, 8, -10, -8);
    // Role 0 means no mark. With a role set, the text stops 28px early to clear the 18px mark
    // drawn at right() - 30.
    const bool checked = m_checkRole && index.data(m_checkRole).toBool();
    if (m_checkRole)
        area.setRight(area.right() - 28);
    const QFont headline = ShellStyle::headline();
    const QFont secondary = ShellStyle::callout();
    const QFont caption = ShellStyle::caption();
    // The ink depends on the selected state, so the text stays readable over the selection colour.
    const TextColors::RowInk ink =
        TextColors::row(option.palette, option.state & QStyle::State_Selected);
    const QColor &muted = ink.secondary;

    painter->setFont(headline);
    painter->setPen(ink.title);
    const int h1 = QFontMetrics(headline).height();
    painter->drawText(QRect(area.left(), area.top(), area.width(), h1), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(headline).elidedText(index.data().toString(), Qt::ElideRight,
                                                        area.width()));
    int y = area.top() + h1 + 6;
    painter->setFont(secondary);
    painter->setPen(muted);
    const int h2 = QFontMetrics(secondary).height();
    painter->drawText(QRect(area.left(), y, area.width(), h2), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(secondary).elidedText(index.data(m_secondaryRole).toString(),
                                                         Qt::ElideRight, area.width()));
    y += h2 + 6;
    // Drawn only for a set role with non-empty text; sizeHint adds height under the same
    // condition.
    if (m_captionRole) {
        const QString text = index.data(m_captionRole).toString();
        if (!text.isEmpty()) {
            painter->setFont(caption);
            painter->setPen(ink.title);
            painter->drawText(QRect(area.left(), y, area.width(), QFontMetrics(caption).height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(caption).elidedText(text, Qt::ElideRight, area.width()));
        }
    }
    if (checked) {
        // An 18x18 circle centred on the whole row's height, not on the inset text area.
        const QRect mark(option.rect.right() - 30, option.rect.center().y() - 9, 18, 18);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(tolvanOrange());
        painter->drawEllipse(mark);
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        // The stroke runs from 5px in at mid-height, down 3px, then up to 4px from the right and
        // 6px from the top.
        QPainterPath tick;
        tick.moveTo(mark.left() + 5, mark.center().y());
        tick.lineTo(mark.left() + 8, mark.center().y() + 3);
        tick.lineTo(mark.right() - 4, mark.top() + 6);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    }
    // Undoes the font, pen, brush and antialiasing so the next item is not drawn with them.
    painter->restore();
}

QSize GearLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // For example, with headline and callout heights of 20 and 17 the row is 16 + 20 + 6 + 17 =
    // 59; a caption of height 14 makes it 79.
    int height = 16 + QFontMetrics(ShellStyle::headline()).height() + 6 +
                 QFontMetrics(ShellStyle::callout()).height();
    if (m_captionRole && !index.data(m_captionRole).toString().isEmpty())
        height += 6 + QFontMetrics(ShellStyle::caption()).height();
    // As wide as the list's viewport: a row as wide as the whole list (its frame and scroll bar
    // included) made the list scroll sideways over rows that fit.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // Falls back to the option's rectangle when the widget is not an item view.
    return {view ? view->viewport()->width() : option.rect.width(), height};
}
