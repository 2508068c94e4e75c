/*
 * Qt Test suite for the home overview widget, OverviewView, built over a store that SignedInStore
 * prepares from a StoreSetup. Each test fills a setup, constructs the view on the store, and then
 * finds child widgets by object name ("metric:", "task:" and "event:" prefixes, "eventDivider",
 * "noUpcomingEvents") to read them or click them and check the resulting store state. Data-driven
 * cases cover which task buttons appear for combinations of capabilities, owner id and member
 * role, and which crew line a team list yields. Events set on the store after construction must
 * rebuild the list in place.
 */
#include "ui/EventRow.h"
#include "app/HomeOverview.h"
#include "ui/SectionHeader.h"
#include "support/Fixtures.h"
#include "workflow/SignedInStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {
// Wraps a member list in a JSONValue so fixture objects can be written inline and nested inside
// one another.
JSONValue obj(const JSONValue::Object &members)
{
    return JSONValue(members);
}

// Builds a minimal event record named "Show <id>". The tests use 2001 start times as past events
// and 2031/2032 as future ones, and only the future ones count as upcoming.
JSONValue eventAt(int id, const QString &start)
{
    return obj({{"id", id},
                {"name", QStringLiteral("Show %1").arg(id)},
                {"type", "event"},
                {"timezone", "Europe/Berlin"},
                {"event_start", start}});
}

JSONValue::Array upcomingEvents(int count)
{
    JSONValue::Array events;
    // The day is zero-padded to two digits, so count 12 gives ids 1..12 starting "2031-05-01
    // 20:00:00" through "2031-05-12 20:00:00", in ascending order.
    for (int i = 1; i <= count; ++i)
        events << eventAt(i, QStringLiteral("2031-05-%1 20:00:00").arg(i, 2, 10, QLatin1Char('0')));
    return events;
}

QString metricValue(OverviewView &view, const QString &title)
{
    // Tiles are found by "metric:" plus their title, and their value is read from the
    // "metricValue" label inside.
    auto *tile = view.findChild<QAbstractButton *>(QStringLiteral("metric:") + title);
    return tile->findChild<QLabel *>(QStringLiteral("metricValue"))->text();
}

QList<QAbstractButton *> eventEntries(OverviewView &view)
{
    QList<QAbstractButton *> entries;
    // The tests compare the first and last entries against store order, so they rely on
    // findChildren listing entries in the order they were created.
    for (auto *button : view.findChildren<QAbstractButton *>()) {
        if (button->objectName().startsWith(QLatin1String("event:")))
            entries << button;
    }
    return entries;
}

void click(QWidget *widget)
{
    // Clicks a fixed point near the top-left corner with no keyboard modifiers.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, 5));
}
} // namespace

class OverviewTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test function.
    void initTestCase() { Fixtures::useSourceResources(); }

    void ownerSeesEveryTaskAndTheCounts()
    {
        StoreSetup setup;
        setup.tours = {obj({{"id", 1}}), obj({{"id", 2}})};
        setup.members = {obj({{"id", 7}, {"role", "crewmember"}}), obj({{"id", 8}}),
                         obj({{"id", 9}})};
        setup.events = upcomingEvents(12);
        // Putting a past event first in store order shows it is skipped: the list still starts at
        // event:1.
        setup.events.prepend(eventAt(99, QStringLiteral("2001-01-01 10:00:00")));
        SignedInStore s(setup);
        OverviewView view(s.store.get());
        view.resize(1000, 900);
        view.show();

        QCOMPARE(view.findChild<SectionHeader *>()->title(),
                 QStringLiteral("What would you like to do?"));
        QCOMPARE(view.findChild<SectionHeader *>()->subtitle(), QStringLiteral("Night Shift"));
        QCOMPARE(view.visibleTaskTitles(), (QStringList{"Create an event", "Create a tour",
                                                        "Find or edit an event", "Manage a tour"}));
        // 12, not 13: the past event is excluded, and the count is not capped at the 8 entries
        // listed below.
        QCOMPARE(metricValue(view, "Upcoming events"), QStringLiteral("12"));
        QCOMPARE(metricValue(view, "Tours"), QStringLiteral("2"));
        QCOMPARE(metricValue(view, "People on your crew"), QStringLiteral("3"));

        // Eight entries in the store's order; every one but the last has a divider.
        const auto entries = eventEntries(view);
        QCOMPARE(entries.size(), 8);
        QCOMPARE(entries.first()->objectName(), QStringLiteral("event:1"));
        QCOMPARE(entries.last()->objectName(), QStringLiteral("event:8"));
        // Dividers sit only between entries, so 8 entries give 7 dividers.
        QCOMPARE(view.findChildren<QFrame *>(QStringLiteral("eventDivider")).size(), 7);
        QCOMPARE(entries.first()->findChild<EventRow *>()->nameText(), QStringLiteral("Show 1"));
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("noUpcomingEvents"))->isVisibleTo(&view));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("workspaceNote"))->text(),
                 QStringLiteral("Your changes are saved to Tolvan, where the team can see them in "
                                "the app and on the web."));
    }

    // The rows show that a version of 2 or "2" enables creation tasks. A missing or fractional
    // version, absent capabilities, or a role outside the accepted ones leave only the two
    // navigation tasks. events.create false drops "Create an event", and events.read 0 drops "Find
    // or edit an event".
    void tasksFollowPermissionsAndVersion_data()
    {
        QTest::addColumn<JSONValue>("capabilities");
        QTest::addColumn<qint64>("ownerID");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("tasks");
        const QStringList all{"Create an event", "Create a tour", "Find or edit an event",
                              "Manage a tour"};
        const QStringList navigation{"Find or edit an event", "Manage a tour"};
        QTest::newRow("crew member") << obj({{"version", 2}}) << qint64(1) << "crewmember" << all;
        QTest::newRow("crew member, events not creatable")
            << obj({{"version", "2"}, {"resources", obj({{"events", obj({{"create", false}})}})}})
            << qint64(1) << "crewmember"
            << QStringList{"Create a tour", "Find or edit an event", "Manage a tour"};
        QTest::newRow("role outside the list")
            << obj({{"version", 2}}) << qint64(1) << "guest" << navigation;
        QTest::newRow("owner, no version")
            << obj({{"modules", obj({})}}) << qint64(7) << "" << navigation;
        QTest::newRow("owner, fractional version")
            << obj({{"version", 2.5}}) << qint64(7) << "" << navigation;
        QTest::newRow("owner, no capabilities") << JSONValue() << qint64(7) << "" << navigation;
        QTest::newRow("events unreadable")
            << obj({{"version", 2}, {"resources", obj({{"events", obj({{"read", 0}})}})}})
            << qint64(7) << "" << QStringList{"Create an event", "Create a tour", "Manage a tour"};
    }
    void tasksFollowPermissionsAndVersion()
    {
        QFETCH(JSONValue, capabilities);
        QFETCH(qint64, ownerID);
        QFETCH(QString, role);
        QFETCH(QStringList, tasks);
        StoreSetup setup;
        setup.capabilities = capabilities;
        setup.ownerID = ownerID;
        // An empty role leaves the setup's default member list untouched, which is what the owner
        // rows use.
        if (!role.isEmpty())
            setup.members = {obj({{"id", 7}, {"role", role}})};
        SignedInStore s(setup);
        OverviewView view(s.store.get());
        QCOMPARE(view.visibleTaskTitles(), tasks);
    }

    void tasksAndTilesSetStoreState()
    {
        SignedInStore s;
        OverviewView view(s.store.get());
        view.resize(1000, 900);
        view.show();
        // Waits until the window is exposed so the synthetic clicks reach mapped widgets.
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        click(view.findChild<QAbstractButton *>(QStringLiteral("task:Create an event")));
        QVERIFY(s.store->resourceEditing());
        QCOMPARE(s.store->resourceEditing()->definition.id, QStringLiteral("events"));
        // Creating an event opens the editor with no record, meaning a new one rather than an
        // edit.
        QVERIFY(!s.store->resourceEditing()->record);
        // A second create task replaces the editing target instead of stacking a second editor.
        click(view.findChild<QAbstractButton *>(QStringLiteral("task:Create a tour")));
        QCOMPARE(s.store->resourceEditing()->definition.id, QStringLiteral("tours"));

        click(view.findChild<QAbstractButton *>(QStringLiteral("task:Manage a tour")));
        QCOMPARE(s.store->section(), OploSection(OploSection::tours));
        click(view.findChild<QAbstractButton *>(QStringLiteral("metric:People on your crew")));
        QCOMPARE(s.store->section(), OploSection(OploSection::crew));
        click(view.findChild<QAbstractButton *>(QStringLiteral("task:Find or edit an event")));
        QCOMPARE(s.store->section(), OploSection(OploSection::events));
        // The previous click already left the section at events, so it is reset first; otherwise
        // the check after viewAllEvents would pass even if the button did nothing.
        s.store->setSection(OploSection::overview);
        click(view.findChild<QPushButton *>(QStringLiteral("viewAllEvents")));
        QCOMPARE(s.store->section(), OploSection(OploSection::events));

        click(view.findChild<QPushButton *>(QStringLiteral("quickHelp")));
        // The quick help button only sets the store's help flag; the section is not checked here.
        QVERIFY(s.store->showingHelp());
    }

    void openingAnEventFocusesIt()
    {
        StoreSetup setup;
        setup.events = upcomingEvents(2);
        SignedInStore s(setup);
        OverviewView view(s.store.get());
        view.resize(1000, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto entries = eventEntries(view);
        QCOMPARE(entries.size(), 2);
        // Two entries give one divider between them.
        QCOMPARE(view.findChildren<QFrame *>(QStringLiteral("eventDivider")).size(), 1);
        click(entries[1]);
        // Clicking the second entry focuses event id 2 and switches to the events section.
        QCOMPARE(s.store->focusedEventID(), std::optional<qint64>(2));
        QCOMPARE(s.store->section(), OploSection(OploSection::events));
    }

    void noUpcomingEventsShowsTheEmptyPanel()
    {
        StoreSetup setup;
        setup.events = {eventAt(5, QStringLiteral("2001-01-01 10:00:00"))};
        SignedInStore s(setup);
        OverviewView view(s.store.get());
        // The view is never shown, so visibility is checked with isVisibleTo relative to the view,
        // not with isVisible.
        QCOMPARE(metricValue(view, "Upcoming events"), QStringLiteral("0"));
        QVERIFY(eventEntries(view).isEmpty());
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("noUpcomingEvents"))->isVisibleTo(&view));
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("eventList"))->isVisibleTo(&view));

        // The list follows the store.
        s.store->setEvents({TolvanRecord(eventAt(6, "2032-01-01 10:00:00").objectValue())});
        // Checked right after setEvents with no event-loop pass, so the entries and the metric
        // must update before setEvents returns.
        QCOMPARE(eventEntries(view).size(), 1);
        QCOMPARE(metricValue(view, "Upcoming events"), QStringLiteral("1"));
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("noUpcomingEvents"))->isVisibleTo(&view));
    }

    // The list is rebuilt in place while Home is open (crew switch, sign-out): twice, down to
    // a shorter list and then to none, with nothing of the old entries left on the card.
    void eventsChangingWhileShownRebuildTheList()
    {
        StoreSetup setup;
        setup.events = upcomingEvents(12);
        SignedInStore s(setup);
        OverviewView view(s.store.get());
        view.resize(1000, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Twelve upcoming events still list only eight entries.
        QCOMPARE(eventEntries(view).size(), 8);

        s.store->setEvents({TolvanRecord(eventAt(21, "2032-01-01 10:00:00").objectValue()),
                            TolvanRecord(eventAt(22, "2032-01-02 10:00:00").objectValue()),
                            TolvanRecord(eventAt(23, "2032-01-03 10:00:00").objectValue())});
        // Runs pending events before inspecting children, so the checks see the card after any
        // queued updates.
        QApplication::processEvents();
        auto entries = eventEntries(view);
        QCOMPARE(entries.size(), 3);
        QStringList names;
        for (auto *entry : entries)
            names << entry->findChild<EventRow *>()->nameText();
        QCOMPARE(names, (QStringList{"Show 21", "Show 22", "Show 23"}));
        // None of the eight old entries or their dividers remain: 3 new entries give 2 dividers.
        QCOMPARE(view.findChildren<QFrame *>(QStringLiteral("eventDivider")).size(), 2);
        QCOMPARE(metricValue(view, "Upcoming events"), QStringLiteral("3"));

        s.store->setEvents({});
        QApplication::processEvents();
        // An empty event list leaves no entries and no dividers, and the empty panel shows again.
        QVERIFY(eventEntries(view).isEmpty());
        QVERIFY(view.findChildren<QFrame *>(QStringLiteral("eventDivider")).isEmpty());
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("noUpcomingEvents"))->isVisibleTo(&view));
        QCOMPARE(metricValue(view, "Upcoming events"), QStringLiteral("0"));
    }

    void crewLine_data()
    {
        QTest::addColumn<JSONValue>("teams");
        QTest::addColumn<QString>("line");
        // The current team id is 3. The "match" row gives that id as the string "3", so ids are
        // compared by value across JSON types.
        QTest::newRow("match") << JSONValue(JSONValue::Array{obj({{"id", 2}, {"name", "B"}}),
                                                             obj({{"id", "3"}, {"name", "Crew"}})})
                               << "Crew";
        // A matching team without a name yields an empty line, not the fallback text.
        QTest::newRow("no name") << JSONValue(JSONValue::Array{obj({{"id", 3}})}) << "";
        // No team with id 3, or no teams at all, gives the generic fallback line.
        QTest::newRow("no match") << JSONValue(JSONValue::Array{obj({{"id", 4}, {"name", "D"}})})
                                  << "Your Tolvan workspace";
        QTest::newRow("empty") << JSONValue(JSONValue::Array{}) << "Your Tolvan workspace";
    }
    void crewLine()
    {
        QFETCH(JSONValue, teams);
        QFETCH(QString, line);
        StoreSetup setup;
        setup.teams = teams.arrayValue();
        SignedInStore s(setup);
        // Guards the premise of every row: the fixture's current team is 3.
        QCOMPARE(s.store->currentTeamID(), std::optional<qint64>(3));
        QCOMPARE(OverviewView::crewLine(*s.store), line);
    }

    void previewNote()
    {
        // Builds a store in preview mode directly, without SignedInStore, so no signed-in fixture
        // data is present.
        OploStore::Options options;
        options.preview = true;
        OploStore store(std::move(options));
        // Waits for restore() to finish before the view is built, so the note reflects the
        // restored preview state.
        awaitSync(store.restore());
        OverviewView view(&store);
        QCOMPARE(
            view.findChild<QLabel *>(QStringLiteral("workspaceNote"))->text(),
            QStringLiteral("Explore tours, events, and schedules here. Sign in when you\u2019re "
                           "ready to work with your real crew."));
    }
};

// Exposes the test class through a plain factory, so other code can create it without seeing the
// class, which is defined only in this file.
QObject *makeOverviewTest()
{
    return new OverviewTest;
}

#include "test_Overview.moc"
