#include "records/views/RecordRowDelegate.h"

#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/TextColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QStringTokenizer>
#include <QStyleOptionButton>
#include <QPainter>

#include <algorithm>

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

} // namespace

RecordRowDelegate::RecordRowDelegate(int titleRole, int summaryRole, QObject *parent)
    : QStyledItemDelegate(parent), m_titleRole(titleRole), m_summaryRole(summaryRole),
      m_title(ShellStyle::headline()), m_caption(ShellStyle::caption())
{
}

RecordRowDelegate::Font::Font(const QFont &font)
    : metrics(font), digit(metrics.horizontalAdvance(QLatin1Char('0')))
{
}

int RecordRowDelegate::Font::widthOf(QStringView word) const
{
    // A number is counted, not measured: a list's numbers seldom repeat.
    if (std::all_of(word.begin(), word.end(),
                    [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return int(word.size()) * digit;
    if (words.size() > 20000)
        words.clear();
    // Looked up without a copy; copied only when measured.
    const auto found = words.constFind(QString::fromRawData(word.data(), word.size()));
    if (found != words.constEnd())
        return found.value();
    const QString key = word.toString();
    return words.insert(key, metrics.horizontalAdvance(key)).value();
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
    m_countedWidth = -1;
}

QSize RecordRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const int width = rowWidth(option);
    return {width, rowHeight(linesOf(index, width))};
}

int RecordRowDelegate::rowWidth(const QStyleOptionViewItem &option)
{
    // As wide as the viewport, not the view: a row as wide as the view (its frame included)
    // made the list scroll sideways by the frame's pixels.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    return width > 0 ? width : 200;
}

int RecordRowDelegate::rowHeight(Lines lines) const
{
    const int title = m_title.metrics.height();
    const int caption = m_caption.metrics.height();
    int height = 8 + lines.title * title + 8;
    if (lines.summary > 0)
        height += 6 + lines.summary * caption;
    if (m_extraRole >= 0)
        height += caption + 4;
    return height;
}

void RecordRowDelegate::follow(const QAbstractItemModel *model) const
{
    if (m_countedModel == model)
        return;
    if (m_countedModel)
        disconnect(m_countedModel, nullptr, this, nullptr);
    m_countedModel = const_cast<QAbstractItemModel *>(model);
    m_countedWidth = -1;
    if (!model)
        return;
    // Rows counted are kept by their place: any change of the rows forgets them all.
    const auto stale = [this] { m_countedWidth = -1; };
    connect(model, &QAbstractItemModel::modelReset, this, stale);
    connect(model, &QAbstractItemModel::rowsInserted, this, stale);
    connect(model, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(model, &QAbstractItemModel::rowsMoved, this, stale);
    connect(model, &QAbstractItemModel::dataChanged, this, stale);
    connect(model, &QAbstractItemModel::layoutChanged, this, stale);
}

RecordRowDelegate::Lines RecordRowDelegate::linesOf(const QModelIndex &row, int width) const
{
    const int textWidth = std::max(1, width - 20 - m_trailing);
    if (!row.isValid() || row.parent().isValid())
        return countLines(row, textWidth);
    follow(row.model());
    if (m_countedWidth != width) {
        m_counted.clear();
        m_countedWidth = width;
    }
    if (row.row() >= m_counted.size())
        m_counted.resize(row.model()->rowCount());
    if (row.row() >= m_counted.size())
        return countLines(row, textWidth);
    Lines &kept = m_counted[row.row()];
    if (kept.title == 0)
        kept = countLines(row, textWidth);
    return kept;
}

RecordRowDelegate::Lines RecordRowDelegate::countLines(const QModelIndex &row, int textWidth) const
{
    if (!row.isValid())
        return {m_titleLines, m_summaryLines};
    const QString title = row.data(m_titleRole).toString();
    const QVariant summary = row.data(m_summaryRole);
    return {std::max(1, wrappedLines(title, m_title, textWidth, m_titleLines)),
            summary.isValid()
                ? wrappedLines(summary.toString(), m_caption, textWidth, m_summaryLines)
                : 0};
}

int RecordRowDelegate::wrappedLines(const QString &text, const Font &font, int width, int maxLines)
{
    // Word by word, as the text is wrapped when painted: a word goes on the line when it fits
    // after a space, else it starts the next line; a word wider than a line fills lines of
    // its own. Only as much text as `maxLines` lines can hold is read (a visible character is
    // at least a pixel wide).
    if (text.isEmpty())
        return 0;
    const QString shown = PlainText::oneLine(text, qsizetype(width + 2) * maxLines);
    const int space = font.widthOf(u" ");
    int lines = 1;
    int used = 0;
    for (const QStringView word : QStringTokenizer(shown, u' ', Qt::SkipEmptyParts)) {
        int advance = font.widthOf(word);
        if (used > 0 && used + space + advance <= width) {
            used += space + advance;
            continue;
        }
        if (used > 0 && ++lines > maxLines)
            return maxLines;
        for (; advance > width; advance -= width)
            if (++lines > maxLines)
                return maxLines;
        used = advance;
    }
    return lines;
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
    // No more lines than the row's height was given, and nothing past the row while a new
    // width waits for the list's next layout.
    const Lines lines = linesOf(index, rowWidth(option));
    painter->save();
    painter->setClipRect(option.rect);
    const QFont titleFont = ShellStyle::headline();
    const QFontMetrics titleMetrics(titleFont);
    painter->setFont(titleFont);
    painter->setPen(textColor);
    const QString title = index.data(m_titleRole).toString();
    const int titleLines = drawWrapped(painter, QRect(area.left(), area.top(), area.width(), 0),
                                       title, titleFont, lines.title);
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
                                                    text, captionFont, std::max(1, lines.summary));
        y += summaryLines * captionMetrics.height();
    }
    if (m_extraRole >= 0) {
        const QVariant extra = index.data(m_extraRole);
        if (extra.isValid())
            painter->drawText(QRect(area.left(), y + 4, area.width(), captionMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, m_extraPrefix + extra.toString());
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
    m_trailing =
        text.isEmpty() ? 0 : QFontMetrics(QApplication::font()).horizontalAdvance(text) + 36;
    m_countedWidth = -1;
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
