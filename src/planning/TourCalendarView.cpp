/*
 * Shows the calendar section: a painted month grid and, beside it in a splitter, the chosen day's
 * events as buttons that open the event in the events section. TourCalendarView holds the shown
 * month, the selected day and a CalendarIndex that is rebuilt whenever the store's events change.
 * Each such change pushes new content to the grid and, where the day may differ, rebuilds the day
 * panel. The grid only paints and reports presses and arrow keys through dayPressed, and the view
 * decides what is selected. A button fetches the calendar feed's address and shows it as
 * selectable text.
 */
#include "planning/TourCalendarView.h"

#include "core/Async.h"
#include "store/OploStore.h"
#include "ui/Accent.h"
#include "ui/EventRow.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

namespace {

// The spacing in pixels between cells, both across and down.
constexpr int gap = 6;
constexpr int cellPadding = 8;
constexpr int minimumCellHeight = 78;
// A cell writes at most this many event names, and fewer when it is too short.
constexpr int namesPerCell = 3;

// An event line of the day panel: the shared event row as a flat button that lights up under
// the pointer and shows keyboard focus.
class EventButton : public QAbstractButton {
public:
    // The object name carries the event's id, "event:42" for event 42, so each row can be found by
    // name.
    EventButton(const TolvanRecord &event, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("event:") + QString::number(event.id()));
        setAccessibleName(event.text(QStringLiteral("name")));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        auto *row = new EventRow(event, this);
        // Children of a button draw in the button-text colour otherwise.
        row->setBackgroundRole(QPalette::Window);
        // The row lets presses through, so its whole area acts as the button.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(row);
    }
    // The hint is the event row's hint plus the 10-pixel margins of the layout.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        // A pressed row gets a 10% tint of the text colour, a hovered row 6% and an idle row none;
        // hover tracking relies on WA_Hover, set in the constructor.
        fill.setAlphaF(isDown() ? 0.10f : underMouse() ? 0.06f : 0.0f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        if (hasFocus()) {
            QColor ring = palette().color(QPalette::Highlight);
            painter.setPen(QPen(ring, 2));
            painter.setBrush(Qt::NoBrush);
            // The ring is inset by one pixel, so its 2-pixel pen stays inside the widget.
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
    }
};

// Makes a flat icon-only button whose object name is the symbol name and whose accessible name is
// also its tooltip.
QPushButton *symbolButton(const QString &symbol, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setIcon(symbolIcon(symbol));
    button->setFlat(true);
    button->setObjectName(symbol);
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

} // namespace

// --- TourCalendarGrid -----------------------------------------------------------------------

TourCalendarGrid::TourCalendarGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarGrid"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Month"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The grid keeps only a pointer to the index, so the index must stay alive while the grid paints.
void TourCalendarGrid::setContent(QList<QDate> days, int displayedMonth, const CalendarIndex *index,
                                  QDate selected, QDate today)
{
    m_days = std::move(days);
    m_month = displayedMonth;
    m_index = index;
    m_selected = selected;
    m_today = today;
    update();
}

int TourCalendarGrid::headerHeight() const
{
    // The weekday row is one caption line tall, plus 4 pixels.
    return QFontMetrics(ShellStyle::caption()).height() + 4;
}

QSize TourCalendarGrid::minimumSizeHint() const
{
    // Seven columns of at least 60 pixels and six rows of minimumCellHeight with gaps between
    // them, so 7 * 60 + 6 * 6 = 456 pixels wide.
    return {7 * 60 + 6 * gap, headerHeight() + gap + 6 * minimumCellHeight + 5 * gap};
}

QSize TourCalendarGrid::sizeHint() const
{
    return {7 * 90 + 6 * gap, headerHeight() + gap + 6 * 96 + 5 * gap};
}

QRect TourCalendarGrid::cellRect(int i) const
{
    const int top = headerHeight() + gap;
    // Columns share the width left after six gaps. Rows share the height the same way but never
    // drop below minimumCellHeight, so in a short widget the last rows run past the bottom instead
    // of shrinking.
    const double width = (this->width() - 6.0 * gap) / 7.0;
    const double height =
        std::max<double>(minimumCellHeight, (this->height() - top - 5.0 * gap) / 6.0);
    const int column = i % 7;
    const int row = i / 7;
    // Edges are cut from the running total so the columns stay even. At 720 pixels a column is
    // (720 - 36) / 7 ≈ 97.71 wide, and column 1 spans int(103.71) = 103 to int(207.43 - 6) = 201.
    const int x = int(column * (width + gap));
    const int y = int(top + row * (height + gap));
    return QRect(x, y, int((column + 1) * (width + gap) - gap) - x, int(height));
}

int TourCalendarGrid::cellAt(const QPoint &point) const
{
    // This checks at most 42 cells and returns -1 for a point in a gap, the header or below the
    // grid.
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
    QColor secondary = text;
    secondary.setAlphaF(0.55f);

    // Weekday titles from the locale's first weekday on.
    painter.setFont(ShellStyle::caption());
    painter.setPen(secondary);
    // The titles follow the locale's first weekday, as TourCalendarView::days does for the dates,
    // so each title sits over its own weekday's column.
    const int first = int(locale.firstDayOfWeek());
    for (int i = 0; i < 7; ++i) {
        // Qt numbers weekdays 1..7. With Sunday (7) first, column 1 gets (7 - 1 + 1) % 7 + 1 = 1,
        // Monday.
        const int weekday = (first - 1 + i) % 7 + 1;
        const QRect cell = cellRect(i);
        // Each title takes its x position from the cell below it in the first row.
        painter.drawText(QRect(cell.left() + cellPadding, 0, cell.width(), headerHeight()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         locale.dayName(weekday, QLocale::ShortFormat));
    }

    QColor selectedFill = palette().color(QPalette::Highlight);
    selectedFill.setAlphaF(0.12f);
    QColor plainFill = text;
    plainFill.setAlphaF(0.035f);
    const QFont dayFont = ShellStyle::font(13);
    const QFont todayFont = ShellStyle::font(13, QFont::Bold);
    const QFont nameFont = ShellStyle::font(10);
    const QFontMetrics nameMetrics(nameFont);

    for (int i = 0; i < m_days.size(); ++i) {
        const QDate day = m_days.at(i);
        const QRect cell = cellRect(i);
        // Days from the neighbouring months are drawn at 40% opacity; m_month is only a month
        // number, so it is compared with day.month().
        painter.setOpacity(day.month() == m_month ? 1.0 : 0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(day == m_selected ? selectedFill : plainFill);
        painter.drawRoundedRect(QRectF(cell), 7, 7);
        // The outline marks the selected cell only while the grid has keyboard focus.
        if (day == m_selected && hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(cell).adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
        }

        const QRect inner = cell.adjusted(cellPadding, cellPadding, -cellPadding, -cellPadding);
        // Today's number is bold; the metrics are taken from whichever font is set, so the names
        // start below the number.
        painter.setFont(day == m_today ? todayFont : dayFont);
        painter.setPen(text);
        const QFontMetrics dayMetrics(painter.font());
        painter.drawText(inner.topLeft() + QPoint(0, dayMetrics.ascent()),
                         locale.toString(day.day()));

        // Without an index, the cells show only their day numbers.
        if (!m_index)
            continue;
        int y = inner.top() + dayMetrics.height() + 5;
        painter.setFont(nameFont);
        painter.setPen(tolvanOrange());
        for (const QString &name : m_index->names(day, namesPerCell)) {
            // Names stop once the next one would pass the cell's bottom, so a short cell shows
            // fewer than namesPerCell.
            if (y + nameMetrics.height() > cell.bottom())
                break;
            painter.drawText(QPoint(inner.left(), y + nameMetrics.ascent()),
                             nameMetrics.elidedText(name, Qt::ElideRight, inner.width()));
            y += nameMetrics.height() + 5;
        }
    }
    painter.setOpacity(1.0);
}

void TourCalendarGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int i = cellAt(event->position().toPoint());
    // A press in a gap or in the header selects nothing.
    if (i >= 0)
        emit dayPressed(m_days.at(i));
}

void TourCalendarGrid::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        // Left and Right follow the reading direction, so in a right-to-left layout Left moves one
        // day later.
        step = layoutDirection() == Qt::RightToLeft ? 1 : -1;
        break;
    case Qt::Key_Right:
        step = layoutDirection() == Qt::RightToLeft ? -1 : 1;
        break;
    case Qt::Key_Up:
        step = -7;
        break;
    case Qt::Key_Down:
        step = 7;
        break;
    default:
        // Other keys go to QWidget's default handling.
        return QWidget::keyPressEvent(event);
    }
    // The arrow keys only ask for a new day. select moves the selection but leaves the shown month
    // as it is, even when the new day falls outside it.
    if (m_selected.isValid())
        emit dayPressed(m_selected.addDays(step));
}

