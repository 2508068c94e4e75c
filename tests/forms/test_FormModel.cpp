/*
 * Exercises the resource form model, the quick editor values and the choice list model against
 * bundled and synthetic catalogue definitions. Each form is built from a ResourceEditing plus a
 * fixed current instant and a home zone, so its defaults can be checked exactly. Store-backed
 * cases pair a SignedInStore with a scripted transport whose replies the tests set up and whose
 * request log they inspect. Asynchronous loads and saves are driven to completion with awaitSync
 * before any assertion. A save made before loadOptions is refused, so most store cases load
 * options first.
 */
#include "FormFixture.h"

#include "forms/ChoiceListModel.h"
#include "forms/EditorValues.h"
#include "forms/FormValues.h"
#include "forms/ResourceFormModel.h"
#include "support/AwaitSync.h"
#include "workflow/SignedInStore.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace FormFixture;

namespace {

// Every form built here sees 10:00 UTC on 2025-06-01 as now and Berlin as its home zone; the
// caller owns the returned object unless a QObject parent is given.
ResourceFormModel *newForm(const ResourceDefinition &definition, JSONValue::Object preset = {},
                           std::optional<TolvanRecord> record = std::nullopt,
                           QObject *parent = nullptr)
{
    return new ResourceFormModel(ResourceEditing(definition, std::move(record), std::move(preset)),
                                 utc("2025-06-01T10:00:00"), QTimeZone("Europe/Berlin"), parent);
}

// Wraps the rows through SignedInStore::page so a scripted GET reply has the shape of a list
// response.
JSONValue page(const char *rows)
{
    return SignedInStore::page(json(rows).arrayValue());
}

} // namespace

// Each private slot is one test; a slot with a _data twin runs once per row added there.
class FormModelTest : public QObject {
    Q_OBJECT
private slots:
    // Now is 19:30 UTC, which is 21:30 in Berlin on summer time (UTC+2); each row gives the preset
    // and the expected zone, start and end, the end falling two hours after the start unless the
    // preset supplies one.
    void newEventDefaults_data()
    {
        QTest::addColumn<QByteArray>("preset");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // 2025-06-01 19:30 UTC is 21:30 in Berlin: 20:00 has passed and is still used.
        QTest::newRow("empty preset") << QByteArray("{}") << "Europe/Berlin"
                                      << "2025-06-01 20:00:00" << "2025-06-01 22:00:00";
        // A preset start is kept, and the default end still follows it by two hours.
        QTest::newRow("preset start") << QByteArray("{\"event_start\":\"2025-06-01 18:00:00\"}")
                                      << "Europe/Berlin" << "2025-06-01 18:00:00"
                                      << "2025-06-01 20:00:00";
        // Tokyo is already on the 2nd.
        QTest::newRow("preset zone") << QByteArray("{\"timezone\":\"Asia/Tokyo\"}") << "Asia/Tokyo"
                                     << "2025-06-02 20:00:00" << "2025-06-02 22:00:00";
        // An unreadable zone id is stored as given, while the default times come out the same as
        // in the Berlin row.
        QTest::newRow("unknown zone") << QByteArray("{\"timezone\":\"Mars/Base\"}") << "Mars/Base"
                                      << "2025-06-01 20:00:00" << "2025-06-01 22:00:00";
        // A preset end is kept even though it lies a month before the default start.
        QTest::newRow("preset end kept") << QByteArray("{\"event_end\":\"2025-05-01 10:00:00\"}")
                                         << "Europe/Berlin" << "2025-06-01 20:00:00"
                                         << "2025-05-01 10:00:00";
    }
    void newEventDefaults()
    {
        QFETCH(QByteArray, preset);
        QFETCH(QString, zone);
        QFETCH(QString, start);
        QFETCH(QString, end);
        // Built on the stack with the row's preset and 19:30 UTC as now.
        ResourceFormModel form(ResourceEditing(catalogue("events"), std::nullopt,
                                               JSONValue::decode(preset).objectValue()),
                               utc("2025-06-01T19:30:00"), QTimeZone("Europe/Berlin"));
        QCOMPARE(form.value("timezone"), JSONValue(zone));
        QCOMPARE(form.value("event_start"), JSONValue(start));
        QCOMPARE(form.value("event_end"), JSONValue(end));
        QCOMPARE(form.value("is_active"), JSONValue(false));
        QCOMPARE(form.value("type"), JSONValue("event")); // first option of a required choice
        // Values the form fills in by default do not count as changes.
        QVERIFY(!form.hasChanges());
        // The operation key is 36 characters long and already uppercase.
        QCOMPARE(form.operationKey().size(), 36);
        QCOMPARE(form.operationKey(), form.operationKey().toUpper());
    }

