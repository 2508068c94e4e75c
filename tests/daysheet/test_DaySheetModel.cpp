/*
 * Tests the day-sheet model against a scripted transport. Each case builds a signed-in store whose
 * transport answers each method and path with a canned reply, then drives a DaySheetModel through
 * date changes, editing, typed text, queued calls and session expiry. It then checks both the
 * model's state and the request bodies the transport recorded. A held reply stays back until the
 * case releases it, so a case can change day or type text while a request is in flight and get the
 * same interleaving every run. The last two cases call the DaySheetReading functions directly on
 * JSON values, with no model or transport.
 */
#include "DaySheetFixture.h"

#include "planning/DaySheetReading.h"
#include "ui/BoundCheckBox.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace DaySheetFixture;

namespace {
// Shared day for most cases; the stubbed routes spell it out as "day-sheets/2026-07-04", so
// changing it means changing those path strings as well.
const QDate july4(2026, 7, 4);
}

// QtTest runs each private slot as a case, and a slot ending in _data supplies the rows for the
// slot of the same name without that suffix.
class DaySheetModelTest : public QObject {
    Q_OBJECT
private slots:
    // Rows set a default locale whose own date and digit formatting differs from an ISO date, so
    // any day key built through the default locale would miss the stubbed route.
    void dayKeysIgnoreLocaleAndCalendar_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("Thai") << QLocale(QLocale::Thai, QLocale::Thailand);
        QTest::newRow("Arabic") << QLocale(QLocale::Arabic, QLocale::Egypt);
        QTest::newRow("Persian") << QLocale(QLocale::Persian, QLocale::Iran);
    }
    void dayKeysIgnoreLocaleAndCalendar()
    {
        QFETCH(QLocale, locale);
        // A default-constructed QLocale captures the current default, which is put back before the
        // comparisons so a failing QCOMPARE, which returns at once, does not leave later cases
        // under the foreign locale.
        const QLocale previous;
        QLocale::setDefault(locale);
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-04"),
                        ScriptedTransport::json(reader({{"title", "Show"}})));
        // An empty workflow reply is enough to let the editor opened by setEditing(true) finish
        // loading.
        s.transport->on("POST", workflowPath, ScriptedTransport::json(obj({{"data", obj({})}})));
        DaySheetModel model(s.store.get());
        model.setDate(july4);
        model.setEditing(true);
        QVERIFY(settle(model));
        QLocale::setDefault(previous);

        // Both the model's key and the date sent in the workflow context must be plain ISO
        // "yyyy-MM-dd", whatever the locale.
        QCOMPARE(model.dayKey(), QStringLiteral("2026-07-04"));
        QCOMPARE(model.day()[QStringLiteral("title")].stringValue(), QStringLiteral("Show"));
        const auto posts = s.transport->requests("POST", workflowPath);
        QVERIFY(!posts.isEmpty());
        QCOMPARE(posts.last().json().at(QStringLiteral("context.date")).stringValue(),
                 QStringLiteral("2026-07-04"));
    }

    // A day's editor whose entries outlived an expired session opens on that day again once
    // the same user has signed in again to the same crew, with what was typed: a workflow
    // entry, or the day's notes (the screen's own text, which a later action leaves as typed);
    // another user's screen stays as it was.
    void anEditorOutlivesAnExpiredSession_data()
    {
        // Row names mark 7 as the user who was signed in before expiry and 8 as a different one.
        QTest::addColumn<qint64>("userID");
        QTest::addColumn<bool>("notes"); // the day's notes typed, not a workflow entry
        QTest::addColumn<bool>("kept");
        QTest::newRow("same user and crew") << qint64(7) << false << true;
        QTest::newRow("another user") << qint64(8) << false << false;
        QTest::newRow("notes, same user and crew") << qint64(7) << true << true;
        QTest::newRow("notes, another user") << qint64(8) << true << false;
    }
    void anEditorOutlivesAnExpiredSession()
    {
        QFETCH(qint64, userID);
        QFETCH(bool, notes);
        QFETCH(bool, kept);
        SignedInStore s;
        const QString day = QStringLiteral("day-sheets/2026-07-04");
        s.transport->on("GET", day, ScriptedTransport::json(reader({{"title", "Show"}})));
        // The workflow reply carries notes only under data.data, so "Dock B" in notes() shows that
        // the model reads its notes from there.
        s.transport->on(
            "POST", workflowPath,
            ScriptedTransport::json(
                obj({{"state", obj({{"title", "Show"}})},
                     {"data", obj({{"data", obj({{"title", "Show"}, {"notes", "Dock B"}})}})}})));
        auto model = std::make_unique<DaySheetModel>(s.store.get());
        model->setDate(july4);
        model->setEditing(true);
        QVERIFY(settle(*model));
        QVERIFY(model->workflow()->loaded());
        QCOMPARE(model->notes(), QStringLiteral("Dock B"));
        // Either the notes field or a workflow text field is edited, never both, so each row
        // checks that one kind of unsaved text survives.
        if (notes)
            model->setNotes(QStringLiteral("Dock B, gate 4"));
        else
            model->workflow()->setText(QStringLiteral("title"), QStringLiteral("Show, doors at 7"));
        // Swapping the day's GET for a 401 makes the next load expire the session; the store drops
        // its user asynchronously, hence the QTRY wait.
        s.transport->on(
            "GET", day,
            ScriptedTransport::json(QByteArray("{\"message\":\"Unauthenticated.\"}"), 401));
        model->startLoad();
        QTRY_VERIFY(!s.store->user());
        // Destroying the model here means any editor that comes back must come from state that
        // outlives the model object.
        model.reset();

        // The good reply is restored before signing in again, so the loads after sign-in succeed.
        s.transport->on("GET", day, ScriptedTransport::json(reader({{"title", "Show"}})));
        signInAgain(*s.transport, *s.store, userID);
        model = std::make_unique<DaySheetModel>(s.store.get());
        // A day the user goes to is shown as asked, never swapped for the kept one.
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-09"),
                        ScriptedTransport::json(reader({{"title", "Rest"}})));
        // The new model is pointed at the 9th first, and must show it with editing off rather than
        // jumping to the kept 4th.
        model->setDate(QDate(2026, 7, 9));
        QVERIFY(settle(*model));
        QVERIFY(!model->editing());
        // The screen's first load opens the kept day's editor.
        model->startLoad();
        QVERIFY(settle(*model));
        // Only the row that signs in as the same user gets the kept editor back.
        QCOMPARE(model->editing(), kept);
        if (!kept)
            return;
        QCOMPARE(model->date(), july4);
        // The workflow loads only after the editor reopens, so this waits for it.
        QTRY_VERIFY(model->workflow()->loaded());
        QVERIFY(settle(*model));
        if (!notes) {
            QCOMPARE(model->workflow()->text(QStringLiteral("title")),
                     QStringLiteral("Show, doors at 7"));
            QVERIFY(model->workflow()->keptAfterExpiry());
            return;
        }
        // Notes path: the typed notes come back, the title is the server's, and at least one
        // notice is shown.
        QCOMPARE(model->notes(), QStringLiteral("Dock B, gate 4"));
        QCOMPARE(model->title(), QStringLiteral("Show"));
        QVERIFY(!model->workflow()->notices().isEmpty());
        // The toggle reply still holds notes "Dock B" under data.data, and the typed notes must
        // not be replaced by it.
        QVERIFY(model->act(QStringLiteral("toggle"), {JSONValue(QStringLiteral("coming"))}));
        QVERIFY(settle(*model));
        QCOMPARE(model->notes(), QStringLiteral("Dock B, gate 4"));
    }

    // A title typed for one day and not saved stays that day's when another day is read
    // before the session expires: after signing in again it comes back on its own day's
    // editor, and is saved for that day; the other day's editor opens with the server's.
    void typedTitleStaysWithItsDayThroughExpiry_data()
    {
        QTest::addColumn<bool>("editing"); // still editing as the day changes
        QTest::newRow("editing off, next day read") << false;
        QTest::newRow("editing on, next day's read expires") << true;
    }
    void typedTitleStaysWithItsDayThroughExpiry()
    {
        QFETCH(bool, editing);
        const QDate july5 = july4.addDays(1);
        const QString day4 = QStringLiteral("day-sheets/2026-07-04");
        const QString day5 = QStringLiteral("day-sheets/2026-07-05");
        // One 401 reply, reused for whichever read should expire the session.
        const auto expired =
            ScriptedTransport::json(QByteArray("{\"message\":\"Unauthenticated.\"}"), 401);
        SignedInStore s;
        s.transport->on("GET", day4, ScriptedTransport::json(reader({{"title", "Show"}})));
        s.transport->on("GET", day5, ScriptedTransport::json(reader({{"title", "Travel"}})));
        // Every workflow reply gives "Server title", so any other title seen later can only be the
        // kept, typed one.
        s.transport->on("POST", workflowPath,
                        ScriptedTransport::json(
                            obj({{"data", obj({{"data", obj({{"title", "Server title"}})}})}})));
        auto model = std::make_unique<DaySheetModel>(s.store.get());
        model->setDate(july4);
        model->setEditing(true);
        QVERIFY(settle(*model));
        QCOMPARE(model->title(), QStringLiteral("Server title"));
        model->setTitle(QStringLiteral("Doors at 7"));
        // With editing on, the move to the 5th itself makes the read that expires. With editing
        // off, the 5th is read successfully first, and only a later reload expires.
        if (editing) {
            s.transport->on("GET", day5, expired);
            model->setDate(july5);
        } else {
            model->setEditing(false);
            model->setDate(july5);
            QVERIFY(settle(*model));
            QCOMPARE(model->day()[QStringLiteral("title")].stringValue(), QStringLiteral("Travel"));
            s.transport->on("GET", day5, expired);
            model->startLoad();
        }
        QTRY_VERIFY(!s.store->user());
        model.reset();

        s.transport->on("GET", day5, ScriptedTransport::json(reader({{"title", "Travel"}})));
        signInAgain(*s.transport, *s.store, 7);
        // The day read last has nothing kept.
        model = std::make_unique<DaySheetModel>(s.store.get());
        model->setDate(july5);
        model->setEditing(true);
        QVERIFY(settle(*model));
        QTRY_VERIFY(model->workflow()->loaded());
        // The 5th, the day read last, opens with the server's title and not the text typed for the
        // 4th.
        QCOMPARE(model->title(), QStringLiteral("Server title"));

        // A fresh model given no date; its first load must reopen the 4th's kept editor.
        model = std::make_unique<DaySheetModel>(s.store.get());
        model->startLoad();
        QVERIFY(settle(*model));
        QVERIFY(model->editing());
        QCOMPARE(model->date(), july4);
        QTRY_VERIFY(model->workflow()->loaded());
        QVERIFY(settle(*model));
        QCOMPARE(model->title(), QStringLiteral("Doors at 7"));
        // Clearing the log makes value(0) below the save request; QList::value returns a default
        // JSONValue if nothing was sent, so the comparison fails rather than crashing.
        s.transport->clearRequests();
        QVERIFY(model->act(QStringLiteral("setTitle"), {JSONValue(model->title())}));
        QVERIFY(settle(*model));
        const JSONValue sent = s.transport->requests("POST", workflowPath).value(0).json();
        QCOMPARE(sent.at(QStringLiteral("context.date")).stringValue(),
                 QStringLiteral("2026-07-04"));
        // The saved argument is the typed title, sent in the 4th's context.
        QCOMPARE(sent[QStringLiteral("args")], JSONValue(JSONValue::Array{"Doors at 7"}));
    }

    // A title and notes typed and not saved stay with their own day through moves to other
    // days, an added call and a rebuilt screen: back in that day's editor with a word that
    // they are not saved, never on another day, and Save sends them for that day only.
    void typedTextsStayWithTheirDay_data()
    {
        QTest::addColumn<bool>("rebuilt"); // the screen is made anew between the days
        QTest::newRow("same screen") << false;
        QTest::newRow("screen rebuilt") << true;
    }
    void typedTextsStayWithTheirDay()
    {
        QFETCH(bool, rebuilt);
        const QDate july5 = july4.addDays(1);
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-04"),
                        ScriptedTransport::json(reader({})));
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-05"),
                        ScriptedTransport::json(reader({})));
        // Each call replaces the workflow reply, so the case sets what the server holds before
        // every visit to a day.
        const auto server = [&](const char *title, const char *notes) {
            s.transport->on(
                "POST", workflowPath,
                ScriptedTransport::json(
                    obj({{"data", obj({{"data", obj({{"title", title}, {"notes", notes}})}})}})));
        };
        auto model = std::make_unique<DaySheetModel>(s.store.get());
        // In the rebuilt rows every visit constructs a fresh model, so kept texts must survive
        // destruction; it returns true only when the model settled and the workflow loaded.
        const auto show = [&](QDate day) {
            if (rebuilt)
                model = std::make_unique<DaySheetModel>(s.store.get());
            model->setDate(day);
            model->setEditing(true);
            return settle(*model) && model->workflow()->loaded();
        };
        // Looks for "not saved" anywhere in the workflow notices joined by spaces.
        const auto unsavedNotice = [&] {
            return model->workflow()->notices().join(u' ').contains(u"not saved");
        };

        server("Show", "Dock B");
        QVERIFY(show(july4));
        model->setTitle(QStringLiteral("Doors at 7"));
        model->setNotes(QStringLiteral("Dock B, gate 4"));
        // An added call leaves them as typed.
        model->setNewLine(QStringLiteral("Soundcheck"));
        // The call goes through the panel path with only a line and no time.
        model->addPanelCall();
        QVERIFY(settle(*model));
        QCOMPARE(model->title(), QStringLiteral("Doors at 7"));

        // The 5th shows the server's values, with neither the 4th's typed texts nor a notice.
        server("Travel", "");
        QVERIFY(show(july5));
        QCOMPARE(model->title(), QStringLiteral("Travel"));
        QCOMPARE(model->notes(), QString());
        QVERIFY(!unsavedNotice());
        // These notes are typed for the 5th and left unsaved.
        model->setNotes(QStringLiteral("Bus at 9"));

        server("Show", "Dock B");
        // Back on the 4th, both typed texts override the server's "Show" and "Dock B", with the
        // unsaved notice shown.
        QVERIFY(show(july4));
        QCOMPARE(model->title(), QStringLiteral("Doors at 7"));
        QCOMPARE(model->notes(), QStringLiteral("Dock B, gate 4"));
        QVERIFY(unsavedNotice());
        s.transport->clearRequests();
        // From now on the server holds the saved title, while its notes are still "Dock B".
        server("Doors at 7", "Dock B");
        QVERIFY(model->act(QStringLiteral("setTitle"), {JSONValue(model->title())}));
        QVERIFY(settle(*model));
        // The first workflow POST after clearing is the setTitle save, dated the 4th.
        JSONValue sent = s.transport->requests("POST", workflowPath).value(0).json();
        QCOMPARE(sent.at(QStringLiteral("context.date")).stringValue(),
                 QStringLiteral("2026-07-04"));
        QCOMPARE(sent[QStringLiteral("args")], JSONValue(JSONValue::Array{"Doors at 7"}));
        // The notes, not saved, still wait.
        QCOMPARE(model->notes(), QStringLiteral("Dock B, gate 4"));

        server("Travel", "");
        // The 5th's own unsaved notes come back, untouched by the 4th's save.
        QVERIFY(show(july5));
        QCOMPARE(model->title(), QStringLiteral("Travel"));
        QCOMPARE(model->notes(), QStringLiteral("Bus at 9"));
        s.transport->clearRequests();
        server("Travel", "Bus at 9");
        // Saving the notes sends them in the 5th's context only.
        QVERIFY(model->act(QStringLiteral("setNotes"), {JSONValue(model->notes())}));
        QVERIFY(settle(*model));
        sent = s.transport->requests("POST", workflowPath).value(0).json();
        QCOMPARE(sent.at(QStringLiteral("context.date")).stringValue(),
                 QStringLiteral("2026-07-05"));
        QCOMPARE(sent[QStringLiteral("args")], JSONValue(JSONValue::Array{"Bus at 9"}));

        // The saved title is the server's now; the unsaved notes are still the 4th's own.
        server("Doors at 7", "Dock B");
        QVERIFY(show(july4));
        QCOMPARE(model->title(), QStringLiteral("Doors at 7"));
        QCOMPARE(model->notes(), QStringLiteral("Dock B, gate 4"));
        server("Travel", "Bus at 9");
        // Once the server holds "Bus at 9", the 5th shows no unsaved notice.
        QVERIFY(show(july5));
        QCOMPARE(model->notes(), QStringLiteral("Bus at 9"));
        QVERIFY(!unsavedNotice());
    }

    // A reply or failure for a day no longer shown never lands under the new day.
    void dayChangeDropsTheOlderLoad_data()
    {
        // Selects whether the held reply for the older day is a 500 failure or a valid payload.
        QTest::addColumn<bool>("olderFails");
        QTest::newRow("older payload") << false;
        QTest::newRow("older failure") << true;
    }
    void dayChangeDropsTheOlderLoad()
    {
        QFETCH(bool, olderFails);
        SignedInStore s;
        const QString first = QStringLiteral("day-sheets/2026-07-04");
        const QString second = QStringLiteral("day-sheets/2026-07-05");
        // once answers only the first GET of the 4th, and held keeps that reply back until
        // release.
        s.transport->once("GET", first,
                          olderFails
                              ? ScriptedTransport::json("{\"message\":\"Boom\"}", 500).held()
                              : ScriptedTransport::json(reader({{"title", "Fourth"}})).held());
        s.transport->on("GET", second, ScriptedTransport::json(reader({{"title", "Fifth"}})));
        DaySheetModel model(s.store.get());
        model.setDate(july4);
        // Waiting for the held request ensures the 4th's read is in flight before the day changes.
        QVERIFY(s.transport->waitForHeld(1));
        model.changeDay(1);
        QTRY_COMPARE(model.day()[QStringLiteral("title")].stringValue(), QStringLiteral("Fifth"));
        // The stale reply arrives only after the 5th is shown.
        QVERIFY(s.transport->release("GET", first));
        QVERIFY(settle(model));
        // A short wait lets any queued delivery of the stale reply land before the final check,
        // which needs both the title and error unchanged.
        QTest::qWait(20);
        QCOMPARE(model.day()[QStringLiteral("title")].stringValue(), QStringLiteral("Fifth"));
        QCOMPARE(model.error(), std::nullopt);
    }

    // On a failed read the date still moves to the 3rd, but day() keeps the 4th's payload and
    // error() holds the reply's message text.
    void failedReadKeepsThePreviousPayload()
    {
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-04"),
                        ScriptedTransport::json(reader({{"title", "Fourth"}})));
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-03"),
                        ScriptedTransport::json("{\"message\":\"Server trouble\"}", 500));
        DaySheetModel model(s.store.get());
        model.setDate(july4);
        QVERIFY(settle(model));
        model.changeDay(-1);
        QVERIFY(settle(model));
        QCOMPARE(model.date(), QDate(2026, 7, 3));
        QCOMPARE(model.day()[QStringLiteral("title")].stringValue(), QStringLiteral("Fourth"));
        QCOMPARE(model.error(), std::optional<QString>(QStringLiteral("Server trouble")));
    }

    // A link made for one day is not shown once another day is on screen.
    void shareLinkOfAnEarlierDayIsDropped()
    {
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-04"),
                        ScriptedTransport::json(reader({})));
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-05"),
                        ScriptedTransport::json(reader({})));
        // The share request for the 4th is held so the day can change before its URL arrives.
        s.transport->once(
            "POST", QStringLiteral("day-sheets/2026-07-04/share"),
            ScriptedTransport::json(obj({{"url", "https://tolvan.test/s/4"}})).held());
        DaySheetModel model(s.store.get());
        model.setDate(july4);
        QVERIFY(settle(model));
        model.makeShareLink();
        QVERIFY(s.transport->waitForHeld(1));
        model.changeDay(1);
        s.transport->releaseAll();
        QVERIFY(settle(model));
        // Neither the stale URL nor an error appears after the move to the 5th.
        QCOMPARE(model.share(), std::nullopt);
        QCOMPARE(model.error(), std::nullopt);
    }

    // 2026 is not a leap year, so one day before 1 March is 28 February; dayPath already reflects
    // the step before any settle.
    void steppingBackCrossesTheMonth()
    {
        SignedInStore s;
        DaySheetModel model(s.store.get());
        model.setDate(QDate(2026, 3, 1));
        model.changeDay(-1);
        QCOMPARE(model.dayPath(), QStringLiteral("day-sheets/2026-02-28"));
        QVERIFY(settle(model));
    }

    // A call added while the workflow is still on an earlier step is taken at once (the
    // fields empty for the next one) and sent once that step is over, calls in the order
    // they were taken; any other press then sends nothing and says so.
    void callsTakenDuringAStepGoInOrder()
    {
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-04"),
                        ScriptedTransport::json(reader({})));
        // The first workflow POST, sent when editing starts, is held, which keeps the workflow
        // busy; later POSTs are answered at once.
        s.transport->once("POST", workflowPath,
                          ScriptedTransport::json(obj({{"data", obj({})}})).held());
        s.transport->on("POST", workflowPath, ScriptedTransport::json(obj({{"data", obj({})}})));
        DaySheetModel model(s.store.get());
        model.setDate(july4);
        QVERIFY(settle(model));
        model.setEditing(true);
        QVERIFY(s.transport->waitForHeld(1));
        // Counts presses the model refused to send.
        QSignalSpy notSent(&model, &DaySheetModel::pressNotSent);

        model.setNewTime(QStringLiteral("06:30"));
        model.setNewLine(QStringLiteral("Stage build"));
        // The block is given as the number 41 here and as the string "41" below; the expected
        // bodies show each sent with its own JSON type.
        model.addBlockCall(JSONValue(41));
        QCOMPARE(model.newLine(), QString());
        QCOMPARE(model.newTime(), QString());
        model.setNewTime(QStringLiteral("07:00"));
        model.setNewLine(QStringLiteral("Rig lights"));
        model.addBlockCall(JSONValue("41"));
        model.setNewLine(QStringLiteral("08:00 Lobby call"));
        // A panel call has no block or time; its args carry null in both places and the whole
        // typed text as the line.
        model.addPanelCall();
        QCOMPARE(model.waitingCalls(), 3);
        QCOMPARE(model.newLine(), QString());
        // A press other than adding a call is refused while the step runs: act returns false, the
        // spy counts one, and only the held POST has been sent.
        QCOMPARE(model.act(QStringLiteral("copyLast"), {}), false);
        QCOMPARE(notSent.size(), 1);
        QCOMPARE(s.transport->count("POST", workflowPath), 1);

        s.transport->releaseAll();
        // Four POSTs in total: the held editor load plus the three calls, which is why the bodies
        // below are read from index 1.
        QTRY_COMPARE(s.transport->count("POST", workflowPath), 4);
        QVERIFY(settle(model));
        QCOMPARE(model.waitingCalls(), 0);
        const auto posts = s.transport->requests("POST", workflowPath);
        const QList<JSONValue> expected{
            JSONValue(JSONValue::Array{41, "Stage build", "06:30"}),
            JSONValue(JSONValue::Array{"41", "Rig lights", "07:00"}),
            JSONValue(JSONValue::Array{JSONValue(), "08:00 Lobby call", JSONValue()})};
        for (int i = 0; i < 3; ++i) {
            const JSONValue body = posts.at(i + 1).json();
            QCOMPARE(body[QStringLiteral("action")].stringValue(), QStringLiteral("addLine"));
            QCOMPARE(body[QStringLiteral("args")], expected.at(i));
        }
        // Sending the waiting calls emits no further refusal.
        QCOMPARE(notSent.size(), 1);
        QCOMPARE(model.error(), std::optional<QString>());
    }

    // A refused call is never put back into the fields, whatever they hold: it stays a line
    // of its day with the server's reason until dismissed, through loads.
    void aRefusedCallStaysALineOfItsDay_data()
    {
        // What the user types into the line field while the refused call is still in flight.
        QTest::addColumn<QString>("typedMeanwhile");
        QTest::newRow("fields empty") << QString();
        QTest::newRow("next call typed") << QStringLiteral("Catering");
    }
    void aRefusedCallStaysALineOfItsDay()
    {
        QFETCH(QString, typedMeanwhile);
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-04"),
                        ScriptedTransport::json(reader({})));
        s.transport->on("POST", workflowPath, ScriptedTransport::json(obj({{"data", obj({})}})));
        DaySheetModel model(s.store.get());
        model.setDate(july4);
        model.setEditing(true);
        QVERIFY(settle(model));

        // Only the call's POST is refused with a 422, and held so the fields can change before the
        // refusal lands.
        s.transport->once(
            "POST", workflowPath,
            ScriptedTransport::json("{\"message\":\"The call needs a block.\"}", 422).held());
        model.setNewTime(QStringLiteral("07:00"));
        model.setNewLine(QStringLiteral("Rig lights"));
        model.addBlockCall(JSONValue(41));
        QVERIFY(s.transport->waitForHeld(1));
        // The fields empty as soon as the call is taken, before any reply.
        QCOMPARE(model.newLine(), QString());
        model.setNewLine(typedMeanwhile);
        s.transport->releaseAll();
        QVERIFY(settle(model));
        QTRY_VERIFY(!model.keptCalls().isEmpty() &&
                    model.keptCalls().first().state == DaySheetCall::State::refused);

        // The field keeps what was typed meanwhile, and the time stays empty, so the refused call
        // is never put back.
        QCOMPARE(model.newLine(), typedMeanwhile);
        QCOMPARE(model.newTime(), QString());
        // The reason is "Not added: " followed by the reply's message, and the label is the time,
        // a space, then the line.
        QCOMPARE(model.keptCalls().first().reason,
                 QStringLiteral("Not added: The call needs a block."));
        QCOMPARE(model.keptCalls().first().label(), QStringLiteral("07:00 Rig lights"));
        // The refusal sits on the call's line, not in the model's error.
        QCOMPARE(model.error(), std::optional<QString>());
        // A reload keeps the refused line; only dismissCall, given the line's serial, removes it.
        awaitSync(model.load());
        QCOMPARE(model.keptCalls().size(), 1);
        model.dismissCall(model.keptCalls().first().serial);
        QVERIFY(model.keptCalls().isEmpty());
    }

    // A call taken for one day's editor goes to that day, once, whatever day is shown by the
    // time its turn comes; the next day's page and fields never hold it.
    void aWaitingCallGoesToItsOwnDay()
    {
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-04"),
                        ScriptedTransport::json(reader({})));
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-05"),
                        ScriptedTransport::json(reader({})));
        s.transport->on("POST", workflowPath, ScriptedTransport::json(obj({{"data", obj({})}})));
        DaySheetModel model(s.store.get());
        model.setDate(july4);
        model.setEditing(true);
        QVERIFY(settle(model));
        // Holding the copyLast reply keeps the workflow busy, so the next call waits in the queue.
        s.transport->once("POST", workflowPath,
                          ScriptedTransport::json(obj({{"data", obj({})}})).held());
        QVERIFY(model.act(QStringLiteral("copyLast"), {}));
        QVERIFY(s.transport->waitForHeld(1));
        model.setNewLine(QStringLiteral("Rig lights"));
        model.addBlockCall(JSONValue(41));
        // Moving to the 5th with the call still waiting: the 5th shows none of the 4th's calls.
        model.changeDay(1);
        QCOMPARE(model.keptCalls().size(), 0);
        s.transport->releaseAll();
        QVERIFY(settle(model));
        // The store-wide count of unsent calls reaching zero shows the queue drained after the day
        // change.
        QTRY_COMPARE(DaySheetCalls::notSent(s.store.get()), 0);
        QStringList added;
        // Collects the date of every addLine POST; exactly one, dated the 4th, proves the call
        // went once and to its own day.
        for (const auto &post : s.transport->requests("POST", workflowPath))
            if (post.json()[QStringLiteral("action")].stringValue() == u"addLine")
                added
                    << post.json()[QStringLiteral("context")][QStringLiteral("date")].stringValue();
        QCOMPARE(added, QStringList{QStringLiteral("2026-07-04")});
        QCOMPARE(model.newLine(), QString());
        QCOMPARE(model.error(), std::optional<QString>());
    }

    // A draft line ticked while "Draft with AI" is held back names a line by its place: it
    // stays ticked when the same draft comes back, and goes, with a word in the status, when a
    // new draft does.
    void aTickedDraftLineNeverTicksAnotherDraftsLine_data()
    {
        QTest::addColumn<bool>("sameDraft");
        QTest::newRow("the same draft back") << true;
        QTest::newRow("a new draft") << false;
    }
    void aTickedDraftLineNeverTicksAnotherDraftsLine()
    {
        QFETCH(bool, sameDraft);
        // Builds one draft line from a time and a text.
        const auto line = [](const char *time, const char *text) {
            return obj({{"time", time}, {"text", text}});
        };
        // Wraps lines in a workflow reply under state.draft.lines, with empty data.
        const auto withDraft = [](const JSONValue::Array &lines) {
            return ScriptedTransport::json(
                obj({{"state", obj({{"draft", obj({{"lines", JSONValue(lines)}})}})},
                     {"data", obj({})}}));
        };
        const JSONValue::Array draft{line("10:00", "Doors"), line("11:00", "Show")};
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-04"),
                        ScriptedTransport::json(reader({})));
        // The editor's first load already carries a draft, so "picked.1" has a line to name.
        s.transport->once("POST", workflowPath, withDraft(draft));
        DaySheetModel model(s.store.get());
        model.setDate(july4);
        model.setEditing(true);
        QVERIFY(settle(model));
        QTRY_VERIFY(model.workflow()->loaded());

        // The held reply is either the same draft or a reordered one whose index 1 is now "12:00
        // Doors", a different line.
        s.transport->once(
            "POST", workflowPath,
            withDraft(sameDraft ? draft
                                : JSONValue::Array{line("11:00", "Show"), line("12:00", "Doors")})
                .held());
        QVERIFY(model.act(QStringLiteral("draftWithAi"), {}));
        QVERIFY(s.transport->waitForHeld(1));
        // The box binds to workflow flag "picked.1", the second line by index, and is clicked
        // while the new draft is still held back.
        BoundCheckBox tick(QStringLiteral("11:00 · Show"), model.workflow(),
                           QStringLiteral("picked.1"));
        tick.click();
        s.transport->releaseAll();
        QVERIFY(settle(model));
        QTRY_VERIFY(!model.workflow()->busy());

        // The tick survives only when the line at index 1 is unchanged; otherwise it is cleared
        // and one notice explains why.
        QCOMPARE(model.workflow()->flag(QStringLiteral("picked.1")), sameDraft);
        QCOMPARE(tick.isChecked(), sameDraft);
        QCOMPARE(model.workflow()->notices().size(), sameDraft ? 0 : 1);
    }

    // A failed step neither reloads the reader nor touches the edited title.
    void failedActionKeepsTitleAndReader()
    {
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("day-sheets/2026-07-04"),
                        ScriptedTransport::json(reader({})));
        // Only the editor's load gets the title reply; the next POST gets the 422 set below.
        s.transport->once("POST", workflowPath,
                          ScriptedTransport::json(
                              obj({{"data", obj({{"data", obj({{"title", "Server title"}})}})}})));
        DaySheetModel model(s.store.get());
        model.setDate(july4);
        model.setEditing(true);
        QVERIFY(settle(model));
        QCOMPARE(model.title(), QStringLiteral("Server title"));

        s.transport->once("POST", workflowPath,
                          ScriptedTransport::json("{\"message\":\"Title too long\"}", 422));
        model.setTitle(QStringLiteral("Typed"));
        // Reads of the day counted before the failing step, to prove it triggers no reload.
        const int reads = s.transport->count("GET", QStringLiteral("day-sheets/2026-07-04"));
        QVERIFY(model.act(QStringLiteral("setTitle"), {JSONValue(model.title())}));
        QVERIFY(settle(model));
        // The failure shows up as the workflow's error, with the typed title left in place.
        QCOMPARE(model.workflow()->error(),
                 std::optional<QString>(QStringLiteral("Title too long")));
        QCOMPARE(model.title(), QStringLiteral("Typed"));
        QCOMPARE(s.transport->count("GET", QStringLiteral("day-sheets/2026-07-04")), reads);
    }

    void checkInRules_data()
    {
        QTest::addColumn<JSONValue>("line");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("in");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("missing");
        // Builds a line object with id 5 plus the given fields, so each row varies only check_in.
        const auto line = [](const JSONValue::Object &extra) {
            JSONValue::Object fields{{"id", 5}};
            for (auto it = extra.begin(); it != extra.end(); ++it)
                fields.insert(it.key(), it.value());
            return JSONValue(fields);
        };
        // A missing check_in is still shown, while an explicit null hides it; with no count or of,
        // the caption uses "—" for both numbers.
        QTest::newRow("absent") << line({}) << true << false << "— / — here" << QString();
        QTest::newRow("null") << line({{"check_in", JSONValue()}}) << false << false << "— / — here"
                              << QString();
        QTest::newRow("me true") << line({{"check_in",
                                           obj({{"me", true}, {"count", 3}, {"of", 12}})}})
                                 << true << true << "3 / 12 here" << QString();
        // me equal to 1 counts as checked in, and missing names are joined with ", " after
        // "Missing: ".
        QTest::newRow("me 1, missing two")
            << line({{"check_in", obj({{"me", 1},
                                       {"count", 3},
                                       {"of", 12},
                                       {"missing", JSONValue::Array{"Ada", "Bo"}}})}})
            << true << true << "3 / 12 here"
            << "Missing: Ada, Bo";
        // An empty missing list gives no missing caption, which value_or turns into an empty
        // string.
        QTest::newRow("me false, empty missing")
            << line({{"check_in", obj({{"me", false}, {"missing", JSONValue::Array{}}})}}) << true
            << false << "— / — here" << QString();
        // The string "1" also counts as checked in.
        QTest::newRow("me text 1") << line({{"check_in", obj({{"me", "1"}})}}) << true << true
                                   << "— / — here" << QString();
        // A check_in that is not an object is shown but never counts as in.
        QTest::newRow("not an object")
            << line({{"check_in", "yes"}}) << true << false << "— / — here" << QString();
    }
    void checkInRules()
    {
        QFETCH(JSONValue, line);
        QFETCH(bool, shown);
        QFETCH(bool, in);
        QFETCH(QString, caption);
        QFETCH(QString, missing);
        const TolvanRecord record(line.objectValue());
        QCOMPARE(DaySheetReading::showsCheckIn(record), shown);
        QCOMPARE(DaySheetReading::isCheckedIn(record), in);
        QCOMPARE(DaySheetReading::checkInCaption(record), caption);
        QCOMPARE(DaySheetReading::missingCaption(record).value_or(QString()), missing);
    }

    void readingRules()
    {
        using namespace DaySheetReading;
        // A null page gives the title "Day sheet" and uses the date key as subtitle; a label
        // replaces both.
        QCOMPARE(pageTitle(JSONValue()), QStringLiteral("Day sheet"));
        QCOMPARE(pageSubtitle(JSONValue(), QStringLiteral("2026-07-04")),
                 QStringLiteral("2026-07-04"));
        const JSONValue labelled = obj({{"label", "Bergen"}});
        QCOMPARE(pageTitle(labelled), QStringLiteral("Bergen"));
        QCOMPARE(pageSubtitle(labelled, QStringLiteral("2026-07-04")), QStringLiteral("Bergen"));

        // A block title falls back to "Tour day" unless event.name is set; the subtitle joins
        // venue and timezone with " · " and is empty when the block has neither.
        QCOMPARE(blockTitle(obj({})), QStringLiteral("Tour day"));
        QCOMPARE(blockTitle(obj({{"event", obj({{"name", "Hall"}})}})), QStringLiteral("Hall"));
        QCOMPARE(blockSubtitle(obj({{"venue", "Hall"}, {"timezone", "Europe/Oslo"}})),
                 QStringLiteral("Hall · Europe/Oslo"));
        QCOMPARE(blockSubtitle(obj({})), QString());

        // The block mixes empty and falsy values: an empty string and false are shown, while null,
        // an empty array and an empty object are hidden.
        const JSONValue block = obj({{"times", ""},
                                     {"travel", JSONValue()},
                                     {"hotels", JSONValue::Array{}},
                                     {"meals", obj({})},
                                     {"weather_label", false}});
        QVERIFY(detailShown(block, QStringLiteral("times")));
        QVERIFY(!detailShown(block, QStringLiteral("travel")));
        QVERIFY(!detailShown(block, QStringLiteral("hotels")));
        QVERIFY(!detailShown(block, QStringLiteral("meals")));
        QVERIFY(detailShown(block, QStringLiteral("weather_label")));
        // A snake_case key becomes capitalised words.
        QCOMPARE(detailLabel(QStringLiteral("venue_details")), QStringLiteral("Venue Details"));

        // "hotel:3" gives four fields, "notes:3" only "text", and an empty key starts with "name".
        QCOMPARE(wordFields(QStringLiteral("hotel:3")).size(), 4);
        QCOMPARE(wordFields(QStringLiteral("notes:3")), QStringList{QStringLiteral("text")});
        QCOMPARE(wordFields(QString()).first(), QStringLiteral("name"));

        // AI counts as on for true, 1, 1.0 and "1", and off for false, 0, 2 and null.
        for (const JSONValue &on : {JSONValue(true), JSONValue(1), JSONValue(1.0), JSONValue("1")})
            QVERIFY(aiEnabled(obj({{"ai", on}})));
        for (const JSONValue &off : {JSONValue(false), JSONValue(0), JSONValue(2), JSONValue()})
            QVERIFY(!aiEnabled(obj({{"ai", off}})));
    }
};

// Returns a new test object with no parent.
QObject *makeDaySheetModelTest()
{
    return new DaySheetModelTest;
}

#include "test_DaySheetModel.moc"
