/*
 * Builds the sample records for preview mode. The fixed records live in function-local statics
 * that are made on first call and shared after that. Events and schedules are built fresh on each
 * call, with their times placed by wallClock in the sample zone or in the event's own zone. The
 * events take their names from the first sample tour and point at it with tour_id 1.
 */
#include "preview/PreviewData.h"

namespace {

TolvanRecord record(JSONValue::Object fields)
{
    return TolvanRecord(std::move(fields));
}

// True only when the moment exists and, shown in `zone`, has exactly the requested date and time;
// wallClock uses this to tell a real time from one the zone skipped.
bool readsAs(const QDateTime &moment, const QDate &day, const QTime &time, const QTimeZone &zone)
{
    if (!moment.isValid())
        return false;
    const QDateTime local = moment.toTimeZone(zone);
    return local.date() == day && local.time() == time;
}

} // namespace

namespace PreviewData {

QTimeZone sampleZone()
{
    return QTimeZone(QByteArrayLiteral("America/Santo_Domingo"));
}

QDateTime wallClock(const QDate &day, const QTime &time, const QTimeZone &zone)
{
    const QDateTime exact(day, time, zone);
    if (readsAs(exact, day, time, zone))
        return exact;
    // The clock skipped this time (a daylight-saving gap): the first minute after it that the
    // clock shows on that day.
    for (int minutes = 1; minutes < 24 * 60; ++minutes) {
        const QTime later = time.addSecs(minutes * 60);
        // QTime::addSecs wraps past midnight, so a smaller time means the day is used up; in that
        // case the moment as first constructed is returned.
        if (later < time)
            break;
        const QDateTime candidate(day, later, zone);
        if (readsAs(candidate, day, later, zone))
            return candidate;
    }
    return exact;
}

const TolvanRecord &user()
{
    static const TolvanRecord value = record({
        {QStringLiteral("id"), 1},
        {QStringLiteral("name"), QStringLiteral("Tour Manager")},
        {QStringLiteral("email"), QStringLiteral("tour.manager@preview.tolvan.example")},
    });
    return value;
}

const TolvanRecord &team()
{
    // user_id 1 ties the crew to the sample user.
    static const TolvanRecord value = record({
        {QStringLiteral("id"), 1},
        {QStringLiteral("user_id"), 1},
        {QStringLiteral("name"), QStringLiteral("Tolvan Preview Crew")},
    });
    return value;
}

const QList<TolvanRecord> &tours()
{
    static const QList<TolvanRecord> value = {record({
        {QStringLiteral("id"), 1},
        {QStringLiteral("name"), QStringLiteral("Autumn Tour")},
        {QStringLiteral("status"), QStringLiteral("active")},
        {QStringLiteral("description"),
         QStringLiteral("A sample touring workspace. Sign in to work with your real tours.")},
    })};
    return value;
}

const QList<TolvanRecord> &members()
{
    // Built once by an immediately called lambda; member 1 carries the sample user's name and is
    // the owner.
    static const QList<TolvanRecord> value = [] {
        struct Row {
            int id;
            const char *name;
            const char *role;
            const char *label;
        };
        const Row rows[] = {
            {1, "Tour Manager", "owner", "Owner"},
            {2, "Production Manager", "admin", "Administrator"},
            {3, "Stage Manager", "crewmember", "Crew Member"},
        };
        QList<TolvanRecord> list;
        for (const Row &row : rows) {
            list.append(record({
                {QStringLiteral("id"), row.id},
                {QStringLiteral("name"), QString::fromUtf8(row.name)},
                {QStringLiteral("role"), QString::fromUtf8(row.role)},
                {QStringLiteral("role_label"), QString::fromUtf8(row.label)},
            }));
        }
        return list;
    }();
    return value;
}

const QList<TolvanRecord> &flights()
{
    // The coach journey is kept in the flights list, with mode marking it as a coach.
    static const QList<TolvanRecord> value = {record({
        {QStringLiteral("id"), 1},
        {QStringLiteral("mode"), QStringLiteral("coach")},
        {QStringLiteral("airline"), QStringLiteral("Tour coach")},
        {QStringLiteral("departure_airport"), QStringLiteral("Santo Domingo")},
        {QStringLiteral("arrival_airport"), QStringLiteral("Santiago")},
        {QStringLiteral("notes"), QStringLiteral("Crew lobby call at 09:00")},
    })};
    return value;
}

const QList<TolvanRecord> &hotels()
{
    static const QList<TolvanRecord> value = {record({
        {QStringLiteral("id"), 1},
        {QStringLiteral("hotel"), QStringLiteral("Crew Hotel")},
        {QStringLiteral("city"), QStringLiteral("Santo Domingo")},
        {QStringLiteral("notes"),
         QString::fromUtf8("Sample accommodation \u2014 sign in for real bookings")},
    })};
    return value;
}

QList<TolvanRecord> events(const QDateTime &now)
{
    struct Row {
        const char *city;
        const char *venue;
        double latitude;
        double longitude;
    };
    const Row rows[] = {
        {"Santo Domingo", "Teatro Nacional", 18.47, -69.91},
        {"Santiago", "Gran Arena", 19.46, -70.7},
        {"Punta Cana", "Blue Stage", 18.58, -68.39},
    };
    const QTimeZone zone = sampleZone();
    // Each event name joins the first tour's name and the city, such as "Autumn Tour · Santiago".
    const QString tourName = tours().first().text(QStringLiteral("name"));
    // The day is taken in the sample zone, so the first event falls on today's date there even
    // when `now` shows another date in its own zone.
    const QDate today = now.toTimeZone(zone).date();

    QList<TolvanRecord> list;
    int index = 0;
    for (const Row &row : rows) {
        // Event i starts 3 × i days later, so the third row lands six days after today, at 20:00
        // or at the first existing time after it.
        const QDateTime start = wallClock(today.addDays(3 * index), QTime(20, 0), zone);
        // The end is two hours of elapsed time after the start, so across a clock change its
        // wall-clock time is not 22:00.
        const QDateTime end = start.addSecs(7200);
        const QString city = QString::fromUtf8(row.city);
        list.append(record({
            {QStringLiteral("id"), index + 1},
            {QStringLiteral("tour_id"), 1},
            {QStringLiteral("name"), tourName + QString::fromUtf8(" \u00b7 ") + city},
            {QStringLiteral("address_latitude"), row.latitude},
            {QStringLiteral("address_longitude"), row.longitude},
            {QStringLiteral("location"), QString::fromUtf8(row.venue)},
            {QStringLiteral("address_address"), city},
            {QStringLiteral("event_start"), TourDate::encode(start, zone)},
            {QStringLiteral("event_end"), TourDate::encode(end, zone)},
            {QStringLiteral("type"), QStringLiteral("event")},
            {QStringLiteral("is_active"), true},
            {QStringLiteral("status"), QStringLiteral("confirmed")},
            {QStringLiteral("timezone"), QStringLiteral("America/Santo_Domingo")},
            {QStringLiteral("description"),
             QString::fromUtf8("Load-in, soundcheck, doors, and show \u2014 one shared schedule.")},
        }));
        ++index;
    }
    return list;
}

QList<TolvanRecord> schedule(const TolvanRecord &event)
{
    struct Row {
        const char *name;
        int hour;
    };
    const Row rows[] = {{"Load-in", 9}, {"Soundcheck", 15}, {"Doors", 19}, {"Show", 20}};
    const qint64 eventID = event.id();
    const QTimeZone zone = event.timezone();
    // The day is the start's date in the event's own zone, which can differ from its date
    // elsewhere.
    const QDate day = event.start().toTimeZone(zone).date();

    QList<TolvanRecord> list;
    qint64 index = 0;
    for (const Row &row : rows) {
        const QDateTime moment = wallClock(day, QTime(row.hour, 0), zone);
        list.append(record({
            {QStringLiteral("id"), eventID * 100 + index},
            {QStringLiteral("event_id"), eventID},
            {QStringLiteral("name"), QString::fromUtf8(row.name)},
            {QStringLiteral("date_time"), TourDate::encode(moment, zone)},
            {QStringLiteral("is_completed"), false},
        }));
        ++index;
    }
    return list;
}

} // namespace PreviewData
