/*
 * Draws a tour calendar: a month of day cells beside a pane that lists the chosen day's events.
 * TourCalendarView builds a splitter holding the month header, the weekday titles over a scrolled
 * TourCalendarGrid, a feed-link row, and the day pane, whose DayEventList shows a DayEventsModel
 * painted by DayEventDelegate. The view owns the shown month, the chosen day and a CalendarIndex
 * rebuilt from the store's events, and it pushes all three into the grid through setContent. The
 * grid only emits dayPressed, dayKeyed and monthKeyed; the view decides what changes and refreshes
 * the grid and the day panel itself. Opening an event points the store at it and switches section,
 * and the feed link is fetched in a coroutine that checks the view still exists after the await.
 */
#include "planning/views/TourCalendarView.h"

#include "core/Async.h"
#include "store/OploStore.h"
#include "ui/EventRow.h"
#include "ui/FocusRing.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"
#include "ui/WrappingLabel.h"
#include "ui/TextColors.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QFocusEvent>
#include <QScrollArea>
#include <QStyle>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QSplitter>
#include <QStyleOptionFocusRect>
#include <QResizeEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Pixels between cells both across and down; cellRect takes six gaps out of the width and five out
// of the height.
constexpr int gap = 6;
// Inset of a cell's texts from its edges; names may use only half of the bottom padding.
constexpr int cellPadding = 8;
// A cell is never shorter than this, whatever its fonts; where the window is shorter than
// six such weeks, the month scrolls.
constexpr int cellFloor = 78;
// A day's number and a few letters of its names: at the smallest window the month leaves the
// chosen day's pane room for its events' names.
constexpr int minimumCellWidth = 52;
// The most names a cell lists; namesFitting clamps to it and minimumCellHeight reserves room for
// exactly this many.
constexpr int namesPerCell = 3;
constexpr int nameGap = 5;

// Today's number is bold, so minimumCellHeight measures the bold face to make room for the taller
// of the two.
QFont cellDayFont(bool today = false)
{
    return ShellStyle::font(13, today ? QFont::Bold : QFont::Normal);
}

QFont cellNameFont()
{
    return ShellStyle::font(10);
}

// Room for the day number and all the names a cell shows, as `drawNames` places them.
int minimumCellHeight()
{
    // With a day line of 17 and a name line of 13 pixels, names = 3 * 18 - 5 = 49 and the sum is 8
    // + 17 + 5 + 49 + 4 + 1 = 84, above the floor of 78; namesFitting then gives exactly three
    // names for an 84-pixel cell.
    const int day = QFontMetrics(cellDayFont(true)).height();
    const int name = QFontMetrics(cellNameFont()).height();
    const int names = namesPerCell * (name + nameGap) - nameGap;
    return std::max(cellFloor, cellPadding + day + nameGap + names + cellPadding / 2 + 1);
}

} // namespace

// The chosen day's events for the side panel's list.
class DayEventsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A full reset rather than row inserts: the whole day's list is replaced each time the
    // selection or the store changes.
    void setEvents(QList<TolvanRecord> events)
    {
        beginResetModel();
        m_events = std::move(events);
        endResetModel();
    }
    // Unchecked by design: the delegate calls it only with rows of indexes this model handed out.
    const TolvanRecord &event(int row) const { return m_events.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: a valid parent has no children.
        return parent.isValid() ? 0 : int(m_events.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Indexes of another model or out of range get an empty variant instead of reaching
        // m_events.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const TolvanRecord &event = m_events.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return event.text(QStringLiteral("name"));
        case Qt::ToolTipRole:
            // The tooltip passes the place and detail lines through PlainText::tip, while the
            // accessible description gets the same two lines as they are.
            return PlainText::tip(EventRow::placeLine(event) + u'\n' + EventRow::detailLine(event));
        case Qt::AccessibleDescriptionRole:
            return EventRow::placeLine(event) + u'\n' + EventRow::detailLine(event);
        // The record's id, which openEvent reads to tell the store which event to focus.
        case IdRole:
            return event.id();
        default:
            return {};
        }
    }

    static constexpr int IdRole = Qt::UserRole + 1;

private:
    QList<TolvanRecord> m_events;
};

namespace {

// An event line painted as the shared event row draws it: the date badge, then the name (up to
// two lines), the place and the kind with the start time. One height for every row, so a day
// with thousands of events is listed without measuring each.
class DayEventDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int padding = 10;
    static constexpr int badgeWidth = 48;

