/*
 * Tests how a section is routed to what the detail pane shows, and how that pane reacts to store
 * changes. The data-driven decision test feeds WorkspaceDestination::decide a section, a preview
 * flag, the server capabilities, an availability answer and a small catalogue, and checks the
 * route it picks. The widget tests build destinations and a DetailPane over an AppFixture store
 * and its scripted transport. They then drive refreshes, section changes and held responses, and
 * check which content widget appears and how many requests each path sends. The last test checks
 * the pane's relative-time text.
 */
#include "AppFixture.h"

#include "app/DetailPane.h"
#include "app/HomeOverview.h"
#include "app/SectionRouter.h"
#include "ui/LaterFrames.h"
#include "ui/EmptyState.h"
#include "catalog/ResourceCatalog.h"
#include "store/WorkflowModel.h"
#include "ui/WorkflowPanel.h"

#include <QToolButton>

#include <QPushButton>
#include <QTest>

using Route = WorkspaceDestination::Route;
// Registers Route with the meta-type system so QTest::addColumn<Route> and QFETCH can carry it as
// a data column.
Q_DECLARE_METATYPE(Route)

namespace {

// A catalogue with "events" and "tours" but without "users".
ResourceCatalog smallCatalog()
{
    // Only "events" and "tours" are added, so a section backed by "users" finds no definition and
    // decide answers Route::empty (the "definition missing" row).
    ResourceCatalog catalog;
    for (const char *id : {"events", "tours"}) {
        ResourceDefinition definition;
        definition.id = QString::fromLatin1(id);
        // The endpoint is set to the id, the same string the scripted transport answers on in the
        // widget tests.
        definition.endpoint = definition.id;
        catalog.resources.append(definition);
    }
    return catalog;
}

// Wraps one value as {"version": value}, so each row varies only the version while the rest of the
// capabilities object stays empty.
JSONValue caps(const JSONValue &version)
{
    return JSONValue(JSONValue::Object{{"version", version}});
}

} // namespace

class RouterTest : public QObject {
    Q_OBJECT

private slots:
    // Rows are grouped by the gate they exercise: version first, then availability, then the
    // workspace choice. "both gates refuse" answers updatePage rather than unavailable, so the
    // version gate is checked before availability.
    void decision_data()
    {
        QTest::addColumn<OploSection>("section");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<JSONValue>("capabilities");
        QTest::addColumn<bool>("available");
        QTest::addColumn<Route>("route");

        const OploSection events = OploSection::events;
        // Version gate.
        QTest::newRow("integer version") << events << false << caps(3) << true << Route::record;
        QTest::newRow("digits text") << events << false << caps("3") << true << Route::record;
        // 2.5 is not an integer, so it fails the gate exactly like a word, a boolean, null or an
        // absent key.
        QTest::newRow("fraction") << events << false << caps(2.5) << true << Route::updatePage;
        QTest::newRow("word") << events << false << caps("three") << true << Route::updatePage;
        QTest::newRow("flag") << events << false << caps(true) << true << Route::updatePage;
        QTest::newRow("null version")
            << events << false << caps(JSONValue()) << true << Route::updatePage;
        QTest::newRow("empty object")
            << events << false << JSONValue(JSONValue::Object{}) << true << Route::updatePage;
        QTest::newRow("no version")
            << events << false << JSONValue(JSONValue::Object{{"modules", JSONValue::Object{}}})
            << true << Route::updatePage;
        // The capabilities object wrapped inside an array does not count: decide looks for
        // "version" only at the top level of an object.
        QTest::newRow("array") << events << false << JSONValue(JSONValue::Array{caps(3)}) << true
                               << Route::updatePage;
        QTest::newRow("no capabilities")
            << events << false << JSONValue() << true << Route::updatePage;
        QTest::newRow("both gates refuse")
            << events << false << JSONValue() << false << Route::updatePage;
        // The crew section has no version exemption, so with no capabilities it shows the update
        // page even while it is available.
        QTest::newRow("special needs version")
            << OploSection(OploSection::crew) << false << JSONValue() << true << Route::updatePage;
        // Exempt sections go on to the availability gate.
        QTest::newRow("overview exempt")
            << OploSection(OploSection::overview) << false << JSONValue() << true << Route::special;
        QTest::newRow("calendar exempt")
            << OploSection(OploSection::calendar) << false << JSONValue() << true << Route::special;
        QTest::newRow("map exempt")
            << OploSection(OploSection::map) << false << JSONValue() << true << Route::special;
        // Exemption skips only the version gate: masterTour still falls through to the
        // availability gate and comes out unavailable when refused.
        QTest::newRow("master tour exempt but refused")
            << OploSection(OploSection::masterTour) << false << JSONValue() << false
            << Route::unavailable;
        // Preview skips the version gate only.
        QTest::newRow("preview without capabilities")
            << events << true << JSONValue() << true << Route::record;
        // Preview ignores missing capabilities but still honours a refused availability.
        QTest::newRow("preview refused")
            << events << true << JSONValue() << false << Route::unavailable;
        // Availability gate, then the workspace.
        QTest::newRow("refused") << events << false << caps(2) << false << Route::unavailable;
        // users passes both gates (version 2, available), but smallCatalog has no "users"
        // definition, so the route is empty rather than record.
        QTest::newRow("definition missing")
            << OploSection(OploSection::users) << false << caps(2) << true << Route::empty;
        QTest::newRow("own workspace")
            << OploSection(OploSection::aiKeys) << false << caps(2) << true << Route::special;
        // A negative integer still passes the version gate, so the check is on the value being an
        // integer, not on its size.
        QTest::newRow("tours") << OploSection(OploSection::tours) << false << caps(-4) << true
                               << Route::record;
    }
    // Each run builds a fresh smallCatalog, so rows cannot affect one another through the
    // catalogue.
    void decision()
    {
        QFETCH(OploSection, section);
        QFETCH(bool, preview);
        QFETCH(JSONValue, capabilities);
        QFETCH(bool, available);
        QFETCH(Route, route);
        QCOMPARE(
            WorkspaceDestination::decide(section, preview, capabilities, available, smallCatalog()),
            route);
    }

