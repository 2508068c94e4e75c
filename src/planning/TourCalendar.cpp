/*
 * Builds the dates of a six-week month grid, steps the shown month, and indexes events by the day
 * their "event_start" text names. CalendarIndex copies the event list once and maps each day, as a
 * yyyyMMdd integer, to positions in that copy. The events and names of a cell are then one hash
 * lookup plus that day's own entries.
 */
#include "planning/TourCalendar.h"

#include <optional>

namespace TourCalendar {

QList<QDate> days(const QDate &month, Qt::DayOfWeek firstWeekday)
{
    QList<QDate> result;
    if (!month.isValid())
        return result;
    const QDate first(month.year(), month.month(), 1);
    // This is the number of days to go back from the 1st. A month starting on Wednesday (3) in a
    // Monday-first grid gives (3 - 1 + 7) % 7 = 2, so the grid opens on the Monday two days
    // earlier.
    const int offset = (first.dayOfWeek() - int(firstWeekday) + 7) % 7;
    result.reserve(42);
    for (int i = 0; i < 42; ++i) {
        // Dates beyond QDate's range are skipped, so a grid at either end of the calendar holds
        // fewer than 42 days.
        const QDate day = first.addDays(i - offset);
        if (day.isValid())
            result.append(day);
    }
    return result;
}

QDate moved(const QDate &month, int count)
{
    const QDate result = month.addMonths(count);
    // An invalid month, or one moved out of range, comes back unchanged.
    return result.isValid() ? result : month;
}

} // namespace TourCalendar

namespace {

// The day a text beginning "yyyy-MM-dd" names, as yyyyMMdd; none for any other text. A day's
// events are those whose start begins with its ISO date, so nothing else can match a day.
std::optional<int> dayNumber(QStringView text)
{
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    int number = 0;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number = number * 10 + (c - u'0');
    }
    return number;
}

std::optional<int> dayNumber(const QDate &day)
{
    // Years outside 0..9999 have no four-digit form, so no event text can match them.
    if (day.year() < 0 || day.year() > 9999)
        return std::nullopt;
    // For example, 5 March 2024 gives 2024 * 10000 + 3 * 100 + 5 = 20240305, the same number as
    // the text "2024-03-05...".
    return day.year() * 10000 + day.month() * 100 + day.day();
}

} // namespace

CalendarIndex::CalendarIndex(const QList<TolvanRecord> &events) : m_events(events)
{
    const QString key = QStringLiteral("event_start");
    for (int i = 0; i < m_events.size(); ++i) {
        const auto found = m_events.at(i).fields.constFind(key);
        // An event with no start, or with a start that is not text, belongs to no day.
        if (found == m_events.at(i).fields.cend() || !found->isString())
            continue;
        if (const auto day = dayNumber(found->stringValue()))
            m_byDay[*day].append(i);
    }
}

QList<TolvanRecord> CalendarIndex::events(const QDate &day) const
{
    QList<TolvanRecord> result;
    const auto number = dayNumber(day);
    const auto found = number ? m_byDay.constFind(*number) : m_byDay.constEnd();
    if (found == m_byDay.constEnd())
        return result;
    for (int position : *found)
        result.append(m_events.at(position));
    return result;
}

QStringList CalendarIndex::names(const QDate &day, int limit) const
{
    QStringList result;
    const auto number = dayNumber(day);
    const auto found = number ? m_byDay.constFind(*number) : m_byDay.constEnd();
    if (found == m_byDay.constEnd())
        return result;
    for (int position : *found) {
        // A limit of zero or less gives no names.
        if (result.size() >= limit)
            break;
        result.append(m_events.at(position).text(QStringLiteral("name")));
    }
    return result;
}
