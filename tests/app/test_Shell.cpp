/*
 * Tests the main window, its menus and the root content view against an AppFixture store whose
 * network is a scripted transport. Each test builds a store in a given state (signed out, signed
 * in, preview, or with held responses), wraps it in MainWindow or ContentView, and then drives
 * actions, clicks and keys. It checks which screen, sheet or dialog appears, which commands are
 * enabled, and how many requests each path sends. Several tests hold a response or wait with qWait
 * so that states only seen mid-flight, or late extra requests, can be observed. The last test
 * grabs the preview window as an image and checks it is not blank.
 */
#include "AppFixture.h"

#include "ui/ConfirmationDialog.h"
#include "ui/PlainTextView.h"
#include "app/DetailPane.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SectionRouter.h"
#include "app/SettingsPane.h"
#include "app/SettingsWindow.h"
#include "app/Sidebar.h"
#include "app/SignInView.h"
#include "forms/views/FormFieldRow.h"
#include "gear/GearOperationsModel.h"
#include "forms/views/ResourceFormView.h"
#include "workflow/SignedInStore.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QTreeView>

// Holds window-level tests; the two static helpers gather the commands and read menu text as the
// user sees it.
class ShellTest : public QObject {
    Q_OBJECT

    static QList<QAction *> everyCommand(MainWindow &window)
    {
        // Settings is left out on purpose: it stays enabled while signed out, while everything
        // gathered here turns off.
        QList<QAction *> actions{window.createEventAction(), window.createTourAction(),
                                 window.refreshAction(), window.quickHelpAction()};
        for (OploSection section : OploSection::allCases())
            actions << window.sectionAction(section);
        return actions;
    }

    // A menu item's text as shown: mnemonic marks dropped, "&&" shown as "&".
    static QString shown(const QAction *action)
    {
        QString text = action->text();
        // Removing the '&' at i moves the next character into i, and the loop then advances past
        // it. So "Gear && load checks" loses the first '&' and keeps the second, giving "Gear &
        // load checks", and "&Quit" becomes "Quit".
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('&'))
                text.remove(i, 1);
        }
        return text;
    }