    // The taller of the text column (two name lines, the place line, the caption, with 5-pixel
    // gaps) and the badge (month caption, 2 pixels, day number), plus padding above and below. It
    // always counts two name lines, so a one-line name gets the same height and is centred by
    // paint.
    static int rowHeight()
    {
        const int texts = QFontMetrics(ShellStyle::headline()).lineSpacing() * 2 + 5 +
                          QFontMetrics(ShellStyle::font(13)).height() + 5 +
                          QFontMetrics(ShellStyle::caption()).height();
        const int badge = QFontMetrics(ShellStyle::caption(QFont::DemiBold)).height() + 2 +
                          QFontMetrics(ShellStyle::font(26, QFont::DemiBold)).height();
        return std::max(texts, badge) + 2 * padding;
    }

    // Width comes from the view, height is the fixed row height, so uniform item sizes hold.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), rowHeight()};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // Assumes the delegate is only set on a DayEventsModel view, as the constructor does.
        const auto *model = static_cast<const DayEventsModel *>(index.model());
        const TolvanRecord &event = model->event(index.row());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor text = option.palette.color(QPalette::WindowText);
        QColor fill = text;
        const bool hovered = option.state & QStyle::State_MouseOver;
        const bool selected = option.state & QStyle::State_Selected;
        // No tint at rest, 6% of the text colour on hover, 10% when selected.
        fill.setAlphaF(selected ? 0.10f : hovered ? 0.06f : 0.0f);
        // Half-pixel inset keeps the antialiased edge inside the row's rectangle.
        const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(card, 8, 8);
        // The focus ring is drawn only on the selected row while the list has focus.
        if ((option.state & QStyle::State_HasFocus) && selected) {
            painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(card.adjusted(1, 1, -1, -1), 8, 8);
        }

        const QRect inner = option.rect.adjusted(padding, padding, -padding, -padding);
        const QDateTime start = event.start();
        const QTimeZone zone = event.timezone();
        const QFont monthFont = ShellStyle::caption(QFont::DemiBold);
        const QFont dayFont = ShellStyle::font(26, QFont::DemiBold);
        const int badgeHeight =
            QFontMetrics(monthFont).height() + 2 + QFontMetrics(dayFont).height();
        // The badge block is centred vertically in the inner rectangle; this first rectangle is
        // its month line.
        QRect badge(inner.left(), inner.top() + (inner.height() - badgeHeight) / 2, badgeWidth,
                    QFontMetrics(monthFont).height());
        // The card's tint over the list's page: what the texts are read against.
        // The list paints no background of its own: the card lies on the pane's window colour.
        const QColor behind =
            TextColors::mix(option.palette.color(QPalette::Window), text, fill.alphaF());
        painter->setFont(monthFont);
        painter->setPen(TextColors::readable(TextColors::accentText(option.palette), {behind}));
        painter->drawText(badge, Qt::AlignCenter,
                          TourDate::display(start, zone, QStringLiteral("MMM")).toUpper());
        // bottom() is top + height - 1, so bottom() + 3 starts the day number 2 pixels below the
        // month line, as rowHeight counts it.
        badge = QRect(badge.left(), badge.bottom() + 3, badgeWidth, QFontMetrics(dayFont).height());
        painter->setFont(dayFont);
        painter->setPen(text);
        painter->drawText(badge, Qt::AlignCenter,
                          TourDate::display(start, zone, QStringLiteral("d")));