    // Preview and available skip both gates, and the empty catalogue backs no section. Only
    // sections with their own workspace can then answer special, which pins the count of such
    // sections at 15.
    void everySectionHasOneRoute()
    {
        // Fifteen own workspaces, the rest backed by the catalogue.
        int special = 0;
        for (OploSection section : OploSection::allCases()) {
            if (WorkspaceDestination::decide(section, true, JSONValue(), true, ResourceCatalog()) ==
                Route::special)
                ++special;
        }
        QCOMPARE(special, 15);
        // Separately counts the sections that skip the version gate: overview, calendar, map and
        // masterTour, as seen in the decision rows.
        int exempt = 0;
        for (OploSection section : OploSection::allCases())
            exempt += WorkspaceDestination::isVersionExempt(section) ? 1 : 0;
        QCOMPARE(exempt, 4);
    }

    // A preview store is enough here: overview and aiKeys are special routes, so no capabilities
    // are needed to build their content.
    void specialWorkspaces()
    {
        auto fixture = AppFixture::preview();
        WorkspaceDestination home(fixture->store.get(), OploSection::overview);
        QVERIFY(qobject_cast<OverviewView *>(home.content()));

        WorkspaceDestination keys(fixture->store.get(), OploSection::aiKeys);
        auto *panel = qobject_cast<WorkflowPanel *>(keys.content());
        QVERIFY(panel);
        // The aiKeys workspace is a WorkflowPanel whose kind string selects the workflow, and its
        // model starts with an empty context.
        QCOMPARE(panel->kind(), QStringLiteral("ai-keys"));
        QCOMPARE(panel->title(), QStringLiteral("AI Assistant Keys"));
        QVERIFY(panel->model());
        QVERIFY(panel->model()->context().isEmpty());
    }

    void pagesShowTheirTexts()
    {
        // ownerID 99 with the "crewmember" role makes this user not the crew owner; the fixture's
        // default crew opens masterTour, and this one is refused it.
        AppFixture::Crew crew;
        crew.capabilities = JSONValue(); // the server has none
        crew.ownerID = 99;
        crew.role = QStringLiteral("crewmember");
        auto fixture = AppFixture::signedIn(crew);

        // events is not exempt, so with no capabilities its content is the update EmptyState with
        // its refresh symbol.
        WorkspaceDestination events(fixture->store.get(), OploSection::events);
        auto *update = qobject_cast<EmptyState *>(events.content());
        QVERIFY(update);
        QCOMPARE(update->title(), QStringLiteral("Tolvan needs an update"));
        QCOMPARE(update->symbol(), QStringLiteral("arrow.triangle.2.circlepath"));

        // masterTour is exempt from the version gate, so the refusal text here comes from the
        // availability gate alone.
        WorkspaceDestination masterTour(fixture->store.get(), OploSection::masterTour);
        auto *refused = qobject_cast<EmptyState *>(masterTour.content());
        QVERIFY(refused);
        QCOMPARE(refused->title(), QStringLiteral("Unavailable for this crew"));
        QCOMPARE(refused->text(),
                 QStringLiteral("Your role and the crew’s enabled features determine what you "
                                "can open."));
    }

