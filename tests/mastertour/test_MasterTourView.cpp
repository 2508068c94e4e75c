/*
 * Qt Test cases for MasterTourView, run against a ScriptedTransport with scripted replies. Screen
 * is the shared fixture: it scripts the connection and held-changes reads, shows the view and
 * waits for the first load to settle. Its helpers then find what is on screen: visible label
 * texts, visible buttons by text, and tour rows by object name. Each slot builds its own Screen,
 * scripts any writes it needs and drives widgets with QTest. It then checks three things: the
 * widgets, the requests the transport recorded, and the state of the shared MasterTourModel.
 */
#include "ui/ConfirmationDialog.h"
#include "mastertour/MasterTourModel.h"
#include "mastertour/views/MasterTourView.h"
#include "MasterTourFixtures.h"
#include "workflow/SignedInStore.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QLayout>
#include <QTest>

using namespace MasterTourFixtures;

namespace {

struct Screen {
    // Signed-in store and its scripted transport; every route a test adds goes through
    // `s.transport`.
    SignedInStore s;
    // Held by unique_ptr so a test can destroy the view early with `view.reset()` while the store
    // lives on.
    std::unique_ptr<MasterTourView> view;

    // `held` defaults to an empty held-changes list, so screens that don't care about held changes
    // still get a valid reply.
    explicit Screen(const JSONValue &connectionReply, const JSONValue &held = heldItems({}))
    {
        // Routes are added before the view exists, so any read it makes while constructed or shown
        // finds its reply.
        s.transport->on("GET", "master-tour", ScriptedTransport::json(connectionReply));
        s.transport->on("GET", "master-tour/held", ScriptedTransport::json(held));
        view = std::make_unique<MasterTourView>(s.store.get());
        // A fixed size gives the geometry checks below (row edges, scroll range, "in sight") a
        // known layout.
        view->resize(1000, 800);
        view->show();
        // The whole first load (connection and held changes), then one turn of the event
        // loop: rows added to a shown page are shown from it, and a slow machine may end the
        // wait just before.
        QTRY_VERIFY(!view->model()->connection().isNull() && !view->unavailable() &&
                    !view->model()->loading());
        QCoreApplication::processEvents();
        // processEvents does not run deferred deletions, so widgets replaced with deleteLater are
        // deleted here; otherwise findChildren could still return the old widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Collects the texts of visible labels only, so hidden placeholders never satisfy a `contains`
    // check.
    QStringList labels() const
    {
        QStringList texts;
        for (QLabel *label : view->findChildren<QLabel *>())
            if (label->isVisible())
                texts << label->text();
        return texts;
    }
    // Searches under `in` when given, else the whole view, and returns the first visible button
    // whose text matches exactly; nullptr lets tests assert that a button is absent.
    QPushButton *button(const QString &text, QWidget *in = nullptr) const
    {
        for (QPushButton *b : (in ? in : view.get())->findChildren<QPushButton *>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }
    // Finds a tour's row by the object name "tour-" + id, visible or not; nullptr when the view
    // made no row for that id.
    QGroupBox *row(const QString &id) const
    {
        return view->findChild<QGroupBox *>(QStringLiteral("tour-") + id);
    }
};

} // namespace

class MasterTourViewTest : public QObject {
    Q_OBJECT
private slots:
    // The connection box shows the key field only where the role and the connection call for it.
    void connectionBoxFollowsRoleAndConnection()
    {
        {
            // The inner block destroys this screen before the second one is built, so the two
            // views never share findChildren results.
            Screen member(connection(true, {tour("a", "Alpha")}, false));
            // With the fixture's third argument false, either the first group box or the key field
            // must be hidden.
            QVERIFY(!member.view->findChild<QGroupBox *>()->isVisible() ||
                    !member.view->apiKeyField()->isVisible());
        }
        // While not connected, only the connect form shows: no held-changes header, no Disconnect
        // button and no tour rows.
        Screen screen(connection(false, {tour("a", "Alpha")}));
        QVERIFY(screen.view->apiKeyField()->isVisible());
        QVERIFY(screen.labels().filter("Held changes").isEmpty());
        QVERIFY(!screen.button("Disconnect…"));
        QVERIFY(!screen.row("a"));
        const QStringList titles = [&] {
            QStringList t;
            for (QGroupBox *box : screen.view->findChildren<QGroupBox *>())
                if (box->isVisible())
                    t << box->title();
            return t;
        }();
        QVERIFY(titles.contains("Connect Master Tour"));
    }

