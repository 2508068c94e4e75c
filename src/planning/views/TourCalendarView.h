#pragma once

#include "planning/TourCalendar.h"

#include <QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <optional>

class OploStore;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QAbstractItemModel;
class QListView;
class QModelIndex;
class DayEventsModel;

// The month grid: 42 day cells, each with its day number and the names of
// up to three events. Painted in one piece; a click, Return or Space presses a day, the arrow
// keys walk the days, Home and End go to the month's first and last day, Page Up and Page Down
// turn the month.
class QPainter;

class TourCalendarGrid : public QWidget {
    Q_OBJECT
public:
    explicit TourCalendarGrid(QWidget *parent = nullptr);

    void setContent(QList<QDate> days, int displayedMonth, const CalendarIndex *index,
                    QDate selected, QDate today);
    const QList<QDate> &days() const { return m_days; }
    // Where cell i (0..41) is drawn.
    QRect cellRect(int i) const;
    int cellAt(const QPoint &point) const;
    // How many event names cell i shows: up to three, as many as its height holds.
    int namesShown(int i) const;
    // Scrolls the month that holds the grid just far enough to show the chosen day.
    void revealChosenDay();

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

signals:
    void dayPressed(QDate day);
    // An arrow key (Home, End) moved the selection to this day.
    void dayKeyed(QDate day);
    // Page Up or Page Down: the month before or after, as the month buttons.
    void monthKeyed(int months);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A cell's event names in `font` under its day number, in the painter's day font;
    // `behind` is the cell's fill as it shows.
    void drawNames(QPainter &painter, const QDate &day, const QRect &inner, const QRect &cell,
                   const QFont &font, const QColor &behind) const;
    int namesFitting(const QRect &cell, const QFontMetrics &dayMetrics) const;
    // The keyboard's mark goes around the chosen day, not the whole month.
    void markChosenDay();

    QList<QDate> m_days;
    int m_month = 0;
    const CalendarIndex *m_index = nullptr;
    QDate m_selected;
    QDate m_today;
};

// The weekday titles over the grid's columns, kept over the month while its weeks scroll.
class TourCalendarWeekdays : public QWidget {
    Q_OBJECT
public:
    explicit TourCalendarWeekdays(TourCalendarGrid *grid, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<TourCalendarGrid> m_grid;
};

// The Calendar section: the month of the crew's events beside the chosen day's events, and
// the crew's calendar subscription link.
class TourCalendarView : public QWidget {
    Q_OBJECT
public:
    explicit TourCalendarView(OploStore *store, QWidget *parent = nullptr);

    QDate month() const { return m_month; }
    QDate selected() const { return m_selected; }
    const std::optional<QString> &feed() const { return m_feed; }

    // The grid's 42 days for the displayed month.
    QList<QDate> days() const;
    // That day's events, in the store's order.
    QList<TolvanRecord> events(const QDate &day) const;
    // Moves the displayed month; the chosen day stays.
    void move(int months);
    void select(const QDate &day);
    void showToday();
    // Fetches the subscription link (each call sends its own request).
    void requestFeed();

    TourCalendarGrid *grid() const { return m_grid; }
    QScrollArea *monthScroll() const { return m_monthScroll; }
    // The chosen day's events as the side panel lists them.
    QAbstractItemModel *dayEvents() const;
    QListView *dayList() const { return m_dayList; }

private:
    void reindex();
    void refreshGrid();
    void refreshDayPanel();
    void openEvent(const QModelIndex &index);
    QCoro::Task<> fetchFeed();
    QDate today() const;

    QPointer<OploStore> m_store;
    QDate m_month;
    QDate m_selected;
    std::optional<QString> m_feed;
    CalendarIndex m_index;

    QLabel *m_monthTitle;
    QScrollArea *m_monthScroll;
    TourCalendarGrid *m_grid;
    QLabel *m_feedLabel;
    QLabel *m_dayTitle;
    QLabel *m_noEvents;
    DayEventsModel *m_dayEvents;
    QListView *m_dayList = nullptr;
};
