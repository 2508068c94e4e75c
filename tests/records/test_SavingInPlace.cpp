/*
 * UI tests for saving forms opened inside an events workspace or one of its relation tabs. Each
 * test signs in a store with scripted responses and opens the workspace. It sets up on-screen
 * state (search text, date filter, tab, scroll position, selection) and opens a form sheet through
 * a button. It then edits fields and saves, and compares the exact request log and the screen
 * state afterwards. The log is cleared before saving and has the crew check removed, so it holds
 * only what the save triggers.
 */
#include "RecordsFixture.h"

#include "forms/views/ResourceFormView.h"
#include "records/RecordFilterModel.h"
#include "records/views/RecordRowDelegate.h"
#include "records/views/RelatedRecordsView.h"
#include "records/views/ResourceWorkspaceView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace RecordsFixture;

// A form opened inside a record workspace saves back into that workspace: one write, then only
// the opener's own list is read again, and what the user had chosen on screen stays.
namespace {
JSONValue eventRow(qint64 id, const QString &name)
{
    // Every event shares start, end and timezone, which keeps all rows inside the Upcoming filter;
    // only id and name vary.
    return record({{"id", id},
                   {"name", name},
                   {"type", "event"},
                   {"event_start", "2031-05-01 20:00:00"},
                   {"event_end", "2031-05-01 23:00:00"},
                   {"timezone", "Europe/Madrid"}});
}

// Many events whose names match "Sant", so the list scrolls.
JSONValue::Array manyEvents(int count)
{
    // Ids run from 1 to count with names padded to two digits (Santiago 01 …). One extra Leeds row
    // with id 500 is dropped by the Sant search, so 60 events give 60 matching rows out of 61.
    JSONValue::Array rows;
    for (int i = 1; i <= count; ++i)
        rows.append(eventRow(i, QStringLiteral("Santiago %1").arg(i, 2, 10, QLatin1Char('0'))));
    rows.append(eventRow(500, QStringLiteral("Leeds")));
    return rows;
}

std::unique_ptr<ResourceWorkspaceView> eventsWorkspace(OploStore *store)
{
    const ResourceDefinition def = definition("events");
    auto view = std::make_unique<ResourceWorkspaceView>(
        store, def, std::nullopt, JSONValue::Object{}, new ResourceListModel(def, std::nullopt));
    // Sized and shown so the list has real geometry and a scroll bar that can be measured.
    view->resize(1100, 500);
    view->show();
    return view;
}

// Requests other than the crew check that goes before every write.
QStringList sentAfterTheCheck(const ScriptedTransport &transport)
{
    // Removes every exact GET user entry; all other entries keep their order.
    QStringList sent = transport.log();
    sent.removeAll(QStringLiteral("GET user"));
    return sent;
}

bool saveAndWait(ResourceFormView *form)
{
    // Waits up to 5 s for form options, clicks save, then waits up to 5 s for the sheet to be
    // destroyed, which turns the QPointer null. It returns false if either wait runs out.
    if (!form || !QTest::qWaitFor([form] { return !form->form()->loadingOptions(); }, 5000))
        return false;
    QPointer<ResourceFormView> sheet(form);
    form->saveButton()->click();
    return QTest::qWaitFor([&] { return !sheet; }, 5000);
}
} // namespace