    // Rows give connected, typed key, typed secret and the expected Save state. An empty key
    // always disables Save, a new connection needs both key and secret, and a connected one
    // accepts a key alone.
    void saveNeedsKeyAndSecretUntilConnected_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no key") << true << ""
                                << "s" << false;
        QTest::newRow("new: key only") << false << "k"
                                       << "" << false;
        QTest::newRow("new: both") << false << "k"
                                   << "s" << true;
        QTest::newRow("connected: key only") << true << "k"
                                             << "" << true;
    }
    // Types into the fields and checks Save. Both fields must echo as passwords in every row.
    void saveNeedsKeyAndSecretUntilConnected()
    {
        QFETCH(bool, connected);
        QFETCH(QString, key);
        QFETCH(QString, secret);
        QFETCH(bool, enabled);
        Screen screen(connection(connected));
        QTest::keyClicks(screen.view->apiKeyField(), key);
        QTest::keyClicks(screen.view->secretField(), secret);
        QCOMPARE(screen.view->saveButton()->isEnabled(), enabled);
        QCOMPARE(screen.view->apiKeyField()->echoMode(), QLineEdit::Password);
        QCOMPARE(screen.view->secretField()->echoMode(), QLineEdit::Password);
    }

    // The typed secret never outlives a save, refused or not, nor the screen being hidden.
    void keyAndSecretAreClearedAfterASaveAndOnHide()
    {
        Screen screen(connection(true));
        // The PUT is refused with 422 and a message, so the check is that the fields clear on
        // failure too.
        screen.s.transport->on("PUT", "master-tour",
                               ScriptedTransport::json(message("The key was not accepted."), 422));
        QTest::keyClicks(screen.view->apiKeyField(), "key-1");
        QTest::keyClicks(screen.view->secretField(), "secret-1");
        QTest::mouseClick(screen.view->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!screen.view->unavailable());
        // The first PUT carries exactly the typed key and secret under api_key and api_secret.
        QCOMPARE(screen.s.transport->requests("PUT", "master-tour")[0].json(),
                 JSONValue(JSONValue::Object{{"api_key", "key-1"}, {"api_secret", "secret-1"}}));
        QCOMPARE(screen.view->apiKeyField()->text(), QString());
        QCOMPARE(screen.view->secretField()->text(), QString());
        // Clearing must also drop the undo history, or undo could bring the secret back.
        QVERIFY(!screen.view->secretField()->isUndoAvailable());
        QVERIFY(screen.labels().contains("The key was not accepted."));

        QTest::keyClicks(screen.view->apiKeyField(), "key-2");
        QTest::keyClicks(screen.view->secretField(), "secret-2");
        // Hiding alone, with no save, must clear freshly typed values.
        screen.view->hide();
        QCOMPARE(screen.view->apiKeyField()->text(), QString());
        QCOMPARE(screen.view->secretField()->text(), QString());
    }

    void tourRowsShowRunsAndGuardTheirControls()
    {
        // A finished run with id 4, so tour "d" has an import and shows "Details".
        const JSONValue done(JSONValue::Object{{"id", 4}, {"status", "done"}});
        // Three tours: "q" has a queued run, "d" a done run, and "x/y" has an id containing a
        // slash and no run.
        Screen screen(connection(true, {tour("q", "Queued", runWith("queued")),
                                        tour("d", "Done", done), tour("x/y", "Bad")}));
        QGroupBox *queued = screen.row("q");
        QVERIFY(queued);
        QPushButton *syncing = screen.button("Syncing…", queued);
        // A queued tour shows a disabled "Syncing…" button in place of "Sync Now".
        QVERIFY(syncing && !syncing->isEnabled());
        QProgressBar *bar = queued->findChild<QProgressBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->value(), 0);
        // Counts not yet known show as "—", both alone and in the created/updated/held/failed
        // summary.
        QVERIFY(screen.labels().contains("—"));
        QVERIFY(screen.labels().contains("— created · — updated · — held · — failed"));