    // A day whose 20:00 is skipped by the clock change starts at the first moment after it.
    void defaultStartInClockGap()
    {
        // A POSIX-style rule: CET at UTC+1 with summer time beginning at 20:00 local on the last
        // Sunday of March, so on 2025-03-30 local clocks jump from 20:00 straight to 21:00.
        const QTimeZone springAt20(QByteArrayLiteral("CET-1CEST,M3.5.0/20,M10.5.0/3"));
        QVERIFY(springAt20.isValid());
        ResourceFormModel form(ResourceEditing(catalogue("events")), utc("2025-03-30T10:00:00"),
                               springAt20);
        // 21:00 is the first local moment after the gap, and the end still comes two hours later.
        QCOMPARE(form.value("event_start"), JSONValue("2025-03-30 21:00:00"));
        QCOMPARE(form.value("event_end"), JSONValue("2025-03-30 23:00:00"));
        // The helper maps 20:00 on that day to 21:00 summer time, which is 19:00 UTC.
        const QDateTime start = FormValues::firstMomentAt(QDate(2025, 3, 30), QTime(20, 0), springAt20);
        QCOMPARE(start.toUTC(), utc("2025-03-30T19:00:00"));
    }

    void otherDefaults()
    {
        // The kind covers the default rules the checks below expect: an is_active flag starts on,
        // other booleans off, a required choice takes its first option, a required date gets a
        // value on today's date, and an optional date gets none.
        const ResourceDefinition things = kind("things", R"([
            {"key":"name","label":"Name","kind":"text","required":true,"options":[]},
            {"key":"is_active","label":"Active","kind":"boolean","required":false,"options":[]},
            {"key":"urgent","label":"Urgent","kind":"boolean","required":false,"options":[]},
            {"key":"stage","label":"Stage","kind":"choice","required":true,
             "options":[{"value":"draft","label":"Draft"},{"value":"live","label":"Live"}]},
            {"key":"due","label":"Due","kind":"date","required":true,"options":[]},
            {"key":"later","label":"Later","kind":"date","required":false,"options":[]}])");
        std::unique_ptr<ResourceFormModel> form(newForm(things));
        QCOMPARE(form->value("is_active"), JSONValue(true));
        QCOMPARE(form->value("urgent"), JSONValue(false));
        QCOMPARE(form->value("stage"), JSONValue("draft"));
        QCOMPARE(form->value("due"), JSONValue("2025-06-01 12:00:00"));
        // An optional date stays absent from values() rather than being set to null.
        QVERIFY(!form->values().contains("later"));
        // A preset choice value wins over the first-option default.
        form.reset(newForm(things, {{"stage", "live"}}));
        QCOMPARE(form->value("stage"), JSONValue("live"));
        // An existing record gets no defaults.
        form.reset(newForm(things, {}, TolvanRecord(json(R"({"id":4,"name":"A"})").objectValue())));
        // values() holds exactly the record, with nothing added.
        QCOMPARE(form->values(), json(R"({"id":4,"name":"A"})").objectValue());
        // A file alone is a change.
        form->chooseFile("doc", LocalUpload{"a.pdf", "application/pdf", "x"});
        QVERIFY(form->hasChanges());
    }

    void extraFieldsAndZone()
    {
        // A preset key counts as handled even when its value is null, so it is not offered as an
        // extra field.
        std::unique_ptr<ResourceFormModel> form(newForm(catalogue("events"), {{"meals", JSONValue()}}));
        QStringList extras;
        // extraFields leaves out preset keys and fields a section already shows, as the checks
        // below require.
        for (const ResourceField &field : form->extraFields())
            extras.append(field.key);
        QVERIFY(extras.contains("load_in"));
        QVERIFY(!extras.contains("meals"));    // preset
        QVERIFY(!extras.contains("location")); // in a section
        // A schedule follows the zone of its event once the events have loaded.
        SignedInStore::Setup setup;
        setup.events = json(R"([{"id":12,"name":"Gig","timezone":"Asia/Tokyo"}])").arrayValue();
        SignedInStore signedIn(setup);
        std::unique_ptr<ResourceFormModel> schedule(newForm(catalogue("schedules"), {{"event_id", 12}}));
        // Until the events are loaded, zone() reports the system time zone.
        QCOMPARE(schedule->zone(), QTimeZone::systemTimeZone());
        // Loading options reads the cached event 12 and the form adopts its zone.
        awaitSync(schedule->loadOptions(signedIn.store.get()));
        QCOMPARE(schedule->zone().id(), QByteArray("Asia/Tokyo"));
    }

    void issues_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("value"); // JSON; "-" for no value
        QTest::addColumn<QStringList>("messages");
        // Each template defines a single field keyed x, varying only kind, requirement and label;
        // messages use the label, lowercased inside a sentence.
        const QByteArray text = R"({"key":"x","label":"Label","kind":"text","required":true,"options":[]})";
        const QByteArray number = R"({"key":"x","label":"Amount","kind":"number","required":false,"options":[]})";
        const QByteArray requiredNumber = R"({"key":"x","label":"Amount","kind":"number","required":true,"options":[]})";
        const QByteArray date = R"({"key":"x","label":"When","kind":"date","required":false,"options":[]})";
        const QByteArray reference = R"({"key":"x","label":"Venue","kind":"reference","required":true,"reference":"venues","options":[]})";
        const QByteArray many = R"({"key":"x","label":"People","kind":"multiReference","required":true,"options":[]})";
        const QByteArray structured = R"({"key":"x","label":"Extra","kind":"structured","required":true,"options":[]})";
        const QByteArray flag = R"({"key":"x","label":"Flag","kind":"boolean","required":true,"options":[]})";
        const QStringList none;
        // Whitespace, a newline included, counts as blank.
        QTest::newRow("blank text") << text << QByteArray("\"  \\n\"") << QStringList{"Add label."};
        QTest::newRow("filled text") << text << QByteArray("\"x\"") << none;
        QTest::newRow("missing text") << text << QByteArray("-") << QStringList{"Add label."};
        const QStringList badNumber{"Enter a number for amount."};
        // Number text must parse in full, with no blanks, and be finite: a decimal comma, a
        // leading or trailing space, the out-of-range 1e400 and inf all fail, while an exponent
        // and a sign pass.
        QTest::newRow("decimal comma") << number << QByteArray("\"12,5\"") << badNumber;
        QTest::newRow("too large") << number << QByteArray("\"1e400\"") << badNumber;
        QTest::newRow("leading blank") << number << QByteArray("\" 5\"") << badNumber;
        QTest::newRow("trailing blank") << number << QByteArray("\"5 \"") << badNumber;
        QTest::newRow("infinity") << number << QByteArray("\"inf\"") << badNumber;
        QTest::newRow("exponent") << number << QByteArray("\"1e3\"") << none;
        QTest::newRow("negative") << number << QByteArray("\"-4\"") << none;
        // A JSON number is accepted as well as number text.
        QTest::newRow("json number") << number << QByteArray("2.5") << none;
        // An empty string counts as absent, which an optional number allows.
        QTest::newRow("empty optional number") << number << QByteArray("\"\"") << none;
        QTest::newRow("missing required number") << requiredNumber << QByteArray("-")
                                                 << QStringList{"Add amount."};
        // A bare date passes, while a day/month/year form fails with the date message.
        QTest::newRow("bare date") << date << QByteArray("\"2025-06-01\"") << none;
        QTest::newRow("foreign date") << date << QByteArray("\"01/06/2025\"")
                                      << QStringList{"Choose a valid date and time."};
        // A reference of 0 or of non-numeric text counts as missing, while the text "7" is
        // accepted as an id.
        QTest::newRow("reference zero") << reference << QByteArray("0") << QStringList{"Add venue."};
        QTest::newRow("reference text") << reference << QByteArray("\"abc\"") << QStringList{"Add venue."};
        QTest::newRow("reference seven") << reference << QByteArray("\"7\"") << none;
        // An empty list and an empty object each fail a required check.
        QTest::newRow("empty list") << many << QByteArray("[]") << QStringList{"Add people."};
        QTest::newRow("list") << many << QByteArray("[3]") << none;
        QTest::newRow("empty group") << structured << QByteArray("{}") << QStringList{"Add extra."};
        QTest::newRow("group") << structured << QByteArray("{\"a\":1}") << none;
        // false is a value, so a required flag set to false passes.
        QTest::newRow("required false flag") << flag << QByteArray("false") << none;
    }
    void issues()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, value);
        QFETCH(QStringList, messages);
        // The row's field is wrapped in a one-element array for the synthetic kind.
        const QByteArray fields = "[" + field + "]";
        std::unique_ptr<ResourceFormModel> form(newForm(kind("things", fields.constData())));
        if (value != "-")
            form->put("x", JSONValue::decode(value));
        else
            form->put("x", JSONValue());
        // Only the messages are compared, in the order issues() returns them.
        QStringList found;
        for (const FormIssue &issue : form->issues())
            found.append(issue.message);
        QCOMPARE(found, messages);
    }

    void crossFieldIssues()
    {
        // The name is preset so that the issues listed come from the cross-field rules.
        std::unique_ptr<ResourceFormModel> event(newForm(catalogue("events"), {{"name", "Gig"}}));
        // An end equal to the start fails the range check for events.
        event->put("event_end", event->value("event_start"));
        event->put("timezone", "Mars/Base");
        // The meals value holds several entries, yet the expected list has a single issue keyed
        // meals.
        event->put("meals", json(R"({"breakfast":{"from":"7:30"},"dinner":{"to":"25:00"},"lunch":{"from":"07:30"}})"));
        // QCOMPARE checks the whole list, so the order zone, range, meals is part of the
        // expectation.
        const QList<FormIssue> expected{
            {"timezone", "Choose a time zone from the list."},
            {"event_end", "The end must be after the start. Check the date as well as the time."},
            {"meals", "Use 24-hour meal times such as 13:30."},
        };
        QCOMPARE(event->issues(), expected);
        event->put("event_start", "tomorrow");
        // An unreadable start is listed first.
        QCOMPARE(event->issues().first(), (FormIssue{"event_start", "Choose a valid date and time."}));
        QCOMPARE(event->issues().size(), 3); // no range issue once the start cannot be read

        std::unique_ptr<ResourceFormModel> hotel(newForm(catalogue("hotels"), {{"hotel", "Inn"}}));
        // For hotels an equal check-in and check-out is allowed, unlike event start and end; only
        // a check-out before check-in is an issue, reported on check_out.
        hotel->put("check_in", "2025-06-02 14:00:00");
        hotel->put("check_out", "2025-06-02 14:00:00");
        QVERIFY(hotel->issues().isEmpty());
        hotel->put("check_out", "2025-06-01 14:00:00");
        QCOMPARE(hotel->issues().size(), 1);
        QCOMPARE(hotel->issues().first().key, QStringLiteral("check_out"));
    }

    void zoneChoices()
    {
        // With an unknown current zone and no filter, the list holds known zone ids only, and none
        // of them contains a colon.
        const QStringList all = FormValues::zoneChoices("Mars/Base", {});
        QVERIFY(all.contains("Europe/Berlin"));
        QVERIFY(!all.contains("Mars/Base"));
        for (const QString &zone : all)
            QVERIFY2(!zone.contains(u':'), qPrintable(zone));
        // The filter matches a lowercase, space-separated form of the city part, while the
        // underscore form itself finds nothing.
        QCOMPARE(FormValues::zoneChoices({}, "new york"), QStringList{"America/New_York"});
        QVERIFY(FormValues::zoneChoices({}, "New_York").isEmpty());
        QVERIFY(FormValues::zoneChoices({}, "Tegucigalpa").contains("America/Tegucigalpa"));
        // The system zone's id appears exactly once in the list.
        QCOMPARE(all.count(QString::fromLatin1(QTimeZone::systemTimeZoneId())), 1);
    }

    void eventSideEffectsAndLegs()
    {
        SignedInStore signedIn;
        // Venue 3 carries a name, a zone and a latitude to copy; legs 1 and 2 belong to tours 5
        // and 6, and leg 3 to no tour.
        signedIn.transport->on("GET", "venues", ScriptedTransport::json(page(R"([
            {"id":3,"name":"Arena","address":null,"timezone":"Europe/Paris","latitude":48.1}])")));
        signedIn.transport->on("GET", "tour-legs", ScriptedTransport::json(page(R"([
            {"id":1,"tour_id":5},{"id":2,"tour_id":6},{"id":3}])")));
        // An existing event on tour 5 and leg 1, with its own street address.
        std::unique_ptr<ResourceFormModel> form(newForm(catalogue("events"), {}, TolvanRecord(json(R"(
            {"id":9,"name":"Gig","tour_id":5,"tour_leg_id":1,"address_address":"Old street"})").objectValue())));
        form->put("venue_id", 3); // before the venues have loaded: nothing is copied
        QCOMPARE(form->value("location"), JSONValue());
        awaitSync(form->loadOptions(signedIn.store.get()));
        // Each referenced resource is asked for once, in order; events and tours come from the cache.
        QCOMPARE(signedIn.transport->log(), (QStringList{"GET tour-legs", "GET venues"}));
        // Putting the same venue again after the load copies its name into location, its zone into
        // timezone and its latitude into address_latitude, and switches the form's zone.
        form->put("venue_id", 3);
        QCOMPARE(form->value("location"), JSONValue("Arena"));
        QCOMPARE(form->value("timezone"), JSONValue("Europe/Paris"));
        QCOMPARE(form->value("address_latitude"), JSONValue(48.1));
        // The venue's null address does not clear the event's own address.
        QCOMPARE(form->value("address_address"), JSONValue("Old street"));
        QCOMPARE(form->zone().id(), QByteArray("Europe/Paris"));

        // Dereferencing the search result relies on the events catalogue having a tour_leg_id
        // field.
        const ResourceField legField = *std::find_if(
            form->fieldList().cbegin(), form->fieldList().cend(),
            [](const ResourceField &field) { return field.key == "tour_leg_id"; });
        // With tour 5 set, leg 1 is the only choice.
        QCOMPARE(form->choices(legField).size(), 1);
        QCOMPARE(form->choices(legField).first().id(), 1);
        form->put("tour_id", 5); // the same tour keeps the leg
        QCOMPARE(form->value("tour_leg_id"), JSONValue(1));
        // Clearing the tour clears the leg, and the choices become the legs without a tour, here
        // leg 3.
        form->put("tour_id", JSONValue());
        QCOMPARE(form->value("tour_leg_id"), JSONValue());
        QCOMPARE(form->choices(legField).first().id(), 3);

        // Another kind with the same keys stores the value alone.
        std::unique_ptr<ResourceFormModel> other(newForm(
            kind("things", R"([{"key":"tour_id","label":"Tour","kind":"text","required":false,"options":[]}])"),
            {{"tour_leg_id", 4}}));
        // Without the events' tour and leg link, the preset leg stays 4.
        other->put("tour_id", 5);
        QCOMPARE(other->value("tour_leg_id"), JSONValue(4));
    }

    void choiceFailuresStaySeparate()
    {
        SignedInStore signedIn;
        // Venues load while tour legs fail with a 500 whose message becomes the error text.
        signedIn.transport->on("GET", "venues", ScriptedTransport::json(page(R"([{"id":3,"name":"Arena"}])")));
        signedIn.transport->on("GET", "tour-legs",
                               ScriptedTransport::json(QByteArray("{\"message\":\"Legs are down\"}"), 500));
        std::unique_ptr<ResourceFormModel> form(newForm(catalogue("events")));
        awaitSync(form->loadOptions(signedIn.store.get()));
        // Errors are keyed by endpoint, and the failing endpoint leaves the other options in
        // place.
        QCOMPARE(form->optionErrors().keys(), QStringList{"tour-legs"});
        QCOMPARE(form->optionErrors().value("tour-legs"), QStringLiteral("Legs are down"));
        QCOMPARE(form->options().value("venues").size(), 1);
        // Loading counts as finished even though one request failed.
        QVERIFY(!form->loadingOptions());
    }

    // A retry after a failure repeats the key; a new body or other file bytes take a new one.
    void idempotencyKeys()
    {
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        std::unique_ptr<ResourceFormModel> form(newForm(catalogue("tours"), {}, std::nullopt));
        form->put("name", "Summer");
        awaitSync(form->loadOptions(signedIn.store.get()));
        // Each attempt scripts one reply for the next POST to tours, saves, and returns the
        // outcome with the last such request sent.
        auto attempt = [&](ScriptedTransport::Reply reply) {
            transport.once("POST", "tours", reply);
            const bool saved = awaitSync(form->save(signedIn.store.get()));
            return std::pair{saved, transport.requests("POST", "tours").last()};
        };
        // A transport failure keeps the entries and reports that the save could not be confirmed.
        auto [first, firstRequest] = attempt(ScriptedTransport::failure());
        QVERIFY(!first);
        QCOMPARE(form->error(), std::optional<QString>(
            "Tolvan couldn’t confirm the save. Your entries are still here. Check Tours before "
            "creating another tour. Couldn’t reach Tolvan. Check your connection and try again."));
        QCOMPARE(form->value("name"), JSONValue("Summer"));
        // The header carries the form's operation key.
        const QByteArray key = firstRequest.header("Idempotency-Key");
        QCOMPARE(key, form->operationKey().toLatin1());

        // A server error is retried under the same key because the body is unchanged.
        auto [second, secondRequest] = attempt(ScriptedTransport::json("{\"message\":\"Busy\"}", 500));
        QVERIFY(!second);
        QCOMPARE(secondRequest.header("Idempotency-Key"), key);

        // Editing a field changes the body, so the next attempt takes a new key.
        form->put("description", "Hot");
        auto [third, thirdRequest] = attempt(ScriptedTransport::failure());
        const QByteArray edited = thirdRequest.header("Idempotency-Key");
        QVERIFY(edited != key);

        // Adding a file turns the request into multipart form data and takes another new key.
        form->chooseFile("thumbnail", LocalUpload{"a.png", "image/png", "one"});
        auto [fourth, fourthRequest] = attempt(ScriptedTransport::failure());
        const QByteArray withFile = fourthRequest.header("Idempotency-Key");
        QVERIFY(withFile != edited);
        QVERIFY(fourthRequest.header("Content-Type").startsWith("multipart/form-data"));
        form->chooseFile("thumbnail", LocalUpload{"a.png", "image/jpeg", "one"}); // same name and bytes
        auto [fifth, fifthRequest] = attempt(ScriptedTransport::failure());
        // Only the MIME type changed, and the key stays the same.
        QCOMPARE(fifthRequest.header("Idempotency-Key"), withFile);
        // New bytes under the same name take a new key; this attempt is the one that succeeds.
        form->chooseFile("thumbnail", LocalUpload{"a.png", "image/png", "two"});
        auto [sixth, sixthRequest] = attempt(
            ScriptedTransport::json(R"({"data":{"id":42,"name":"Summer"}})"));
        QVERIFY(sixth);
        QVERIFY(sixthRequest.header("Idempotency-Key") != withFile);
        // A successful create sets a notice, appends the returned record to the store and focuses
        // it.
        QCOMPARE(signedIn.store->savedNotice(), std::optional<QString>("Tour created to Tolvan."));
        QCOMPARE(signedIn.store->tours().last().id(), 42);
        QCOMPARE(signedIn.store->resourceFocus(), std::optional<ResourceFocus>({"tours", 42}));
    }

    void refusedSaves()
    {
        SignedInStore signedIn;
        std::unique_ptr<ResourceFormModel> form(newForm(catalogue("tours")));
        form->put("name", "Summer");
        // Not bound to a crew yet.
        QVERIFY(!awaitSync(form->save(signedIn.store.get())));
        // A form not yet bound to a crew gets the crew-changed message.
        QCOMPARE(form->error(), std::optional<QString>(
            "Your active crew changed in Tolvan. Refresh before saving this change."));
        // Loading options binds the form to the current crew, user 7 with its first crew.
        awaitSync(form->loadOptions(signedIn.store.get()));
        // The crew changes between opening and saving.
        signedIn.transport->once("POST", "switch-user-team",
                                 ScriptedTransport::json(R"({"id":7,"current_team_id":4})"));
        signedIn.transport->once("GET", "user",
                                 ScriptedTransport::json(R"({"id":7,"current_team_id":4})"));
        // The switch moves the workspace id to user 7 with crew 4.
        awaitSync(signedIn.store->switchCrew(4));
        QCOMPARE(signedIn.store->workspaceID(), QStringLiteral("7:4"));
        // Requests are cleared so the checks below see only what the refused save and the retried
        // load send.
        signedIn.transport->clearRequests();
        QVERIFY(!awaitSync(form->save(signedIn.store.get())));
        QCOMPARE(form->error(), std::optional<QString>(
            "Your active crew changed in Tolvan. Refresh before saving this change."));
        QCOMPARE(signedIn.transport->count("POST", "tours"), 0);
        // A retried choices load is refused the same way, without a request.
        awaitSync(form->loadOptions(signedIn.store.get()));
        QVERIFY(signedIn.transport->requests().isEmpty());
    }

    void editPayloadAndNotice()
    {
        SignedInStore::Setup setup;
        // The cached event is both the record under edit and what the store updates after the
        // save.
        setup.events = json(R"([{"id":9,"name":"Gig","type":"event","event_start":"2025-06-01 20:00:00",
            "event_end":"2025-06-01 23:00:00","timezone":"Europe/Berlin","location":"Club"}])").arrayValue();
        SignedInStore signedIn(setup);
        const TolvanRecord event = signedIn.store->events().first();
        // tour_id 5 is preset on top of the existing record.
        std::unique_ptr<ResourceFormModel> form(newForm(catalogue("events"), {{"tour_id", 5}}, event));
        awaitSync(form->loadOptions(signedIn.store.get()));
        signedIn.transport->clearRequests();
        // Nothing changed: nothing is sent.
        QVERIFY(!awaitSync(form->save(signedIn.store.get())));
        QVERIFY(!form->submitted());
        form->put("location", "Hall");
        // The expected payload lacks id and timezone although the record has both, and carries the
        // preset tour and the edited location.
        const JSONValue::Object expected = json(R"({"tour_id":5,"name":"Gig","type":"event",
            "event_start":"2025-06-01 20:00:00","event_end":"2025-06-01 23:00:00","location":"Hall"})").objectValue();
        QCOMPARE(form->payload(), expected);
        signedIn.transport->once("PUT", "events/9",
                                 ScriptedTransport::json(R"({"id":9,"name":"Gig","location":"Hall"})"));
        QVERIFY(awaitSync(form->save(signedIn.store.get())));
        // The PUT body is exactly the payload.
        QCOMPARE(signedIn.transport->requests("PUT", "events/9").first().json(), JSONValue(expected));
        // The reply replaces the cached event's location.
        QCOMPARE(signedIn.store->events().first().text("location"), QStringLiteral("Hall"));
        QCOMPARE(signedIn.store->savedNotice(), std::optional<QString>("Event saved to Tolvan."));
        // The crew check ran before the write.
        QCOMPARE(signedIn.transport->log().mid(0, 2), (QStringList{"GET user", "PUT events/9"}));
    }

    void previewSave()
    {
        // A store in preview mode is restored before the form uses it.
        OploStore::Options options;
        options.preview = true;
        OploStore store(std::move(options));
        awaitSync(store.restore());
        std::unique_ptr<ResourceFormModel> form(newForm(catalogue("events")));
        form->put("name", "Practice gig");
        awaitSync(form->loadOptions(&store));
        // In preview the save succeeds with a preview notice, and the new event shows up in the
        // store's events.
        QVERIFY(awaitSync(form->save(&store)));
        QCOMPARE(store.savedNotice(), std::optional<QString>("Event created in preview."));
        QVERIFY(std::any_of(store.events().cbegin(), store.events().cend(), [](const TolvanRecord &e) {
            return e.text("name") == QStringLiteral("Practice gig");
        }));
    }

    void quickEditorValidity_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("values"); // name, departure, arrival, timezone, endOffset
        QTest::addColumn<bool>("valid");
        auto row = [](const char *name, EditorRequest::Kind kind, const char *values, bool valid) {
            QTest::newRow(name) << int(kind) << QByteArray(values) << valid;
        };
        using K = EditorRequest::Kind;
        // A tour needs only a non-blank name; its zone is not checked.
        row("tour named", K::tour, "Summer||||0|Mars/Base", true);
        row("tour blank", K::tour, "  ||||0|Europe/Paris", false);
        row("event end equal", K::event, "Gig||||0|Europe/Paris", true);
        // An event's end may equal its start but not precede it, and its zone must be a known one.
        row("event end before", K::event, "Gig||||-60|Europe/Paris", false);
        row("event unknown zone", K::event, "Gig||||0|Mars/Base", false);
        // Travel needs no name but does need a non-blank arrival.
        row("travel without name", K::flight, "|JFK|LHR||0|Europe/Paris", true);
        row("travel blank to", K::flight, "|JFK| ||0|Europe/Paris", false);
        row("hotel named", K::hotel, "Inn||||0|Europe/Paris", true);
        // A newline-only name counts as blank.
        row("schedule blank", K::schedule, "\n||||0|Europe/Paris", false);
    }
    void quickEditorValidity()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, values);
        QFETCH(bool, valid);
        EditorRequest request;
        request.kind = EditorRequest::Kind(kind);
        // Built with 18:00 UTC as now; the end is then set relative to the editor's own start.
        EditorValues form(request, utc("2025-06-01T18:00:00"));
        // Of the split parts, index 4 is the end offset in seconds and index 5 the zone.
        const QStringList parts = QString::fromUtf8(values).split(u'|');
        form.name = parts[0];
        form.departure = parts[1];
        form.arrival = parts[2];
        // The offset is in seconds, so -60 puts the end one minute before the start.
        form.end = form.start.addSecs(parts[4].toInt());
        form.timezone = parts[5];
        QCOMPARE(form.valid(request), valid);
    }

    void quickEditorPayloads()
    {
        // A new event with nothing but a name.
        EditorRequest event;
        event.kind = EditorRequest::Kind::event;
        EditorValues values(event, utc("2025-06-01T18:00:00"));
        values.name = "Gig";
        // The new event starts at 18:00 UTC shown in the default zone, 14:00 at UTC−4, and runs
        // two hours; empty texts and null times are sent rather than left out.
        QCOMPARE(JSONValue(values.payload(event)), json(R"({"name":"Gig","description":"","status":"",
            "type":"event","location":"","address_address":"","event_start":"2025-06-01 14:00:00",
            "event_end":"2025-06-01 16:00:00","timezone":"America/Santo_Domingo","tour_id":null,
            "is_active":true,"load_in":null,"soundcheck":null,"load_out":null})"));

        // A schedule line for an event keeps the event's id whatever eventID says, and starts
        // at the event's start.
        EditorRequest line;
        line.kind = EditorRequest::Kind::schedule;
        line.event = TolvanRecord(json(R"({"id":12,"name":"Gig","timezone":"Europe/Paris",
            "event_start":"2025-06-01 20:00:00"})").objectValue());
        // Built without a now argument, so the start comes from the event.
        EditorValues lineValues(line);
        lineValues.eventID = 99;
        const JSONValue::Object body = lineValues.payload(line);
        QCOMPARE(body.value("event_id"), JSONValue(12));
        QCOMPARE(body.value("date_time"), JSONValue("2025-06-01 20:00:00"));
        // The schedule body has exactly seven keys.
        QCOMPARE(body.size(), 7);
        // An event without a readable start: the line starts now, not in the far future.
        line.event = TolvanRecord(json(R"({"id":12,"name":"Gig"})").objectValue());
        const QDateTime now = utc("2025-06-01T18:00:00");
        // Now is passed explicitly so the start can be compared with it.
        QCOMPARE(EditorValues(line, now).start, now);
        // Without an event the line is "Run of show" with event 0.
        line.event.reset();
        QCOMPARE(EditorValues(line).payload(line).value("event_id"), JSONValue(0));

        // An existing hotel without check-in and an event whose load-in cannot be read.
        EditorRequest hotel;
        hotel.kind = EditorRequest::Kind::hotel;
        hotel.record = TolvanRecord(json(R"({"id":5,"hotel":"Inn","check_in":"",
            "check_out":"2025-06-03 11:00:00","timezone":"Europe/Paris"})").objectValue());
        // An empty check_in is sent as null, a readable check_out is kept, and event_id is present
        // as null in an eight-key body.
        const JSONValue::Object hotelBody = EditorValues(hotel).payload(hotel);
        QCOMPARE(hotelBody.value("check_in"), JSONValue());
        QCOMPARE(hotelBody.value("check_out"), JSONValue("2025-06-03 11:00:00"));
        QCOMPARE(hotelBody.value("event_id"), JSONValue());
        QCOMPARE(hotelBody.size(), 8);
        EditorRequest gig;
        gig.kind = EditorRequest::Kind::event;
        gig.record = TolvanRecord(json(R"({"id":6,"name":"Gig","type":"festival","timezone":"Europe/Paris",
            "event_start":"2025-06-01 20:00:00","load_in":"soon"})").objectValue());
        EditorValues gigValues(gig);
        // An unreadable load-in still counts as present, and the payload fills it with a time on
        // the event's day, 12:00 here.
        QVERIFY(gigValues.hasLoadIn);
        const JSONValue::Object gigBody = gigValues.payload(gig);
        QCOMPARE(gigBody.value("load_in"), JSONValue("2025-06-01 12:00:00"));
        QCOMPARE(gigBody.value("type"), JSONValue("festival"));
        // A record without is_active is sent with false, unlike a new event, which gets true.
        QCOMPARE(gigBody.value("is_active"), JSONValue(false));
        // Changing the zone keeps the moments: the body says the same instant in the new zone.
        gigValues.timezone = "Europe/London";
        // 20:00 in Paris is 18:00 UTC, which is 19:00 in London, both zones being on summer time.
        QCOMPARE(gigValues.payload(gig).value("event_start"), JSONValue("2025-06-01 19:00:00"));
    }

    void choiceListModel()
    {
        ChoiceListModel model;
        // The tester checks the model's signals and index rules on each reset and reports failures
        // through QtTest.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The fourth member of each row is its selected flag, read back through SelectedRole.
        model.setRows({{"1", "One", "first", false}, {"2", "Two", {}, true}});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(1).data(ChoiceListModel::SelectedRole).toBool(), true);
        // An empty row set leaves the model with no rows.
        model.setRows({});
        QCOMPARE(model.rowCount(), 0);
    }
};

// Factory listed in the test main's class list; the caller owns the returned object.
QObject *makeFormModelTest()
{
    return new FormModelTest;
}

#include "test_FormModel.moc"