class SavingInPlaceTest : public QObject {
    Q_OBJECT

private slots:
    // Editing keeps the selected record; creating one of this kind selects the new record.
    void aWorkspaceFormReloadsTheListWhereItIs_data()
    {
        QTest::addColumn<bool>("create");
        QTest::newRow("edit the selected event") << false;
        QTest::newRow("create an event") << true;
    }
    void aWorkspaceFormReloadsTheListWhereItIs()
    {
        QFETCH(bool, create);
        StoreSetup setup;
        setup.events = manyEvents(60);
        SignedInStore s(setup);
        OploStore *store = s.store.get();
        // Each event's detail path answers with its own row, so whichever record ends up selected
        // can load.
        for (const JSONValue &row : setup.events) {
            const qint64 id = *row[QStringLiteral("id")].integer();
            s.transport->on("GET", QStringLiteral("events/%1").arg(id),
                            ScriptedTransport::json(row));
        }
        // Empty pages answer the other lists the workspace and form read in this test.
        for (const char *path : {"events/40/schedules", "tour-legs", "venues"})
            s.transport->on("GET", QString::fromLatin1(path),
                            ScriptedTransport::json(SignedInStore::page({})));
        // Focusing event 40 makes it the selected record when the workspace opens.
        store->setFocusedEventID(40);
        auto view = eventsWorkspace(store);
        QTRY_VERIFY(view->model()->detailReady() && !view->model()->loading());
        QTest::keyClicks(view->searchField(), QStringLiteral("Sant"));
        view->dateFilter()->setCurrentText(QStringLiteral("Upcoming"));
        view->setTab(QStringLiteral("schedules"));
        // Sant plus Upcoming leaves the 60 Santiago rows; Leeds is filtered out.
        QCOMPARE(view->filterModel()->rowCount(), 60);
        QScrollBar *scroll = view->list()->verticalScrollBar();
        QVERIFY(scroll->maximum() > 0);
        // Scrolls halfway, then centres the selected row; the resulting value is the baseline the
        // edit case must keep.
        scroll->setValue(scroll->maximum() / 2);
        // The selected row stays in sight, so nothing needs to scroll to it.
        view->list()->scrollTo(view->list()->currentIndex(), QAbstractItemView::PositionAtCenter);
        const int scrolled = scroll->value();

        // Create adds id 61, while edit replaces index 39, which holds id 40.
        const qint64 savedID = create ? 61 : 40;
        const QString name = create ? QStringLiteral("Santander") : QStringLiteral("Santiago 40b");
        JSONValue saved = eventRow(savedID, name);
        JSONValue::Array after = setup.events;
        if (create)
            after.append(saved);
        else
            after[39] = saved;
        // From here the list read returns the rows after saving; create posts to events, edit puts
        // to events/40.
        s.transport->on("GET", QStringLiteral("events"),
                        ScriptedTransport::json(SignedInStore::page(after)));
        s.transport->on(create ? "POST" : "PUT", create ? "events" : "events/40",
                        ScriptedTransport::json(saved));
        s.transport->on("GET", QStringLiteral("events/%1").arg(savedID),
                        ScriptedTransport::json(saved));
        s.transport->on("GET", QStringLiteral("events/61/schedules"),
                        ScriptedTransport::json(SignedInStore::page({})));

        if (create)
            QTest::mouseClick(view->createButton(), Qt::LeftButton);
        else
            QTest::mouseClick(view->editButton(), Qt::LeftButton);
        ResourceFormView *form = view->formSheet();
        QVERIFY(form);
        QVERIFY(!store->resourceEditing()); // not the shell's app-wide sheet
        QTRY_VERIFY(!form->form()->loadingOptions());
        form->form()->put(QStringLiteral("name"), JSONValue(name));
        if (create) {
            form->form()->put(QStringLiteral("type"), JSONValue("event"));
            form->form()->put(QStringLiteral("event_start"), JSONValue("2031-06-01 20:00:00"));
            form->form()->put(QStringLiteral("event_end"), JSONValue("2031-06-01 23:00:00"));
        }
        // Earlier requests are dropped so the log holds only what the save sets off.
        s.transport->clearRequests();
        QVERIFY(saveAndWait(form));
        QTRY_VERIFY(!view->model()->loading() && view->model()->detailReady());

        // One write, one list read, the saved record's detail; a newly selected record also
        // shows its schedules in the chosen tab. Nothing of a store refresh.
        QStringList expected{create ? QStringLiteral("POST events")
                                    : QStringLiteral("PUT events/40"),
                             QStringLiteral("GET events")};
        // A newly selected record loads its schedules for the open tab; the edited record was
        // already selected and shown, so no such read appears.
        if (create)
            expected << QStringLiteral("GET events/61/schedules");
        expected << QStringLiteral("GET events/%1").arg(savedID);
        QCOMPARE(sentAfterTheCheck(*s.transport), expected);

        // The selection moves to the saved id, and the search, filter and tab survive. The row
        // count rises to 61 only on create.
        QCOMPARE(view->model()->selection(), std::optional<qint64>(savedID));
        QCOMPARE(view->searchField()->text(), QStringLiteral("Sant"));
        QCOMPARE(view->dateFilter()->currentText(), QStringLiteral("Upcoming"));
        QCOMPARE(view->filterModel()->rowCount(), create ? 61 : 60);
        QCOMPARE(view->tab(), QStringLiteral("schedules"));
        QCOMPARE(view->list()->currentIndex().data(ResourceListModel::IdRole).toLongLong(),
                 savedID);
        // The scroll position is compared only for edit, where the set of rows does not grow.
        if (!create)
            QCOMPARE(scroll->value(), scrolled);
        QCOMPARE(store->savedNotice().value_or(QString()),
                 create ? QStringLiteral("Event created to Tolvan.")
                        : QStringLiteral("Event saved to Tolvan."));
    }

