/*
 * A Qt Test suite that drives ResourceWorkspaceView (its list, detail pane, tabs, form, delete and
 * tool sheets) and RelatedRecordsView against a SignedInStore or a preview OploStore, with HTTP
 * replies scripted on a ScriptedTransport. Each slot builds its own store, scripts replies per
 * method and path, and opens a shown workspace through the helpers below. Replies marked held()
 * wait until releaseAll, so a test can check the screen mid-request and then let the reply
 * through. Assertions read labels, focus, scroll positions, row geometry and the transport's
 * request counts. The helpers' order matters: script the replies, open the view, then wait with
 * waitSettled before reading anything.
 */
#include "RecordsFixture.h"

#include "api/HTTPTransport.h"
#include "core/OploSection.h"
#include "forms/views/ResourceFormView.h"
#include "records/RecordFilterModel.h"
#include "records/views/DeleteRecordSheet.h"
#include "records/views/RecordRowDelegate.h"
#include "records/views/RelatedRecordsView.h"
#include "records/views/ResourceWorkspaceView.h"
#include "support/Steady.h"
#include "ui/LaterFrames.h"
#include "ui/BusySpinner.h"
#include "ui/EmptyState.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace RecordsFixture;

namespace {
// Builds a workspace for one resource id, with no initial focus and an empty object for the view's
// extra values, and shows it at 1100 by 700 pixels. Tests that need another width resize it
// afterwards.
std::unique_ptr<ResourceWorkspaceView> workspace(OploStore *store, const QString &id)
{
    // The definition is kept in a local so that the view and its ResourceListModel are both built
    // from the same one.
    const ResourceDefinition def = definition(id);
    auto view = std::make_unique<ResourceWorkspaceView>(
        store, def, std::nullopt, JSONValue::Object{}, new ResourceListModel(def, std::nullopt));
    view->resize(1100, 700);
    // Showing the view matters: per waitSettled's note, the list is read only once the first frame
    // is out, and a hidden view puts out no frame.
    view->show();
    return view;
}

// Returns true once no LaterFrames work is pending for the view and its model is not loading, or
// false after 5000 ms. Checking loading() alone would pass too early, before the deferred first
// read has even started.
bool waitSettled(ResourceWorkspaceView *view)
{
    // The list is read once the screen's first frame is out (LaterFrames).
    return QTest::qWaitFor(
        [view] { return !LaterFrames::pending(view) && !view->model()->loading(); }, 5000);
}

// Reads the title label of the placeholder's empty state, found by its object name.
QString placeholderTitle(ResourceWorkspaceView *view)
{
    return view->placeholder()->findChild<QLabel *>("emptyStateTitle")->text();
}

// Reads the body text label of the placeholder's empty state, found by its object name.
QString placeholderText(ResourceWorkspaceView *view)
{
    return view->placeholder()->findChild<QLabel *>("emptyStateText")->text();
}

// Venues 01 to 60, each readable on its own: a list taller than the screen.
JSONValue::Array sixtyVenues(SignedInStore &s)
{
    // Ids run from 1 to 60, and each name is padded to two digits: i = 7 gives "Venue 07", so
    // every name has the same width.
    JSONValue::Array rows;
    for (int i = 1; i <= 60; ++i)
        rows.append(record({{"id", i}, {"name", QStringLiteral("Venue %1").arg(i, 2, 10, QLatin1Char('0'))}}));
    // The list endpoint returns all sixty rows as one page.
    s.transport->on("GET", "venues", ScriptedTransport::json(SignedInStore::page(rows)));
    // Each record also gets its own detail endpoint; rows.at(i - 1) because ids start at 1 while
    // the array starts at 0.
    for (int i = 1; i <= 60; ++i)
        s.transport->on("GET", QStringLiteral("venues/%1").arg(i),
                        ScriptedTransport::json(rows.at(i - 1)));
    // The rows are returned so that a test can change a copy and script it again as a later reply.
    return rows;
}

// Makes a row current by its index in the filter model, so the row number counts the shown rows
// after any search. Tests call this and then wait for detailReady, because a row made current this
// way is read.
void pick(ResourceWorkspaceView *view, int row)
{
    view->list()->setCurrentIndex(view->filterModel()->index(row));
}
} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that QFETCH reads in the
// slot of the same name.
class WorkspaceTest : public QObject {
    Q_OBJECT

private slots:
    void anEmptyKindInvitesTheFirstRecord()
    {
        // With an empty page, the label texts show both forms of the kind's name: "Schedule Entry"
        // on the button and "schedule entries" in the count and the placeholder.
        SignedInStore s;
        s.transport->on("GET", "schedules", ScriptedTransport::json(SignedInStore::page({})));
        auto view = workspace(s.store.get(), "schedules");
        QVERIFY(waitSettled(view.get()));
        QCOMPARE(view->createButton()->text(), QStringLiteral("Create Schedule Entry"));
        QCOMPARE(view->countLabel()->text(), QStringLiteral("0 schedule entries"));
        QCOMPARE(view->emptyText()->text(), QStringLiteral("No schedule entries yet."));
        QVERIFY(view->emptyText()->isVisible());
        QCOMPARE(placeholderTitle(view.get()), QStringLiteral("Create your first schedule entry"));
        QCOMPARE(placeholderText(view.get()),
                 QStringLiteral("Use Create Schedule Entry to get started."));
        // A click on Create opens the form sheet at once, with no network reply needed, so
        // formSheet() is checked without waiting.
        QTest::mouseClick(view->createButton(), Qt::LeftButton);
        QVERIFY(view->formSheet());
        QCOMPARE(view->formSheet()->editing().definition.id, QStringLiteral("schedules"));
        // No record in the form's editing state means a new record is being created rather than
        // one being edited.
        QVERIFY(!view->formSheet()->editing().record);
        // The sheet is cancelled before the view goes out of scope.
        view->formSheet()->cancel();
    }

