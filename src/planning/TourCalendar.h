#pragma once

#include "core/TolvanRecord.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

// The month grid's arithmetic and the day -> events lookup of the calendar section.
namespace TourCalendar {

// The 42 days of the grid that shows the month of `month`: the first row starts on
// `firstWeekday` (Qt numbering, Monday 1 .. Sunday 7) on or before the 1st.
QList<QDate> days(const QDate &month, Qt::DayOfWeek firstWeekday);

// `month` moved by `count` calendar months (a shorter month clamps the day); unchanged when the
// result cannot be made.
QDate moved(const QDate &month, int count);

} // namespace TourCalendar

// The store's events grouped by the date written at the start of their "event_start" text.
// Built once per change of the event list, so painting the grid looks days up instead of
// walking every event for every cell.
class CalendarIndex {
public:
    CalendarIndex() = default;
    explicit CalendarIndex(const QList<TolvanRecord> &events);

    // That day's events, in the store's order.
    QList<TolvanRecord> events(const QDate &day) const;
    // The first `limit` names of that day's events, in the store's order.
    QStringList names(const QDate &day, int limit) const;

private:
    QList<TolvanRecord> m_events;
    QHash<int, QList<int>> m_byDay; // day as yyyyMMdd -> positions in m_events
};