        QGroupBox *bad = screen.row("x/y");
        QVERIFY(bad);
        // The slash id disables both the row's checkbox and its Sync Now.
        QVERIFY(!bad->findChild<QCheckBox *>()->isEnabled());
        QVERIFY(!screen.button("Sync Now", bad)->isEnabled());

        QVERIFY(screen.button("Details", screen.row("d")));
        // A tour with no import has no "Details" slot: "Sync Now" closes its row at the
        // trailing edge, where "Details" closes the row of a tour with one.
        const auto closesRow = [&screen](const QString &id, const char *text) {
            QPushButton *last = screen.button(text, screen.row(id));
            // True when the button's right edge meets the right edge of the row layout's content
            // area.
            return last->geometry().right() == screen.row(id)->layout()->contentsRect().right();
        };
        QVERIFY(!screen.button("Details", bad));
        QVERIFY(closesRow("x/y", "Sync Now"));
        QVERIFY(closesRow("d", "Details"));
        // With an empty held list the header reads 0 and the empty message shows.
        QVERIFY(screen.labels().contains("Held changes · 0"));
        QVERIFY(screen.labels().contains("No changes need your review."));
    }

    // "Details" on a tour low on a short page brings the import details it opens into sight,
    // from their title down.
    void detailsComeIntoSight()
    {
        // Eight tours t0..t7 with done runs 40..47, so t7's Details opens run 47, the only run
        // scripted below.
        JSONValue::Array tours;
        for (int i = 0; i < 8; ++i)
            tours.append(tour(QStringLiteral("t%1").arg(i), QStringLiteral("Tour %1").arg(i),
                              JSONValue(JSONValue::Object{{"id", 40 + i}, {"status", "done"}})));
        Screen screen(connection(true, tours));
        // A short window puts t7 low on the page, so the details need scrolling into view.
        screen.view->resize(760, 480);
        JSONValue::Array log;
        // Sixty log lines make the details box taller than the viewport; the check then covers its
        // title, not all of it.
        for (int i = 0; i < 60; ++i)
            log.append(QStringLiteral("Line %1 imported").arg(i));
        screen.s.transport->on(
            "GET", "master-tour/runs/47",
            ScriptedTransport::json(JSONValue(JSONValue::Object{
                {"run", JSONValue(JSONValue::Object{
                            {"id", 47}, {"status", "done"}, {"log", JSONValue(log)}})}})));
        auto *area = screen.view->findChild<QScrollArea *>();
        QVERIFY(area);
        QPushButton *details = screen.button("Details", screen.row("t7"));
        QVERIFY(details);
        // Scrolls the button into the viewport first so the simulated click lands on it.
        area->ensureWidgetVisible(details);
        QTest::mouseClick(details, Qt::LeftButton);
        QGroupBox *box = nullptr;
        // Takes the group box titled "Import details"; if several match, the last one found wins.
        for (QGroupBox *candidate : screen.view->findChildren<QGroupBox *>())
            if (candidate->title() == QStringLiteral("Import details"))
                box = candidate;
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        const auto titleInSight = [&] {
            // The box's top-left in viewport coordinates must leave 40 pixels of its title inside
            // the visible height.
            const QPoint top = box->mapTo(area->viewport(), QPoint(0, 0));
            return top.y() >= 0 && top.y() + 40 <= area->viewport()->height();
        };
        QTRY_VERIFY(titleInSight());
    }

