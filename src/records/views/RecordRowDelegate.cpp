/*
 * Paints list rows as a wrapped title, a wrapped summary and an optional one-line extra, with an
 * optional push button on the right. rowAt() lays each row out once and caches the result: by the
 * model's identity value in m_rows, or by row position in m_placed when the identity is missing or
 * already used at another position. A cached layout is reused only while its width, title, summary
 * and extra still match, so sizeHint() and paint() work from the same lines. Every setter that
 * changes a row's look calls forget() to drop both caches, and a release on the button emits
 * buttonClicked.
 */
#include "records/views/RecordRowDelegate.h"

#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/TextColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTextLayout>

#include <algorithm>

namespace {
// Vertical space above and below a row's text; row.height adds it twice.
constexpr int padding = 8;
// Horizontal margin on the text's left and right; textWidth() subtracts it twice.
constexpr int inset = 10;
} // namespace

RecordRowDelegate::RecordRowDelegate(int titleRole, int summaryRole, int identityRole,
                                     QObject *parent)
    : QStyledItemDelegate(parent), m_titleRole(titleRole), m_summaryRole(summaryRole),
      m_identityRole(identityRole), m_titleFont(ShellStyle::headline()),
      m_captionFont(ShellStyle::caption())
{
}

void RecordRowDelegate::forget()
{
    m_rows.clear();
    m_placed.clear();
}

void RecordRowDelegate::setExtraRole(int role, QString prefix)
{
    m_extraRole = role;
    m_extraPrefix = std::move(prefix);
    forget();
}

void RecordRowDelegate::setLineLimits(int titleLines, int summaryLines)
{
    // Negative limits become 0, which wrap() treats as no line limit.
    m_titleLines = std::max(0, titleLines);
    m_summaryLines = std::max(0, summaryLines);
    forget();
}

void RecordRowDelegate::setSpacing(int spacing)
{
    m_spacing = std::max(0, spacing);
    forget();
}

void RecordRowDelegate::setEmptySummaryKept(bool kept)
{
    m_emptySummaryKept = kept;
    forget();
}

int RecordRowDelegate::rowWidth(const QStyleOptionViewItem &option)
{
    // As wide as the viewport, not the view: a row as wide as the view (its frame included)
    // made the list scroll sideways by the frame's pixels.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    // A view that is not laid out yet (width 0) still gets a 200-pixel row rather than a width
    // that would break the wrapping.
    return width > 0 ? width : 200;
}

int RecordRowDelegate::textWidth(int rowWidth) const
{
    // The space left for text: a 300-pixel row with no button gives 300 - 20 - 0 = 280, and the
    // result is never below 1.
    return std::max(1, rowWidth - 2 * inset - m_trailing);
}

QSize RecordRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const int width = rowWidth(option);
    return {width, rowAt(index, width).height};
}

QList<RecordRowDelegate::Line> RecordRowDelegate::rowLines(const QModelIndex &index,
                                                           int rowWidth) const
{
    return rowAt(index, rowWidth).lines;
}

const RecordRowDelegate::Row &RecordRowDelegate::rowAt(const QModelIndex &index, int width) const
{
    static const Row none;
    if (!index.isValid())
        return none;
    const QVariant identity = index.data(m_identityRole);
    QVariant title = index.data(m_titleRole);
    QVariant summary = index.data(m_summaryRole);
    QVariant extra = m_extraRole >= 0 ? index.data(m_extraRole) : QVariant();
    // A cached row is current only when all four inputs match; a change to the model text or the
    // viewport width forces a new layout.
    const auto current = [&](const Row &row) {
        return row.width == width && row.title == title && row.summary == summary &&
               row.extra == extra;
    };
    const int place = index.row();
    // The model's row count bounds the caches: with 100 rows, a cache is cleared once it holds
    // more than 456 entries and a new key arrives.
    const qsizetype rows = index.model()->rowCount(index.parent());
    Row *row = nullptr;
    if (identity.isValid()) {
        auto kept = m_rows.find(identity.toLongLong());
        if (kept != m_rows.end() && current(*kept))
            return *kept;
        if (kept == m_rows.end()) {
            // Rows gone from the model are let go now and then, not tracked one by one.
            if (m_rows.size() > 2 * rows + 256)
                m_rows.clear();
            kept = m_rows.insert(identity.toLongLong(), Row{});
        }
        // Laid out here for this place last (or new): the row changed. Laid out for another
        // place: two rows share the identity, and this one is kept by its place.
        if (kept->place < 0 || kept->place == place)
            row = &*kept;
    }
    if (!row) {
        auto kept = m_placed.find(place);
        if (kept != m_placed.end() && current(*kept))
            return *kept;
        if (kept == m_placed.end()) {
            if (m_placed.size() > 2 * rows + 256)
                m_placed.clear();
            kept = m_placed.insert(place, Row{});
        }
        row = &*kept;
    }
    row->title = std::move(title);
    row->summary = std::move(summary);
    row->extra = std::move(extra);
    row->width = width;
    row->place = place;
    layOut(*row);
    // Counts every fresh layout, which shows how often the cache missed.
    ++m_layouts;
    return *row;
}

