// The day sheet's calls, state against event, as the class comment of DaySheetModel tabulates
// them: each cell is a row of one table test, through the scripted transport.

#include "DaySheetFixture.h"

#include "store/DaySheetCalls.h"

#include <QTest>

#include <memory>

using namespace DaySheetFixture;

namespace {
// The day the bench opens; the transport answers day-sheet GETs for this day and the next.
const QDate july4(2026, 7, 4);

// Where the day sheet stands when the event comes: nothing running, a workflow step held without
// its reply, a held step with a call queued behind it, or one call already refused.
enum class Start { idle, stepRunning, callsWaiting, callRefused };
// The event: a press of another action, a reply to the next call (ok, a 422 refusal, lost, or a
// 401 expiry), moving to the next day, closing the screen, closing and reopening it, signing out,
// switching to crew 4, or counting what the quit question would report.
enum class Event {
    press,
    replyOk,
    refusal,
    lostReply,
    dayChange,
    leaving,
    rebuild,
    signOut,
    crewSwitch,
    expiry,
    quit
};
} // namespace
// Registered so QTest data columns can carry these enums.
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Event)

class DaySheetCallsTest : public QObject {
    Q_OBJECT

    struct Bench {
        // A signed-in store whose setup adds crew 4 with user_id 7, so a switch to that crew can
        // succeed.
        SignedInStore s{crews()};
        // Reset to stand for leaving the screen, and replaced by open(); it is null after a
        // leaving event, which finish() and the final field checks allow for.
        std::unique_ptr<DaySheetModel> model;

        static StoreSetup crews()
        {
            StoreSetup setup;
            setup.extraTeams =
                JSONValue::Array{obj({{"id", 4}, {"name", "Day Crew"}, {"user_id", 7}})};
            return setup;
        }

        // Scripts empty day sheets for 4 and 5 July, so a day change has something to load, plus a
        // standing empty-data reply for every workflow POST that gets no one-off reply.
        Bench()
        {
            for (const char *day : {"day-sheets/2026-07-04", "day-sheets/2026-07-05"})
                s.transport->on("GET", QString::fromLatin1(day),
                                ScriptedTransport::json(reader({})));
            s.transport->on("POST", workflowPath,
                            ScriptedTransport::json(obj({{"data", obj({})}})));
            open();
        }

        // A failing QVERIFY inside this helper returns only from open(), so a failed settle is
        // recorded but the calling test carries on.
        void open()
        {
            model = std::make_unique<DaySheetModel>(s.store.get());
            model->setDate(july4);
            model->setEditing(true);
            QVERIFY(settle(*model));
        }

        // Fills the new-call fields and submits; addLines() later reads the text from args[1] and
        // the time from args[2] of the resulting addLine POST.
        void call(const QString &time, const QString &line)
        {
            model->setNewTime(time);
            model->setNewLine(line);
            model->addBlockCall(JSONValue(41));
        }

        DaySheetCalls *calls() const { return DaySheetCalls::of(s.store.get()); }

        // Everything held is answered, and whatever follows, until nothing more goes.
        void finish()
        {
            // quiet counts consecutive turns with nothing released, the screen and workflow idle
            // and no new request. A released reply can trigger a further request, which the next
            // turn releases. Three quiet turns in a row end the loop, and 200 turns of 10 ms cap
            // it at about two seconds.
            int quiet = 0;
            for (int turn = 0; turn < 200 && quiet < 3; ++turn) {
                const int before = int(s.transport->requests().size());
                const bool released = s.transport->releaseAll() > 0;
                QTest::qWait(10);
                const bool settled = !model || (!model->busy() && !model->workflow()->busy());
                quiet = !released && settled && before == s.transport->requests().size() ? quiet + 1
                                                                                         : 0;
            }
        }