// --- TourCalendarView -----------------------------------------------------------------------

TourCalendarView::TourCalendarView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_month(today()), m_selected(m_month),
      m_monthTitle(ShellStyle::plainLabel({}, this)), m_grid(new TourCalendarGrid(this)),
      m_feedLabel(ShellStyle::plainLabel({}, this)), m_dayTitle(ShellStyle::plainLabel({}, this)),
      m_noEvents(ShellStyle::plainLabel(QStringLiteral("No events on this day."), this)),
      m_dayRows(new QWidget(this)), m_dayRowsLayout(new QVBoxLayout(m_dayRows))
{
    // m_month starts as today's full date, but from then on only its year and month count.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter);

    // The month.
    auto *monthPane = new QWidget(splitter);
    // Neither pane can be collapsed; the month pane keeps at least 560 pixels, and the day pane
    // stays between 280 and 420.
    monthPane->setMinimumWidth(560);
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
    monthColumn->addWidget(m_grid, 1);

    auto *feedRow = new QHBoxLayout;
    feedRow->setSpacing(12);
    auto *feedButton = new QPushButton(QStringLiteral("Calendar Subscription…"), monthPane);
    feedButton->setObjectName(QStringLiteral("calendarSubscription"));
    m_feedLabel->setObjectName(QStringLiteral("feedLink"));
    m_feedLabel->setFont(ShellStyle::caption());
    m_feedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_feedLabel->setWordWrap(true);
    // The feed label is at most two caption lines tall, plus 2 pixels.
    m_feedLabel->setMaximumHeight(QFontMetrics(ShellStyle::caption()).lineSpacing() * 2 + 2);
    // The label stays hidden until a feed address has been fetched.
    m_feedLabel->hide();
    feedRow->addWidget(feedButton, 0, Qt::AlignTop);
    feedRow->addWidget(m_feedLabel, 1);
    monthColumn->addLayout(feedRow);

    // The chosen day.
    auto *dayScroll = new QScrollArea(splitter);
    dayScroll->setFrameShape(QFrame::NoFrame);
    dayScroll->setWidgetResizable(true);
    dayScroll->setMinimumWidth(280);
    dayScroll->setMaximumWidth(420);
    auto *dayPane = new QWidget(dayScroll);
    auto *dayColumn = new QVBoxLayout(dayPane);
    dayColumn->setContentsMargins(24, 24, 24, 24);
    dayColumn->setSpacing(18);
    m_dayTitle->setObjectName(QStringLiteral("dayTitle"));
    m_dayTitle->setFont(ShellStyle::font(17, QFont::Bold));
    m_dayTitle->setWordWrap(true);
    m_noEvents->setObjectName(QStringLiteral("noEvents"));
    ShellStyle::makeSecondary(m_noEvents);
    m_dayRows->setParent(dayPane);
    m_dayRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_dayRowsLayout->setSpacing(6);
    dayColumn->addWidget(m_dayTitle);
    dayColumn->addWidget(m_dayRows);
    dayColumn->addWidget(m_noEvents);
    // The stretch keeps the title and the rows at the top when a day has few events.
    dayColumn->addStretch(1);
    dayScroll->setWidget(dayPane);

    splitter->addWidget(monthPane);
    splitter->addWidget(dayScroll);
    // Extra width goes to the month; the day pane keeps its size.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({800, 330});

    connect(previous, &QPushButton::clicked, this, [this] { move(-1); });
    connect(next, &QPushButton::clicked, this, [this] { move(1); });
    connect(todayButton, &QPushButton::clicked, this, &TourCalendarView::showToday);
    connect(feedButton, &QPushButton::clicked, this, &TourCalendarView::requestFeed);
    // Grid presses and arrow keys both arrive here as a date to select.
    connect(m_grid, &TourCalendarGrid::dayPressed, this, &TourCalendarView::select);
    // Without a store, the calendar shows no events and never refreshes on its own.
    if (m_store)
        connect(m_store, &OploStore::eventsChanged, this, [this] {
            reindex();
            refreshGrid();
            refreshDayPanel();
        });

    // The first fill runs once every member exists, in the same order as the store's signal:
    // index, then grid, then day panel.
    reindex();
    refreshGrid();
    refreshDayPanel();
}