        // The text column starts 18 pixels past the badge.
        const int left = inner.left() + badgeWidth + 18;
        // Clamped at zero so a very narrow row elides to nothing instead of a negative width.
        const int width = std::max(0, inner.right() - left);
        const QColor secondary = TextColors::dimmed(text, behind);
        const QFont nameFont = ShellStyle::headline();
        const QFontMetrics nameMetrics(nameFont);
        const QStringList nameLines = twoLines(event.text(QStringLiteral("name")), nameFont, width);
        const QFont placeFont = ShellStyle::font(13);
        const QFont detailFont = ShellStyle::caption();
        // Uses the real number of name lines, so a one-line name is centred rather than
        // top-aligned in the two-line row height.
        const int textsHeight = int(nameLines.size()) * nameMetrics.lineSpacing() + 5 +
                                QFontMetrics(placeFont).height() + 5 +
                                QFontMetrics(detailFont).height();
        // Centred, but never above the inner top if the texts are taller than the row.
        int y = inner.top() + std::max(0, (inner.height() - textsHeight) / 2);
        painter->setFont(nameFont);
        for (const QString &line : nameLines) {
            painter->drawText(QPoint(left, y + nameMetrics.ascent()), line);
            y += nameMetrics.lineSpacing();
        }
        y += 5;
        painter->setPen(secondary);
        // Place line, then the kind and time line, each elided to the column width.
        for (const auto &[font, line] : {std::pair{placeFont, EventRow::placeLine(event)},
                                         std::pair{detailFont, EventRow::detailLine(event)}}) {
            const QFontMetrics metrics(font);
            painter->setFont(font);
            painter->drawText(QPoint(left, y + metrics.ascent()),
                              metrics.elidedText(line, Qt::ElideRight, width));
            y += metrics.height() + 5;
        }
        painter->restore();
    }

private:
    // The name wrapped at `width` into at most two lines, the second ending with an ellipsis
    // when more is left.
    static QStringList twoLines(const QString &name, const QFont &font, int width)
    {
        // Only the first line is laid out; the rest of the name is not wrapped a second time.
        QTextLayout layout(name, font);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        // When no line can be made the result is one empty line, so paint still counts one name
        // line.
        if (!first.isValid()) {
            layout.endLayout();
            return {QString()};
        }
        first.setLineWidth(width);
        layout.endLayout();
        // textLength is how many characters of the name fit on the first line at this width.
        const int end = first.textLength();
        // The whole name fits: one line, untouched.
        if (end >= name.size())
            return {name};
        // The remainder is trimmed and elided to one line, so at most two lines come back.
        const QString rest = name.mid(end).trimmed();
        return {name.left(end).trimmed(),
                QFontMetrics(font).elidedText(rest, Qt::ElideRight, width)};
    }
};

// The day's list: Return, Enter or Space opens the current event as a click does.
class DayEventList : public QListView {
public:
    // Set by the view; when it is unset or there is no current row, the keys fall through to
    // QListView's own handling.
    std::function<void(const QModelIndex &)> open;

    using QListView::QListView;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (currentIndex().isValid() && open) {
                open(currentIndex());
                return;
            }
            break;
        default:
            break;
        }
        QListView::keyPressEvent(event);
    }
};

// The symbol doubles as the object name; the readable name becomes the accessible name and the
// tooltip.
QPushButton *symbolButton(const QString &symbol, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setIcon(symbolIcon(symbol));
    button->setFlat(true);
    button->setObjectName(symbol);
    button->setAccessibleName(name);
    PlainText::setToolTip(button, name);
    return button;
}

} // namespace

// --- TourCalendarGrid -----------------------------------------------------------------------

TourCalendarGrid::TourCalendarGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarGrid"));
    // StrongFocus makes the grid both a Tab stop and focusable by click, which the arrow keys and
    // focus ring need.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Month"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Keeps the index pointer, not a copy; the view passes its own member, which outlives the grid's
// use of it.
void TourCalendarGrid::setContent(QList<QDate> days, int displayedMonth, const CalendarIndex *index,
                                  QDate selected, QDate today)
{
    m_days = std::move(days);
    m_month = displayedMonth;
    m_index = index;
    m_selected = selected;
    m_today = today;
    update();
    // Marked after storing the days and selection, since the mark looks the chosen day up in
    // m_days.
    markChosenDay();
}

void TourCalendarGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize moves every cell, so the marked rectangle is recomputed.
    markChosenDay();
}

void TourCalendarGrid::markChosenDay()
{
    const qsizetype chosen = m_days.indexOf(m_selected);
    // A chosen day not among the shown days gives an empty rectangle, which clears the mark.
    FocusRing::setMarkedPart(this, chosen >= 0 ? cellRect(int(chosen)) : QRect());
}

TourCalendarWeekdays::TourCalendarWeekdays(TourCalendarGrid *grid, QWidget *parent)
    : QWidget(parent), m_grid(grid)
{
    setFont(ShellStyle::caption());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The titles stand over the grid's columns, wherever its width puts them.
    grid->installEventFilter(this);
}