    // Shows that the update page's Refresh button re-reads capabilities and re-decides the route
    // in place, without building a new WorkspaceDestination.
    void refreshOnTheUpdatePageOpensTheSection()
    {
        AppFixture::Crew crew;
        crew.capabilities = JSONValue();
        auto fixture = AppFixture::signedIn(crew);
        WorkspaceDestination router(fixture->store.get(), OploSection::crew);
        QCOMPARE(router.route(), Route::updatePage);

        // once() answers a single GET of the capabilities path with version 3; the later count
        // check proves the button makes exactly that one request.
        fixture->transport->once("GET", QStringLiteral("oplo/capabilities"),
                                 ScriptedTransport::json(caps(3)));
        auto *button = router.content()->findChild<QPushButton *>();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Refresh"));
        button->click();
        // QTRY because the click starts an asynchronous read. crew is a special workspace, so once
        // the version passes the route becomes special.
        QTRY_COMPARE(router.route(), Route::special);
        QCOMPARE(fixture->transport->count("GET", QStringLiteral("oplo/capabilities")), 1);
    }

    // A role change that arrives while the section is on screen must flip the already-built
    // destination to unavailable and move the store back to overview.
    void refusedWhileShown()
    {
        auto fixture = AppFixture::signedIn();
        WorkspaceDestination router(fixture->store.get(), OploSection::masterTour);
        QCOMPARE(router.route(), Route::special);
        // A refresh brings a role that refuses the section.
        fixture->transport->clearScript();
        AppFixture::Crew crew;
        crew.ownerID = 99;
        crew.role = QStringLiteral("crewmember");
        fixture->script(crew);
        awaitSync(fixture->store->refresh());
        QCOMPARE(router.route(), Route::unavailable);
        QCOMPARE(fixture->store->section(), OploSection(OploSection::overview));
    }

    // DetailPane keeps its WorkspaceDestination while identityKey stays the same, and replaces it
    // only when the workspace, section or revision changes.
    void detailPaneRebuildsOnlyOnIdentity()
    {
        auto fixture = AppFixture::preview();
        OploStore *store = fixture->store.get();
        DetailPane pane(store);
        QCOMPARE(pane.area(), DetailPane::Area::workspace);
        // QPointer turns null if the pane deletes the old destination, so the later comparisons
        // read a dangling pointer as null instead of a freed address.
        QPointer<WorkspaceDestination> first = pane.destination();
        QVERIFY(first);
        QCOMPARE(first->section(), OploSection(OploSection::overview));
        QCOMPARE(pane.syncText(), QStringLiteral("Updated 0 sec ago"));
        const QString key = DetailPane::identityKey(*store);
        // The identity key starts with the workspace id followed by the section name, and ends
        // with the revision UUID in upper case without braces.
        QVERIFY(key.startsWith(store->workspaceID() + QStringLiteral("Overview")));
        QVERIFY(key.endsWith(store->workspaceRevision().toString(QUuid::WithoutBraces).toUpper()));

        // Updates that do not concern the pane keep its workspace.
        store->setSavedNotice(QStringLiteral("Saved in preview"));
        // Setting the events list to itself, a saved notice and toggling help all emit store
        // changes, yet none of them alters the identity key.
        store->setEvents(store->events());
        store->setShowingHelp(true);
        store->setShowingHelp(false);
        QCOMPARE(pane.destination(), first.data());

        // A completed refresh renews the revision: a fresh workspace.
        awaitSync(store->refresh());
        // A completed refresh gives the store a new revision, so the key changes and the pane
        // builds a new destination even in the same section.
        QVERIFY(pane.destination() != first.data());
        QPointer<WorkspaceDestination> second = pane.destination();
        // A section change alone also changes the key and yields a destination for the new
        // section.
        store->setSection(OploSection::aiKeys);
        QVERIFY(pane.destination() != second.data());
        QCOMPARE(pane.destination()->section(), OploSection(OploSection::aiKeys));
    }

