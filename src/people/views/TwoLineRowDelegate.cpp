/*
 * Paints each list row as a headline title over a dimmer caption and sizes rows to fit both lines.
 * paint lets the style draw the row's background and selection with the text removed, then draws
 * both lines itself, each elided to the padded width. sizeHint computes the height from the same
 * fonts and paddings, so the drawn lines fit the row.
 */
#include "people/views/TwoLineRowDelegate.h"

#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/TextColors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {
// These paddings are shared by paint and sizeHint: changing one moves the text and changes the row
// height together.
constexpr int verticalPad = 8;
constexpr int horizontalPad = 8;
constexpr int lineGap = 5;
} // namespace

TwoLineRowDelegate::TwoLineRowDelegate(int subtitleRole, QObject *parent)
    : QStyledItemDelegate(parent), m_subtitleRole(subtitleRole)
{
}

void TwoLineRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString title = opt.text;
    // With the text cleared, the style paints background, selection and focus but no second copy
    // of the title.
    opt.text.clear();
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const bool selected = opt.state & QStyle::State_Selected;
    // Ink depends on selection, so both lines stay readable on the selection highlight.
    const TextColors::RowInk ink = TextColors::row(opt.palette, selected);
    const QColor &text = ink.title;
    const QColor &dim = ink.secondary;

    const QFont headline = ShellStyle::headline();
    const QFont caption = ShellStyle::caption();
    const QFontMetrics headlineMetrics(headline);
    const QFontMetrics captionMetrics(caption);
    const QRect area = opt.rect.adjusted(horizontalPad, verticalPad, -horizontalPad, -verticalPad);

    painter->save();
    painter->setFont(headline);
    painter->setPen(text);
    const QRect titleRect(area.left(), area.top(), area.width(), headlineMetrics.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      PlainText::elided(title, headlineMetrics, area.width()));
    painter->setFont(caption);
    painter->setPen(dim);
    // bottom() is top + height - 1, hence the +1: with a padded top of 8 and a headline 20 high,
    // the subtitle starts at 8 + 20 + 5 = 33.
    const QRect subtitleRect(area.left(), titleRect.bottom() + 1 + lineGap, area.width(),
                             captionMetrics.height());
    painter->drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      PlainText::elided(index.data(m_subtitleRole).toString(),
                                        captionMetrics, area.width()));
    painter->restore();
}

QSize TwoLineRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    // For example, a headline 20 high and a caption 15 high give 20 + 5 + 15 + 2 * 8 = 56.
    const int height = QFontMetrics(ShellStyle::headline()).height() + lineGap +
                       QFontMetrics(ShellStyle::caption()).height() + 2 * verticalPad;
    // A list of one column gives each row its whole width, and the lines elide in it: a row
    // asking for any width of its own only shows a sideways scroll bar.
    return {2 * horizontalPad, height};
}