QSize TourCalendarWeekdays::sizeHint() const
{
    // Width 0: the layout gives it the column's width; the height is one caption line plus 4
    // pixels.
    return {0, fontMetrics().height() + 4};
}

QSize TourCalendarWeekdays::minimumSizeHint() const
{
    return sizeHint();
}

bool TourCalendarWeekdays::eventFilter(QObject *watched, QEvent *event)
{
    // Repaints when the grid is resized or moved, and never swallows the event.
    if (watched == m_grid && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        update();
    return QWidget::eventFilter(watched, event);
}

void TourCalendarWeekdays::paintEvent(QPaintEvent *)
{
    if (!m_grid)
        return;
    QPainter painter(this);
    painter.setPen(TextColors::secondary(palette()));
    const QLocale locale;
    // Qt numbers weekdays 1 (Monday) to 7 (Sunday).
    const int first = int(locale.firstDayOfWeek());
    // Horizontal distance from this widget to the grid in window coordinates, so titles line up
    // with cells even though the grid sits in a scroll area.
    const int shift = m_grid->mapTo(window(), QPoint()).x() - mapTo(window(), QPoint()).x();
    for (int i = 0; i < 7; ++i) {
        // With Sunday first (7): i = 0 gives (6 + 0) % 7 + 1 = 7, i = 1 gives 7 % 7 + 1 = 1,
        // Monday.
        const int weekday = (first - 1 + i) % 7 + 1;
        // The first seven cells are the first row, so their rectangles are the seven columns.
        const QRect cell = m_grid->cellRect(i);
        painter.drawText(QRect(shift + cell.left() + cellPadding, 0, cell.width(), height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         locale.dayName(weekday, QLocale::ShortFormat));
    }
}

QSize TourCalendarGrid::minimumSizeHint() const
{
    // The weeks' scroll bar takes its width from the cells, not from the panes beside the month.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // 7 * 52 + 6 * 6 = 400 wide less the scroll bar, and six minimum-height rows with five gaps.
    return {7 * minimumCellWidth + 6 * gap - scrollBar, 6 * minimumCellHeight() + 5 * gap};
}

QSize TourCalendarGrid::sizeHint() const
{
    // Preferred cells are 90 wide and at least 96 tall: 7 * 90 + 36 = 666 wide.
    return {7 * 90 + 6 * gap, 6 * std::max(96, minimumCellHeight()) + 5 * gap};
}

QRect TourCalendarGrid::cellRect(int i) const
{
    const int top = 0;
    // Fractional widths keep rounding from piling up across columns.
    const double width = (this->width() - 6.0 * gap) / 7.0;
    // At least one pixel tall, so a collapsed grid still gives positive rows.
    const double height = std::max(1.0, (this->height() - top - 5.0 * gap) / 6.0);
    const int column = i % 7;
    const int row = i / 7;
    const int x = int(column * (width + gap));
    const int y = int(top + row * (height + gap));
    // Each right edge is the next column's start less the gap: at width 666 a cell is 90, column 2
    // starts at int(2 * 96) = 192 and is int(3 * 96 - 6) - 192 = 90 wide.
    return QRect(x, y, int((column + 1) * (width + gap) - gap) - x, int(height));
}

// A point in a gap or past the last day gives -1.
int TourCalendarGrid::cellAt(const QPoint &point) const
{
    for (int i = 0; i < m_days.size(); ++i) {
        if (cellRect(i).contains(point))
            return i;
    }
    return -1;
}

void TourCalendarGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QLocale locale;
    const QColor text = palette().color(QPalette::WindowText);

    QColor selectedFill = palette().color(QPalette::Highlight);
    // Chosen day: 12% of the highlight; other days 3.5% of the text colour.
    selectedFill.setAlphaF(0.12f);
    QColor plainFill = text;
    plainFill.setAlphaF(0.035f);
    const QFont plainDayFont = cellDayFont();
    const QFont todayFont = cellDayFont(true);
    const QFont namesFont = cellNameFont();

    const QColor window = palette().color(QPalette::Window);
    // Flattens a tint over the window colour: the colour the names are read against.
    const auto opaque = [&window](const QColor &tint) {
        return TextColors::mix(window, tint, tint.alphaF());
    };

    for (int i = 0; i < m_days.size(); ++i) {
        const QDate day = m_days.at(i);
        const QRect cell = cellRect(i);
        // A day of the months around is the same cell drawn faint, its events with it.
        const bool outside = day.month() != m_month;
        // Days of the neighbouring months are drawn at 40% opacity.
        painter.setOpacity(outside ? 0.4 : 1.0);
        const QColor &tint = day == m_selected ? selectedFill : plainFill;
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(cell), 7, 7);

        const QRect inner = cell.adjusted(cellPadding, cellPadding, -cellPadding, -cellPadding);
        painter.setFont(day == m_today ? todayFont : plainDayFont);
        painter.setPen(text);
        const QFontMetrics dayMetrics(painter.font());
        painter.drawText(inner.topLeft() + QPoint(0, dayMetrics.ascent()),
                         locale.toString(day.day()));
        // Must run while the painter still holds the day font, which drawNames measures to place
        // the first name.
        drawNames(painter, day, inner, cell, namesFont, opaque(tint));

        // The focus mark stays at full strength on a faint day.
        painter.setOpacity(1.0);
        // The ring shows only while the grid itself has focus.
        if (day == m_selected && hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(cell).adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
        }
    }
}