private slots:
    // The offscreen platform lets windows be shown, exposed and grabbed without a display, and
    // gives the screenshot test a fixed size.
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen")); }

    // Quitting while scanned gear codes wait to be sent (set aside here, in memory only) asks
    // first, naming the count; Cancel, the default, keeps the program running.
    void quitAsksWhileCodesWait_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("File > Quit") << true;
        QTest::newRow("closing the window") << false;
    }
    void quitAsksWhileCodesWait()
    {
        QFETCH(bool, byMenu);
        auto fixture = AppFixture::signedIn(AppFixture::Crew{});
        OploStore *store = fixture->store.get();
        MainWindow window(store);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAction *quit = nullptr;
        // Finds File > Quit by its raw text in the first menu rather than by a getter, so the test
        // checks the item as it sits in the menu bar.
        for (QAction *action : window.menuBar()->actions().at(0)->menu()->actions())
            if (action->text() == QStringLiteral("&Quit"))
                quit = action;
        QVERIFY(quit);
        QCOMPARE(quit->shortcut(), QKeySequence(QKeySequence::Quit));
        // Both quit paths, the menu item and closing the window, must lead to the same question,
        // so one lambda picks the path from the data row.
        const auto ask = [&] {
            if (byMenu)
                quit->trigger();
            else
                window.close();
        };
        // Closing the last window would otherwise end the test application, so the setting is
        // turned off here and the saved value is put back at the end.
        const bool quitsWithLast = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);

        GearOperationsModel model;
        GearWaiting waiting;
        waiting.workspace = store->workspaceID();
        waiting.eventID = 12;
        waiting.codes = {GearScan{1, QStringLiteral("CS-0101"), {}},
                         GearScan{2, QStringLiteral("CS-0102"), {}}};
        // Two codes are adopted into a model that is not sent. After park hands them to the store,
        // codesNotSent still reads 2, so the count comes from the store and survives the model.
        model.adoptWaiting(waiting);
        QCOMPARE(GearOperationsModel::codesNotSent(store), 2);
        model.park(store);
        QCOMPARE(GearOperationsModel::codesNotSent(store), 2);

        ask();
        QVERIFY(window.isVisible());
        ConfirmationDialog *box = window.quitQuestion();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->title(), QStringLiteral("Quit with 2 scanned codes not sent?"));
        QCOMPARE(box->message(),
                 QStringLiteral("They are not confirmed by Tolvan and are kept only while Tolvan "
                                "Oplo runs: quitting now loses them."));
        // Cancel is the default button, so pressing Return below dismisses the question and keeps
        // the window open.
        QCOMPARE(box->defaultButton(), box->cancelButton());
        QCOMPARE(box->cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(box->confirmButton()->text(), QStringLiteral("Quit"));
        // Return keeps the program running.
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(!window.quitQuestion());
        QVERIFY(window.isVisible());

        ask();
        QTRY_VERIFY(window.quitQuestion() && window.quitQuestion()->isVisible());
        window.quitQuestion()->confirmButton()->click();
        QTRY_VERIFY(!window.isVisible());

        // With nothing waiting, it quits without a word.
        store->takeParked(QStringLiteral("gear"));
        QCOMPARE(GearOperationsModel::codesNotSent(store), 0);
        MainWindow next(store);
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        next.close();
        QVERIFY(!next.isVisible());
        QVERIFY(!next.quitQuestion());
        QGuiApplication::setQuitOnLastWindowClosed(quitsWithLast);
    }

    // The quit question names day-sheet calls and scanned codes together.
    void quitQuestionCountsCallsAndCodes_data()
    {
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("codes");
        QTest::addColumn<QString>("title");
        QTest::newRow("one code") << 0 << 1 << "Quit with 1 scanned code not sent?";
        QTest::newRow("one call") << 1 << 0 << "Quit with 1 day-sheet call not sent?";
        QTest::newRow("both") << 2 << 3
                              << "Quit with 2 day-sheet calls and 3 scanned codes not sent?";
    }
    // The title uses the singular for a count of 1, and joins calls and codes with "and" only when
    // both are non-zero.
    void quitQuestionCountsCallsAndCodes()
    {
        QFETCH(int, calls);
        QFETCH(int, codes);
        QFETCH(QString, title);
        QCOMPARE(MainWindow::quitQuestion(calls, codes), title);
    }

    void windowAndMenus()
    {
        auto fixture = AppFixture::signedOut();
        MainWindow window(fixture->store.get());
        QCOMPARE(window.windowTitle(), QStringLiteral("Tolvan Oplo"));
        // Minimum 980×660 and default 1250×820; the screenshot test depends on the default size.
        QCOMPARE(window.minimumSize(), QSize(980, 660));
        QCOMPARE(window.size(), QSize(1250, 820));
        QStringList menus;
        for (QAction *menu : window.menuBar()->actions())
            menus << shown(menu);
        QCOMPARE(menus, (QStringList{"File", "Workspace", "Help"}));
        QCOMPARE(shown(window.createEventAction()), QStringLiteral("Create Event…"));
        QCOMPARE(shown(window.createTourAction()), QStringLiteral("Create Tour…"));
        QCOMPARE(shown(window.refreshAction()), QStringLiteral("Refresh"));
        QCOMPARE(window.createEventAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(window.createTourAction()->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+Shift+N")));
        QCOMPARE(window.refreshAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
        QCOMPARE(window.settingsAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
        QCOMPARE(shown(window.quickHelpAction()), QStringLiteral("Tolvan Oplo Quick Help"));
        // The Workspace menu lists every section, off while signed out, once it opens.
        QMenu *workspace = window.menuBar()->actions().at(1)->menu();
        workspace->popup(QPoint(0, 0));
        const QList<QAction *> items = workspace->actions();
        // One item ahead of the section items, then one item per section, with Home (overview)
        // first among them.
        QCOMPARE(items.size(), 1 + OploSection::allCases().size());
        QCOMPARE(items.at(1), window.sectionAction(OploSection::overview));
        QVERIFY(!items.at(1)->isEnabled());
        workspace->hide();
        QCOMPARE(shown(window.sectionAction(OploSection::overview)), QStringLiteral("Home"));
        // The ampersand is escaped, not taken as a mnemonic.
        QCOMPARE(shown(window.sectionAction(OploSection::gear)),
                 QStringLiteral("Gear & load checks"));
        QCOMPARE(window.sectionAction(OploSection::permissions)->text(),
                 QStringLiteral("System Permissions"));
        // Sections other than those checked carry no keyboard shortcut; tours is the one sampled.
        QVERIFY(window.sectionAction(OploSection::tours)->shortcut().isEmpty());

        // Signed out: every command is off.
        for (QAction *action : everyCommand(window))
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        // Settings is the only command left on while signed out.
        QVERIFY(window.settingsAction()->isEnabled());
    }

    void menusSignedIn()
    {
        AppFixture::Crew crew;
        // Not the owner and a plain member, so at least one section (masterTour) is refused and
        // the menu must mirror the store's answer for each one.
        crew.ownerID = 99;
        crew.role = QStringLiteral("crewmember");
        auto fixture = AppFixture::signedIn(crew);
        MainWindow window(fixture->store.get());
        QVERIFY(window.createEventAction()->isEnabled());
        QVERIFY(window.createTourAction()->isEnabled());
        QVERIFY(window.refreshAction()->isEnabled());
        QVERIFY(window.quickHelpAction()->isEnabled());
        for (OploSection section : OploSection::allCases())
            QCOMPARE(window.sectionAction(section)->isEnabled(),
                     fixture->store->sectionAvailable(section));
        QVERIFY(!window.sectionAction(OploSection::masterTour)->isEnabled());

        // While a refresh runs: no Create, no Refresh; sections and help stay.
        fixture->transport->once(
            "GET", QStringLiteral("user"),
            ScriptedTransport::json(
                QByteArray("{\"id\":7,\"name\":\"Robin\",\"current_team_id\":3}"))
                .held());
        window.refreshAction()->trigger();
        QVERIFY(fixture->transport->waitForHeld(1));
        QVERIFY(fixture->store->isLoading());
        QVERIFY(!window.createEventAction()->isEnabled());
        QVERIFY(!window.createTourAction()->isEnabled());
        QVERIFY(!window.refreshAction()->isEnabled());
        QVERIFY(window.quickHelpAction()->isEnabled());
        QVERIFY(window.sectionAction(OploSection::events)->isEnabled());
        fixture->transport->releaseAll();
        QTRY_VERIFY(!fixture->store->isLoading());
        QVERIFY(window.createEventAction()->isEnabled());
    }

    // Both Create items need an integer version, like the version gate, and are also turned off
    // when the capabilities' resources entry for events and tours gives create as false or 0.
    void createNeedsAnIntegerVersion_data()
    {
        QTest::addColumn<JSONValue>("capabilities");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("version 2") << JSONValue(JSONValue::Object{{"version", 2}}) << true;
        QTest::newRow("none") << JSONValue() << false;
        QTest::newRow("fraction") << JSONValue(JSONValue::Object{{"version", 1.5}}) << false;
        QTest::newRow("flag") << JSONValue(JSONValue::Object{{"version", true}}) << false;
        QTest::newRow("refused by server")
            << JSONValue(JSONValue::Object{
                   {"version", 2},
                   {"resources", JSONValue::Object{{"events", JSONValue::Object{{"create", false}}},
                                                   {"tours", JSONValue::Object{{"create", 0}}}}}})
            << false;
    }
    void createNeedsAnIntegerVersion()
    {
        QFETCH(JSONValue, capabilities);
        QFETCH(bool, enabled);
        AppFixture::Crew crew;
        crew.capabilities = capabilities;
        auto fixture = AppFixture::signedIn(crew);
        MainWindow window(fixture->store.get());
        QCOMPARE(window.createEventAction()->isEnabled(), enabled);
        QCOMPARE(window.createTourAction()->isEnabled(), enabled);
        // The section items follow availability alone.
        QCOMPARE(window.sectionAction(OploSection::calendar)->isEnabled(), true);
    }

    // Shows that menu commands only change store state (editing target, section, help flag), which
    // the views then follow.
    void menuCommandsSetTheStore()
    {
        auto fixture = AppFixture::signedIn();
        OploStore *store = fixture->store.get();
        MainWindow window(store);
        window.createEventAction()->trigger();
        QVERIFY(store->resourceEditing());
        QCOMPARE(store->resourceEditing()->definition.id, QStringLiteral("events"));
        QVERIFY(!store->resourceEditing()->record);
        QVERIFY(store->resourceEditing()->preset.isEmpty());
        // Each create gets a new editing id, so a second create replaces the first instead of
        // reusing it.
        const QUuid first = store->resourceEditing()->id;
        window.createTourAction()->trigger();
        QCOMPARE(store->resourceEditing()->definition.id, QStringLiteral("tours"));
        QVERIFY(store->resourceEditing()->id != first);

        // Triggering the section already shown emits no sectionChanged, so re-selecting a section
        // does not rebuild its view.
        QSignalSpy sections(store, &OploStore::sectionChanged);
        window.sectionAction(OploSection::overview)->trigger(); // already shown
        QCOMPARE(sections.count(), 0);
        window.sectionAction(OploSection::venues)->trigger();
        QCOMPARE(store->section(), OploSection(OploSection::venues));

        window.quickHelpAction()->trigger();
        QVERIFY(store->showingHelp());
        // Closing the help sheet by reject clears showingHelp, and the content view then drops its
        // pointer to the sheet.
        QDialog *help = window.content()->helpSheet();
        QVERIFY(help);
        help->reject(); // Done or Escape
        QVERIFY(!store->showingHelp());
        QVERIFY(!window.content()->helpSheet());
    }

    void rootScreens()
    {
        auto fixture = std::make_unique<AppFixture>();
        // A stored token makes make() restore the session at start. The held user read keeps the
        // root on the connecting screen until it is released.
        fixture->vault->token = QStringLiteral("t");
        fixture->script(AppFixture::Crew{});
        fixture->transport->once(
            "GET", QStringLiteral("user"),
            ScriptedTransport::json(
                QByteArray("{\"id\":7,\"name\":\"Robin\",\"current_team_id\":3}"))
                .held());
        fixture->make();
        ContentView root(fixture->store.get());
        QCOMPARE(root.screen(), ContentView::Screen::connecting);
        QVERIFY(fixture->transport->waitForHeld(1));
        fixture->transport->releaseAll();
        QTRY_COMPARE(root.screen(), ContentView::Screen::workspace);
        QVERIFY(root.sidebar());
        QVERIFY(root.detailPane());
        // The sidebar width is bounded to 205–280 in the workspace screen.
        QCOMPARE(root.sidebar()->minimumWidth(), 205);
        QCOMPARE(root.sidebar()->maximumWidth(), 280);

        // Signing out returns to a fresh sign-in screen.
        QTest::mouseClick(root.sidebar()->signOutButton(), Qt::LeftButton);
        QTRY_COMPARE(root.screen(), ContentView::Screen::signIn);
        QVERIFY(root.signInView());
        // Sign-out clears the vault token and builds a new sign-in view, so the e-mail field
        // starts empty.
        QCOMPARE(root.signInView()->emailField()->text(), QString());
        QVERIFY(!fixture->vault->token);
    }

    void alertFollowsTheStore()
    {
        auto fixture = AppFixture::signedOut();
        ContentView root(fixture->store.get());
        QCOMPARE(root.screen(), ContentView::Screen::signIn);
        // The alert text is markup; the label must show it literally, with tags as characters, not
        // rendered as bold.
        fixture->store->setAlert(QStringLiteral("<b>Not bold</b>"));
        ConfirmationDialog *box = root.alertBox();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Tolvan Oplo"));
        QCOMPARE(box->message(), QStringLiteral("<b>Not bold</b>"));
        QCOMPARE(box->messageLabel()->shown(), QStringLiteral("<b>Not bold</b>"));
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->cancelButton()->text(), QStringLiteral("OK"));
        // The only button is labelled OK and is the cancel button; clicking it clears the store's
        // alert and removes the box.
        QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
        QVERIFY(!fixture->store->alert());
        QVERIFY(!root.alertBox());

        // A configuration error shows as the alert at restore, over the sign-in screen.
        auto refused = std::make_unique<AppFixture>();
        // A restore that fails with a configuration error puts the error text in the alert, while
        // the root stays on the sign-in screen.
        refused->make(false, APIError::invalidConfiguration().errorDescription());
        ContentView refusedRoot(refused->store.get());
        QTRY_VERIFY(refusedRoot.alertBox());
        QCOMPARE(refusedRoot.alertBox()->message(),
                 APIError::invalidConfiguration().errorDescription());
        QCOMPARE(refusedRoot.screen(), ContentView::Screen::signIn);
    }

    void previewBannerLeavesPreview()
    {
        auto fixture = std::make_unique<AppFixture>();
        fixture->make(true);
        ContentView root(fixture->store.get());
        root.show();
        QApplication::setActiveWindow(&root);
        QTRY_COMPARE(root.screen(), ContentView::Screen::workspace);
        DetailPane *pane = root.detailPane();
        QVERIFY(!pane->previewBanner()->isHidden());
        QCOMPARE(pane->statusText(), QStringLiteral("Preview"));
        // A saved notice replaces the "Preview" status text in the pane footer.
        fixture->store->setSavedNotice(QStringLiteral("Saved in preview"));
        QCOMPARE(pane->statusText(), QStringLiteral("Saved in preview"));
        // Gives the banner button the focus first, so the later check shows focus really moves to
        // the e-mail field on the new screen.
        pane->previewSignInButton()->setFocus();
        QTest::mouseClick(pane->previewSignInButton(), Qt::LeftButton);
        QTRY_COMPARE(root.screen(), ContentView::Screen::signIn);
        QVERIFY(!fixture->store->isPreview());
        // Typing goes straight into the e-mail field.
        QTRY_COMPARE(QApplication::focusWidget(), root.signInView()->emailField());
        // Leaving preview sends nothing: the transport has seen no request at all.
        QCOMPARE(fixture->transport->requests().size(), 0);
    }

    // recordFormSaved switches to the section the saved definition backs and starts a refresh. The
    // notice set before it is still there after the refresh for the same crew.
    void savedFormReturnsToItsSection()
    {
        auto fixture = AppFixture::signedIn();
        OploStore *store = fixture->store.get();
        const auto events = store->catalog().resource(QStringLiteral("events"));
        QVERIFY(events);
        store->setSavedNotice(QStringLiteral("Event created"));
        ContentView::recordFormSaved(store, ResourceEditing(*events));
        QCOMPARE(store->section(), OploSection(OploSection::events));
        QTRY_VERIFY(fixture->transport->count("GET", QStringLiteral("oplo/capabilities")) == 1 &&
                    !store->isLoading());
        QCOMPARE(store->savedNotice().value_or(QString()), QStringLiteral("Event created"));

        // A definition that backs no section keeps the section and still refreshes.
        ResourceDefinition other;
        // "tour-legs" backs no section, so the section stays events; the second capabilities read
        // shows the refresh still ran.
        other.id = QStringLiteral("tour-legs");
        ContentView::recordFormSaved(store, ResourceEditing(other));
        QCOMPARE(store->section(), OploSection(OploSection::events));
        QTRY_VERIFY(fixture->transport->count("GET", QStringLiteral("oplo/capabilities")) == 2 &&
                    !store->isLoading());
    }

    // A form save that may have reached the server reads the list in sight again, and only
    // that one: the person checks what the server holds before saving twice.
    void unconfirmedSaveReadsTheListInSight_data()
    {
        // An int column because the row picks its section as an index into
        // OploSection::allCases().
        QTest::addColumn<int>("openSection");
        QTest::addColumn<int>("reads");
        QTest::newRow("its list in sight") << int(OploSection::events) << 1;
        QTest::newRow("another section open") << int(OploSection::tours) << 0;
    }

    void unconfirmedSaveReadsTheListInSight()
    {
        QFETCH(int, openSection);
        QFETCH(int, reads);
        auto fixture = AppFixture::signedIn();
        OploStore *store = fixture->store.get();
        const auto events = store->catalog().resource(QStringLiteral("events"));
        QVERIFY(events);
        store->setSection(OploSection::allCases().at(openSection));
        QTRY_VERIFY(!store->isLoading());
        const int before = fixture->transport->count("GET", QStringLiteral("oplo/capabilities"));
        std::unique_ptr<QDialog> form(
            ContentView::makeRecordForm(store, ResourceEditing(*events), nullptr));
        auto *view = qobject_cast<ResourceFormView *>(form.get());
        QVERIFY(view);
        // Emitted directly, as if a save had an unknown outcome: a refresh starts only when the
        // definition's section is the open one.
        emit view->saveUnconfirmed();
        // Gives the refresh time to start, so the following wait on isLoading cannot pass before
        // it has begun.
        QTest::qWait(50);
        QTRY_VERIFY(!store->isLoading());
        QCOMPARE(fixture->transport->count("GET", QStringLiteral("oplo/capabilities")),
                 before + reads);
        QCOMPARE(store->section(), OploSection::allCases().at(openSection));
    }

    void savedNoticeNotRestoredForAnotherCrew()
    {
        AppFixture::Crew crew;
        // A second crew (id 4) is listed so the user read below can make it the active crew.
        crew.extraTeams = {
            JSONValue(JSONValue::Object{{"id", 4}, {"name", "Day Crew"}, {"user_id", 7}})};
        auto fixture = AppFixture::signedIn(crew);
        OploStore *store = fixture->store.get();
        const auto tours = store->catalog().resource(QStringLiteral("tours"));
        store->setSavedNotice(QStringLiteral("Tour created"));
        // The refresh's user read reports another active crew.
        fixture->transport->once("GET", QStringLiteral("user"),
                                 ScriptedTransport::json(QByteArray(
                                     "{\"id\":7,\"name\":\"Robin\",\"current_team_id\":4}")));
        ContentView::recordFormSaved(store, ResourceEditing(*tours));
        // The refresh has reported crew 4; the short wait lets any late restore of the notice
        // happen before checking it is not the old one.
        QTRY_VERIFY(!store->isLoading() && store->currentTeamID() == 4);
        QTest::qWait(20);
        QVERIFY(store->savedNotice() != std::optional<QString>(QStringLiteral("Tour created")));
    }

    // Signing in and switching crew: the store reads each of the crew's lists once, and the
    // open section's workspace is built once, after the load, and reads its own list once.
    void signInAndCrewSwitchReadEachListOnce()
    {
        AppFixture::Crew crew;
        crew.extraTeams = {
            JSONValue(JSONValue::Object{{"id", 4}, {"name", "Day Crew"}, {"user_id", 7}})};
        auto fixture = AppFixture::signedOut();
        fixture->script(crew);
        ScriptedTransport &transport = *fixture->transport;
        // One event and one tour give the lists content, so every list read returns data.
        const JSONValue event(
            JSONValue::Object{{"id", 1}, {"name", "Leeds"}, {"event_start", "2031-01-01"}});
        const JSONValue tour(JSONValue::Object{{"id", 2}, {"name", "Spring run"}});
        transport.on("GET", QStringLiteral("events"),
                     ScriptedTransport::json(AppFixture::page({event})));
        transport.on("GET", QStringLiteral("tours"),
                     ScriptedTransport::json(AppFixture::page({tour})));
        transport.on("POST", QStringLiteral("login"),
                     ScriptedTransport::json(
                         QByteArray("{\"token\":\"new-token\",\"id\":7,\"name\":\"Robin\","
                                    "\"email\":\"robin@example.com\",\"current_team_id\":3}")));
        OploStore *store = fixture->store.get();
        store->setSection(OploSection::events);
        ContentView root(store);
        root.resize(1100, 700);
        root.show();

        // The events list is read twice, once by the store and once by the workspace after its
        // first frame. The wait and second check show no third read comes late. Every other path
        // is read exactly once.
        const auto checkReads = [&] {
            QTRY_VERIFY(!store->isLoading());
            QTRY_VERIFY(root.detailPane() && root.detailPane()->destination());
            // store, workspace (its own read follows its first frame)
            QTRY_COMPARE(transport.count("GET", QStringLiteral("events")), 2);
            QTest::qWait(50);
            QCOMPARE(transport.count("GET", QStringLiteral("events")), 2);
            for (const char *path :
                 {"user", "list-user-teams", "tours", "crew", "oplo/capabilities"})
                QVERIFY2(transport.count("GET", QString::fromLatin1(path)) == 1, path);
            QCOMPARE(root.detailPane()->area(), DetailPane::Area::workspace);
        };
        awaitSync(store->signIn(QStringLiteral("robin@example.com"), QStringLiteral("secret"),
                                QString()));
        checkReads();

        // After the switch the same paths report crew 4. on() replaces the earlier answers for
        // these paths.
        transport.on("POST", QStringLiteral("switch-user-team"),
                     ScriptedTransport::json(
                         QByteArray("{\"id\":7,\"name\":\"Robin\",\"current_team_id\":4}")));
        transport.on("GET", QStringLiteral("user"),
                     ScriptedTransport::json(
                         QByteArray("{\"id\":7,\"name\":\"Robin\",\"current_team_id\":4}")));
        transport.on("GET", QStringLiteral("crew"),
                     ScriptedTransport::json(
                         QByteArray("{\"crew\":{\"id\":4,\"name\":\"Day Crew\",\"user_id\":7},"
                                    "\"members\":[]}")));
        // clearRequests resets the counts so checkReads measures only the crew switch; the same is
        // done before the plain refresh.
        transport.clearRequests();
        awaitSync(store->switchCrew(4));
        QCOMPARE(store->currentTeamID(), std::optional<qint64>(4));
        checkReads();

        // A plain refresh: the same.
        transport.clearRequests();
        awaitSync(store->refresh());
        checkReads();
    }

    // A record form whose save meets an expired session: the sign-in screen comes, and after
    // signing in again as the same user to the same crew the form opens again with what was
    // typed (and a line saying so); signing in as another user drops it.
    void aFormOutlivesAnExpiredSession_data()
    {
        QTest::addColumn<qint64>("userID");
        QTest::addColumn<bool>("reopens");
        QTest::newRow("same user and crew") << qint64(7) << true;
        QTest::newRow("another user") << qint64(8) << false;
    }
    void aFormOutlivesAnExpiredSession()
    {
        QFETCH(qint64, userID);
        QFETCH(bool, reopens);
        auto fixture = AppFixture::signedIn();
        OploStore *store = fixture->store.get();
        ScriptedTransport &transport = *fixture->transport;
        ContentView root(store);
        root.resize(1100, 700);
        root.show();
        // Reads the form sheet afresh each time, because the sheet is destroyed on the way to
        // sign-in and rebuilt afterwards.
        const auto openForm = [&]() -> ResourceFormView * {
            return qobject_cast<ResourceFormView *>(root.formSheet());
        };
        store->setResourceEditing(ResourceEditing(*store->catalog().resource(QStringLiteral("tours"))));
        QTRY_VERIFY(openForm() && openForm()->isVisible());
        // A newly opened form has no kept-notice line; it appears only when a form is restored.
        QVERIFY(!openForm()->findChild<QWidget *>(QStringLiteral("keptNotice")));
        auto *name = openForm()->row(QStringLiteral("name"))->findChild<QLineEdit *>();
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Autumn run"));

        // A 401 on the tours POST ends the session: the root goes to sign-in, the form closes and
        // the user is cleared.
        transport.on("POST", QStringLiteral("tours"),
                     ScriptedTransport::json(QByteArray("{\"message\":\"Unauthenticated.\"}"), 401));
        openForm()->startSave();
        QTRY_COMPARE(root.screen(), ContentView::Screen::signIn);
        QTRY_VERIFY(!openForm());
        QVERIFY(!store->user());

        // Signs in again as the row's user; the fixture helper gives the user the same crew in
        // both rows.
        signInAgain(transport, *store, userID);
        QTRY_COMPARE(root.screen(), ContentView::Screen::workspace);
        QTest::qWait(20);
        // The kept form is no longer pending in the store, whether it was reopened or dropped.
        QVERIFY(!store->hasUnsavedForm());
        QCOMPARE(store->user()->id(), userID);
        if (!reopens) {
            QVERIFY(!openForm());
            return;
        }
        QTRY_VERIFY(openForm() && openForm()->isVisible());
        // The restored form shows its kept-notice line, the typed name, and reports unsaved
        // changes.
        QVERIFY(openForm()->findChild<QWidget *>(QStringLiteral("keptNotice"))->isVisibleTo(openForm()));
        QCOMPARE(openForm()->row(QStringLiteral("name"))->findChild<QLineEdit *>()->text(),
                 QStringLiteral("Autumn run"));
        QVERIFY(openForm()->form()->hasChanges());
    }

    void settingsWindowFollowsTheUser()
    {
        auto fixture = AppFixture::preview();
        MainWindow window(fixture->store.get());
        window.settingsAction()->trigger();
        SettingsWindow *settings = window.settingsWindow();
        QVERIFY(settings);
        QCOMPARE(settings->windowTitle(), QStringLiteral("Settings"));
        QVERIFY(settings->content());
        // The settings window rebuilds its content after sign-out, so the account pane then reads
        // "Signed out".
        awaitSync(fixture->store->signOut());
        auto *pane = qobject_cast<AccountSettingsView *>(settings->content());
        QVERIFY(pane);
        QCOMPARE(pane->value(QStringLiteral("Name")), QStringLiteral("Signed out"));
    }

    // The Settings window closes from the keyboard, whatever in it has the focus.
    void settingsWindowClosesByKey_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(QKeySequence::Close);
    }
    void settingsWindowClosesByKey()
    {
        QFETCH(QKeySequence, keys);
        auto fixture = AppFixture::preview();
        MainWindow window(fixture->store.get());
        window.settingsAction()->trigger();
        SettingsWindow *settings = window.settingsWindow();
        QVERIFY(settings);
        settings->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(settings));
        QWidget *focus = QApplication::focusWidget();
        // Sends the keys to the focused widget when it is inside the settings window, otherwise to
        // the window itself, so closing works whatever holds the focus.
        QTest::keySequence(focus && focus->window() == settings ? focus : settings, keys);
        QTRY_VERIFY(!settings->isVisible());
    }

    // A click after a sheet closes is the user's, whether the window is activated before the
    // click (no window manager) or after it (a window manager answering late): the letters
    // typed next land in the field clicked.
    void clickAfterASheetKeepsItsFocus_data()
    {
        QTest::addColumn<bool>("activatedLate");
        QTest::newRow("activated before the click") << false;
        QTest::newRow("activated after the click") << true;
    }
    void clickAfterASheetKeepsItsFocus()
    {
        QFETCH(bool, activatedLate);
        auto fixture = std::make_unique<AppFixture>();
        fixture->make(true);
        MainWindow window(fixture->store.get());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Preview data gives the events list rows to select without scripting any responses.
        QTRY_COMPARE(window.content()->screen(), ContentView::Screen::workspace);
        fixture->store->setSection(OploSection::events);
        QListView *list = nullptr;
        QTRY_VERIFY((list = window.findChild<QListView *>(QStringLiteral("records"))) &&
                    list->isVisible() && list->model()->rowCount() > 0);
        // Sets the current index and the selection on the first row, which brings up the edit
        // button.
        list->setCurrentIndex(list->model()->index(0, 0));
        list->selectionModel()->select(list->currentIndex(), QItemSelectionModel::ClearAndSelect);
        QPushButton *edit = nullptr;
        QTRY_VERIFY((edit = window.findChild<QPushButton *>(QStringLiteral("edit"))) &&
                    edit->isVisible());
        QTest::mouseClick(edit, Qt::LeftButton);
        QDialog *sheet = nullptr;
        // The edit sheet becomes the active window; it is told apart from the main window by
        // identity.
        QTRY_VERIFY((sheet = qobject_cast<QDialog *>(QApplication::activeWindow())) &&
                    static_cast<QWidget *>(sheet) != &window);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!sheet->isVisible());
        QLineEdit *search = window.content()->sidebar()->searchField();
        // In the late case the main window is made inactive before the click and activated only
        // after it, as when activation arrives late.
        if (activatedLate) {
            QApplication::setActiveWindow(nullptr);
        } else {
            QApplication::setActiveWindow(&window);
            // In the early case, activation first puts focus back on the edit button that opened
            // the sheet; the click must then still move focus to the search field.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
        }
        QTest::mouseClick(search, Qt::LeftButton);
        if (activatedLate)
            QApplication::setActiveWindow(&window);
        QTest::qWait(50);
        for (const QChar letter : QStringLiteral("gear")) {
            // A null widget makes QTest send each key to the focused widget, so the letters go
            // wherever the focus really is.
            QTest::keyClick(static_cast<QWidget *>(nullptr), letter.toLatin1());
            QTest::qWait(10);
        }
        QCOMPARE(search->text(), QStringLiteral("gear"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(search));
    }

    // Renders the main window in preview mode at its default size and keeps the picture.
    void screenshotInPreview()
    {
        auto fixture = std::make_unique<AppFixture>();
        fixture->make(true);
        MainWindow window(fixture->store.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.content()->screen(), ContentView::Screen::workspace);
        QTest::qWait(50);

        // The first row of the sidebar's tool list is a group holding at least five tools.
        QVERIFY(window.content()->sidebar()->toolList()->model()->rowCount() > 0);
        const QModelIndex everyday = window.content()->sidebar()->toolList()->model()->index(0, 0);
        QVERIFY(window.content()->sidebar()->toolList()->model()->rowCount(everyday) >= 5);

        // Under the offscreen platform the grab has exactly the window's default size of 1250×820.
        const QImage shot = window.grab().toImage();
        QCOMPARE(shot.size(), QSize(1250, 820));
        // Saved next to the test executable and its path logged, so the image can be looked at
        // after the run.
        const QString path =
            QCoreApplication::applicationDirPath() + QStringLiteral("/app-preview.png");
        QVERIFY(shot.save(path));
        qInfo("screenshot: %s", qPrintable(path));

        // Not blank: many colours, and the sidebar column is not one flat colour.
        QSet<QRgb> colours;
        // Every fourth pixel in each direction is sampled. More than 20 distinct colours means the
        // window drew real content, not one fill.
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
        QSet<QRgb> sidebarColours;
        // Samples the left column (x 10–199, y 150–499) where the sidebar sits; more than three
        // colours means its rows were drawn.
        for (int y = 150; y < 500; y += 2)
            for (int x = 10; x < 200; x += 2)
                sidebarColours.insert(shot.pixel(x, y));
        QVERIFY(sidebarColours.size() > 3);
    }
};

// Factory for the test runner; it returns a new object owned by the caller.
QObject *makeShellTest()
{
    return new ShellTest;
}

#include "test_Shell.moc"
