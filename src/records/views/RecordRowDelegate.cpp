#include "records/views/RecordRowDelegate.h"

#include "ui/ShellStyle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QPainter>

RecordRowDelegate::RecordRowDelegate(int titleRole, int summaryRole, QObject *parent)
    : QStyledItemDelegate(parent), m_titleRole(titleRole), m_summaryRole(summaryRole)
{
}

void RecordRowDelegate::setExtraRole(int role, QString prefix)
{
    m_extraRole = role;
    m_extraPrefix = std::move(prefix);
}

QSize RecordRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics title(ShellStyle::headline());
    const QFontMetrics caption(ShellStyle::caption());
    int height = 8 + title.height() + 6 + 2 * caption.height() + 8;
    if (m_extraRole >= 0)
        height += caption.height() + 4;
    return {option.rect.width() > 0 ? option.rect.width() : 200, height};
}

void RecordRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const QColor textColor = option.palette.color(
        group, selected ? QPalette::HighlightedText : QPalette::Text);
    QColor dim = textColor;
    dim.setAlphaF(0.62);

    const QRect area = option.rect.adjusted(10, 8, -10 - m_trailing, -8);
    painter->save();
    const QFont titleFont = ShellStyle::headline();
    const QFontMetrics titleMetrics(titleFont);
    painter->setFont(titleFont);
    painter->setPen(textColor);
    const QString title = index.data(m_titleRole).toString();
    painter->drawText(QRect(area.left(), area.top(), area.width(), titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, area.width()));
    int y = area.top() + titleMetrics.height() + 6;

    const QFont captionFont = ShellStyle::caption();
    const QFontMetrics captionMetrics(captionFont);
    painter->setFont(captionFont);
    painter->setPen(dim);
    const QVariant summary = index.data(m_summaryRole);
    if (summary.isValid()) {
        // Up to two lines, the second elided.
        const QString text = summary.toString();
        const QRect box(area.left(), y, area.width(), 2 * captionMetrics.height());
        const QRect needed =
            captionMetrics.boundingRect(box, Qt::TextWordWrap | Qt::AlignLeft, text);
        if (needed.height() <= box.height())
            painter->drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        else
            painter->drawText(box, Qt::AlignLeft | Qt::AlignTop,
                              captionMetrics.elidedText(text, Qt::ElideRight, area.width()));
        y += 2 * captionMetrics.height();
    }
    if (m_extraRole >= 0) {
        const QVariant extra = index.data(m_extraRole);
        if (extra.isValid())
            painter->drawText(QRect(area.left(), y + 4, area.width(), captionMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              m_extraPrefix + extra.toString());
    }
    if (!m_button.isEmpty()) {
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect);
        button.text = m_button;
        button.state = QStyle::State_Raised | (option.state & QStyle::State_Enabled);
        button.palette = option.palette;
        button.fontMetrics = option.fontMetrics;
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }
    painter->restore();
}

void RecordRowDelegate::setButtonText(const QString &text)
{
    m_button = text;
    m_trailing = text.isEmpty() ? 0 : QFontMetrics(QApplication::font()).horizontalAdvance(text) + 36;
}

QRect RecordRowDelegate::buttonRect(const QRect &rowRect) const
{
    if (m_button.isEmpty())
        return {};
    const int width = m_trailing - 12;
    const int height = QFontMetrics(QApplication::font()).height() + 10;
    return QRect(rowRect.right() - 10 - width, rowRect.center().y() - height / 2, width, height);
}

bool RecordRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!m_button.isEmpty() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            buttonRect(option.rect).contains(mouse->position().toPoint())) {
            emit buttonClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