void TourCalendarGrid::drawNames(QPainter &painter, const QDate &day, const QRect &inner,
                                 const QRect &cell, const QFont &font, const QColor &behind) const
{
    // Without an index there are no names to draw.
    if (!m_index)
        return;
    const QFontMetrics dayMetrics(painter.font());
    const QFontMetrics nameMetrics(font);
    // Names start one day line plus nameGap below the cell's inner top.
    int y = inner.top() + dayMetrics.height() + nameGap;
    painter.setFont(font);
    // Names in the accent, as dark (or light) as the cell's tint asks.
    painter.setPen(TextColors::readable(TextColors::accentText(palette()), {behind}));
    // Asks the index for no more names than the cell has room for.
    for (const QString &name : m_index->names(day, namesFitting(cell, dayMetrics))) {
        painter.drawText(QPoint(inner.left(), y + nameMetrics.ascent()),
                         nameMetrics.elidedText(name, Qt::ElideRight, inner.width()));
        y += nameMetrics.height() + nameGap;
    }
}

int TourCalendarGrid::namesFitting(const QRect &cell, const QFontMetrics &dayMetrics) const
{
    // Names may reach into the bottom padding by half, never past it.
    const int room = cell.height() - cellPadding - dayMetrics.height() - cellPadding / 2;
    const int each = QFontMetrics(cellNameFont()).height() + nameGap;
    // Continuing: (55 - 1) / 18 = 3; the 1 taken here matches the 1 added in minimumCellHeight,
    // and the result never exceeds namesPerCell.
    return std::clamp((room - 1) / each, 0, namesPerCell);
}

// The count paint would draw in cell i, measured with today's bold font when the day is today; 0
// for a bad index or no index.
int TourCalendarGrid::namesShown(int i) const
{
    if (!m_index || i < 0 || i >= m_days.size())
        return 0;
    const QDate day = m_days.at(i);
    const QFontMetrics dayMetrics(cellDayFont(day == m_today));
    return int(m_index->names(day, namesFitting(cellRect(i), dayMetrics)).size());
}

void TourCalendarGrid::revealChosenDay()
{
    const qsizetype cell = m_days.indexOf(m_selected);
    QScrollArea *area = nullptr;
    // The grid's nearest scroll-area ancestor; only the area that holds the grid itself counts.
    for (QWidget *up = parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea *>(up);
    if (cell < 0 || !area || area->widget() != this)
        return;
    // Only as far as the day needs: a day in sight keeps the weeks where they are.
    const QRect rect = cellRect(int(cell));
    // Margins of half the cell (and a gap vertically) bring the whole cell into view; a cell
    // already in view leaves the scroll position alone.
    area->ensureVisible(rect.center().x(), rect.center().y(), rect.width() / 2,
                        rect.height() / 2 + gap);
}

bool TourCalendarGrid::event(QEvent *event)
{
    // Reached by Tab, the month shows the chosen day (not the grid's top).
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            revealChosenDay();
    }
    // A cell's names are cut to its width (and to its height at small sizes): the pointer
    // shows the day's whole list.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int i = cellAt(help->pos());
        // Asks for 13 names: if 13 come back, 12 are listed and an ellipsis marks the rest.
        constexpr int listed = 12;
        QStringList names =
            i >= 0 && m_index ? m_index->names(m_days.at(i), listed + 1) : QStringList();
        if (names.size() > listed) {
            names.resize(listed);
            names << QStringLiteral("\u2026");
        }
        // The event is accepted either way, so the base class shows no tooltip of its own.
        if (names.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), PlainText::capped(names.join(QLatin1Char('\n'))),
                               this, cellRect(i));
        return true;
    }
    return QWidget::event(event);
}

void TourCalendarGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A press between or beyond the cells is ignored.
    const int i = cellAt(event->position().toPoint());
    if (i >= 0)
        emit dayPressed(m_days.at(i));
}

void TourCalendarGrid::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        // Under right-to-left layout the left arrow moves forward in time.
        step = layoutDirection() == Qt::RightToLeft ? 1 : -1;
        break;
    case Qt::Key_Right:
        step = layoutDirection() == Qt::RightToLeft ? -1 : 1;
        break;
    case Qt::Key_Up:
        // Up and down move by a week; the view takes care of leaving the shown days.
        step = -7;
        break;
    case Qt::Key_Down:
        step = 7;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The chosen day pressed, as a click on it.
        if (m_selected.isValid())
            emit dayPressed(m_selected);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // PageUp is one month back, PageDown one forward; the selection stays.
        emit monthKeyed(event->key() == Qt::Key_PageUp ? -1 : 1);
        return;
    case Qt::Key_Home:
    case Qt::Key_End: {
        // The displayed month's first or last day.
        QDate day;
        // Home keeps the first day of the shown month, End keeps overwriting and ends on the last.
        for (const QDate &cell : std::as_const(m_days))
            if (cell.month() == m_month && (event->key() == Qt::Key_End || !day.isValid()))
                day = cell;
        if (day.isValid())
            emit dayKeyed(day);
        return;
    }
    default:
        return QWidget::keyPressEvent(event);
    }
    // Arrow keys end here; the stepped day may fall outside the shown weeks, and the view then
    // moves the month.
    if (m_selected.isValid())
        emit dayKeyed(m_selected.addDays(step));
}

// --- TourCalendarView -----------------------------------------------------------------------

