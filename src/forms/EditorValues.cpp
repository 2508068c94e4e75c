/*
 * Turns an editor request into flat form values, and turns them back into a JSON payload for one
 * of five record kinds. The constructor reads the request's record, then the request's event, then
 * the given clock. valid checks what the chosen kind needs. payload sends only that kind's
 * members, with times encoded in displayZone. dateKeys ties each kind to the record members
 * holding its start and end, so the same start and end serve events, schedule items, flights and
 * hotels.
 */
#include "forms/EditorValues.h"

#include "forms/FormValues.h"

namespace {

using Kind = EditorRequest::Kind;

struct DateKeys {
    QString start;
    QString end;
};

// Tours carry no times and schedule items only a start, so those keys stay empty, and the
// constructor's parsed treats an empty key as no value.
DateKeys dateKeys(Kind kind)
{
    switch (kind) {
    case Kind::event:
        return {QStringLiteral("event_start"), QStringLiteral("event_end")};
    case Kind::schedule:
        return {QStringLiteral("date_time"), {}};
    case Kind::flight:
        return {QStringLiteral("departure_time"), QStringLiteral("arrival_time")};
    case Kind::hotel:
        return {QStringLiteral("check_in"), QStringLiteral("check_out")};
    case Kind::tour:
        break;
    }
    return {};
}

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

EditorValues::EditorValues(const EditorRequest &request, const QDateTime &clock)
{
    // Times travel with whole seconds; a fraction would keep an end typed equal to the start
    // "before" it.
    const QDateTime now = clock.addMSecs(-clock.time().msec());
    // The zone comes from the event first, then the record, and is America/Santo_Domingo when the
    // request has neither.
    QTimeZone zone;
    if (request.event)
        zone = request.event->timezone();
    else if (request.record)
        zone = request.record->timezone();
    else
        zone = QTimeZone(QByteArrayLiteral("America/Santo_Domingo"));
    timezone = QString::fromLatin1(zone.id());

    // A request without a record reads from an empty one, but parsed returns nothing before
    // reading it.
    const TolvanRecord record = request.record.value_or(TolvanRecord());
    const DateKeys keys = dateKeys(request.kind);
    auto parsed = [&](const QString &key) -> std::optional<QDateTime> {
        if (!request.record || key.isEmpty())
            return std::nullopt;
        return TourDate::parse(record.text(key), zone);
    };

    if (const auto value = parsed(keys.start)) {
        start = *value;
    } else if (request.event) {
        start = request.event->start();
        // An event without a readable start gives the far future; a new line starts now then.
        if (start == TolvanRecord::farFuture())
            start = now;
    } else {
        start = now;
    }
    // Missing times fall back relative to the start: a start of 20:00 gives an end of 22:00,
    // load-in at 12:00 and soundcheck at 15:00, and load-out follows the end at 22:00.
    end = parsed(keys.end).value_or(start.addSecs(7200));
    loadIn = parsed(QStringLiteral("load_in")).value_or(start.addSecs(-28800));
    soundcheck = parsed(QStringLiteral("soundcheck")).value_or(start.addSecs(-18000));
    loadOut = parsed(QStringLiteral("load_out")).value_or(end);

    const qint64 requestEvent = request.event ? request.event->id() : 0;
    // A new record keeps the default texts and clear has-flags, so only its tour and event come
    // from the request.
    if (!request.record) {
        tourID = request.tourID.value_or(0);
        eventID = requestEvent;
        return;
    }
    // Hotels keep name, place and address under their own member names, and hotels and flights
    // keep their notes under notes rather than description.
    const bool hotel = request.kind == Kind::hotel;
    const bool travelOrHotel = hotel || request.kind == Kind::flight;
    name = record.text(hotel ? QStringLiteral("hotel") : QStringLiteral("name"));
    notes = record.text(travelOrHotel ? QStringLiteral("notes") : QStringLiteral("description"));
    status = record.text(QStringLiteral("status"));
    category = record.text(QStringLiteral("category"));
    phone = record.text(QStringLiteral("phone"));
    location = record.text(hotel ? QStringLiteral("city") : QStringLiteral("location"));
    address = record.text(hotel ? QStringLiteral("address") : QStringLiteral("address_address"));
    type = record.text(QStringLiteral("type"), QStringLiteral("event"));
    mode = record.text(QStringLiteral("mode"), QStringLiteral("plane"));
    carrier = record.text(QStringLiteral("airline"));
    reference = record.text(QStringLiteral("flight_number"));
    departure = record.text(QStringLiteral("departure_airport"));
    arrival = record.text(QStringLiteral("arrival_airport"));
    // The record's own tour and event win over the request's, and an absent member falls back to
    // the request, then to 0.
    tourID = record[QStringLiteral("tour_id")].integer().value_or(request.tourID.value_or(0));
    eventID = record[QStringLiteral("event_id")].integer().value_or(requestEvent);
    published = record.flag(QStringLiteral("is_active"));
    completed = record.flag(QStringLiteral("is_completed"));
    checkIn = record.flag(QStringLiteral("check_in"));
    // The has-flags follow whether the text is non-empty, not whether it parses, so an unreadable
    // time still counts as set and is sent as its fallback value.
    hasStart = !keys.start.isEmpty() && !record.text(keys.start).isEmpty();
    hasEnd = !keys.end.isEmpty() && !record.text(keys.end).isEmpty();
    hasLoadIn = !record.text(QStringLiteral("load_in")).isEmpty();
    hasSoundcheck = !record.text(QStringLiteral("soundcheck")).isEmpty();
    hasLoadOut = !record.text(QStringLiteral("load_out")).isEmpty();
}

QTimeZone EditorValues::displayZone() const
{
    return FormValues::knownZone(timezone).value_or(QTimeZone::systemTimeZone());
}

bool EditorValues::valid(const EditorRequest &request) const
{
    // Every kind but tours needs a zone name the database knows.
    if (request.kind != Kind::tour && !FormValues::knownZone(timezone))
        return false;
    // Flights need both airports and no name; every other kind needs a name, and whitespace alone
    // counts as blank.
    if (request.kind == Kind::flight)
        return !blank(departure) && !blank(arrival);
    if (blank(name))
        return false;
    // Only events refuse an end before the start; an end equal to the start passes.
    if (request.kind == Kind::event && end < start)
        return false;
    return true;
}

JSONValue::Object EditorValues::payload(const EditorRequest &request) const
{
    const QTimeZone zone = displayZone();
    auto encoded = [&](const QDateTime &moment) { return JSONValue(TourDate::encode(moment, zone)); };
    // Optional times go out as JSON null when their has-flag is clear, and ids of 0 go out as null
    // as well.
    auto optionalTime = [&](bool set, const QDateTime &moment) {
        return set ? encoded(moment) : JSONValue();
    };
    auto optionalID = [](qint64 id) { return id == 0 ? JSONValue() : JSONValue(id); };

    switch (request.kind) {
    case Kind::tour:
        return {{"name", name}, {"description", notes}, {"status", status}};
    // Events always send start and end, while load-in, soundcheck and load-out depend on their
    // flags.
    case Kind::event:
        return {
            {"name", name},
            {"description", notes},
            {"status", status},
            {"type", type},
            {"location", location},
            {"address_address", address},
            {"event_start", encoded(start)},
            {"event_end", encoded(end)},
            {"timezone", timezone},
            {"tour_id", optionalID(tourID)},
            {"is_active", published},
            {"load_in", optionalTime(hasLoadIn, loadIn)},
            {"soundcheck", optionalTime(hasSoundcheck, soundcheck)},
            {"load_out", optionalTime(hasLoadOut, loadOut)},
        };
    case Kind::schedule:
        // Schedule items prefer the request's event id and otherwise send the stored one, even
        // when it is 0, unlike flights and hotels.
        return {
            {"event_id", JSONValue(request.event ? request.event->id() : eventID)},
            {"name", name},
            {"date_time", encoded(start)},
            {"description", notes},
            {"category", category},
            {"is_completed", completed},
            {"check_in", checkIn},
        };
    case Kind::flight:
        return {
            {"event_id", optionalID(eventID)},
            {"mode", mode},
            {"airline", carrier},
            {"flight_number", reference},
            {"departure_airport", departure},
            {"arrival_airport", arrival},
            {"notes", notes},
            {"departure_time", optionalTime(hasStart, start)},
            {"arrival_time", optionalTime(hasEnd, end)},
        };
    case Kind::hotel:
        return {
            {"event_id", optionalID(eventID)},
            {"hotel", name},
            {"city", location},
            {"address", address},
            {"phone", phone},
            {"notes", notes},
            {"check_in", optionalTime(hasStart, start)},
            {"check_out", optionalTime(hasEnd, end)},
        };
    }
    // Only a kind outside the five reaches here, giving an empty object.
    return {};
}