int RecordRowDelegate::wrap(const QString &text, const QFont &font, int width, int maxLines,
                            int top, QList<Line> &lines)
{
    // Only what `maxLines` lines can hold is laid out (a visible character is at least a pixel
    // wide); without a limit, as much as a label shows.
    const qsizetype room =
        maxLines > 0 ? std::min(PlainText::maxShown, qsizetype(width + 2) * maxLines)
                     : PlainText::maxShown;
    const QString shown = PlainText::oneLine(text, room).trimmed();
    // Blank text adds no lines, and `top` comes back unchanged.
    if (shown.isEmpty())
        return top;
    const QFontMetrics metrics(font);
    const QFontMetricsF exact(font);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Lines are created until the text runs out or maxLines is reached; a maxLines of 0 runs until
    // the text ends.
    for (int count = 0; maxLines == 0 || count < maxLines; ++count) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        const int end = start + line.textLength();
        Line painted;
        // The last line allowed, when text goes on past it, ends in "…": elided over the rest
        // of the text from that line on.
        // Blanks where the line breaks are not painted.
        painted.text = count + 1 == maxLines && end < shown.size()
                           ? metrics.elidedText(shown.mid(start), Qt::ElideRight, width)
                           : QStringView(shown).mid(start, end - start).trimmed().toString();
        // A line is as tall as the font's lines, and taller by what a taller fallback font
        // (marks, another script) adds to it.
        painted.top = top;
        // For example, with a 17-pixel font whose line reaches 2 pixels beyond the font's own
        // ascent plus descent, the line is 19 pixels tall; a line that is not taller keeps 17.
        painted.height = metrics.height() + std::max(0, qRound(line.ascent() + line.descent() -
                                                             exact.ascent() - exact.descent()));
        painted.baseline = top + metrics.ascent() + std::max(0, qRound(line.ascent() - exact.ascent()));
        top += painted.height;
        lines << painted;
    }
    layout.endLayout();
    return top;
}

void RecordRowDelegate::layOut(Row &row) const
{
    const int width = textWidth(row.width);
    row.lines.clear();
    // The title starts at y = 0, relative to the padded origin paint() uses.
    int y = wrap(row.title.toString(), m_titleFont, width, m_titleLines, 0, row.lines);
    row.titleLines = int(row.lines.size());
    if (row.titleLines == 0)
        y = QFontMetrics(m_titleFont).height(); // an empty title keeps its line
    const QFontMetrics caption(m_captionFont);
    row.summaryLines = 0;
    if (row.summary.isValid()) {
        const QString summary = row.summary.toString();
        const int top = y + m_spacing;
        const int bottom = wrap(summary, m_captionFont, width, m_summaryLines, top, row.lines);
        // The summary's lines are those added after the title's, which is how paint() finds where
        // the caption font begins.
        row.summaryLines = int(row.lines.size()) - row.titleLines;
        if (row.summaryLines > 0)
            y = bottom;
        else if (m_emptySummaryKept)
            y = top + caption.height();
    }
    if (row.extra.isValid()) {
        const int top = y + m_spacing;
        Line line;
        // The extra is always a single caption line, prefixed and elided to the text width.
        line.text = caption.elidedText(
            PlainText::oneLine(m_extraPrefix + row.extra.toString(), PlainText::maxItem),
            Qt::ElideRight, width);
        line.top = top;
        line.height = caption.height();
        line.baseline = top + caption.ascent();
        row.lines << line;
        y = top + line.height;
    }
    // For example, a single 20-pixel title line and nothing else gives 8 + 20 + 8 = 36.
    row.height = padding + y + padding;
}

void RecordRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The text is cleared so the style paints only the item panel (selection and hover); the
    // delegate draws the text itself below.
    opt.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const TextColors::RowInk ink = TextColors::row(option.palette, selected, group);

    // The very lines the row's height was counted from. While a new width waits for the
    // list's next layout, nothing is painted past the row.
    const Row &row = rowAt(index, rowWidth(option));
    const QPoint origin = option.rect.topLeft() + QPoint(inset, padding);
    painter->save();
    // The clip keeps lines from a layout at a newer, wider width from spilling into the next row
    // before the view re-measures.
    painter->setClipRect(option.rect);
    painter->setFont(m_titleFont);
    painter->setPen(ink.title);
    for (qsizetype i = 0; i < row.lines.size(); ++i) {
        // Every line from the first summary line on, including the extra line, is drawn in the
        // caption font and secondary colour.
        if (i == row.titleLines) {
            painter->setFont(m_captionFont);
            painter->setPen(ink.secondary);
        }
        const Line &line = row.lines.at(i);
        painter->drawText(origin + QPoint(0, line.baseline), line.text);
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
    forget();
}

QRect RecordRowDelegate::buttonRect(const QRect &rowRect) const
{
    if (m_button.isEmpty())
        return {};
    // The button is the reserved width minus 12. With 86 reserved it is 74 wide, 10 pixels in from
    // the row's right edge and centred vertically.
    const int width = m_trailing - 12;
    const int height = QFontMetrics(QApplication::font()).height() + 10;
    return QRect(rowRect.right() - 10 - width, rowRect.center().y() - height / 2, width, height);
}

bool RecordRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Only a left-button release inside the button emits buttonClicked. Returning true consumes
    // the event, so that click is not handled further; every other event goes to the base class.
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