    // The first read of a list is a wait, not a finding: no count, no "No events yet." and no
    // invitation to create the first one until it has said so. A failed read shows its error
    // alone; a reload keeps the count beside its own spinner.
    void theFirstLoadIsNeitherCountedNorEmpty()
    {
        // The first events read is held with a 403 reply whose body carries a message, so the
        // loading state can be checked before the failure arrives.
        SignedInStore s;
        s.transport->once("GET", "events",
                          ScriptedTransport::json("{\"message\": \"Not now.\"}", 403).held());
        auto view = workspace(s.store.get(), "events");
        // Waiting for one held request ensures that the view is in the middle of its first read
        // when the assertions below run.
        QVERIFY(s.transport->waitForHeld(1));
        auto *spinner = view->list()->findChild<BusySpinner *>();
        QVERIFY(spinner);
        // QTRY is used because the spinner may appear only after a delay
        // (BusySpinner::loadDelayMs).
        QTRY_VERIFY(spinner->isVisible());
        QCOMPARE(view->countLabel()->text(), QString());
        QVERIFY(!view->emptyText()->isVisible());
        QVERIFY(!view->placeholder()->isVisible());

        s.transport->releaseAll();
        QVERIFY(waitSettled(view.get()));
        QVERIFY(!spinner->isVisible());
        auto *error = view->findChild<QLabel *>(QStringLiteral("errorText"));
        QVERIFY(error->isVisible());
        // The error label shows the reply's "message" field, not the HTTP status.
        QCOMPARE(error->text(), QStringLiteral("Not now."));
        QCOMPARE(view->countLabel()->text(), QString());
        QVERIFY(!view->emptyText()->isVisible());
        QVERIFY(!view->placeholder()->isVisible());

        // Every button labelled "Try again" is clicked. The read that follows returns an empty
        // list, as the "0 events" check below shows.
        for (QPushButton *button : view->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Try again"))
                button->click();
        QVERIFY(waitSettled(view.get()));
        QCOMPARE(view->countLabel()->text(), QStringLiteral("0 events"));
        QVERIFY(view->emptyText()->isVisible());
        QCOMPARE(placeholderTitle(view.get()), QStringLiteral("Create your first event"));
        QVERIFY(view->placeholder()->isVisible());

        // A second read is held so that a reload with a known count can be checked mid-flight.
        s.transport->once("GET", "events",
                          ScriptedTransport::json(SignedInStore::page({})).held());
        view->findChild<QPushButton *>(QStringLiteral("refresh"))->click();
        QVERIFY(s.transport->waitForHeld(1));
        QCOMPARE(view->countLabel()->text(), QStringLiteral("0 events"));
        // Waiting 50 ms past the spinner's delay shows that the list spinner stays hidden during a
        // reload, rather than simply being slow to appear.
        QTest::qWait(BusySpinner::loadDelayMs + 50);
        QVERIFY(!spinner->isVisible());
        s.transport->releaseAll();
        // The held reply is released and the load awaited before the view and the store are
        // destroyed.
        QVERIFY(waitSettled(view.get()));
    }

    // Tab into the list makes a row current without reading it; Space reads it. A reload keeps
    // the current row and the scroll position.
    void tabIntoTheListReadsNothingAndAReloadKeepsThePlace()
    {
        SignedInStore s;
        JSONValue::Array rows = sixtyVenues(s);
        auto view = workspace(s.store.get(), "venues");
        // Keyboard focus and Tab traversal act only in the active window, so the test waits until
        // the view is active.
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QVERIFY(waitSettled(view.get()));
        // The baseline is taken after settling, so only requests caused by the Tab press are
        // counted.
        const int before = int(s.transport->requests().size());
        view->searchField()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view->searchField(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view->list()));
        // The 50 ms pause gives any deferred read a chance to go out before the request count is
        // compared.
        QTest::qWait(50);
        QCOMPARE(int(s.transport->requests().size()), before);
        QVERIFY(view->list()->currentIndex().isValid());
        // A row is current but nothing is selected, and the model has no selection, so no detail
        // is read.
        QVERIFY(view->list()->selectionModel()->selectedIndexes().isEmpty());
        QVERIFY(!view->model()->selection());

        // Down to the 40th row, far below the first screenful, and read it.
        for (int i = 0; i < 39; ++i)
            QTest::keyClick(view->list(), Qt::Key_Down);
        // Thirty-nine presses of Down from row 0 reach row 39, the venue whose id is 40. QTRY is
        // used because the model's selection may follow the current row asynchronously.
        QTRY_COMPARE(view->model()->selection(), std::optional<qint64>(40));
        QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
        // A value above zero shows that row 39 lies below the first screenful of the
        // 700-pixel-high view, so keeping the scroll position is a real check.
        const int scroll = view->list()->verticalScrollBar()->value();
        QVERIFY(scroll > 0);

        // The same rows are scripted again, held, so the refresh can be caught in flight before it
        // is released.
        s.transport->on("GET", "venues", ScriptedTransport::json(SignedInStore::page(rows)).held());
        view->refreshButton()->click();
        QVERIFY(s.transport->waitForHeld());
        s.transport->releaseAll();
        QVERIFY(waitSettled(view.get()));
        // The 20 ms pause lets any deferred restoring of the row, scroll and focus run before they
        // are compared.
        QTest::qWait(20);
        QCOMPARE(view->list()->currentIndex().row(), 39);
        QCOMPARE(view->list()->verticalScrollBar()->value(), scroll);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view->list()));
    }

    // "Edit" and a save through the form sheet, its reply and the reload held back: the list
    // keeps the same record current and its scroll, the focus comes back where the user was,
    // and Down in the list goes on to the next record.
    void editAndSaveKeepTheRow_data()
    {
        // fromList clicks Edit while the list holds focus; the other row focuses the Edit button
        // and presses Space on it. The focus should return to whichever widget opened the form.
        QTest::addColumn<bool>("fromList");
        QTest::newRow("from the list") << true;
        QTest::newRow("from the button") << false;
    }
    void editAndSaveKeepTheRow()
    {
        QFETCH(bool, fromList);
        SignedInStore s;
        JSONValue::Array rows = sixtyVenues(s);
        auto view = workspace(s.store.get(), "venues");
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QVERIFY(waitSettled(view.get()));
        view->list()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 39; ++i)
            QTest::keyClick(view->list(), Qt::Key_Down);
        QTRY_COMPARE(view->model()->selection(), std::optional<qint64>(40));
        QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
        QTRY_VERIFY(view->editButton()->isEnabled());
        const int scroll = view->list()->verticalScrollBar()->value();
        QVERIFY(scroll > 0);

        // opener is the widget that should hold focus again once the form sheet closes.
        QWidget *opener = fromList ? static_cast<QWidget *>(view->list()) : view->editButton();
        if (fromList) {
            // QAbstractButton::click() does not move focus, so the list keeps it and counts as the
            // opener.
            view->editButton()->click();
        } else {
            view->editButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(view->editButton(), Qt::Key_Space);
        }
        // QPointer becomes null when the sheet is deleted, which is how the test later sees that
        // the sheet closed.
        QPointer<ResourceFormView> form = view->formSheet();
        QVERIFY(form);
        // The form is edited only after its option lists have finished loading.
        QTRY_VERIFY(!form->form()->loadingOptions());
        form->form()->put(QStringLiteral("name"), JSONValue("Venue 40, upstairs"));
        // The local rows are updated too, so the list read after the save returns the new name.
        JSONValue renamed = rows.at(39);
        renamed.put(QStringLiteral("name"), JSONValue("Venue 40, upstairs"));
        rows[39] = renamed;
        // The PUT and the list reread are both held, so the order can be controlled: the save's
        // reply first, then the reload. The detail read answers at once.
        s.transport->on("PUT", "venues/40", ScriptedTransport::json(renamed).held());
        s.transport->on("GET", "venues", ScriptedTransport::json(SignedInStore::page(rows)).held());
        s.transport->on("GET", "venues/40", ScriptedTransport::json(renamed));
        form->saveButton()->click();
        // The first held request is the PUT. Releasing it lets the save succeed and the sheet
        // close.
        QVERIFY(s.transport->waitForHeld(1));
        s.transport->releaseAll();
        QTRY_VERIFY(!form);
        // The second held request is the list reload that follows the save.
        QVERIFY(s.transport->waitForHeld(1));
        s.transport->releaseAll();
        QVERIFY(waitSettled(view.get()));
        // The window manager gives the window back its activation when the sheet goes.
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTest::qWait(20);
        QCOMPARE(view->list()->currentIndex().row(), 39);
        QCOMPARE(view->model()->selection(), std::optional<qint64>(40));
        QCOMPARE(view->list()->verticalScrollBar()->value(), scroll);
        // QTRY is used because the focus comes back only after the window is active again.
        QTRY_COMPARE(QApplication::focusWidget(), opener);

        // The extra Down press shows that the kept current row is the real row 39: the next record
        // is id 41.
        view->list()->setFocus(Qt::ShortcutFocusReason);
        QTest::keyClick(view->list(), Qt::Key_Down);
        QTRY_COMPARE(view->model()->selection(), std::optional<qint64>(41));
    }

    // A save whose reply was lost may have stored the record: the list beside the form is
    // read again, so it shows what the server holds before the person sends it again. A
    // refusal, or an upload that never went out, reads nothing.
    void aSaveThatMayHaveReachedTheServerReadsTheListAgain_data()
    {
        // withFile adds an upload. failure is either a transport failure name or an HTTP status
        // written as text. readAgain tells whether the list should be read again afterwards. The
        // failures built with sent true and the 502 rows expect a reread; "refused" (not sent) and
        // the 422 rows do not.
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("readAgain");
        QTest::newRow("upload, connection closed after it went out") << true << "closed" << true;
        QTest::newRow("upload, timed out after it went out") << true << "timed out" << true;
        QTest::newRow("upload, connection reset after it went out") << true << "reset" << true;
        QTest::newRow("upload, server failure") << true << "502" << true;
        QTest::newRow("create, server failure") << false << "502" << true;
        QTest::newRow("create, connection lost") << false << "closed" << true;
        QTest::newRow("upload refused before it went out") << true << "refused" << false;
        QTest::newRow("upload, validation refusal") << true << "422" << false;
        QTest::newRow("create, validation refusal") << false << "422" << false;
    }
    void aSaveThatMayHaveReachedTheServerReadsTheListAgain()
    {
        QFETCH(bool, withFile);
        QFETCH(QString, failure);
        QFETCH(bool, readAgain);
        SignedInStore s;
        // The files list starts empty, so a reread is the only way for the one record scripted
        // below to appear.
        s.transport->on("GET", "files", ScriptedTransport::json(SignedInStore::page({})));
        auto view = workspace(s.store.get(), "files");
        QVERIFY(waitSettled(view.get()));
        QCOMPARE(view->emptyText()->text(), QStringLiteral("No documents yet."));
        // The baseline count of list reads, against which the reread is measured.
        const int reads = s.transport->count("GET", "files");

        QTest::mouseClick(view->createButton(), Qt::LeftButton);
        QPointer<ResourceFormView> form = view->formSheet();
        QVERIFY(form);
        form->form()->put(QStringLiteral("name"), JSONValue("Rider 2026"));
        // The upload carries a file name, a MIME type and its bytes.
        if (withFile)
            form->form()->chooseFile(QStringLiteral("file"),
                                     LocalUpload{"rider.pdf", "application/pdf", "%PDF-1.4"});
        // What the server holds by the time the list is read again.
        s.transport->on("GET", "files",
                        ScriptedTransport::json(
                            SignedInStore::page({record({{"id", 5}, {"name", "Rider 2026"}})})));
        // Builds a failure reply that raises a TransportError with the given code and message. The
        // last argument marks whether the request went out before the failure.
        const auto lost = [](TransportError::Code code, const char *message, bool sent) {
            return ScriptedTransport::failure(
                std::make_exception_ptr(TransportError(code, QString::fromUtf8(message), sent)));
        };
        ScriptedTransport::Reply reply;
        // The failure text picks the reply. Anything that is not a transport failure name is read
        // as a status, so "502" becomes a 502 reply whose body has a message.
        if (failure == QLatin1String("closed"))
            reply = lost(TransportError::Closed, "The connection was closed.", true);
        else if (failure == QLatin1String("timed out"))
            reply = lost(TransportError::TimedOut, "Tolvan took too long to answer.", true);
        else if (failure == QLatin1String("reset"))
            reply = lost(TransportError::Reset, "The connection was reset.", true);
        else if (failure == QLatin1String("refused"))
            reply = lost(TransportError::ConnectionRefused, "Could not connect.", false);
        else
            reply = ScriptedTransport::json(R"({"message":"Not now."})", failure.toInt());
        s.transport->once("POST", "files", reply);
        form->saveButton()->click();
        // QTRY waits for the failed save to report its error; after that the form must no longer
        // be busy.
        QTRY_VERIFY(form->form()->error().has_value());
        QVERIFY(!form->form()->busy());
        // Only uploads that failed after going out warn that the record may have been saved. A
        // numeric failure gives toInt() above 0 and is excluded; "closed".toInt() is 0, so
        // "closed" is included.
        if (withFile && failure != QLatin1String("refused") && failure.toInt() == 0)
            QVERIFY(form->form()->error()->contains(QStringLiteral("may have been saved")));
        if (readAgain) {
            // The reread shows the one record, with one extra list request, and the count label
            // uses the singular "1 document".
            QTRY_COMPARE(view->model()->rows().size(), 1);
            QVERIFY(waitSettled(view.get()));
            QCOMPARE(s.transport->count("GET", "files"), reads + 1);
            QCOMPARE(view->countLabel()->text(), QStringLiteral("1 document"));
        } else {
            // With no reread expected, the test waits 200 ms and then checks that no list request
            // went out and no row appeared.
            settle(200);
            QCOMPARE(s.transport->count("GET", "files"), reads);
            QCOMPARE(view->model()->rows().size(), 0);
        }
        // The form stays open with what was typed, for the person to decide.
        QVERIFY(form && form->isVisible());
        // The typed name survives the failure, so a second save sends the same values.
        QCOMPARE(form->form()->values().value(QStringLiteral("name")), JSONValue("Rider 2026"));
    }

    void countAndSearchFollowTheShownRows()
    {
        // The 1200 names are not padded, so "Venue 1199" is the only name containing "venue 1199",
        // since the ids stop at 1200.
        SignedInStore s;
        JSONValue::Array rows;
        for (int i = 1; i <= 1200; ++i)
            rows.append(record({{"id", i}, {"name", QStringLiteral("Venue %1").arg(i)}}));
        s.transport->on("GET", "venues", ScriptedTransport::json(SignedInStore::page(rows)));
        auto view = workspace(s.store.get(), "venues");
        QVERIFY(waitSettled(view.get()));
        QCOMPARE(view->countLabel()->text(), QStringLiteral("1200 venues"));
        // With rows present and none picked, the placeholder asks the user to choose rather than
        // to create.
        QCOMPARE(placeholderTitle(view.get()), QStringLiteral("Choose a venue"));
        QTest::keyClicks(view->searchField(), "venue 1199");
        // The count follows the search at once, with no wait. The match ignores case, as the
        // lower-case "venue" typed here shows.
        QCOMPARE(view->countLabel()->text(), QStringLiteral("1 venue"));
        // Adding "x" to give "venue 1199x" matches nothing, and the empty text then points at both
        // the search and the date filter.
        QTest::keyClicks(view->searchField(), "x");
        QCOMPARE(view->countLabel()->text(), QStringLiteral("0 venues"));
        QCOMPARE(view->emptyText()->text(),
                 QStringLiteral("No matches. Try another search or date filter."));
    }

    void pickingARowShowsItsDetailAndResetsTheTab()
    {
        const JSONValue e1 = record({{"id", 1}, {"name", "Leeds"}, {"event_start", "2030-01-01"}});
        const JSONValue e2 =
            record({{"id", 2}, {"name", "York & Co"}, {"event_start", "2030-02-01"}});
        // The events list comes from the StoreSetup, so only the detail endpoints and event 1's
        // schedules are scripted.
        StoreSetup setup;
        setup.events = {e1, e2};
        SignedInStore store(setup);
        store.transport->on("GET", "events/1", ScriptedTransport::json(e1));
        store.transport->on("GET", "events/2", ScriptedTransport::json(e2));
        store.transport->on("GET", "events/1/schedules",
                            ScriptedTransport::json(SignedInStore::page({})));
        auto view = workspace(store.store.get(), "events");
        QVERIFY(waitSettled(view.get()));
        pick(view.get(), 0);
        QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
        QCOMPARE(view->findChild<QLabel *>("recordTitle")->text(), QStringLiteral("Leeds"));
        QVERIFY(view->editButton()->isVisible() && view->editButton()->isEnabled());
        QCOMPARE(view->tabButtons().first()->text(), QStringLiteral("Details"));
        // Changing to the schedules tab puts a RelatedRecordsView into the tab content area.
        view->setTab(QStringLiteral("schedules"));
        QVERIFY(qobject_cast<RelatedRecordsView *>(view->tabContent()));
        QCOMPARE(view->tabContent()->objectName(), QStringLiteral("relatedRecords"));
        // Picking another row sets the tab back to details, as the next line checks, before the
        // new detail has loaded.
        pick(view.get(), 1);
        QCOMPARE(view->tab(), QStringLiteral("details"));
        QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
        // "&" in a record's title stays plain text.
        QCOMPARE(view->findChild<QLabel *>("recordTitle")->text(), QStringLiteral("York & Co"));
        // PlainText format stops the "&" in the name from being read as rich-text markup.
        QCOMPARE(view->findChild<QLabel *>("recordTitle")->textFormat(), Qt::PlainText);
        // Picking an event also sets the store's focused event id to that event.
        QCOMPARE(store.store->focusedEventID(), std::optional<qint64>(2));
    }

    // The tab row keeps whole buttons, also when it is wider than the pane and scrolls.
    void tabsShowWhole_data()
    {
        // Both widths are set after the view is built: the wide one fits every tab, and the narrow
        // one makes the tab row scroll.
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1600;
        QTest::newRow("narrow, scrolling") << 760;
    }
    void tabsShowWhole()
    {
        QFETCH(int, width);
        const JSONValue e1 = record({{"id", 1}, {"name", "Leeds"}, {"event_start", "2030-01-01"}});
        StoreSetup setup;
        setup.events = {e1};
        SignedInStore store(setup);
        store.transport->on("GET", "events/1", ScriptedTransport::json(e1));
        auto view = workspace(store.store.get(), "events");
        view->resize(width, 700);
        QVERIFY(waitSettled(view.get()));
        pick(view.get(), 0);
        QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
        // More than four tabs makes the narrow case overflow.
        QVERIFY(view->tabButtons().size() > 4);
        QPushButton *first = view->tabButtons().first();
        QTRY_VERIFY(first->isVisible());
        // The visible part of the first tab being as tall as the button means that nothing, such
        // as the strip's scroll bar, cuts it off.
        QTRY_COMPARE(first->visibleRegion().boundingRect().height(), first->height());
    }

    void aTourIsDeletedOnlyAfterTheAcknowledgement()
    {
        StoreSetup setup;
        const JSONValue tour = record({{"id", 5}, {"name", "Spring run"}});
        setup.tours = {tour};
        SignedInStore s(setup);
        s.transport->on("GET", "tours/5", ScriptedTransport::json(tour));
        s.transport->on("DELETE", "tours/5", ScriptedTransport::json("{}"));
        // Setting the resource focus before the view opens makes the view open with tour 5
        // selected, so the test waits for its detail without picking a row.
        s.store->setResourceFocus(ResourceFocus{"tours", 5});
        auto view = workspace(s.store.get(), "tours");
        QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
        view->askDelete();
        DeleteRecordSheet *sheet = view->deleteSheet();
        QVERIFY(sheet);
        // The crew line is compared with a value supplied by the fixture's store.
        QCOMPARE(sheet->crewLine(), QStringLiteral("Night Shift"));
        // The Delete button stays disabled until the "understood" box is ticked. Ticking and
        // unticking checks that it follows the box both ways.
        QVERIFY(!sheet->deleteButton()->isEnabled());
        sheet->understood()->setChecked(true);
        QVERIFY(sheet->deleteButton()->isEnabled());
        sheet->understood()->setChecked(false);
        QVERIFY(!sheet->deleteButton()->isEnabled());
        sheet->understood()->setChecked(true);
        // The guard becomes null if the sheet is deleted after a successful delete, so the wait
        // below handles a sheet that is deleted as well as one that is hidden.
        QPointer<DeleteRecordSheet> guard(sheet);
        QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 5000));
        QCOMPARE(view->findChild<QLabel *>("noticeText")->text(),
                 QStringLiteral("Spring run deleted from Tolvan."));
        // The deleted tour is gone from the list, and the count shows zero.
        QCOMPARE(view->countLabel()->text(), QStringLiteral("0 tours"));
    }

    // After a delete the focus is on the row that followed the deleted one (the one before it
    // at the end), current but not opened, never on the placeholder's create button.
    void aDeleteLeavesTheFocusOnTheNextRow()
    {
        // Three events dated the first to the third of January. The list and every detail and
        // delete endpoint are scripted, so any of them can be removed.
        StoreSetup setup;
        const QStringList names{QStringLiteral("Aalborg"), QStringLiteral("Bergen"),
                                QStringLiteral("Cork")};
        for (int i = 0; i < names.size(); ++i)
            setup.events.append(record({{"id", i + 1}, {"name", names.at(i)},
                                        {"event_start", QStringLiteral("2030-01-0%1").arg(i + 1)}}));
        SignedInStore s(setup);
        for (int i = 0; i < names.size(); ++i) {
            const QString path = QStringLiteral("events/%1").arg(i + 1);
            s.transport->on("GET", path, ScriptedTransport::json(setup.events.at(i)));
            s.transport->on("DELETE", path, ScriptedTransport::json("{}"));
        }
        auto view = workspace(s.store.get(), "events");
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QVERIFY(waitSettled(view.get()));
        // Finds a row by a substring of its display text, since a row's text can hold more than
        // the name. Returns -1 when no row matches.
        const auto rowOf = [&](const QString &name) {
            for (int row = 0; row < view->filterModel()->rowCount(); ++row)
                if (view->filterModel()->index(row).data().toString().contains(name))
                    return row;
            return -1;
        };
        // Opens the named row, puts focus on the More actions control as if the delete came from
        // there, and presses Space on the sheet's Delete button. No acknowledgement box is ticked
        // on this path.
        const auto remove = [&](const QString &name) {
            const int row = rowOf(name);
            QVERIFY(row >= 0);
            pick(view.get(), row);
            QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
            view->findChild<QWidget *>(QStringLiteral("moreActions"))->setFocus();
            view->askDelete();
            QPointer<DeleteRecordSheet> sheet = view->deleteSheet();
            QVERIFY(sheet);
            // The sheet must be the active window before a key press can reach its button.
            QVERIFY(QTest::qWaitForWindowActive(sheet));
            sheet->deleteButton()->setFocus();
            QTest::keyClick(sheet->deleteButton(), Qt::Key_Space);
            QVERIFY(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 5000));
            // The 50 ms pause lets the focus settle after the sheet goes away.
            QTest::qWait(50);
        };
        const auto focusedRow = [&] {
            const QModelIndex current = view->list()->currentIndex();
            return current.isValid() ? current.data().toString() : QString();
        };
        // The following row's text is read before the delete, because removing Bergen shifts every
        // later row up by one.
        const int middle = rowOf(QStringLiteral("Bergen"));
        const QString following = view->filterModel()->index(middle + 1).data().toString();
        remove(QStringLiteral("Bergen"));
        QTRY_COMPARE(view->focusWidget(), view->list()); // the window's, as it is activated again
        QCOMPARE(focusedRow(), following);
        // Focus is on the following row, but nothing is selected, so that row's detail is not
        // opened.
        QVERIFY(!view->model()->selection());

        // The last row's delete: the row before it.
        const int last = view->filterModel()->rowCount() - 1;
        // For the last row, the expected focus is the row before it, read before the delete.
        const QString lastName = view->filterModel()->index(last).data().toString();
        const QString before = view->filterModel()->index(last - 1).data().toString();
        // The last row's text is matched against the names to find which one to remove.
        for (const QString &name : names)
            if (lastName.contains(name))
                remove(name);
        QTRY_COMPARE(view->focusWidget(), view->list()); // the window's, as it is activated again
        QCOMPARE(focusedRow(), before);
    }

    // The delete's notice (and the error row) take a strip of their own: the record's header
    // and its controls stay where they were when the notice appears.
    void aNoticeMovesNoControl()
    {
        // Two tours: Summer gives the baseline layout, and Spring is deleted to produce the
        // notice.
        StoreSetup setup;
        const JSONValue spring = record({{"id", 5}, {"name", "Spring run"}});
        const JSONValue summer = record({{"id", 6}, {"name", "Summer run"}});
        setup.tours = {spring, summer};
        SignedInStore s(setup);
        s.transport->on("GET", "tours/5", ScriptedTransport::json(spring));
        s.transport->on("GET", "tours/6", ScriptedTransport::json(summer));
        s.transport->on("DELETE", "tours/5", ScriptedTransport::json("{}"));
        auto view = workspace(s.store.get(), "tours");
        QVERIFY(waitSettled(view.get()));
        // Makes current the row whose text contains the title and returns whether its detail
        // loaded within five seconds.
        const auto open = [&](const QString &title) {
            for (int row = 0; row < view->filterModel()->rowCount(); ++row)
                if (view->filterModel()->index(row).data().toString().contains(title))
                    pick(view.get(), row);
            return QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000);
        };
        // Records the position of each visible button, line edit and the record title, mapped into
        // view coordinates, so the layouts before and after can be compared widget by widget.
        const auto places = [&] {
            QHash<QWidget *, QRect> found;
            for (QWidget *w : view->findChildren<QWidget *>())
                if (w->isVisible() && (qobject_cast<QAbstractButton *>(w) ||
                                       qobject_cast<QLineEdit *>(w) ||
                                       w->objectName() == QLatin1String("recordTitle")))
                    found.insert(w, QRect(w->mapTo(view.get(), QPoint()), w->size()));
            return found;
        };
        // The baseline is taken with Summer open and no notice shown.
        QVERIFY(open(QStringLiteral("Summer")));
        const QHash<QWidget *, QRect> before = steady(places);
        QVERIFY(!view->findChild<QLabel *>("noticeText")->isVisible());

        QVERIFY(open(QStringLiteral("Spring")));
        view->askDelete();
        DeleteRecordSheet *sheet = view->deleteSheet();
        QVERIFY(sheet);
        sheet->understood()->setChecked(true);
        QPointer<DeleteRecordSheet> guard(sheet);
        QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 5000));
        // Summer is opened again after Spring's delete, so the same header is compared, now with
        // the notice showing.
        QVERIFY(open(QStringLiteral("Summer")));
        QTRY_VERIFY(view->findChild<QLabel *>("noticeText")->isVisible());

        const QHash<QWidget *, QRect> after = steady(places);
        int compared = 0;
        // Widgets that no longer exist after the delete are skipped. Each one found in both maps
        // must keep its exact rectangle, and a failure message names the widget and its old and
        // new y positions.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!after.contains(it.key()))
                continue;
            ++compared;
            QVERIFY2(after.value(it.key()) == it.value(),
                     qPrintable(it.key()->objectName() + QLatin1Char(' ') +
                                QString::number(it.value().y()) + QStringLiteral(" -> ") +
                                QString::number(after.value(it.key()).y())));
        }
        // The minimum of four compared widgets ensures the check did not pass on an almost empty
        // set.
        QVERIFY(compared >= 4); // the header's Edit and More actions, the list's controls
        QVERIFY(after.contains(view->findChild<QWidget *>("edit")));
    }

    void rowsWrapTitleAndSummary_data()
    {
        // text is wrapped to a width of 50 "x" advances in the caption font, with at most maxLines
        // lines. lines and elided are the expected line count and whether the last line ends in an
        // ellipsis. A 400-character word with no spaces is still cut into three lines.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("elided");
        const QString words = QStringLiteral("Karl Johans gate 31, Bodø · doors 19:30 · ");
        QTest::newRow("short") << QStringLiteral("Oslo Spektrum") << 3 << 1 << false;
        QTest::newRow("summary cut at three") << words.repeated(20) << 3 << 3 << true;
        QTest::newRow("title cut at two") << words.repeated(20) << 2 << 2 << true;
        QTest::newRow("one unbroken word") << QString(400, QLatin1Char('x')) << 3 << 3 << true;
    }
    void rowsWrapTitleAndSummary()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(int, lines);
        QFETCH(bool, elided);
        const QFont font = ShellStyle::caption();
        // The width is fifty times the advance of "x", so it scales with the caption font rather
        // than being a fixed number of pixels.
        const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("x")) * 50;
        const QStringList shown = PlainText::wrapped(text, font, width, maxLines);
        QCOMPARE(shown.size(), lines);
        // U+2026 is the single-character ellipsis. It ends the last line exactly when the text was
        // cut.
        QCOMPARE(shown.last().endsWith(QChar(0x2026)), elided);
        for (const QString &line : shown)
            QVERIFY(QFontMetrics(font).horizontalAdvance(line) <= width);
        if (!elided)
            QCOMPARE(shown.join(QLatin1Char(' ')).simplified(), text.simplified());
    }

    // Each row is as tall as its own title (up to two lines) and summary (up to three), 8
    // pixels above and below: a bare name a one-line row, a long name with no address two
    // lines and no band under them, a long address three lines; far down the list too, and no
    // row changes its height while the list is scrolled through.
    void rowsAreAsTallAsTheirOwnContent()
    {
        const QString longAddress = QStringLiteral("Karl Johans gate 31, Bodø, ").repeated(20);
        const QString longName = QStringLiteral("The Grand Northern Lights Concert Hall of ") +
                                 QStringLiteral("Tromsø and the Islands ").repeated(6);
        // Each kind pairs a name and an address with the number of title and summary lines its row
        // should show. An empty address gives no summary.
        struct Kind {
            QString name;
            QString address;
            int titleLines;
            int summaryLines;
        };
        const QList<Kind> kinds{{QStringLiteral("Venue"), {}, 1, 0},
                                {longName, {}, 2, 0},
                                {QStringLiteral("Venue"), longAddress, 1, 3},
                                {longName, longAddress, 2, 3},
                                {QStringLiteral("Venue"), QStringLiteral("Storgata 1"), 1, 1}};
        SignedInStore s;
        constexpr int count = 400;
        JSONValue::Array rows;
        // Kind choice: i % 7 below 2 gives a bare name, otherwise i % 5 picks the kind. So i = 0
        // and 1 are bare, 2 has a long address, 3 has a long name and address, 4 has a one-line
        // address, 5 is bare again and 6 has a long name only.
        for (int i = 0; i < count; ++i) {
            // Mostly bare names, the fuller kinds now and then and far down the list.
            const Kind &kind = kinds.at(i % 7 < 2 ? 0 : i % 5);
            // The id suffix is padded to three digits, for example " 007", so names of the same
            // kind share their width.
            JSONValue::Object row{
                {"id", i + 1},
                {"name", kind.name + QStringLiteral(" %1").arg(i + 1, 3, 10, QLatin1Char('0'))}};
            if (!kind.address.isEmpty())
                row.insert(QStringLiteral("address"), kind.address);
            rows.append(record(row));
        }
        s.transport->on("GET", "venues", ScriptedTransport::json(SignedInStore::page(rows)));
        auto view = workspace(s.store.get(), "venues");
        QVERIFY(waitSettled(view.get()));
        QTRY_COMPARE(view->filterModel()->rowCount(), count);
        QListView *list = view->list();
        const int title = QFontMetrics(ShellStyle::headline()).height();
        const int caption = QFontMetrics(ShellStyle::caption()).height();
        // The kind is worked out again from the row's id (id - 1 = i), so the check holds whatever
        // order the list shows. Height = 8 + title lines × headline height + (6 + summary lines ×
        // caption height, if there is a summary) + 8. A long name with a long address gives 8 + 2t
        // + 6 + 3c + 8.
        const auto expected = [&](int row) {
            const int id = int(view->filterModel()->idAt(row));
            const Kind &kind = kinds.at((id - 1) % 7 < 2 ? 0 : (id - 1) % 5);
            return 8 + kind.titleLines * title +
                   (kind.summaryLines > 0 ? 6 + kind.summaryLines * caption : 0) + 8;
        };
        // A long list is laid out a batch of rows per pass.
        QTRY_VERIFY(list->visualRect(view->filterModel()->index(count - 1)).height() > 0);
        // Each row's height is recorded once, both to check it against the expected value and to
        // compare it after scrolling.
        QList<int> heights;
        for (int row = 0; row < count; ++row) {
            heights << list->visualRect(view->filterModel()->index(row)).height();
            QCOMPARE(heights.last(), expected(row));
        }

        // Scrolled through, painted on the way: every row keeps its height.
        QScrollBar *bar = list->verticalScrollBar();
        // Stepping one viewport height at a time paints every screenful. The last setValue reaches
        // the bottom when the maximum is not a whole multiple of the step.
        QVERIFY(bar->maximum() > 0);
        for (int value = 0; value <= bar->maximum(); value += list->viewport()->height()) {
            bar->setValue(value);
            list->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        bar->setValue(bar->maximum());
        list->viewport()->repaint();
        QCoreApplication::processEvents();
        for (int row = 0; row < count; ++row)
            QCOMPARE(list->visualRect(view->filterModel()->index(row)).height(), heights.at(row));

        // A two-line title without a summary has its 8 pixels above and below: its ink starts
        // under the top padding and ends over the bottom one, no band under it.
        int twoLineRow = -1;
        // Only the long-name kind with no address has exactly 8 + 2 × title + 8.
        for (int row = 0; row < count && twoLineRow < 0; ++row)
            if (heights.at(row) == 8 + 2 * title + 8)
                twoLineRow = row;
        QVERIFY(twoLineRow >= 0);
        const QModelIndex index = view->filterModel()->index(twoLineRow);
        // The row is scrolled into view so that the grab contains its painted pixels.
        list->scrollTo(index);
        const QRect rect = list->visualRect(index);
        const QImage shot = list->viewport()->grab(rect).toImage();
        // The background colour is sampled two pixels in from the right edge on the second pixel
        // row, where no text is expected.
        const QColor base = shot.pixelColor(shot.width() - 2, 1);
        int first = -1;
        int last = -1;
        // Each pixel row is scanned, leaving out the last 20 columns. first and last are the top
        // and bottom pixel rows where any pixel differs from the background.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width() - 20; ++x)
                if (shot.pixelColor(x, y) != base) {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
        const QFontMetrics metrics(ShellStyle::headline());
        QVERIFY(first >= 8);
        // The ink should begin after the 8-pixel padding, by no more than the gap between the
        // font's ascent and its capital height, plus 2 pixels of slack.
        QVERIFY2(first - 8 <= metrics.ascent() - metrics.capHeight() + 2,
                 qPrintable(QString::number(first)));
        const int below = shot.height() - 1 - last;
        // The space under the ink is at least the 8-pixel padding and at most that padding plus
        // the font's descent and 2 pixels, so no empty band is left under the title.
        QVERIFY2(below >= 8 && below <= 8 + metrics.descent() + 2,
                 qPrintable(QString::number(below)));
    }

    // A screen opened to show one record, whose "Refresh list" is clicked before its first
    // load ran: that load is not lost to the refresh; the record is shown all the same.
    void aRefreshBeforeTheFirstLoadKeepsTheRecordShown()
    {
        // The sixty venues are scripted first, and then a held list reply is added so that the
        // first load can be caught in flight.
        SignedInStore s;
        const JSONValue::Array venues = sixtyVenues(s);
        s.transport->once("GET", "venues",
                          ScriptedTransport::json(SignedInStore::page(venues)).held());
        s.store->setResourceFocus(ResourceFocus{"venues", 30});
        auto view = workspace(s.store.get(), "venues");
        // Right after it is built, the view still has its first load waiting for a frame, so the
        // refresh click below comes before that load.
        QVERIFY(LaterFrames::pending(view.get()));
        view->findChild<QPushButton *>(QStringLiteral("refresh"))->click();
        QVERIFY(s.transport->waitForHeld(1));
        // QTRY is used because the pending frame work finishes while the list request is still
        // held.
        QTRY_VERIFY(!LaterFrames::pending(view.get())); // its own load asked for meanwhile
        s.transport->releaseAll();
        QVERIFY(waitSettled(view.get()));
        QTRY_VERIFY(view->model()->detailReady());
        QCOMPARE(view->model()->selection(), std::optional<qint64>(30));
        QCOMPARE(view->model()->detail()->id(), 30);
        // A single list request shows that the refresh and the deferred first load shared one
        // read.
        QCOMPARE(s.transport->count("GET", QStringLiteral("venues")), 1);
    }

    void aFailedDeleteKeepsTheSheetOpen()
    {
        SignedInStore s;
        const JSONValue venue = record({{"id", 1}, {"name", "Paradiso"}});
        s.transport->on("GET", "venues", ScriptedTransport::json(SignedInStore::page({venue})));
        s.transport->on("GET", "venues/1", ScriptedTransport::json(venue));
        // The delete is refused with a 422 whose message should appear in the sheet.
        s.transport->on("DELETE", "venues/1",
                        ScriptedTransport::json(R"({"message":"Venue has events."})", 422));
        s.store->setResourceFocus(ResourceFocus{"venues", 1});
        auto view = workspace(s.store.get(), "venues");
        QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
        view->askDelete();
        DeleteRecordSheet *sheet = view->deleteSheet();
        QTRY_VERIFY(sheet->isVisible());
        // The sheet's width is fixed at 540.
        QCOMPARE(sheet->width(), 540);
        // This sheet has no "understood" box, so its Delete button is enabled from the start.
        QVERIFY(!sheet->understood());
        QVERIFY(sheet->deleteButton()->isEnabled());
        QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return sheet->errorLabel()->isVisible(); }, 5000));
        QCOMPARE(sheet->errorLabel()->text(), QStringLiteral("Venue has events."));
        // After the refusal, the sheet stays open and its button stays enabled so that the delete
        // can be tried again.
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->deleteButton()->isEnabled());
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Escape either hides the sheet at once or, failing that, the view's delete sheet must be
        // cleared in time.
        QVERIFY(!sheet->isVisible() || QTest::qWaitFor([&] { return !view->deleteSheet(); }));
    }

    void anActionRunsOncePerPress()
    {
        StoreSetup setup;
        const JSONValue event = record({{"id", 9}, {"name", "Leeds"}, {"location", "Brudenell"}});
        setup.events = {event};
        SignedInStore s(setup);
        s.transport->on("GET", "events/9", ScriptedTransport::json(event));
        // The action's POST is held, so the button's state can be checked while the request is in
        // flight.
        s.transport->on("POST", "oplo/events/9/venue", ScriptedTransport::json("{}").held());
        // Focusing event 9 before the view opens makes the view open with that event's detail.
        s.store->setFocusedEventID(9);
        auto view = workspace(s.store.get(), "events");
        QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
        QPushButton *save = nullptr;
        for (QPushButton *button : view->actionButtons()) {
            if (button->text() == u"Save Location as Venue")
                save = button;
        }
        QVERIFY(save);
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(s.transport->waitForHeld(1));
        // While the request is held, the button is disabled. The second click, on a disabled
        // button, sends nothing, which the final count of 1 confirms.
        QVERIFY(!save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        s.transport->releaseAll();
        // savedNotice is checked on the store, not on the view.
        QVERIFY(QTest::qWaitFor([&] { return s.store->savedNotice().has_value(); }, 5000));
        QCOMPARE(*s.store->savedNotice(), QStringLiteral("Saved to your venues."));
        QCOMPARE(s.transport->count("POST", "oplo/events/9/venue"), 1);
    }

    // A reply that changes the shown record updates its tools in place: the one holding the
    // focus is the same button afterwards, still focused.
    void aReplyKeepsTheFocusedRecordTool()
    {
        StoreSetup setup;
        const JSONValue event = record({{"id", 9}, {"name", "Leeds"}, {"location", "Brudenell"}});
        setup.events = {event};
        SignedInStore s(setup);
        s.transport->on("GET", "events/9", ScriptedTransport::json(event));
        s.store->setFocusedEventID(9);
        auto view = workspace(s.store.get(), "events");
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
        // QPointers become null if the button, the details widget or the tab is deleted, which is
        // how the test tells a rebuild from an update in place.
        QPointer<QPushButton> save;
        for (QPushButton *button : view->actionButtons())
            if (button->text() == u"Save Location as Venue")
                save = button;
        QVERIFY(save);
        save->setFocus(Qt::TabFocusReason);
        QPointer<QWidget> details = view->findChild<QWidget *>(QStringLiteral("recordDetails"));
        QPointer<QWidget> tab = view->findChild<QWidget *>(QStringLiteral("tab:details"));

        const JSONValue renamed =
            record({{"id", 9}, {"name", "Leeds Beckett"}, {"location", "Brudenell"}});
        // The detail endpoint is scripted again with a new name, held, so the refresh below can be
        // released at a known moment.
        s.transport->on("GET", "events/9", ScriptedTransport::json(renamed).held());
        QVERIFY(waitSettled(view.get()));
        // The refresh button is waited on until it is enabled before it is clicked.
        QTRY_VERIFY(view->refreshButton()->isEnabled());
        view->refreshButton()->click();
        QVERIFY(s.transport->waitForHeld());
        s.transport->releaseAll();
        QTRY_COMPARE(view->model()->selectedRecord()->text(QStringLiteral("name")),
                     QStringLiteral("Leeds Beckett"));
        QTest::qWait(20);
        // The same button object is still among the actions and still holds focus, so the tools
        // were updated rather than rebuilt.
        QVERIFY(save && view->actionButtons().contains(save.data()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(save.data()));
        // The values are shown anew; the tab buttons stay.
        QVERIFY(!details);
        // If the details tab button survived, it must be the very button found now under that
        // name.
        QVERIFY(!tab || view->findChild<QWidget *>(QStringLiteral("tab:details")) == tab);
    }

    // In a narrow pane the tabs stay one row that scrolls sideways with its bar under them,
    // and Tab reaches every tab in order, each brought wholly into sight; the tab chosen
    // from the keyboard stays in sight.
    void tabStripScrollsSidewaysAndKeysReachEveryTab()
    {
        // A 640-pixel width makes the event's tabs overflow the pane, so the strip must scroll.
        StoreSetup setup;
        const JSONValue event = record({{"id", 9}, {"name", "Leeds"}});
        setup.events = {event};
        SignedInStore s(setup);
        s.transport->on("GET", "events/9", ScriptedTransport::json(event));
        s.store->setFocusedEventID(9);
        auto view = workspace(s.store.get(), "events");
        view->resize(640, 600);
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
        auto *tabBar = view->findChild<QWidget *>(QStringLiteral("tabStrip"));
        QVERIFY(tabBar && tabBar->isVisible());
        auto *strip = tabBar->findChild<QScrollArea *>();
        QVERIFY(strip);
        // Only visible tab buttons are kept, sorted by x because findChildren does not return them
        // in screen order.
        QList<QPushButton *> tabs;
        for (QPushButton *tab : strip->widget()->findChildren<QPushButton *>())
            if (tab->isVisible())
                tabs << tab;
        std::sort(tabs.begin(), tabs.end(),
                  [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
        QVERIFY(tabs.size() >= 4);
        QTRY_VERIFY(strip->horizontalScrollBar()->isVisible());
        QVERIFY(strip->horizontalScrollBar()->maximum() > 0);
        // A tab counts as in sight only if its whole rectangle, mapped into the strip's viewport,
        // lies inside the viewport.
        const auto inSight = [strip](QWidget *tab) {
            const QRect shown(tab->mapTo(strip->viewport(), QPoint()), tab->size());
            return strip->viewport()->rect().contains(shown);
        };
        // Each tab must share the first tab's y position, so there is one row, and its bottom edge
        // must sit within the viewport, so the scroll bar does not cover it.
        for (QPushButton *tab : std::as_const(tabs)) {
            QCOMPARE(tab->y(), tabs.first()->y()); // one row
            QVERIFY(tab->mapTo(strip->viewport(), QPoint(0, tab->height())).y() <=
                    strip->viewport()->height()); // the bar under it, not over it
        }

        // Starting from the first tab, each Tab press must move focus to the next tab in x order
        // and scroll it fully into view.
        tabs.first()->setFocus(Qt::TabFocusReason);
        for (QPushButton *tab : std::as_const(tabs)) {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tab));
            QTRY_VERIFY(inSight(tab));
            if (tab != tabs.last())
                QTest::keyClick(tab, Qt::Key_Tab);
        }
        // Space chooses the last tab, which sets its "chosen" property. The 20 ms pause lets any
        // relayout run before checking that it is still in sight.
        QTest::keyClick(tabs.last(), Qt::Key_Space);
        QTRY_VERIFY(tabs.last()->property("chosen").toBool());
        QTest::qWait(20);
        QVERIFY(inSight(tabs.last()));
        // Backtab goes back to the tab before the last, which must also be brought into sight.
        QTest::keyClick(tabs.last(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tabs[tabs.size() - 2]));
        QTRY_VERIFY(inSight(tabs[tabs.size() - 2]));
    }

    void previewDownloadsReportInTheErrorRow()
    {
        // A preview store with a fresh ScriptedTransport and an in-memory vault. No replies are
        // scripted, yet the tours list has a row to pick.
        OploStore::Options options;
        options.preview = true;
        auto transport = std::make_shared<ScriptedTransport>();
        options.api.emplace(transport->baseURL(), transport);
        options.vault = std::make_shared<InMemoryVault>();
        OploStore store(std::move(options));
        awaitSync(store.restore());
        auto view = workspace(&store, "tours");
        QVERIFY(waitSettled(view.get()));
        pick(view.get(), 0);
        QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
        QPushButton *exportButton = nullptr;
        for (QPushButton *button : view->actionButtons()) {
            if (button->text() == u"Export Gear Manifest")
                exportButton = button;
        }
        QVERIFY(exportButton);
        QTest::mouseClick(exportButton, Qt::LeftButton);
        // The export fails in preview mode, and the message appears in the model's error, which
        // the view shows in its error row.
        QVERIFY(QTest::qWaitFor([&] { return view->model()->error().has_value(); }, 5000));
        QCOMPARE(*view->model()->error(),
                 QStringLiteral("Sign in to export your real Tolvan records."));
    }

    void onlyMessageLikeTabsReloadThemselvesWhileShown_data()
    {
        // Each row names one relation of the events definition and tells whether its tab should
        // reload itself while shown.
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("schedules") << "schedules" << true;
        QTest::newRow("messages") << "messages" << true;
        QTest::newRow("notifications") << "notifications" << true;
        QTest::newRow("tasks") << "tasks" << false;
    }

    void onlyMessageLikeTabsReloadThemselvesWhileShown()
    {
        QFETCH(QString, key);
        QFETCH(bool, reloads);
        SignedInStore s;
        ResourceRelation relation;
        // The relation is looked up by key among the event definition's relations.
        for (const ResourceRelation &candidate : definition("events").relations) {
            if (candidate.key == key)
                relation = candidate;
        }
        const TolvanRecord event({{"id", 42}, {"name", "Leeds"}});
        // The list path is the one the relation builds for event 42, answered with an empty page.
        s.transport->on("GET", relation.path(definition("events"), event),
                        ScriptedTransport::json(SignedInStore::page({})));
        RelatedRecordsView view(s.store.get(), definition("events"), event, relation);
        view.show();
        QVERIFY(QTest::qWaitFor([&] { return !view.model()->loading(); }, 5000));
        // The reload timer runs only for the reloading relations, with an interval of 30000 ms,
        // that is 30 seconds.
        QCOMPARE(view.reloadTimer().isActive(), reloads);
        if (reloads)
            QCOMPARE(view.reloadTimer().interval(), 30000);
        QVERIFY(view.emptyLabel()->isVisible());
        // The empty text is built from the relation's label in lower case, for example "No
        // messages yet."
        QCOMPARE(view.emptyLabel()->text(),
                 QStringLiteral("No ") + relation.label.toLower() + QStringLiteral(" yet."));
        view.hide();
        // Hiding the view stops the timer, so a hidden tab does not keep reloading.
        QVERIFY(!view.reloadTimer().isActive());
    }

    void theToolSheetOpensForTheSelectedRecord()
    {
        StoreSetup setup;
        const JSONValue tour = record({{"id", 5}, {"name", "Spring run"}});
        setup.tours = {tour};
        SignedInStore s(setup);
        s.transport->on("GET", "tours/5", ScriptedTransport::json(tour));
        // The resource focus on tour 5 opens the view with that tour selected.
        s.store->setResourceFocus(ResourceFocus{"tours", 5});
        auto view = workspace(s.store.get(), "tours");
        QVERIFY(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000));
        QPushButton *design = nullptr;
        for (QPushButton *button : view->actionButtons()) {
            if (button->text() == u"Day-Sheet Design…")
                design = button;
        }
        QVERIFY(design);
        QTest::mouseClick(design, Qt::LeftButton);
        QVERIFY(view->toolSheet());
        // The tool sheet has a fixed size of 800 by 670.
        QCOMPARE(view->toolSheet()->size(), QSize(800, 670));
        // While the sheet is open, the view's operation names the tool. Its title is the button's
        // text without the ellipsis.
        QCOMPARE(view->operation(), std::optional<QString>("tour-design"));
        QCOMPARE(view->toolSheet()->windowTitle(), QStringLiteral("Day-Sheet Design"));
        QTest::mouseClick(view->toolSheet()->findChild<QPushButton *>("close"), Qt::LeftButton);
        // Closing the sheet clears the operation, waited on for up to two seconds.
        QVERIFY(QTest::qWaitFor([&] { return !view->operation(); }, 2000));
    }

    void everyCatalogueSectionWorksInPreview()
    {
        // A preview store, so every section has rows to open with no scripted replies.
        OploStore::Options options;
        options.preview = true;
        auto transport = std::make_shared<ScriptedTransport>();
        options.api.emplace(transport->baseURL(), transport);
        options.vault = std::make_shared<InMemoryVault>();
        OploStore store(std::move(options));
        awaitSync(store.restore());
        int sections = 0;
        // Sections with no resource id, or whose resource is not in the store's catalogue, are
        // skipped and not counted.
        for (OploSection section : OploSection::allCases()) {
            const auto resource = section.resourceID();
            if (!resource || !store.catalog().resource(*resource))
                continue;
            ++sections;
            auto view = workspace(&store, *resource);
            // Each section must settle, be ready, have at least one row, and open the detail of
            // its first row. A failure message names the resource, plus any model error when the
            // detail fails.
            QVERIFY2(waitSettled(view.get()), qPrintable(*resource));
            QVERIFY2(view->model()->ready(), qPrintable(*resource));
            QVERIFY2(view->filterModel()->rowCount() > 0, qPrintable(*resource));
            pick(view.get(), 0);
            QVERIFY2(QTest::qWaitFor([&] { return view->model()->detailReady(); }, 5000),
                     qPrintable(*resource + " " + view->model()->error().value_or(QString())));
            // Every tab of the opened record is clicked and must put up some content. The 1 ms
            // pause lets the events from each click run.
            for (QPushButton *tab : view->tabButtons()) {
                QTest::mouseClick(tab, Qt::LeftButton);
                QVERIFY(view->tabContent());
                QTest::qWait(1);
            }
        }
        // The number of sections checked must equal 27. A section skipped by the check above would
        // change this count.
        QCOMPARE(sections, 27);
    }
};

// Returns a new suite with no parent, so the caller owns the object and must delete it.
QObject *makeWorkspaceTest()
{
    return new WorkspaceTest;
}

#include "test_Workspace.moc"