TourCalendarView::TourCalendarView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_month(today()), m_selected(m_month),
      m_monthTitle(ShellStyle::plainLabel({}, this)), m_monthScroll(new QScrollArea(this)),
      m_grid(nullptr),
      m_feedLabel(new WrappingLabel({}, this)), m_dayTitle(new WrappingLabel({}, this)),
      m_noEvents(ShellStyle::plainLabel(QStringLiteral("No events on this day."), this)),
      m_dayEvents(new DayEventsModel(this))
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter);

    // The month.
    auto *monthPane = new QWidget(splitter);
    // The grid's minimum width of 400 plus the pane's 24-pixel margins on each side.
    monthPane->setMinimumWidth(7 * minimumCellWidth + 6 * gap + 48);
    auto *monthColumn = new QVBoxLayout(monthPane);
    monthColumn->setContentsMargins(24, 24, 24, 24);
    monthColumn->setSpacing(18);

    auto *header = new QHBoxLayout;
    auto *previous =
        symbolButton(QStringLiteral("chevron.left"), QStringLiteral("Previous month"), monthPane);
    auto *next =
        symbolButton(QStringLiteral("chevron.right"), QStringLiteral("Next month"), monthPane);
    auto *todayButton = new QPushButton(QStringLiteral("Today"), monthPane);
    todayButton->setObjectName(QStringLiteral("today"));
    m_monthTitle->setObjectName(QStringLiteral("monthTitle"));
    m_monthTitle->setFont(ShellStyle::font(22, QFont::Bold));
    m_monthTitle->setAlignment(Qt::AlignCenter);
    header->addWidget(previous);
    header->addWidget(m_monthTitle, 1);
    header->addWidget(next);
    header->addWidget(todayButton);
    monthColumn->addLayout(header);
    // Six weeks of full cells are taller than a short window: the weeks scroll under the
    // month's title and buttons, which stay.
    m_monthScroll->setObjectName(QStringLiteral("monthScroll"));
    m_monthScroll->setWidgetResizable(true);
    m_monthScroll->setFrameShape(QFrame::NoFrame);
    m_monthScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid, not its scroll area, takes focus from Tab.
    m_monthScroll->setFocusPolicy(Qt::NoFocus); // the grid is the Tab stop
    m_monthScroll->viewport()->setAutoFillBackground(false);
    // Made after the month's buttons, which come before it for Tab.
    m_grid = new TourCalendarGrid(monthPane);
    // Resizable, so the grid spans the viewport's width; the horizontal bar is off.
    m_monthScroll->setWidget(m_grid);
    // The weekday titles stay with the month's title while the weeks scroll.
    auto *weeks = new QVBoxLayout;
    weeks->setSpacing(gap);
    weeks->addWidget(new TourCalendarWeekdays(m_grid, monthPane));
    weeks->addWidget(m_monthScroll, 1);
    monthColumn->addLayout(weeks, 1);

    auto *feedRow = new QHBoxLayout;
    feedRow->setSpacing(12);
    auto *feedButton = new QPushButton(QStringLiteral("Calendar Subscription…"), monthPane);
    feedButton->setObjectName(QStringLiteral("calendarSubscription"));
    // Its own width, not the row's, while the link beside it is hidden.
    feedButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_feedLabel->setObjectName(QStringLiteral("feedLink"));
    m_feedLabel->setFont(ShellStyle::caption());
    m_feedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // At most two caption lines for a long feed address.
    m_feedLabel->setMaximumHeight(QFontMetrics(ShellStyle::caption()).lineSpacing() * 2 + 2);
    // Hidden until a feed address has been fetched.
    m_feedLabel->hide();
    feedRow->addWidget(feedButton, 0, Qt::AlignTop | Qt::AlignLeading);
    feedRow->addWidget(m_feedLabel, 1);
    monthColumn->addLayout(feedRow);

    // The chosen day: its events are rows of one list, however many there are.
    auto *dayPane = new QWidget(splitter);
    dayPane->setMinimumWidth(280);
    // The day pane stays between 280 and 420 pixels; the splitter gives the rest to the month.
    dayPane->setMaximumWidth(420);
    auto *dayColumn = new QVBoxLayout(dayPane);
    dayColumn->setContentsMargins(24, 24, 24, 24);
    dayColumn->setSpacing(18);
    // The labels were created with the view as parent and are moved into the day pane.
    m_dayTitle->setParent(dayPane);
    m_dayTitle->setObjectName(QStringLiteral("dayTitle"));
    m_dayTitle->setFont(ShellStyle::font(17, QFont::Bold));
    m_noEvents->setParent(dayPane);
    m_noEvents->setObjectName(QStringLiteral("noEvents"));
    ShellStyle::makeSecondary(m_noEvents);
    auto *list = new DayEventList(dayPane);
    list->setObjectName(QStringLiteral("dayEvents"));
    list->setAccessibleName(QStringLiteral("Events of the day"));
    list->setModel(m_dayEvents);
    list->setItemDelegate(new DayEventDelegate(list));
    // Matches the delegate's single row height, so the list can skip measuring each row.
    list->setUniformItemSizes(true);
    list->setSpacing(3);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setMouseTracking(true);
    list->viewport()->setAutoFillBackground(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Keys open through this callback, clicks through the clicked signal; both reach openEvent.
    list->open = [this](const QModelIndex &index) { openEvent(index); };
    connect(list, &QAbstractItemView::clicked, this, &TourCalendarView::openEvent);
    m_dayList = list;
    dayColumn->addWidget(m_dayTitle);
    dayColumn->addWidget(m_dayList, 1);
    dayColumn->addWidget(m_noEvents);
    dayColumn->addStretch(0);

    splitter->addWidget(monthPane);
    splitter->addWidget(dayPane);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // Starting sizes; stretch factors send extra width to the month only.
    splitter->setSizes({800, 330});

    connect(previous, &QPushButton::clicked, this, [this] { move(-1); });
    connect(next, &QPushButton::clicked, this, [this] { move(1); });
    connect(todayButton, &QPushButton::clicked, this, &TourCalendarView::showToday);
    connect(feedButton, &QPushButton::clicked, this, &TourCalendarView::requestFeed);
    // A pressed cell only changes the selection, so a neighbouring month's day keeps the shown
    // month.
    connect(m_grid, &TourCalendarGrid::dayPressed, this, &TourCalendarView::select);
    connect(m_grid, &TourCalendarGrid::monthKeyed, this, &TourCalendarView::move);
    // Arrow keys walk the days and take the month along, so the selection never leaves the
    // grid; a pressed cell of a neighbouring month keeps the month shown.
    connect(m_grid, &TourCalendarGrid::dayKeyed, this, [this](const QDate &day) {
        if (day.isValid() && (day.year() != m_month.year() || day.month() != m_month.month()))
            m_month = day;
        select(day);
        m_grid->revealChosenDay();
    });
    // With no store there are no event updates to follow.
    if (m_store)
        connect(m_store, &OploStore::eventsChanged, this, [this] {
            reindex();
            refreshGrid();
            refreshDayPanel();
        });

    // Initial fill, in the same order the store's update uses: index first, since both refreshes
    // read it.
    reindex();
    refreshGrid();
    refreshDayPanel();
}