    void heldChangesResolveOneByOne()
    {
        // Two held changes, one an object and one a bare string; the header must count both.
        Screen screen(connection(true, {tour("a", "Alpha")}),
                      heldItems({JSONValue::Object{{"field", "Load in"}}, JSONValue("stray")}));
        QVERIFY(screen.labels().contains("Held changes · 2"));
        screen.s.transport->on("POST", "master-tour/held/resolve",
                               ScriptedTransport::json(JSONValue::Object{}));
        // The first visible "Keep Tolvan" button found in the whole view.
        QPushButton *keep = screen.button("Keep Tolvan");
        QVERIFY(keep);
        QTest::mouseClick(keep, Qt::LeftButton);
        QTRY_VERIFY(!screen.view->unavailable());
        const auto sent = screen.s.transport->requests("POST", "master-tour/held/resolve");
        QCOMPARE(sent.size(), 1);
        // Exactly one resolve request, with choice "keep" and ids [0], although neither held item
        // carries an id field.
        QCOMPARE(sent[0].json(), JSONValue(JSONValue::Object{
                                     {"choice", "keep"}, {"ids", JSONValue::Array{JSONValue(0)}}}));
        // The success notice appears once the resolve reply is handled.
        QTRY_VERIFY(screen.labels().contains("Updated in Tolvan."));
    }

    // A poll that changes one tour updates it in place: the page stays where it was scrolled,
    // the control with the focus keeps it, and unchanged rows are the same widgets.
    void pollUpdatesInPlace_data()
    {
        // Focus is put either on a button inside an unchanged tour row or on a held change's
        // button, outside every tour row.
        QTest::addColumn<QString>("focused");
        QTest::newRow("a tour's Sync Now") << "Sync Now";
        QTest::newRow("a held change's button") << "Keep Tolvan";
    }
    void pollUpdatesInPlace()
    {
        QFETCH(QString, focused);
        // Builds 30 tours t0..t29: t15 has running run 90 at `progress`, and t3 is named
        // `thirdName`. The second poll changes only these two.
        const auto tours = [](double progress, const QString &thirdName) {
            JSONValue::Array list;
            for (int i = 0; i < 30; ++i) {
                const JSONValue run(
                    JSONValue::Object{{"id", 90}, {"status", "running"}, {"progress", progress}});
                list.append(tour(QStringLiteral("t%1").arg(i),
                                 i == 3 ? thirdName : QStringLiteral("Tour %1").arg(i),
                                 i == 15 ? run : JSONValue()));
            }
            return list;
        };
        Screen screen(connection(true, tours(0.2, "Tour 3")),
                      heldItems({JSONValue::Object{{"id", 8}, {"field", "Load in"}}}));
        MasterTourView *view = screen.view.get();
        // 900 by 500 is too short for 30 rows, so the page scrolls and its maximum is above 0.
        view->resize(900, 500);
        // The window must be active for setFocus to take and for focusWidget to report it.
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        QScrollBar *scroll = view->findChild<QScrollArea *>()->verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 0);
        // "Sync Now" is looked up inside t20, a row the poll does not change.
        QPushButton *target = focused == "Keep Tolvan" ? screen.button(focused)
                                                       : screen.button(focused, screen.row("t20"));
        QVERIFY(target);
        target->setFocus();
        view->findChild<QScrollArea *>()->ensureWidgetVisible(target);
        const int position = scroll->value();
        // A position above 0 makes the later equality check show that scrolling was kept, not
        // merely that it stayed at the top.
        QVERIFY(position > 0);
        QGroupBox *unchanged = screen.row("t20");

        // The next read returns t15 at 0.6 and t3 renamed; the other rows are unchanged.
        screen.s.transport->on("GET", "master-tour",
                               ScriptedTransport::json(connection(true, tours(0.6, "Renamed"))));
        awaitSync(view->model()->refresh(screen.s.store.get(), false));
        // A short wait lets updates queued by the refresh reach the widgets.
        QTest::qWait(20);