        // "<date> <time> <text>" of each addLine sent, in order.
        QStringList addLines() const
        {
            // Only addLine posts are listed, so copyLast and setTitle posts are skipped; the date
            // comes from the body's context.
            QStringList sent;
            for (const auto &post : s.transport->requests("POST", workflowPath)) {
                const JSONValue body = post.json();
                if (body[QStringLiteral("action")].stringValue() != u"addLine")
                    continue;
                const JSONValue::Array args = body[QStringLiteral("args")].arrayValue();
                sent << body[QStringLiteral("context")][QStringLiteral("date")].stringValue() +
                            QLatin1Char(' ') + args.value(2).display() + QLatin1Char(' ') +
                            args.value(1).display();
            }
            return sent;
        }

        // "<state>|<call>|<what its line says first>" of july 4's calls for this user and crew.
        QStringList kept() const
        {
            // Only the text before the reason's first colon (all of it when there is none) is
            // kept, so whatever follows the colon does not affect the comparison.
            QStringList lines;
            for (const DaySheetCall &call : calls()->calls(july4)) {
                // Any state other than waiting or sending is written as refused.
                const QString state = call.state == DaySheetCall::State::waiting   ? "waiting"
                                      : call.state == DaySheetCall::State::sending ? "sending"
                                                                                   : "refused";
                lines << state + QLatin1Char('|') + call.label() + QLatin1Char('|') +
                             call.reason.section(QLatin1Char(':'), 0, 0);
            }
            return lines;
        }
    };

private slots:
    void eachStateMeetsEachEvent_data()
    {
        // pressSent is 1 when act() takes the press and 0 when it refuses it; added lists the
        // addLine posts in order; kept is kept() after everything settles; notSent is
        // DaySheetCalls::notSent; told is a sentence the alert must contain.
        QTest::addColumn<Start>("start");
        QTest::addColumn<Event>("event");
        QTest::addColumn<int>("pressSent"); // -1: no press
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("notSent");
        QTest::addColumn<QString>("told"); // what the alert says of calls; empty: nothing

        // Lines as addLines() and kept() write them, for the call made in each start state and the
        // one made by the event.
        const QString load = QStringLiteral("2026-07-04 06:00 Load in");
        const QString rig = QStringLiteral("2026-07-04 07:00 Rig lights");
        const QString catering = QStringLiteral("2026-07-04 08:00 Catering");
        const QString refusedLoad = QStringLiteral("refused|06:00 Load in|Not added");
        const QString refusedRig = QStringLiteral("refused|07:00 Rig lights|Not added");
        const QString refusedCatering = QStringLiteral("refused|08:00 Catering|Not added");
        const QString unsureRig = QStringLiteral("refused|07:00 Rig lights|Not confirmed");
        const QString unsureCatering = QStringLiteral("refused|08:00 Catering|Not confirmed");
        // The alert sentences for one call held back, first by an ended sign-in and then by a crew
        // switch.
        const QString untilSignIn = QStringLiteral(
            "1 day-sheet call was not sent. It is kept for this user and crew and will be sent "
            "after you sign in again.");
        const QString forItsCrew = QStringLiteral(
            "1 day-sheet call was not sent. It is kept for that crew and will be sent when you "
            "switch back to it.");
        using L = QStringList;
        // told defaults to empty, meaning the alert must not mention day-sheet calls at all.
        const auto row = [](const char *name, Start start, Event event, int pressSent, L added,
                            L kept, int notSent, QString told = {}) {
            QTest::newRow(name) << start << event << pressSent << added << kept << notSent << told;
        };

        // From idle, a press is taken and each reply kind still sends Catering. A refusal keeps it
        // as Not added and a lost reply as Not confirmed, while an expiry counts it as not sent
        // instead of keeping it.
        row("idle, press", Start::idle, Event::press, 1, {}, {}, 0);
        row("idle, reply ok", Start::idle, Event::replyOk, -1, {catering}, {}, 0);
        row("idle, refusal", Start::idle, Event::refusal, -1, {catering}, {refusedCatering}, 0);
        row("idle, lost reply", Start::idle, Event::lostReply, -1, {catering}, {unsureCatering}, 0);
        row("idle, day change", Start::idle, Event::dayChange, -1, {}, {}, 0);
        row("idle, leaving", Start::idle, Event::leaving, -1, {}, {}, 0);
        row("idle, rebuild", Start::idle, Event::rebuild, -1, {}, {}, 0);
        row("idle, sign-out", Start::idle, Event::signOut, -1, {}, {}, 0);
        row("idle, crew switch", Start::idle, Event::crewSwitch, -1, {}, {}, 0);
        row("idle, expiry", Start::idle, Event::expiry, -1, {catering}, {}, 1, untilSignIn);
        row("idle, quit", Start::idle, Event::quit, -1, {}, {}, 0);

        // While a step's reply is held, a press is refused, yet a new call still goes out and ends
        // as in the idle rows.
        row("step, press", Start::stepRunning, Event::press, 0, {}, {}, 0);
        row("step, reply ok", Start::stepRunning, Event::replyOk, -1, {catering}, {}, 0);
        row("step, refusal", Start::stepRunning, Event::refusal, -1, {catering}, {refusedCatering},
            0);
        row("step, lost reply", Start::stepRunning, Event::lostReply, -1, {catering},
            {unsureCatering}, 0);
        row("step, day change", Start::stepRunning, Event::dayChange, -1, {}, {}, 0);
        row("step, leaving", Start::stepRunning, Event::leaving, -1, {}, {}, 0);
        row("step, rebuild", Start::stepRunning, Event::rebuild, -1, {}, {}, 0);
        row("step, sign-out", Start::stepRunning, Event::signOut, -1, {}, {}, 0);
        row("step, crew switch", Start::stepRunning, Event::crewSwitch, -1, {}, {}, 0);
        row("step, expiry", Start::stepRunning, Event::expiry, -1, {catering}, {}, 1, untilSignIn);
        row("step, quit", Start::stepRunning, Event::quit, -1, {}, {}, 0);

        // With Rig lights queued behind the held step, the next scripted reply lands on Rig
        // lights, not Catering. So a refusal or lost reply marks Rig lights, and Catering goes
        // through on the default reply. Changing day, closing or reopening still lets Rig lights
        // go, while a sign-out or crew switch holds it back.
        row("waiting, press", Start::callsWaiting, Event::press, 0, {rig}, {}, 0);
        row("waiting, reply ok", Start::callsWaiting, Event::replyOk, -1, {rig, catering}, {}, 0);
        row("waiting, refusal", Start::callsWaiting, Event::refusal, -1, {rig, catering},
            {refusedRig}, 0);
        row("waiting, lost reply", Start::callsWaiting, Event::lostReply, -1, {rig, catering},
            {unsureRig}, 0);
        row("waiting, day change", Start::callsWaiting, Event::dayChange, -1, {rig}, {}, 0);
        row("waiting, leaving", Start::callsWaiting, Event::leaving, -1, {rig}, {}, 0);
        row("waiting, rebuild", Start::callsWaiting, Event::rebuild, -1, {rig}, {}, 0);
        row("waiting, sign-out", Start::callsWaiting, Event::signOut, -1, {}, {}, 1, untilSignIn);
        row("waiting, crew switch", Start::callsWaiting, Event::crewSwitch, -1, {}, {}, 1,
            forItsCrew);
        // The call on its way met the expiry (not taken) and the one behind it never went.
        row("waiting, expiry", Start::callsWaiting, Event::expiry, -1, {rig}, {}, 2, untilSignIn);
        // Quit counts the queued call before finish() lets it go.
        row("waiting, quit", Start::callsWaiting, Event::quit, -1, {rig}, {}, 1);

        // A refused call stays listed through everything that keeps this user and crew. It is no
        // longer listed after a sign-out, a crew switch or an expiry, and it never counts as not
        // sent.
        row("refused, press", Start::callRefused, Event::press, 1, {load}, {refusedLoad}, 0);
        row("refused, reply ok", Start::callRefused, Event::replyOk, -1, {load, catering},
            {refusedLoad}, 0);
        row("refused, refusal", Start::callRefused, Event::refusal, -1, {load, catering},
            {refusedLoad, refusedCatering}, 0);
        row("refused, lost reply", Start::callRefused, Event::lostReply, -1, {load, catering},
            {refusedLoad, unsureCatering}, 0);
        row("refused, day change", Start::callRefused, Event::dayChange, -1, {load}, {refusedLoad},
            0);
        row("refused, leaving", Start::callRefused, Event::leaving, -1, {load}, {refusedLoad}, 0);
        row("refused, rebuild", Start::callRefused, Event::rebuild, -1, {load}, {refusedLoad}, 0);
        row("refused, sign-out", Start::callRefused, Event::signOut, -1, {load}, {}, 0);
        row("refused, crew switch", Start::callRefused, Event::crewSwitch, -1, {load}, {}, 0);
        row("refused, expiry", Start::callRefused, Event::expiry, -1, {load, catering}, {}, 1,
            untilSignIn);
        row("refused, quit", Start::callRefused, Event::quit, -1, {load}, {refusedLoad}, 0);
    }
    void eachStateMeetsEachEvent()
    {
        QFETCH(Start, start);
        QFETCH(Event, event);
        QFETCH(int, pressSent);
        QFETCH(QStringList, added);
        QFETCH(QStringList, kept);
        QFETCH(int, notSent);
        QFETCH(QString, told);
        // A fresh bench for each row, so no store, transport script or calls carry over between
        // rows.
        Bench bench;
        ScriptedTransport &transport = *bench.s.transport;
        OploStore *store = bench.s.store.get();

        switch (start) {
        case Start::idle:
            break;
        case Start::callRefused:
            // A 422 for the first workflow POST refuses Load in, and the row waits until kept()
            // shows it before going on.
            transport.once("POST", workflowPath,
                           ScriptedTransport::json("{\"message\":\"No such event.\"}", 422));
            bench.call(QStringLiteral("06:00"), QStringLiteral("Load in"));
            QTRY_COMPARE(bench.kept(),
                         QStringList{QStringLiteral("refused|06:00 Load in|Not added")});
            break;
        case Start::stepRunning:
        case Start::callsWaiting:
            // The held reply keeps copyLast running; waitForHeld makes sure its POST has reached
            // the transport before the queued call or the event comes.
            transport.once("POST", workflowPath,
                           ScriptedTransport::json(obj({{"data", obj({})}})).held());
            QVERIFY(bench.model->act(QStringLiteral("copyLast"), {}));
            QVERIFY(transport.waitForHeld(1));
            if (start == Start::callsWaiting)
                bench.call(QStringLiteral("07:00"), QStringLiteral("Rig lights"));
            break;
        }

        int pressed = -1;
        switch (event) {
        case Event::press:
            // act() reports whether the press was taken, recorded as 1 or 0.
            pressed = bench.model->act(QStringLiteral("setTitle"), {JSONValue("Day one")}) ? 1 : 0;
            break;
        case Event::replyOk:
        case Event::refusal:
        case Event::lostReply:
        case Event::expiry:
            // Each reply kind except ok scripts a one-off reply for the next workflow POST, which
            // belongs to Catering only when nothing is queued ahead of it.
            if (event == Event::refusal)
                transport.once("POST", workflowPath,
                               ScriptedTransport::json("{\"message\":\"No such event.\"}", 422));
            else if (event == Event::lostReply)
                transport.once("POST", workflowPath, ScriptedTransport::failure());
            else if (event == Event::expiry)
                transport.once("POST", workflowPath,
                               ScriptedTransport::json("{\"message\":\"Unauthenticated.\"}", 401));
            bench.call(QStringLiteral("08:00"), QStringLiteral("Catering"));
            break;
        case Event::dayChange:
            // Moves to 5 July, for which the bench has a scripted sheet.
            bench.model->changeDay(1);
            break;
        case Event::leaving:
            // With the model gone, the field checks at the end are skipped.
            bench.model.reset();
            break;
        case Event::rebuild:
            bench.model.reset();
            bench.open();
            break;
        case Event::signOut:
            awaitSync(store->signOut());
            break;
        case Event::crewSwitch: {
            // Both the switch call and the user refresh answer with team 4, and QTRY_COMPARE waits
            // until the store reports it as current.
            const QByteArray user = "{\"id\":7,\"name\":\"Robin\",\"current_team_id\":4}";
            transport.on("POST", "switch-user-team", ScriptedTransport::json(user));
            transport.on("GET", "user", ScriptedTransport::json(user));
            awaitSync(store->switchCrew(4));
            QTRY_COMPARE(store->currentTeamID(), std::optional<qint64>(4));
            break;
        }
        // Counted before finish(), so calls still queued are included; after finish() the count is
        // not checked again for this event.
        case Event::quit:
            // What the quit question counts, at once.
            QCOMPARE(DaySheetCalls::notSent(store), qsizetype(notSent));
            break;
        }
        // Releases every held reply, including the held copyLast, and waits until nothing more
        // goes out.
        bench.finish();

        QCOMPARE(pressed, pressSent);
        QCOMPARE(bench.addLines(), added);
        QCOMPARE(bench.kept(), kept);
        if (event != Event::quit)
            QCOMPARE(DaySheetCalls::notSent(store), qsizetype(notSent));
        // With no told sentence, the alert must not mention day-sheet calls at all; otherwise it
        // must contain the exact sentence, so both the count and the wording are checked.
        const QString alert = store->alert().value_or(QString());
        if (told.isEmpty())
            QVERIFY2(!alert.contains(QStringLiteral("day-sheet call")), qPrintable(alert));
        else
            QVERIFY2(alert.contains(told), qPrintable(alert));
        // Nothing typed ever comes back into the fields.
        if (bench.model) {
            QCOMPARE(bench.model->newLine(), QString());
            QCOMPARE(bench.model->newTime(), QString());
        }
    }