    // Create new… and Edit on a relation tab: the tab reads its own list again and the
    // workspace keeps its record and tab.
    void aRelatedTabFormReloadsOnlyThatTab_data()
    {
        QTest::addColumn<bool>("create");
        QTest::newRow("create new") << true;
        QTest::newRow("edit a row") << false;
    }
    void aRelatedTabFormReloadsOnlyThatTab()
    {
        QFETCH(bool, create);
        StoreSetup setup;
        // Two events; 40 is focused, and its schedules tab starts with one line, id 8.
        setup.events = {eventRow(40, QStringLiteral("Santiago")),
                        eventRow(41, QStringLiteral("Leeds"))};
        SignedInStore s(setup);
        OploStore *store = s.store.get();
        s.transport->on("GET", QStringLiteral("events/40"),
                        ScriptedTransport::json(setup.events.first()));
        const JSONValue line = record(
            {{"id", 8}, {"event_id", 40}, {"name", "Doors"}, {"date_time", "2031-05-01 19:00:00"}});
        s.transport->on("GET", QStringLiteral("events/40/schedules"),
                        ScriptedTransport::json(SignedInStore::page({line})));
        store->setFocusedEventID(40);
        auto view = eventsWorkspace(store);
        QTRY_VERIFY(view->model()->detailReady());
        view->setTab(QStringLiteral("schedules"));
        auto *tab = qobject_cast<RelatedRecordsView *>(view->tabContent());
        QVERIFY(tab);
        QTRY_COMPARE(tab->model()->rowCount(), 1);

        JSONValue saved = record({{"id", create ? 9 : 8},
                                  {"event_id", 40},
                                  {"name", "Curfew"},
                                  {"date_time", "2031-05-01 23:00:00"}});
        // After saving, the tab's list returns both lines on create or only the edited line on
        // edit.
        s.transport->on(create ? "POST" : "PUT", create ? "schedules" : "schedules/8",
                        ScriptedTransport::json(saved));
        s.transport->on("GET", QStringLiteral("events/40/schedules"),
                        ScriptedTransport::json(SignedInStore::page(
                            create ? JSONValue::Array{line, saved} : JSONValue::Array{saved})));
        if (create) {
            QTest::mouseClick(tab->headerButton(), Qt::LeftButton);
        } else {
            emit tab->delegate()->buttonClicked(tab->model()->index(0, 0)); // the row's "Edit"
        }
        ResourceFormView *form = tab->formSheet();
        QVERIFY(form);
        QVERIFY(!store->resourceEditing());
        // The form gets event_id 40 preset as an integer from the workspace's record, for create
        // and for edit.
        QCOMPARE(form->editing().preset.value("event_id"), JSONValue(qint64(40)));
        QTRY_VERIFY(!form->form()->loadingOptions());
        form->form()->put(QStringLiteral("name"), JSONValue("Curfew"));
        if (create)
            form->form()->put(QStringLiteral("date_time"), JSONValue("2031-05-01 23:00:00"));
        s.transport->clearRequests();
        QVERIFY(saveAndWait(form));
        // The tab reloads on its own: 2 rows after create, 1 after edit.
        QTRY_COMPARE(tab->model()->rowCount(), create ? 2 : 1);
        QTRY_VERIFY(!tab->model()->loading());

        // Exactly one write and one read of the tab's list; the event itself is not read again.
        QCOMPARE(sentAfterTheCheck(*s.transport),
                 (QStringList{create ? QStringLiteral("POST schedules")
                                     : QStringLiteral("PUT schedules/8"),
                              QStringLiteral("GET events/40/schedules")}));
        QCOMPARE(view->tabContent(), tab); // the same tab, not a rebuilt one
        QCOMPARE(view->tab(), QStringLiteral("schedules"));
        // The workspace keeps event 40 selected throughout.
        QCOMPARE(view->model()->selection(), std::optional<qint64>(40));
        QCOMPARE(tab->model()->rows().last()[QStringLiteral("name")], JSONValue("Curfew"));
    }
};

// Creates the test object without a parent, so the caller must delete it.
QObject *makeSavingInPlaceTest()
{
    return new SavingInPlaceTest;
}

#include "test_SavingInPlace.moc"