QDate TourCalendarView::today() const
{
    // Today comes from the store's clock when there is a store, taken in local time.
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
    // Changing the month leaves the selection as it is, so the day panel is not rebuilt.
    m_month = TourCalendar::moved(m_month, months);
    refreshGrid();
}

void TourCalendarView::select(const QDate &day)
{
    // Invalid dates, such as a step past the end of QDate's range, are ignored.
    if (!day.isValid())
        return;
    m_selected = day;
    refreshGrid();
    refreshDayPanel();
}

void TourCalendarView::showToday()
{
    // Both the shown month and the selection jump to today.
    m_month = today();
    m_selected = m_month;
    refreshGrid();
    refreshDayPanel();
}

void TourCalendarView::reindex()
{
    // Assigning to the same member keeps its address, so the pointer the grid holds stays valid,
    // and the index now holds its own copy of the events.
    m_index = CalendarIndex(m_store ? m_store->events() : QList<TolvanRecord>());
}

void TourCalendarView::refreshGrid()
{
    const QLocale locale;
    // The month's standalone name followed by the year, such as the March name then "2024".
    m_monthTitle->setText(locale.standaloneMonthName(m_month.month()) + QLatin1Char(' ') +
                          QString::number(m_month.year()));
    // The grid gets only the month number, and it dims the cells whose month differs from it.
    m_grid->setContent(days(), m_month.month(), &m_index, m_selected, today());
}