    // Calls set aside by a crew switch or a sign-out go, in order and once, when that user and
    // crew are back; another crew's or user's pages never hold them.
    void setAsideCallsGoWhenTheirCrewIsBack_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::addColumn<QString>("told");
        QTest::newRow("crew switch") << false
                                     << "2 day-sheet calls were not sent. They are kept for that "
                                        "crew and will be sent when you switch back to it.";
        QTest::newRow("sign-out") << true
                                  << "2 day-sheet calls were not sent. They are kept for this "
                                     "user and crew and will be sent after you sign in again.";
    }
    void setAsideCallsGoWhenTheirCrewIsBack()
    {
        QFETCH(bool, signOut);
        QFETCH(QString, told);
        Bench bench;
        ScriptedTransport &transport = *bench.s.transport;
        OploStore *store = bench.s.store.get();
        // The held copyLast keeps both calls queued, so neither has gone out when the screen
        // closes and the user or crew changes.
        transport.once("POST", workflowPath,
                       ScriptedTransport::json(obj({{"data", obj({})}})).held());
        QVERIFY(bench.model->act(QStringLiteral("copyLast"), {}));
        QVERIFY(transport.waitForHeld(1));
        bench.call(QStringLiteral("07:00"), QStringLiteral("Rig lights"));
        bench.call(QStringLiteral("08:00"), QStringLiteral("Catering"));
        const auto switchTo = [&](qint64 crew) {
            const QByteArray user =
                QStringLiteral("{\"id\":7,\"name\":\"Robin\",\"current_team_id\":%1}")
                    .arg(crew)
                    .toUtf8();
            transport.on("POST", "switch-user-team", ScriptedTransport::json(user));
            transport.on("GET", "user", ScriptedTransport::json(user));
            awaitSync(store->switchCrew(crew));
            QTRY_COMPARE(store->currentTeamID(), std::optional<qint64>(crew));
        };
        bench.model.reset();
        if (signOut) {
            awaitSync(store->signOut());
            // Signing back in passes 8, not 7, the value whose later sign-in releases the calls,
            // so they must stay unsent here.
            signInAgain(transport, *store, 8);
        } else {
            switchTo(4);
        }
        bench.finish();
        QCOMPARE(bench.addLines(), QStringList());
        QCOMPARE(DaySheetCalls::notSent(store), 2);
        QTRY_VERIFY2(store->alert().value_or(QString()).contains(told),
                     qPrintable(store->alert().value_or(QString())));
        // A screen opened under the other crew or sign-in lists none of the kept calls.
        bench.open();
        QVERIFY(bench.model->keptCalls().isEmpty());

        // Returning to 7 or to crew 3 lets both calls go once, in the order they were made.
        if (signOut) {
            awaitSync(store->signOut());
            signInAgain(transport, *store, 7);
        } else {
            switchTo(3);
        }
        bench.finish();
        QCOMPARE(bench.addLines(), QStringList({QStringLiteral("2026-07-04 07:00 Rig lights"),
                                                QStringLiteral("2026-07-04 08:00 Catering")}));
        QCOMPARE(DaySheetCalls::notSent(store), 0);
        // Each addLine carries team 3 in its X-Tolvan-Team header, the crew the calls were made
        // under.
        for (const auto &post : transport.requests("POST", workflowPath))
            if (post.json()[QStringLiteral("action")].stringValue() == u"addLine")
                QCOMPARE(post.header("X-Tolvan-Team"), QByteArray("3"));
    }

    // A call whose crew check is on its way as the crew switch begins was not sent: it waits
    // for its crew, is told once with the others, and goes once when that crew is back.
    void aCallOnItsWayWhenTheCrewChanges()
    {
        Bench bench;
        ScriptedTransport &transport = *bench.s.transport;
        OploStore *store = bench.s.store.get();
        // A user reply naming the given crew as the current team.
        const auto userOf = [](qint64 crew) {
            return QStringLiteral("{\"id\":7,\"name\":\"Robin\",\"current_team_id\":%1}")
                .arg(crew)
                .toUtf8();
        };
        // The first user GET, the call's crew check, is held so the call is caught on its way.
        transport.once("GET", "user", ScriptedTransport::json(userOf(3)).held());
        bench.call(QStringLiteral("07:00"), QStringLiteral("Rig lights"));
        QVERIFY(transport.waitForHeld(1));
        transport.on("POST", "switch-user-team", ScriptedTransport::json(userOf(4)));
        transport.on("GET", "user", ScriptedTransport::json(userOf(4)));
        // The switch is started but not awaited, so it is under way when releaseAll lets the held
        // crew check answer.
        QCoro::Task<> switching = store->switchCrew(4);
        transport.releaseAll();
        awaitSync(std::move(switching));
        bench.finish();
        QCOMPARE(bench.addLines(), QStringList());
        QCOMPARE(DaySheetCalls::notSent(store), 1);
        const QString alert = store->alert().value_or(QString());
        // The alert names day-sheet calls exactly once, so the call on its way is not reported a
        // second time.
        QCOMPARE(alert.count(QStringLiteral("day-sheet call")), 1);
        QVERIFY2(
            alert.contains(QStringLiteral("1 day-sheet call was not sent. It is kept for that "
                                          "crew and will be sent when you switch back to it.")),
            qPrintable(alert));

        // Switching back to crew 3 sends the held call once.
        transport.on("POST", "switch-user-team", ScriptedTransport::json(userOf(3)));
        transport.on("GET", "user", ScriptedTransport::json(userOf(3)));
        awaitSync(store->switchCrew(3));
        bench.finish();
        QCOMPARE(bench.addLines(), QStringList{QStringLiteral("2026-07-04 07:00 Rig lights")});
        QCOMPARE(DaySheetCalls::notSent(store), 0);
    }
};

QObject *makeDaySheetCallsTest()
{
    return new DaySheetCallsTest;
}

#include "test_DaySheetCalls.moc"