        // Progress maps to a bar value scaled by 1000: 0.6 becomes 600.
        QCOMPARE(screen.row("t15")->findChild<QProgressBar *>()->value(), 600);
        QVERIFY(screen.labels().contains("Renamed"));
        // Comparing pointers shows that t20's row was kept, not rebuilt.
        QCOMPARE(screen.row("t20"), unchanged);
        QCOMPARE(scroll->value(), position);
        QCOMPARE(view->focusWidget(), static_cast<QWidget *>(target));
    }

    // Minimising and restoring the window is no new visit: no reload, the failure stays.
    void minimisingKeepsTheScreenAsItIs()
    {
        Screen screen(connection(true, {tour("a", "Alpha")}));
        // Refresh fails with 422, so a failure notice is on screen before the window is minimised.
        screen.s.transport->on("POST", "master-tour/refresh",
                               ScriptedTransport::json(message("Master Tour is down."), 422));
        QTest::mouseClick(screen.button("Refresh Tour List"), Qt::LeftButton);
        QTRY_VERIFY(screen.labels().contains("Master Tour is down."));
        // Reads so far; restoring must add none.
        const int reads = screen.s.transport->count("GET", "master-tour");
        screen.view->showMinimized();
        QTest::qWait(20);
        screen.view->showNormal();
        QTest::qWait(50);
        QCOMPARE(screen.s.transport->count("GET", "master-tour"), reads);
        QVERIFY(screen.labels().contains("Master Tour is down."));
    }

    // Return answers no write of the screen's: typed in the key fields it sends nothing (the
    // button alone saves), and in the sync-all confirmation it is the Cancel.
    void returnSendsNothing()
    {
        // A connected screen with both fields filled, so Save is enabled and Return would have
        // something to send.
        Screen screen(connection(true, {tour("a", "Alpha")}));
        QTest::keyClicks(screen.view->apiKeyField(), "key-1");
        QTest::keyClicks(screen.view->secretField(), "secret-1");
        QVERIFY(screen.view->saveButton()->isEnabled());
        for (QLineEdit *field : {screen.view->apiKeyField(), screen.view->secretField()})
            QTest::keyClick(field, Qt::Key_Return);
        QTest::qWait(20);
        // No PUT was sent and the key text is still there, so Return neither saved nor cleared.
        QCOMPARE(screen.s.transport->count("PUT", "master-tour"), 0);
        QCOMPARE(screen.view->apiKeyField()->text(), QStringLiteral("key-1"));
        QVERIFY(!screen.button("Sync All Tours…")->isDefault());

        QTest::mouseClick(screen.button("Sync All Tours…"), Qt::LeftButton);
        ConfirmationDialog *dialog = screen.view->syncAllDialog();
        QVERIFY(dialog);
        // In the confirmation the default button, which Return presses, is Cancel.
        QCOMPARE(dialog->defaultButton(), dialog->cancelButton());
    }

    void syncAllAsksFirstAndGoesOnAfterTheScreenGoes()
    {
        Screen screen(connection(true, {tour("a", "Alpha")}));
        // Refresh answers with the same tour list, and the sync of tour "a" is held unanswered
        // until released.
        screen.s.transport->on("POST", "master-tour/refresh",
                               ScriptedTransport::json(connection(true, {tour("a", "Alpha")})));
        screen.s.transport->on("POST", "master-tour/tours/a/sync",
                               ScriptedTransport::json(JSONValue::Object{}).held());
        QTest::mouseClick(screen.button("Sync All Tours…"), Qt::LeftButton);
        ConfirmationDialog *dialog = screen.view->syncAllDialog();
        QVERIFY(dialog);
        // Opening the dialog sends nothing; refresh waits for the confirmation.
        QCOMPARE(screen.s.transport->count("POST", "master-tour/refresh"), 0);
        QAbstractButton *confirm = nullptr;
        for (QAbstractButton *b : dialog->buttons())
            if (b->text() == "Sync All Tours")
                confirm = b;
        QVERIFY(confirm);
        confirm->click();
        // Waits until the held sync request has reached the transport, so the view can be
        // destroyed mid-sync.
        QVERIFY(screen.s.transport->waitForHeld(1));

        // A second shared owner keeps the model alive after the view is destroyed.
        std::shared_ptr<MasterTourModel> model = screen.view->model();
        screen.view.reset();
        // Replies arrive only after the view is gone, so the model must finish the sync on its
        // own.
        screen.s.transport->releaseAll();
        QTRY_VERIFY(!model->busy());
        // The model's notice reports the one sync started and none already running.
        QCOMPARE(model->notice(),
                 std::optional<QString>("Started 1 tour sync(s). 0 already running."));
    }
};

// Returns a new test object; the caller owns it.
QObject *makeMasterTourViewTest()
{
    return new MasterTourViewTest;
}

#include "test_MasterTourView.moc"