QDate TourCalendarView::today() const
{
    // Today comes from the store's clock when there is one, else the system's, in local time.
    return (m_store ? m_store->now() : QDateTime::currentDateTime()).toLocalTime().date();
}

QList<QDate> TourCalendarView::days() const
{
    return TourCalendar::days(m_month, QLocale().firstDayOfWeek());
}

QList<TolvanRecord> TourCalendarView::events(const QDate &day) const
{
    return m_index.events(day);
}

void TourCalendarView::move(int months)
{
    // Only the month changes: the chosen day and the day panel stay as they were.
    m_month = TourCalendar::moved(m_month, months);
    refreshGrid();
}

void TourCalendarView::select(const QDate &day)
{
    // Invalid dates leave the selection untouched.
    if (!day.isValid())
        return;
    m_selected = day;
    refreshGrid();
    refreshDayPanel();
}

void TourCalendarView::showToday()
{
    // Today becomes both the shown month and the chosen day.
    m_month = today();
    m_selected = m_month;
    refreshGrid();
    refreshDayPanel();
}

void TourCalendarView::reindex()
{
    // Without a store the index is empty and every day shows no events.
    m_index = CalendarIndex(m_store ? m_store->events() : QList<TolvanRecord>());
}

void TourCalendarView::refreshGrid()
{
    const QLocale locale;
    m_monthTitle->setText(locale.standaloneMonthName(m_month.month()) + QLatin1Char(' ') +
                          QString::number(m_month.year()));
    // reindex assigns into the same member, so the pointer handed here stays valid across store
    // updates.
    m_grid->setContent(days(), m_month.month(), &m_index, m_selected, today());
}

void TourCalendarView::refreshDayPanel()
{
    m_dayTitle->setText(QLocale().toString(m_selected, QLocale::LongFormat));
    QList<TolvanRecord> dayEvents = events(m_selected);
    const bool none = dayEvents.isEmpty();
    m_dayEvents->setEvents(std::move(dayEvents));
    // One of the two is shown: the list for a day with events, the label otherwise.
    m_dayList->setVisible(!none);
    m_noEvents->setVisible(none);
}

void TourCalendarView::openEvent(const QModelIndex &index)
{
    if (!m_store || !index.isValid())
        return;
    // Focuses the event in the store, then switches to the events section.
    m_store->setFocusedEventID(index.data(DayEventsModel::IdRole).toLongLong());
    m_store->setSection(OploSection::events);
}

QAbstractItemModel *TourCalendarView::dayEvents() const
{
    return m_dayEvents;
}

void TourCalendarView::requestFeed()
{
    // Runs the fetch in the background; the button does not wait for it.
    Async::launch(this, fetchFeed());
}

QCoro::Task<> TourCalendarView::fetchFeed()
{
    // The coroutine may resume after the view is gone, so it keeps guarded pointers.
    QPointer<TourCalendarView> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    JSONValue reply;
    try {
        reply = co_await store->call(QStringLiteral("calendar-feed"));
    } catch (...) {
        const QString message = Async::errorMessage(std::current_exception());
        // The alert belongs to the store, so a failure is reported even after the screen left.
        if (store && !message.isEmpty())
            store->setAlert(message);
        co_return;
    }
    // After the await, the view may have been destroyed; its members are touched only if it still
    // exists.
    if (!self)
        co_return;
    // A reply that is not an object leaves no address, which hides the label.
    m_feed = reply.isObject() ? reply[QStringLiteral("url")].text() : std::nullopt;
    PlainText::set(m_feedLabel, m_feed.value_or(QString()));
    m_feedLabel->setVisible(m_feed.has_value());
}