void TourCalendarView::refreshDayPanel()
{
    m_dayTitle->setText(QLocale().toString(m_selected, QLocale::LongFormat));
    // The old event buttons go, with their layout items, before new ones are built.
    while (QLayoutItem *item = m_dayRowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<TolvanRecord> dayEvents = events(m_selected);
    for (const TolvanRecord &event : dayEvents) {
        auto *button = new EventButton(event, m_dayRows);
        const qint64 id = event.id();
        // The handler captures only the id, and with no store a click does nothing.
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            if (!m_store)
                return;
            m_store->setFocusedEventID(id);
            m_store->setSection(OploSection::events);
        });
        m_dayRowsLayout->addWidget(button);
    }
    // Exactly one of the event rows and the "No events" label is shown.
    m_dayRows->setVisible(!dayEvents.isEmpty());
    m_noEvents->setVisible(dayEvents.isEmpty());
}

void TourCalendarView::requestFeed()
{
    Async::launch(this, fetchFeed());
}

QCoro::Task<> TourCalendarView::fetchFeed()
{
    // Both are guarded because the view or the store may be destroyed while the call is awaited.
    QPointer<TourCalendarView> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    JSONValue reply;
    try {
        reply = co_await store->call(QStringLiteral("calendar-feed"));
    } catch (...) {
        // An error with an empty message raises no alert.
        const QString message = Async::errorMessage(std::current_exception());
        // The alert belongs to the store, so a failure is reported even after the screen left.
        if (store && !message.isEmpty())
            store->setAlert(message);
        co_return;
    }
    // If the view has been destroyed during the await, none of its members are touched.
    if (!self)
        co_return;
    // A reply that is not an object, or whose "url" gives no text, clears the address and hides
    // the label.
    m_feed = reply.isObject() ? reply[QStringLiteral("url")].text() : std::nullopt;
    m_feedLabel->setText(m_feed.value_or(QString()));
    m_feedLabel->setVisible(m_feed.has_value());
}