    void detailPaneStates()
    {
        AppFixture::Crew crew;
        // A signed-in user with no crew makes the pane show the chooseCrew page and build no
        // workspace destination.
        crew.withCrew = false;
        auto fixture = AppFixture::signedIn(crew);
        DetailPane pane(fixture->store.get());
        QCOMPARE(pane.area(), DetailPane::Area::chooseCrew);
        // Looks up a child by object name and checks it would be visible with the pane shown, so
        // the test works without showing the pane on screen.
        const auto shown = [&pane](const char *name) {
            auto *page = pane.findChild<QWidget *>(QString::fromLatin1(name));
            return page && page->isVisibleTo(&pane);
        };
        QVERIFY(shown("chooseCrew"));
        QVERIFY(!pane.destination());
        QVERIFY(pane.previewBanner()->isHidden());
        QCOMPARE(pane.statusText(), QStringLiteral("Signed in to Tolvan"));

        // A running load with empty lists shows the loading state first.
        fixture->transport->clearScript();
        fixture->script(crew);
        // held() keeps the user response waiting until releaseAll, which freezes the refresh
        // mid-flight so the loading state can be inspected.
        fixture->transport->once(
            "GET", QStringLiteral("user"),
            ScriptedTransport::json(QByteArray("{\"id\":7,\"name\":\"Robin\"}")).held());
        // Async::launch starts the refresh without awaiting it, leaving the test free to look at
        // the pane while the request is held.
        Async::launch(fixture->store.get(), fixture->store->refresh());
        QVERIFY(fixture->transport->waitForHeld(1));
        // Loading is shown here because the lists are still empty. While it lasts, Refresh is
        // disabled and the footer busy indicator is visible.
        QCOMPARE(pane.area(), DetailPane::Area::loading);
        QVERIFY(shown("loadingLabel"));
        QVERIFY(!shown("chooseCrew"));
        QVERIFY(!pane.refreshButton()->isEnabled());
        auto *busy = pane.findChild<QWidget *>(QStringLiteral("footerBusy"));
        QVERIFY(busy && busy->isVisibleTo(&pane));
        fixture->transport->releaseAll();
        // After release the refresh finishes and the pane goes back to chooseCrew, re-enabling
        // Refresh and hiding the busy indicator.
        QTRY_COMPARE(pane.area(), DetailPane::Area::chooseCrew);
        QVERIFY(shown("chooseCrew"));
        QVERIFY(!shown("loadingLabel"));
        QVERIFY(pane.refreshButton()->isEnabled());
        QVERIFY(!busy->isVisibleTo(&pane));
    }

    void toolbarRefreshReloadsTravelOnlyThere_data()
    {
        QTest::addColumn<OploSection>("section");
        QTest::addColumn<int>("travelLoads");
        // The section's own record list loads too: once when first shown, once when the
        // finished refresh builds the screen afresh.
        QTest::addColumn<int>("flightLists");
        QTest::addColumn<int>("hotelLists");
        QTest::newRow("travel") << OploSection(OploSection::travel) << 1 << 2 << 0;
        QTest::newRow("hotels") << OploSection(OploSection::hotels) << 0 << 0 << 2;
    }
    void toolbarRefreshReloadsTravelOnlyThere()
    {
        QFETCH(OploSection, section);
        QFETCH(int, travelLoads);
        QFETCH(int, flightLists);
        QFETCH(int, hotelLists);
        auto fixture = AppFixture::signedIn();
        // Both list endpoints answer with an empty page so every read succeeds and can be counted.
        fixture->transport->on("GET", QStringLiteral("flights"),
                               ScriptedTransport::json(AppFixture::page({})));
        fixture->transport->on("GET", QStringLiteral("hotels"),
                               ScriptedTransport::json(AppFixture::page({})));
        fixture->store->setSection(section);
        DetailPane pane(fixture->store.get());
        // The screen's own first read, which follows its first frame.
        QTRY_VERIFY(!LaterFrames::pending(pane.destination()->content()));
        QVERIFY(pane.refreshButton()->isEnabled());
        pane.refreshButton()->click();
        // Exactly one capabilities read shows the toolbar button started one full refresh.
        QTRY_COMPARE(fixture->transport->count("GET", QStringLiteral("oplo/capabilities")), 1);
        QTRY_VERIFY(!fixture->store->isLoading() && !fixture->store->isLoadingTravel());
        QTRY_COMPARE(fixture->transport->count("GET", QStringLiteral("flights")),
                     travelLoads + flightLists);
        QTRY_COMPARE(fixture->transport->count("GET", QStringLiteral("hotels")),
                     travelLoads + hotelLists);
    }

    // 185 seconds is shown as "3 min": the leftover 5 seconds are dropped. 7500 seconds is 2 hours
    // plus 300 seconds, shown as "2 hr, 5 min". 259200 seconds is shown as "3 days".
    void relativeTimes_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("now") << 0 << "0 sec";
        QTest::newRow("seconds") << 42 << "42 sec";
        QTest::newRow("minutes") << 185 << "3 min";
        QTest::newRow("hours") << 2 * 3600 + 5 * 60 << "2 hr, 5 min";
        QTest::newRow("days") << 3 * 86400 << "3 days";
    }
    void relativeTimes()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        // Both times are derived from one fixed now, so the difference is exact and cannot drift
        // across a second boundary.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(DetailPane::relativeTime(now.addSecs(-seconds), now), text);
    }
};

// Factory for the test runner; it returns a new object owned by the caller.
QObject *makeRouterTest()
{
    return new RouterTest;
}

#include "test_Router.moc"
