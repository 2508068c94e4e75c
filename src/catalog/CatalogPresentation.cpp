// The wording with which the generic workspaces present a kind and its records. Every rule keys
// on the definition's id, compared exactly; a kind no rule names gets the general wording.

#include "catalog/ResourceCatalog.h"

#include "core/TolvanRecord.h"

#include <QHash>

namespace {

// Joins the parts of titles, subtitles and event summaries: for example, "Tour A" and "Leg 2"
// become "Tour A · Leg 2".
const QString separator = QStringLiteral(" · ");
// Joins a flight's airports when it has no title text: "LHR" and "JFK" become "LHR → JFK", and a
// single airport stands alone.
const QString arrow = QStringLiteral(" → ");

// The texts of the named members, in order, without the empty ones. A member's text is its
// JSON text: booleans, objects, arrays, null and missing members contribute nothing.
QStringList memberTexts(const TolvanRecord &record, const QStringList &keys)
{
    QStringList texts;
    for (const QString &key : keys) {
        // A member with no text comes back as an empty string and is skipped below, so it adds no
        // separator.
        const QString text = record[key].text().value_or(QString());
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// The list is taken by value, so dropping its empty parts leaves the caller's list untouched.
// {"Show", "", "Berlin"} becomes "Show · Berlin", with no doubled separator.
QString joined(QStringList parts)
{
    parts.removeAll(QString());
    return parts.join(separator);
}

QString capitalizedFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Keep a surrogate pair together so a character outside the basic plane is cased whole.
    const qsizetype length = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    // Only the first character is upper-cased: "equipment item" becomes "Equipment item", and an
    // empty text is returned as it is.
    return text.left(length).toUpper() + text.mid(length);
}

} // namespace

// Gives the singular noun for a kind. A listed id gets its noun from the table, for example
// "item-packs" gives "case". Any other id gets the lower-cased title, so a title "Set Lists" would
// give "set lists".
QString ResourceDefinition::singular() const
{
    static const QHash<QString, QString> nouns = {
        {QStringLiteral("events"), QStringLiteral("event")},
        {QStringLiteral("tours"), QStringLiteral("tour")},
        {QStringLiteral("venues"), QStringLiteral("venue")},
        {QStringLiteral("schedules"), QStringLiteral("schedule entry")},
        {QStringLiteral("event-tasks"), QStringLiteral("task")},
        {QStringLiteral("event-cues"), QStringLiteral("show cue")},
        {QStringLiteral("flights"), QStringLiteral("journey")},
        {QStringLiteral("hotels"), QStringLiteral("hotel")},
        {QStringLiteral("room-lists"), QStringLiteral("room assignment")},
        {QStringLiteral("items"), QStringLiteral("equipment item")},
        {QStringLiteral("item-packs"), QStringLiteral("case")},
        {QStringLiteral("item-categories"), QStringLiteral("gear category")},
        {QStringLiteral("item-check-in-outs"), QStringLiteral("gear movement")},
        {QStringLiteral("event-item-lines"), QStringLiteral("equipment assignment")},
        {QStringLiteral("files"), QStringLiteral("document")},
        {QStringLiteral("tracks"), QStringLiteral("song")},
        {QStringLiteral("music-sheets"), QStringLiteral("chart")},
        {QStringLiteral("set-lists"), QStringLiteral("set list")},
        {QStringLiteral("finances"), QStringLiteral("finance entry")},
        {QStringLiteral("payrolls"), QStringLiteral("payroll")},
        {QStringLiteral("messages"), QStringLiteral("message")},
        {QStringLiteral("notifications"), QStringLiteral("notice")},
        {QStringLiteral("emails"), QStringLiteral("email template")},
        {QStringLiteral("tags"), QStringLiteral("tag")},
        {QStringLiteral("users"), QStringLiteral("user")},
        {QStringLiteral("expenses"), QStringLiteral("expense")},
        {QStringLiteral("tour-legs"), QStringLiteral("tour leg")},
        {QStringLiteral("flight-connections"), QStringLiteral("connection")},
        {QStringLiteral("payroll-lines"), QStringLiteral("pay line")},
        {QStringLiteral("payroll-payments"), QStringLiteral("payment")},
        {QStringLiteral("set-list-notes"), QStringLiteral("running order note")},
        {QStringLiteral("roles"), QStringLiteral("role")},
        {QStringLiteral("permissions"), QStringLiteral("permission")},
    };
    const auto found = nouns.constFind(id);
    return found != nouns.constEnd() ? *found : title.toLower();
}

QString ResourceDefinition::guide() const
{
    // Each rule matches one id exactly; every other kind gets the general sentence at the end.
    if (id == u"events")
        return QStringLiteral(
            "Choose an event to view its details, edit it, or manage its schedule and crew.");
    if (id == u"tours")
        return QStringLiteral("Keep the dates, people and equipment for each tour together.");
    if (id == u"items")
        return QStringLiteral(
            "Manage individual equipment items and quantities. Cases live in Cases & Packs.");
    if (id == u"item-packs")
        return QStringLiteral("Name each case, then add a description and its scannable code.");
    return QStringLiteral("Choose an entry to view or edit it. Use Create to add a new one.");
}

// Eight kinds have hand-picked sections, listed in the order the form shows them. All other kinds
// get one generated section.
QList<ManagerFormSection> ResourceDefinition::formSections() const
{
    using S = ManagerFormSection;
    if (id == u"events")
        return {
            S{QStringLiteral("Event"), {"name", "type", "tour_id", "is_active"}},
            S{QStringLiteral("When and where"),
              {"event_start", "event_end", "timezone", "venue_id", "location", "address_address"}},
            S{QStringLiteral("Notes"), {"description"}}};
    if (id == u"tours")
        return {S{QStringLiteral("Tour"), {"name", "status", "description"}}};
    if (id == u"venues")
        return {S{QStringLiteral("Venue"),
                  {"name", "address", "timezone", "type", "phone", "website"}}};
    if (id == u"schedules")
        return {S{QStringLiteral("Schedule entry"),
                  {"event_id", "name", "date_time", "description", "check_in"}}};
    if (id == u"flights")
        return {
            S{QStringLiteral("Journey"),
              {"mode", "event_id", "airline", "flight_number", "departure_airport",
               "arrival_airport"}},
            S{QStringLiteral("Times and people"), {"departure_time", "arrival_time", "users_id"}},
            S{QStringLiteral("Booking"), {"booking_reference", "notes"}}};
    if (id == u"hotels")
        return {S{QStringLiteral("Hotel"), {"hotel", "event_id", "city", "address", "phone"}},
                S{QStringLiteral("Stay"), {"check_in", "check_out", "notes"}}};
    if (id == u"item-packs")
        return {S{QStringLiteral("Case"), {"name", "notes", "code", "kind"}}};
    if (id == u"items")
        return {S{
            QStringLiteral("Equipment"),
            {"name", "description", "code", "item_category_id", "quantity", "unit", "is_active"}}};

    // Any other kind: one section with the required fields and the usual headline fields.
    static const QStringList wellKnown = {"name",  "title",    "description", "text",
                                          "notes", "event_id", "date_time"};
    // Keys keep the order of the definition's fields. A kind with no required and no well-known
    // fields gets a "Details" section with no keys.
    QStringList keys;
    for (const ResourceField &field : fields) {
        if (field.required || wellKnown.contains(field.key))
            keys.append(field.key);
    }
    return {S{QStringLiteral("Details"), keys}};
}

// A "name" field is titled from the singular noun, so item-packs shows "Case name" and events show
// "Event name". The "is_active" field reads "Visible to the crew" only for events. Other keys use
// the table below, or the catalogue's own label when the table lacks them.
QString ResourceDefinition::fieldTitle(const ResourceField &field) const
{
    if (field.key == u"name")
        return capitalizedFirst(singular()) + QStringLiteral(" name");
    if (field.key == u"is_active")
        return id == u"events" ? QStringLiteral("Visible to the crew") : QStringLiteral("Active");

    static const QHash<QString, QString> titles = {
        {QStringLiteral("timezone"), QStringLiteral("Time zone")},
        {QStringLiteral("event_start"), QStringLiteral("Starts")},
        {QStringLiteral("event_end"), QStringLiteral("Ends")},
        {QStringLiteral("notes"), QStringLiteral("Description / notes")},
        {QStringLiteral("tour_leg_id"), QStringLiteral("Part of tour")},
        {QStringLiteral("hero_image"), QStringLiteral("Banner image link")},
        {QStringLiteral("thumbnail"), QStringLiteral("Thumbnail")},
        {QStringLiteral("metadata"), QStringLiteral("Additional stored details")},
        {QStringLiteral("multi_city"), QStringLiteral("Multiple stops")},
        {QStringLiteral("event_url"), QStringLiteral("Event website")},
        {QStringLiteral("purchase_url"), QStringLiteral("Ticket link")},
    };
    // The catalogue's label is the default for any key the table does not rename.
    return titles.value(field.key, field.label);
}

// Help that depends on the kind is checked first. The "code" help applies to every kind, and
// std::nullopt means the field shows no help.
std::optional<QString> ResourceDefinition::fieldHelp(const QString &key) const
{
    if (id == u"events") {
        if (key == u"is_active")
            return QStringLiteral(
                "Off means draft. Turn this on when the event is ready for your crew to see.");
        if (key == u"timezone")
            return QStringLiteral(
                "Use the venue’s time zone. All times on this form belong to that location.");
        if (key == u"tour_id")
            return QStringLiteral("Optional. An event can also stand on its own.");
        if (key == u"venue_id")
            return QStringLiteral(
                "Choosing a saved venue fills in its name, address and time zone.");
    }
    if (id == u"item-packs") {
        if (key == u"name")
            return QStringLiteral("Use the short label on the case, such as A1 or LX-1.");
        if (key == u"notes")
            return QStringLiteral("Describe what’s inside, such as RF or Consola.");
    }
    // This is reached for any kind, so item-packs and items both get this text for their code
    // field.
    if (key == u"code")
        return QStringLiteral("The code you type or scan to find this item.");
    return std::nullopt;
}

// Tries the title members first, then, for flights only, the airports, and finally a placeholder
// built from the singular noun, such as "Unnamed hotel".
QString ResourceDefinition::titleOf(const TolvanRecord &record) const
{
    const QStringList texts = memberTexts(record, titleKeys);
    if (!texts.isEmpty())
        return texts.join(separator);
    if (id == u"flights") {
        const QStringList airports = memberTexts(
            record, {QStringLiteral("departure_airport"), QStringLiteral("arrival_airport")});
        if (!airports.isEmpty())
            return airports.join(arrow);
    }
    return QStringLiteral("Unnamed ") + singular();
}

QString ResourceDefinition::subtitleOf(const TolvanRecord &record) const
{
    // This is empty when none of the subtitle members has text.
    return memberTexts(record, subtitleKeys).join(separator);
}

QString ResourceDefinition::summaryOf(const TolvanRecord &record) const
{
    // Kinds other than events use their subtitle. Events are summarised from the start the record
    // itself gives.
    if (id != u"events")
        return subtitleOf(record);
    return summaryOf(record, record.eventStart());
}

// This overload reads no start from the record; it uses the one passed in. Any kind other than
// events still gets its subtitle.
QString ResourceDefinition::summaryOf(const TolvanRecord &record, const EventStart &start) const
{
    if (id != u"events")
        return subtitleOf(record);
    // An event whose start cannot be read sorts last under a far-future stand-in date; that
    // stand-in is not a real date, so it is left out rather than shown.
    const QString when = start.known ? TourDate::display(start.start, start.zone,
                                                         QStringLiteral("EEE, d MMM yyyy · h:mm a"))
                                     : QString();
    // Empty parts drop out, so an event with an unknown start, the kind label "Show", no location
    // and the flag off reads "Show · Draft". The last part is always present, because the flag
    // always picks one of two texts.
    return joined({record.kindLabel(), when, record.text(QStringLiteral("location")),
                   record.flag(QStringLiteral("is_active")) ? QStringLiteral("Visible to crew")
                                                            : QStringLiteral("Draft")});
}

QString ResourceDefinition::deletionEffect() const
{
    if (id == u"tours")
        return QStringLiteral("The tour will be removed. Its events stay in Events and will no "
                              "longer belong to this tour.");
    if (id == u"events")
        return QStringLiteral(
            "The event and its uploaded attachment will be removed from your crew’s workspace.");
    // Every kind other than tours and events gets this generic sentence built from its noun, such
    // as "This hotel will be removed from your crew’s shared workspace."
    return QStringLiteral("This ") + singular() +
           QStringLiteral(" will be removed from your crew’s shared workspace.");
}
