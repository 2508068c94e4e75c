#include "planning/TourCalendar.h"

namespace TourCalendar {

QList<QDate> days(const QDate &month, Qt::DayOfWeek firstWeekday)
{
    QList<QDate> result;
    if (!month.isValid())
        return result;
    const QDate first(month.year(), month.month(), 1);
    const int offset = (first.dayOfWeek() - int(firstWeekday) + 7) % 7;
    result.reserve(42);
    for (int i = 0; i < 42; ++i) {
        const QDate day = first.addDays(i - offset);
        if (day.isValid())
            result.append(day);
    }
    return result;
}

QString dayKey(const QDate &day)
{
    return day.toString(Qt::ISODate);
}

QDate moved(const QDate &month, int count)
{
    const QDate result = month.addMonths(count);
    return result.isValid() ? result : month;
}

} // namespace TourCalendar

CalendarIndex::CalendarIndex(const QList<TolvanRecord> &events) : m_events(events)
{
    for (int i = 0; i < m_events.size(); ++i) {
        const QString start =
            m_events.at(i)[QStringLiteral("event_start")].text().value_or(QString());
        // A day key is ten characters, so "begins with the key" is "its first ten are the key".
        if (start.size() >= 10)
            m_byDay[start.left(10)].append(i);
    }
}

QList<TolvanRecord> CalendarIndex::events(const QDate &day) const
{
    QList<TolvanRecord> result;
    const auto found = m_byDay.constFind(TourCalendar::dayKey(day));
    if (found == m_byDay.constEnd())
        return result;
    for (int position : *found)
        result.append(m_events.at(position));
    return result;
}

QStringList CalendarIndex::names(const QDate &day, int limit) const
{
    QStringList result;
    const auto found = m_byDay.constFind(TourCalendar::dayKey(day));
    if (found == m_byDay.constEnd())
        return result;
    for (int position : *found) {
        if (result.size() >= limit)
            break;
        result.append(m_events.at(position).text(QStringLiteral("name")));
    }
    return result;
}
