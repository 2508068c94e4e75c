#include "records/views/RecordRowDelegate.h"

#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/TextColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QStyleOptionButton>
#include <QPainter>

namespace {
int drawWrapped(QPainter *painter, const QRect &box, const QString &text, const QFont &font,
                int maxLines)
{
    const QStringList lines = PlainText::wrapped(text, font, box.width(), maxLines);
    const int height = QFontMetrics(font).height();
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter->drawText(QRect(box.left(), box.top() + int(i) * height, box.width(), height),
                          Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
    return int(lines.size());
}

// The lines `text` wraps onto, without laying out the text that fits on one line (most rows'):
// the list's height reads every row.
int lineCount(const QString &text, const QFont &font, int width, int maxLines)
{
    if (text.isEmpty())
        return 0;
    const QString line = PlainText::oneLine(text, qsizetype(width) + 2);
    if (line.size() <= width && QFontMetrics(font).horizontalAdvance(line) <= width)
        return 1;
    return int(PlainText::wrapped(text, font, width, maxLines).size());
}
} // namespace

RecordRowDelegate::RecordRowDelegate(int titleRole, int summaryRole, QObject *parent)
    : QStyledItemDelegate(parent), m_titleRole(titleRole), m_summaryRole(summaryRole)
{
}

void RecordRowDelegate::setExtraRole(int role, QString prefix)
{
    m_extraRole = role;
    m_extraPrefix = std::move(prefix);
}

void RecordRowDelegate::setLineLimits(int titleLines, int summaryLines)
{
    m_titleLines = std::max(1, titleLines);
    m_summaryLines = std::max(1, summaryLines);
    m_fitWidth = -1;
}

QSize RecordRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    // As wide as the viewport, not the view: a row as wide as the view (its frame included)
    // made the list scroll sideways by the frame's pixels.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    int width = view ? view->viewport()->width() : option.rect.width();
    width = width > 0 ? width : 200;
    const Lines lines = view && view->model() ? listLines(view->model(), index.parent(), width)
                                              : Lines{m_titleLines, m_summaryLines};
    return {width, rowHeight(lines)};
}

int RecordRowDelegate::rowHeight(Lines lines) const
{
    const QFontMetrics title(ShellStyle::headline());
    const QFontMetrics caption(ShellStyle::caption());
    int height = 8 + lines.title * title.height() + 8;
    if (lines.summary > 0)
        height += 6 + lines.summary * caption.height();
    if (m_extraRole >= 0)
        height += caption.height() + 4;
    return height;
}

RecordRowDelegate::Lines RecordRowDelegate::rowLines(const QModelIndex &row, int textWidth) const
{
    const QString title = row.data(m_titleRole).toString();
    const QVariant summary = row.data(m_summaryRole);
    return {std::max(1, lineCount(title, ShellStyle::headline(), textWidth, m_titleLines)),
            summary.isValid()
                ? lineCount(summary.toString(), ShellStyle::caption(), textWidth, m_summaryLines)
                : 0};
}

RecordRowDelegate::Lines RecordRowDelegate::listLines(const QAbstractItemModel *model,
                                                      const QModelIndex &parent, int width) const
{
    if (m_fitModel != model) {
        if (m_fitModel)
            disconnect(m_fitModel, nullptr, this, nullptr);
        m_fitModel = const_cast<QAbstractItemModel *>(model);
        const auto stale = [this] { m_fitWidth = -1; };
        connect(model, &QAbstractItemModel::modelReset, this, stale);
        connect(model, &QAbstractItemModel::rowsInserted, this, stale);
        connect(model, &QAbstractItemModel::rowsRemoved, this, stale);
        connect(model, &QAbstractItemModel::dataChanged, this, stale);
        connect(model, &QAbstractItemModel::layoutChanged, this, stale);
        m_fitWidth = -1;
    }
    if (m_fitWidth == width)
        return m_fit;
    // One height for every row of the list, the tallest row's: the list lays out without
    // measuring each row, and a list of one-line records gets one-line rows. The scan ends
    // as soon as a row fills every line a row may have.
    const int textWidth = std::max(1, width - 20 - m_trailing);
    Lines most{1, 0};
    // Only the first rows are read here, so a long list opens without measuring each row; a
    // fuller row further down raises the height as it is painted.
    const int count = std::min(model->rowCount(parent), fitScan);
    for (int row = 0; row < count; ++row) {
        most = most.atLeast(rowLines(model->index(row, 0, parent), textWidth));
        if (most.title >= m_titleLines && most.summary >= m_summaryLines)
            break;
    }
    m_fit = most;
    m_fitWidth = width;
    return m_fit;
}

void RecordRowDelegate::raiseFit(const QModelIndex &index, Lines drawn) const
{
    // A row read only as it is painted (past the rows read for the height) may need more lines.
    if (m_fitModel != index.model() || m_fitWidth <= 0)
        return;
    const Lines fit = m_fit.atLeast(drawn);
    if (fit.title == m_fit.title && fit.summary == m_fit.summary)
        return;
    m_fit = fit;
    // The view lays its rows out again after this paint, every row at the new height.
    const QPersistentModelIndex grown(index);
    auto *self = const_cast<RecordRowDelegate *>(this);
    QMetaObject::invokeMethod(
        self,
        [self, grown] {
            if (grown.isValid())
                emit self->sizeHintChanged(grown);
        },
        Qt::QueuedConnection);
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
    const TextColors::RowInk ink = TextColors::row(option.palette, selected, group);
    const QColor &textColor = ink.title;
    const QColor &dim = ink.secondary;

    const QRect area = option.rect.adjusted(10, 8, -10 - m_trailing, -8);
    painter->save();
    const QFont titleFont = ShellStyle::headline();
    const QFontMetrics titleMetrics(titleFont);
    painter->setFont(titleFont);
    painter->setPen(textColor);
    const QString title = index.data(m_titleRole).toString();
    const int titleLines = drawWrapped(painter, QRect(area.left(), area.top(), area.width(), 0),
                                       title, titleFont, m_titleLines);
    int y = area.top() + std::max(1, titleLines) * titleMetrics.height() + 6;

    const QFont captionFont = ShellStyle::caption();
    const QFontMetrics captionMetrics(captionFont);
    painter->setFont(captionFont);
    painter->setPen(dim);
    const QVariant summary = index.data(m_summaryRole);
    int summaryLines = 0;
    if (summary.isValid()) {
        const QString text = summary.toString();
        summaryLines = text.isEmpty() ? 0
                                      : drawWrapped(painter, QRect(area.left(), y, area.width(), 0),
                                                    text, captionFont, m_summaryLines);
        y += summaryLines * captionMetrics.height();
    }
    raiseFit(index, {std::max(1, titleLines), summaryLines});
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
    m_fitWidth = -1;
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
