/*
 * Tests the sidebar in two layers: the static SidebarView::toolGroups function that groups,
 * filters and searches tools, and live SidebarView widgets built on preview or signed-in
 * AppFixture stores. The live tests cover search, selection, the remembered "more tools" flag,
 * scrolling, painting, tooltips, icons and the crew picker. The helpers in the anonymous namespace
 * flatten group lists into comparable strings and find a tool's row in the two-level tree model.
 * init wipes the saved show-more setting before each test, so a flag saved by one test cannot
 * change another. makeSidebarTest hands a new instance to whatever runner collects the suites.
 */
#include "AppFixture.h"
#include "core/Async.h"

#include "app/Sidebar.h"
#include "ui/SymbolIcon.h"
#include "catalog/ResourceCatalog.h"
#include "catalog/SectionSymbol.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

namespace {

// Turns each group into "Header: raw1, raw2" so a whole grouping compares as one QStringList. A
// group with no sections becomes "Header: " with a trailing space, which is why the "nothing
// matches" row expects "Matching tools: ".
QStringList titles(const QList<SidebarView::ToolGroup> &groups)
{
    QStringList out;
    for (const auto &group : groups) {
        QStringList names;
        for (OploSection section : group.sections)
            names << section.rawValue();
        out << group.header + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    return out;
}

// Counts only tool rows, leaving headers out, so the total can be compared directly with
// OploSection::count.
int rowCount(const QList<SidebarView::ToolGroup> &groups)
{
    int rows = 0;
    for (const auto &group : groups)
        rows += int(group.sections.size());
    return rows;
}

// Walks the model as the view builds it: top-level rows are group headers and their children are
// tool rows. It matches on display text against label(), not rawValue(), and returns the first
// hit. An invalid index means the tool is not shown, which the tests check with isValid().
QModelIndex rowFor(QTreeView *list, OploSection section)
{
    QAbstractItemModel *model = list->model();
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex group = model->index(g, 0);
        for (int r = 0; r < model->rowCount(group); ++r) {
            const QModelIndex row = model->index(r, 0, group);
            if (row.data().toString() == section.label())
                return row;
        }
    }
    return {};
}

} // namespace

class SidebarTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function, so each SidebarView starts from the default
    // flag, which the tests below show to be false.
    void init() { QSettings().remove(SidebarView::showMoreKey()); }

    // An empty query with showMore off yields the Everyday group alone; the predicate only drops
    // sections, never reorders them.
    void everydayOnlyByDefault()
    {
        const auto all = [](OploSection) { return true; };
        const auto groups = SidebarView::toolGroups(QString(), false, all);
        QCOMPARE(titles(groups),
                 QStringList{QStringLiteral("Everyday: Overview, Tours, Events, Day Sheet, Crew, "
                                            "Travel, Hotels, Gear Operations, Documents, "
                                            "Master Tour")});
        // An unavailable everyday tool is simply missing.
        const auto noMasterTour = [](OploSection s) { return s != OploSection::masterTour; };
        // Ten everyday tools minus Master Tour leaves 9 rows in the first group.
        QCOMPARE(SidebarView::toolGroups(QString(), false, noMasterTour).first().sections.size(),
                 9);
    }

    void groupedWhenShowingMore()
    {
        // With showMore on, all eight groups come back in a fixed order.
        const auto groups =
            SidebarView::toolGroups(QString(), true, [](OploSection) { return true; });
        QStringList headers;
        for (const auto &group : groups)
            headers << group.header;
        QCOMPARE(headers, (QStringList{"Everyday", "Planning", "People", "Gear", "Library", "Money",
                                       "Communication", "Settings"}));
        // Every section appears exactly once across all groups when the predicate allows
        // everything.
        QCOMPARE(rowCount(groups), OploSection::count);
        // Email Templates and Tags sit in Library after the music tools.
        QCOMPARE(groups.at(4).sections.last(), OploSection(OploSection::tags));
        // A group left with nothing is dropped, header and all.
        const auto noMoney = SidebarView::toolGroups(
            QString(), true, [](OploSection s) { return s.group() != QStringLiteral("Money"); });
        // Index 4 above is Library in this header order. Here Money's sections are all filtered
        // out, so no group may carry that header.
        for (const auto &group : noMoney)
            QVERIFY(group.header != QStringLiteral("Money"));
    }

    // Matching ignores case ("HOME", "money"). A group-word match lists the whole group under its
    // own header after a "Matching tools" group, which stays present even when empty.
    void searching_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing matches") << "zzz" << QStringList{"Matching tools: "};
        QTest::newRow("label") << "load" << QStringList{"Matching tools: Gear Operations"};
        QTest::newRow("group word")
            << "money"
            << QStringList{"Matching tools: ", "Money: Finances, Payroll, My Pay, Pay Sheet, "
                                               "Per Diem, Expenses"};
        QTest::newRow("home") << "HOME" << QStringList{"Matching tools: Overview"};
    }
    // showMore is false here, yet matches from non-everyday groups still appear, so searching
    // ignores the flag.
    void searching()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(titles(SidebarView::toolGroups(query, false, [](OploSection) { return true; })),
                 expected);
    }

    // A whitespace-only query still counts as a search: the header switches to "Matching tools"
    // and lists every available tool. Only users is filtered out, hence count - 1.
    void blankQueryListsEveryAvailableToolOnce()
    {
        const auto groups = SidebarView::toolGroups(
            QStringLiteral(" "), false, [](OploSection s) { return s != OploSection::users; });
        QCOMPARE(groups.first().header, QStringLiteral("Matching tools"));
        QCOMPARE(rowCount(groups), OploSection::count - 1);
    }

    void searchFieldFiltersTheList_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Down") << int(Qt::Key_Down);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }
    void searchFieldFiltersTheList()
    {
        QFETCH(int, key);
        // A preview store starts with showMore off, so only one group is shown before typing.
        auto fixture = AppFixture::preview();
        SidebarView sidebar(fixture->store.get());
        QCOMPARE(sidebar.shownGroups().size(), 1);
        QTest::keyClicks(sidebar.searchField(), QStringLiteral("task"));
        // Typing filters live. Planning's Tasks shows even though the list is otherwise limited to
        // Everyday.
        QCOMPARE(titles(sidebar.shownGroups()),
                 (QStringList{"Matching tools: ", "Planning: Tasks"}));
        QVERIFY(rowFor(sidebar.toolList(), OploSection::tasks).isValid());

        // A store update that does not concern the list leaves the search alone.
        fixture->store->setSavedNotice(QStringLiteral("Saved in preview"));
        fixture->store->setEvents(fixture->store->events());
        QCOMPARE(sidebar.toolSearch(), QStringLiteral("task"));

        // Down or Return from the field chooses the first match.
        QTest::keyClick(sidebar.searchField(), Qt::Key(key));
        QTRY_COMPARE(fixture->store->section(), OploSection(OploSection::tasks));
    }

    void choosingAGroupedToolShowsMoreAndEndsTheSearch()
    {
        auto fixture = AppFixture::preview();
        SidebarView sidebar(fixture->store.get());
        // The widget is shown and exposed so visualRect and mouse positions refer to real
        // geometry.
        sidebar.resize(230, 700);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QTest::keyClicks(sidebar.searchField(), QStringLiteral("task"));
        // A real click: the list is rebuilt under the pointer, and only the chosen row may
        // end up selected.
        QTreeView *list = sidebar.toolList();
        // The rectangle is taken before the click because choosing a tool rebuilds the list.
        const QRect clicked = list->visualRect(rowFor(list, OploSection::tasks));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, clicked.center());
        QTRY_COMPARE(fixture->store->section(), OploSection(OploSection::tasks));
        // The row is looked up again on the rebuilt list, and it must be the only selected index.
        QCOMPARE(list->selectionModel()->selectedIndexes(),
                 QModelIndexList{rowFor(list, OploSection::tasks)});
        // Picking a non-everyday tool turns showMore on so its row stays visible, clears the
        // search and relabels the button.
        QVERIFY(sidebar.showMore());
        QCOMPARE(sidebar.toolSearch(), QString());
        QCOMPARE(sidebar.moreToolsButton()->text(), QStringLiteral("Fewer tools"));

        // An everyday section clears the search and leaves the flag as it is.
        QTest::keyClicks(sidebar.searchField(), QStringLiteral("x"));
        // A section change coming from the store, not a click, also clears the search text.
        fixture->store->setSection(OploSection::events);
        QCOMPARE(sidebar.toolSearch(), QString());
        QVERIFY(sidebar.showMore());
        // The open section's row is marked as selected.
        QVERIFY(sidebar.toolList()->selectionModel()->isSelected(
            rowFor(sidebar.toolList(), OploSection::events)));

        // Fewer tools while a grouped section is open: its row goes, the section stays.
        fixture->store->setSection(OploSection::cues);
        // Switching to fewer tools hides the cues row but leaves the store's section unchanged.
        QTest::mouseClick(sidebar.moreToolsButton(), Qt::LeftButton);
        QVERIFY(!sidebar.showMore());
        QVERIFY(!rowFor(sidebar.toolList(), OploSection::cues).isValid());
        QCOMPARE(fixture->store->section(), OploSection(OploSection::cues));
    }

    // A click on the list's empty space below its rows keeps the open section marked.
    void clickBelowTheRowsKeepsTheSectionMarked()
    {
        auto fixture = AppFixture::preview();
        SidebarView sidebar(fixture->store.get());
        // At 900 px tall the rows end well above the bottom of the viewport.
        sidebar.resize(230, 900);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        fixture->store->setSection(OploSection::events);
        QTreeView *list = sidebar.toolList();
        const QModelIndex events = rowFor(list, OploSection::events);
        QVERIFY(list->selectionModel()->isSelected(events));
        // 4 px above the viewport's bottom edge; the next assert proves no row lies there before
        // clicking.
        const QPoint below(10, list->viewport()->height() - 4);
        QVERIFY(!list->indexAt(below).isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(fixture->store->section(), OploSection(OploSection::events));
        // The click must neither change the section nor clear or move the selection.
        QCOMPARE(list->selectionModel()->selectedIndexes(), QModelIndexList{events});
    }

    void jumpingElsewhereShowsMore()
    {
        auto fixture = AppFixture::preview();
        SidebarView sidebar(fixture->store.get());
        QVERIFY(!sidebar.showMore());
        // Opening a non-everyday section from outside the sidebar turns showMore on, so the
        // section has a visible row.
        fixture->store->setSection(OploSection::songs); // as the menu or Home would
        QVERIFY(sidebar.showMore());
        QVERIFY(rowFor(sidebar.toolList(), OploSection::songs).isValid());
    }

    // Three sidebars in turn share QSettings. The first turns the flag on. The second reads it,
    // shows all 8 groups, then turns it off. The third reads off, and the stored value is false.
    void moreToolsIsRememberedAcrossWindows()
    {
        auto fixture = AppFixture::preview();
        {
            SidebarView sidebar(fixture->store.get());
            QVERIFY(!sidebar.showMore());
            QCOMPARE(sidebar.moreToolsButton()->text(), QStringLiteral("More tools"));
            QTest::mouseClick(sidebar.moreToolsButton(), Qt::LeftButton);
            QVERIFY(sidebar.showMore());
        }
        {
            SidebarView sidebar(fixture->store.get());
            QVERIFY(sidebar.showMore());
            QCOMPARE(sidebar.shownGroups().size(), 8);
            QTest::mouseClick(sidebar.moreToolsButton(), Qt::LeftButton);
        }
        SidebarView sidebar(fixture->store.get());
        QVERIFY(!sidebar.showMore());
        QCOMPARE(QSettings().value(SidebarView::showMoreKey()).toBool(), false);
    }

    void scrollSurvivesUnrelatedUpdates()
    {
        auto fixture = AppFixture::preview();
        SidebarView sidebar(fixture->store.get());
        sidebar.setShowMore(true);
        // At 300 px with every group shown, the list overflows; the next assert proves there is
        // something to scroll.
        sidebar.resize(230, 300);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QScrollBar *bar = sidebar.toolList()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const int at = bar->value();
        // An alert, an emptied events list and a refresh each notify the sidebar. The scroll
        // position must stay at the bottom through all three.
        fixture->store->setAlert(QStringLiteral("x"));
        fixture->store->setEvents({});
        // awaitSync blocks until the refresh finishes, so the check runs after every update has
        // arrived.
        awaitSync(fixture->store->refresh()); // preview: renews the revision only
        QCOMPARE(bar->value(), at);
    }

    void rowsPaintTheirChoiceAndShowCutNamesWhole()
    {
        auto fixture = AppFixture::preview();
        // The section is set before the sidebar exists, so the initial selection must come from
        // the store.
        fixture->store->setSection(OploSection::daySheet);
        SidebarView sidebar(fixture->store.get());
        sidebar.resize(230, 700);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QTreeView *list = sidebar.toolList();

        // The chosen row is an orange tile in white; the others stay on the sidebar's ground.
        const QModelIndex chosen = rowFor(list, OploSection::daySheet);
        const QModelIndex other = rowFor(list, OploSection::tours);
        const QImage shot = list->viewport()->grab().toImage();
        const QRect chosenRect = list->visualRect(chosen);
        // Samples 8 px inside the row's right edge at its vertical centre: high red with low green
        // and blue reads as orange. The other row must stay light (red and green above 200).
        const QColor tile = shot.pixelColor(chosenRect.right() - 8, chosenRect.center().y());
        QVERIFY2(tile.red() > 200 && tile.green() < 120 && tile.blue() < 60,
                 qPrintable(tile.name()));
        const QRect otherRect = list->visualRect(other);
        const QColor ground = shot.pixelColor(otherRect.right() - 8, otherRect.center().y());
        QVERIFY2(ground.red() > 200 && ground.green() > 200, qPrintable(ground.name()));

        // Too narrow for "Daily schedule": the row says so in its tooltip, whole.
        list->header()->setStretchLastSection(false);
        list->setColumnWidth(0, 60);
        QCOMPARE(list->visualRect(chosen).width(), 60);
        // A synthetic ToolTip help event carries both the local point and its global position, and
        // is sent straight to the viewport.
        QHelpEvent help(QEvent::ToolTip, list->visualRect(chosen).center(),
                        list->viewport()->mapToGlobal(list->visualRect(chosen).center()));
        QCoreApplication::sendEvent(list->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), OploSection(OploSection::daySheet).label());
        // Hides the tooltip so it does not carry over into later tests.
        QToolTip::hideText();
    }

    void everySymbolHasAnIcon()
    {
        symbolIcon(QStringLiteral("lock")); // sets up the theme lookup
        // Without a freedesktop theme every lookup could come back null, so the test skips instead
        // of failing.
        if (QIcon::fromTheme(QStringLiteral("folder")).isNull())
            QSKIP("no freedesktop icon theme installed");
        // Sections, catalogue definitions and the fixed symbols of the shell and home page.
        QStringList symbols{"arrow.clockwise",
                            "lock",
                            "eye",
                            "checkmark",
                            "chevron.right",
                            "chevron.up",
                            "chevron.up.chevron.down",
                            "ellipsis.circle",
                            "questionmark.circle",
                            "arrow.up.right.square",
                            "rectangle.portrait.and.arrow.right",
                            "macwindow",
                            "calendar.badge.plus",
                            "plus.rectangle.on.folder",
                            "pencil.and.list.clipboard",
                            "point.topleft.down.curvedto.point.bottomright.up"};
        // Adds each section's symbol and each bundled catalogue resource's symbol to the fixed
        // names.
        for (OploSection section : OploSection::allCases())
            symbols << sectionSymbol(section);
        for (const ResourceDefinition &definition : ResourceCatalog::bundled().resources)
            symbols << definition.symbol;
        // Each symbol must give a non-null icon; the symbol name is printed on failure.
        for (const QString &symbol : symbols)
            QVERIFY2(!symbolIcon(symbol).isNull(), qPrintable(symbol));
    }

    void crewPicker()
    {
        // One extra team is added to the signed-in crew, so the menu offers two items in that
        // order.
        AppFixture::Crew crew;
        crew.extraTeams = {
            JSONValue(JSONValue::Object{{"id", 4}, {"name", "Day Crew"}, {"user_id", 7}})};
        auto fixture = AppFixture::signedIn(crew);
        SidebarView sidebar(fixture->store.get());
        QCOMPARE(sidebar.crewLabel(), QStringLiteral("Night Shift"));
        QVERIFY(sidebar.crewPicker()->isEnabled());
        const QList<QAction *> items = sidebar.crewMenu()->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0)->text(), QStringLiteral("Night Shift"));
        QCOMPARE(items.at(1)->text(), QStringLiteral("Day Crew"));

        // The scripted reply makes the user's current team 4, the team chosen below.
        fixture->transport->on("POST", QStringLiteral("switch-user-team"),
                               ScriptedTransport::json(QByteArray(
                                   "{\"id\":7,\"name\":\"Robin\",\"current_team_id\":4}")));
        // Triggering the item starts loading at once, and the picker stays disabled until that
        // load ends.
        items.at(1)->trigger();
        // The switch's load runs: the picker waits for it.
        QVERIFY(fixture->store->isLoading());
        QVERIFY(!sidebar.crewPicker()->isEnabled());
        // Exactly one switch request is sent, and its body's current_team_id is the chosen team's
        // id, 4.
        QTRY_COMPARE(fixture->transport->count("POST", QStringLiteral("switch-user-team")), 1);
        QCOMPARE(fixture->transport->requests("POST", QStringLiteral("switch-user-team"))
                     .first()
                     .json()[QStringLiteral("current_team_id")]
                     .integer(),
                 std::optional<qint64>(4));
        QTRY_VERIFY(!fixture->store->isLoading());
        QVERIFY(sidebar.crewPicker()->isEnabled());
    }

    void activeCrewName()
    {
        // One team has its id only as a digit string and no name; the other has an integer id and
        // a name.
        const QList<TolvanRecord> teams = {
            TolvanRecord(JSONValue::Object{{"id", "3"}}), // no name, id as digits
            TolvanRecord(JSONValue::Object{{"id", 4}, {"name", "Day Crew"}}),
        };
        // The id "3" still matches 3, and a matched team without a name gives an empty string, not
        // nullopt.
        QCOMPARE(SidebarView::activeCrewName(teams, 3), std::optional<QString>(QString()));
        QCOMPARE(SidebarView::activeCrewName(teams, 4),
                 std::optional<QString>(QStringLiteral("Day Crew")));
        // An unknown id, no id or an empty team list all give nullopt.
        QCOMPARE(SidebarView::activeCrewName(teams, 5), std::nullopt);
        QCOMPARE(SidebarView::activeCrewName(teams, std::nullopt), std::nullopt);
        QCOMPARE(SidebarView::activeCrewName({}, 3), std::nullopt);
    }

    void crewPickerWithoutActiveCrew()
    {
        AppFixture::Crew crew;
        // Without an active crew the label falls back to a prompt, and no menu item carries an
        // icon.
        crew.withCrew = false;
        auto fixture = AppFixture::signedIn(crew);
        SidebarView sidebar(fixture->store.get());
        QCOMPARE(sidebar.crewLabel(), QStringLiteral("Select a crew"));
        for (QAction *item : sidebar.crewMenu()->actions())
            QVERIFY(item->icon().isNull());
    }

    void crewPickerDisabledInPreview()
    {
        auto fixture = AppFixture::preview();
        SidebarView sidebar(fixture->store.get());
        // The preview store keeps the picker disabled. The dashboard link comes from the fixture's
        // test host.
        QVERIFY(!sidebar.crewPicker()->isEnabled());
        QCOMPARE(sidebar.dashboardURL(), QUrl(QStringLiteral("https://tolvan.test/dashboard")));
    }

    // A crew switch made elsewhere, met by a refresh: while the new crew's data is read the
    // sidebar shows no role and no tool of the crew before, only tools every crew has.
    void aCrewSwitchShowsNothingOfTheCrewBefore()
    {
        AppFixture::Crew crew;
        // The user is not the owner (99) and holds the Musician role; the second team belongs to
        // the same owner.
        crew.ownerID = 99;
        crew.role = QStringLiteral("Musician");
        crew.extraTeams = {
            JSONValue(JSONValue::Object{{"id", 4}, {"name", "Day Crew"}, {"user_id", 99}})};
        auto fixture = AppFixture::signedIn(crew);
        OploStore *store = fixture->store.get();
        ScriptedTransport &transport = *fixture->transport;
        SidebarView sidebar(store);
        const auto listed = [&](OploSection section) {
            for (const auto &group : sidebar.shownGroups())
                if (group.sections.contains(section))
                    return true;
            return false;
        };
        QCOMPARE(sidebar.roleText(), QStringLiteral("Musician"));
        QVERIFY(listed(OploSection::gear));

        transport.on("GET", QStringLiteral("user"),
                     ScriptedTransport::json(
                         QByteArray("{\"id\":7,\"name\":\"Robin\",\"current_team_id\":4}")));
        // held() keeps the crew reply back, freezing the refresh after the user call has reported
        // team 4.
        transport.on("GET", QStringLiteral("crew"),
                     ScriptedTransport::json(
                         QByteArray("{\"crew\":{\"id\":4,\"name\":\"Day Crew\",\"user_id\":99},"
                                    "\"members\":[{\"id\":7,\"role\":\"crewmember\","
                                    "\"role_label\":\"Crew member\"}]}"))
                         .held());
        // Capabilities switch the gear module off for the new crew.
        transport.on("GET", QStringLiteral("oplo/capabilities"),
                     ScriptedTransport::json(
                         QByteArray("{\"version\":2,\"modules\":{\"gear\":false}}")));
        Async::launch(store, store->refresh());
        // waitForHeld(1) returns once the held crew request is pending. By then the team id is
        // already 4, the old role is cleared and gear is gone, while events, which every crew has,
        // stays.
        QVERIFY(transport.waitForHeld(1));
        QCOMPARE(store->currentTeamID(), std::optional<qint64>(4));
        QCOMPARE(sidebar.roleText(), QString());
        QVERIFY(!listed(OploSection::gear));
        QVERIFY(listed(OploSection::events));

        // Releasing lets the crew and capabilities replies land. The role text then comes from
        // role_label, and gear stays hidden because its module is off.
        transport.releaseAll();
        QTRY_VERIFY(!store->isLoading());
        QCOMPARE(sidebar.roleText(), QStringLiteral("Crew member"));
        QVERIFY(!listed(OploSection::gear));
        QVERIFY(listed(OploSection::events));
    }

    void unavailableToolsAreNotListed()
    {
        AppFixture::Crew crew;
        // A plain crew member who is not the owner: the store reports Master Tour unavailable, and
        // the Everyday group leaves it out while keeping Events.
        crew.ownerID = 99;
        crew.role = QStringLiteral("crewmember");
        auto fixture = AppFixture::signedIn(crew);
        SidebarView sidebar(fixture->store.get());
        QVERIFY(!fixture->store->sectionAvailable(OploSection::masterTour));
        QVERIFY(!sidebar.shownGroups().first().sections.contains(OploSection::masterTour));
        QVERIFY(sidebar.shownGroups().first().sections.contains(OploSection::events));
    }
};

// Returns a heap-allocated instance; the caller takes ownership.
QObject *makeSidebarTest()
{
    return new SidebarTest;
}

#include "test_Sidebar.moc"
