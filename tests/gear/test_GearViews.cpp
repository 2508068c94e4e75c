#include "gear/GearChecklistModel.h"
#include "gear/GearEventListModel.h"
#include "gear/GearRecentModel.h"
#include "gear/views/GearEventPicker.h"
#include "gear/views/GearOperationsView.h"
#include "gear/views/GearSheet.h"
#include "gear/views/GearStageCard.h"
#include "gear/views/GearWarehouseView.h"
#include "store/OploStore.h"
#include "support/AwaitSync.h"
#include "support/ScriptedTransport.h"
#include "ui/DisclosureGroup.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

namespace {

// The preview store: its sample events and the gear imitation answer every request.
struct PreviewBench {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::unique_ptr<OploStore> store;
    std::unique_ptr<GearOperationsView> view;

    PreviewBench(QSize size = {1100, 800})
    {
        OploStore::Options options;
        options.api.emplace(transport->baseURL(), transport);
        options.vault = std::make_shared<InMemoryVault>();
        options.preview = true;
        store = std::make_unique<OploStore>(std::move(options));
        awaitSync(store->restore());
        view = std::make_unique<GearOperationsView>(store.get());
        view->resize(size);
        view->show();
    }
    GearOperationsModel *model() const { return view->model(); }
    void type(QWidget *field, const QString &text)
    {
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QString cardCounts(GearPhase phase) const { return view->stageCard(phase)->countsText(); }
};

} // namespace

class GearViewsTest : public QObject {
    Q_OBJECT
private slots:
    void scanningInPreview()
    {
        PreviewBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QCOMPARE(bench.view->pageName(), QStringLiteral("event"));
        QVERIFY(bench.model()->eventID() > 0);
        QCOMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("0 of 12 recorded"));
        QTRY_VERIFY(bench.view->scanField()->hasFocus());

        bench.type(bench.view->scanField(), QStringLiteral(" a1 "));
        QTRY_COMPARE(bench.model()->notice().value_or(QString()), QStringLiteral("Movement recorded."));
        QCOMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("1 of 12 recorded"));
        QCOMPARE(bench.view->scanField()->text(), QString());
        QTRY_VERIFY(bench.view->scanField()->hasFocus());

        // Equipment asks for a quantity; the scanner's next Return must not record it.
        bench.type(bench.view->scanField(), QStringLiteral("XLR"));
        auto *sheet = qobject_cast<GearSheet *>(bench.view->openSheet());
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Load In \u00b7 XLR cables"));
        auto *quantity = sheet->findChild<QSpinBox *>(QStringLiteral("quantity"));
        QVERIFY(quantity);
        QCOMPARE(quantity->maximum(), 8);
        QCOMPARE(quantity->suffix(), QStringLiteral(" of 8 remaining"));
        QTest::keyClicks(quantity, QStringLiteral("A2"));
        QTest::keyClick(quantity, Qt::Key_Return);
        QVERIFY(bench.view->openSheet());
        QCOMPARE(bench.model()->notice().value_or(QString()), QStringLiteral("Movement recorded."));
        quantity->setValue(5);
        QPushButton *record = nullptr;
        for (auto *button : sheet->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Record Load In"))
                record = button;
        QVERIFY(record);
        QTest::mouseClick(record, Qt::LeftButton);
        QTRY_VERIFY(!bench.view->openSheet());
        QTRY_COMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("6 of 12 recorded"));
        QTRY_VERIFY(!bench.model()->busy());

        // Already recorded: the message names the stage; the code stays in the field.
        bench.type(bench.view->scanField(), QStringLiteral("A1"));
        QCOMPARE(bench.view->errorLabel()->text(), QStringLiteral("A1 is already recorded for Load In."));
        QCOMPARE(bench.view->scanField()->text(), QStringLiteral("A1"));

        // Filter and search over the table.
        GearChecklistModel *rows = bench.view->checklist();
        QCOMPARE(rows->rowCount(), 5);
        emit bench.view->filterPicker()->picked(QStringLiteral("Remaining"));
        QCOMPARE(rows->rowCount(), 4); // A2, A3, A4 and the cables with 3 left
        emit bench.view->filterPicker()->picked(QStringLiteral("Recorded"));
        QCOMPARE(rows->rowCount(), 2);
        bench.view->searchField()->setText(QStringLiteral("cables"));
        QCOMPARE(rows->rowCount(), 1);
        bench.view->searchField()->setText(QStringLiteral("zzz"));
        QCOMPARE(rows->rowCount(), 0);
        QCOMPARE(bench.view->emptyTableLabel()->text(), QStringLiteral("No matching equipment."));
        QVERIFY(bench.view->confirmButton()->isEnabled());

        // Load out is a separate stage with its own rows.
        QTest::mouseClick(bench.view->stageCard(GearPhase::loadOut), Qt::LeftButton);
        QCOMPARE(bench.model()->phase(), GearPhase(GearPhase::loadOut));
        QCOMPARE(bench.view->stageTitle()->text(), QStringLiteral("Load Out"));
    }

    void undoAndCompletionInPreview()
    {
        PreviewBench bench;
        QTRY_VERIFY(bench.model()->ready());
        bench.type(bench.view->scanField(), QStringLiteral("A3"));
        QTRY_COMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("1 of 12 recorded"));
        QTRY_VERIFY(!bench.model()->busy());

        GearRow a3;
        for (const GearRow &row : bench.model()->rows())
            if (row.name() == QStringLiteral("A3"))
                a3 = row;
        bench.view->askUndo(a3);
        auto *undo = qobject_cast<QMessageBox *>(bench.view->openSheet());
        QVERIFY(undo);
        QCOMPARE(undo->text(), QStringLiteral("Undo this Load In record?"));
        QCOMPARE(undo->defaultButton()->text(), undo->button(QMessageBox::Cancel)->text());
        for (QAbstractButton *button : undo->buttons())
            if (button->text() == QStringLiteral("Undo Record"))
                button->click();
        QTRY_COMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("0 of 12 recorded"));
        QTRY_VERIFY(!bench.model()->busy());

        bench.view->askCompletion();
        auto *confirm = qobject_cast<QMessageBox *>(bench.view->openSheet());
        QVERIFY(confirm);
        QCOMPARE(confirm->text(), QStringLiteral("Confirm Load In complete?"));
        QVERIFY(confirm->informativeText().contains(QStringLiteral("0 of 12 recorded. 12 still missing.")));
        QVERIFY(confirm->informativeText().endsWith(QStringLiteral("Crew managers will be notified.")));
        for (QAbstractButton *button : confirm->buttons())
            if (button->text() == QStringLiteral("Confirm Complete"))
                button->click();
        QTRY_COMPARE(bench.model()->notice().value_or(QString()),
                     QStringLiteral("Load In completion recorded."));
        QVERIFY(bench.view->stageCard(GearPhase::loadIn)->isDone());
        QCOMPARE(bench.view->stageCard(GearPhase::loadIn)->missingText(),
                 QStringLiteral("12 missing at confirmation"));

        // Truck stages: collapsing the group goes back to load in.
        bench.view->truckGroup()->setExpanded(true);
        QTest::mouseClick(bench.view->stageCard(GearPhase::truckLoad), Qt::LeftButton);
        QCOMPARE(bench.model()->phase(), GearPhase(GearPhase::truckLoad));
        bench.view->truckGroup()->setExpanded(false);
        QCOMPARE(bench.model()->phase(), GearPhase(GearPhase::loadIn));
    }

    void warehouseMoveInPreview()
    {
        PreviewBench bench;
        QTRY_VERIFY(bench.model()->ready());
        GearWarehouseView form(bench.store.get(), bench.model());
        QVERIFY(!form.recordButton()->isEnabled());
        form.recordPicker()->setCurrentIndex(2); // A2
        form.movePicker()->setCurrentIndex(2);   // load out from the warehouse
        form.correctionPicker()->setCurrentIndex(1);
        emit form.correctionPicker()->activated(1); // "Change truck"
        QCOMPARE(form.move()->value("fix"), JSONValue("truck"));
        // Switching to equipment drops the truck correction and resets the record.
        form.kindPicker()->setCurrentIndex(1);
        QCOMPARE(form.recordPicker()->currentIndex(), 0);
        QVERIFY(form.quantityBox()->isEnabled());
        form.recordPicker()->setCurrentIndex(1);
        QVERIFY(!form.move()->contains("fix"));
        QVERIFY(!form.move()->contains("tour_id"));
        QVERIFY(!form.move()->contains("event_id"));

        form.kindPicker()->setCurrentIndex(0);
        form.recordPicker()->setCurrentIndex(2);
        form.movePicker()->setCurrentIndex(0); // check out: a correction never applies
        QVERIFY(form.correctionPicker()->isHidden());
        QVERIFY(!form.move()->contains("fix"));
        QVERIFY(form.recordButton()->isEnabled());
        QTest::mouseClick(form.recordButton(), Qt::LeftButton);
        QTRY_COMPARE(bench.model()->notice().value_or(QString()), QStringLiteral("Movement recorded."));
        const JSONValue newest = bench.model()->snapshot().value()["recent"].arrayValue().value(0);
        QCOMPARE(newest["type"], JSONValue("check_out"));
        QVERIFY(newest["event"].isNull());
    }

    void compactBelow650()
    {
        PreviewBench tall({900, 650});
        QTRY_VERIFY(tall.model()->ready());
        QVERIFY(!tall.view->isCompact());
        QVERIFY(tall.view->stagePrompt()->isVisible());
        PreviewBench low({900, 649});
        QTRY_VERIFY(low.model()->ready());
        QVERIFY(low.view->isCompact());
        QVERIFY(!low.view->stagePrompt()->isVisible());
    }

    void eventPicker()
    {
        const QList<TolvanRecord> events{
            TolvanRecord({{"id", 1}, {"name", "Riverside"}, {"type", "event"},
                          {"event_start", "2025-03-04 20:00:00"}, {"city", "Oslo"},
                          {"location", "Hall"}, {"timezone", "UTC"}}),
            TolvanRecord({{"id", 2}, {"name", "Harbour"}, {"type", "travel"},
                          {"event_start", "2025-03-05"}, {"city", ""},
                          {"address_address", "Pier 4"}, {"timezone", "UTC"}}),
            TolvanRecord({{"id", 3}, {"name", "Depot"}, {"type", "event"},
                          {"event_start", "2025-03-06"}, {"address_address", "Bergen"},
                          {"timezone", "UTC"}}),
        };
        QCOMPARE(GearEventPicker::detail(events.at(0)),
                 QStringLiteral("Show \u00b7 ") +
                     TourDate::display(events.at(0).start(), QTimeZone::utc(), "EEE, d MMM yyyy") +
                     QStringLiteral(" \u00b7 Oslo \u00b7 Hall"));
        QVERIFY(!GearEventPicker::detail(events.at(1)).contains("Pier"));
        QVERIFY(!GearEventPicker::detail(events.at(1)).endsWith(QStringLiteral(" \u00b7 ")));

        QList<qint64> chosen;
        GearEventPicker picker(events, 2, [&](qint64 id) { chosen << id; }, nullptr);
        QAbstractItemModelTester tester(picker.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(picker.model()->data(picker.model()->index(1), GearEventListModel::SelectedRole).toBool());
        picker.searchField()->setText(QStringLiteral("bergen"));
        QCOMPARE(picker.model()->rowCount(), 1);
        picker.searchField()->setText(QStringLiteral("oslo"));
        QCOMPARE(picker.model()->rowCount(), 1);
        picker.searchField()->setText(QStringLiteral("nowhere"));
        QCOMPARE(picker.model()->rowCount(), 0);
        QVERIFY(!picker.emptyLabel()->isHidden());
        picker.searchField()->clear();
        emit picker.list()->clicked(picker.model()->index(1));
        QCOMPARE(chosen, (QList<qint64>{2}));
    }

    void modelsUnderTheTester()
    {
        PreviewBench bench;
        QTRY_VERIFY(bench.model()->ready());
        GearChecklistModel checklist;
        QAbstractItemModelTester tester(&checklist, QAbstractItemModelTester::FailureReportingMode::QtTest);
        checklist.setRows(bench.model()->rows());
        checklist.setFilter(QStringLiteral("Recorded"));
        checklist.setSearch(QStringLiteral("rf"));
        checklist.setFilter(QStringLiteral("All"));
        QCOMPARE(checklist.rowCount(), 1);

        GearRecentModel recent;
        QAbstractItemModelTester recentTester(&recent, QAbstractItemModelTester::FailureReportingMode::QtTest);
        recent.setMovements(JSONValue(JSONValue::Array{
                                JSONValue(JSONValue::Object{{"name", "A1"}, {"type", "check_in"},
                                                            {"by", "Ana"}, {"at", "2025-03-04T18:05:00Z"},
                                                            {"truck", "T1"}, {"notes", "dented"}}),
                                JSONValue("skipped")}),
                            QTimeZone(3600));
        QCOMPARE(recent.rowCount(), 1);
        const QModelIndex first = recent.index(0);
        QCOMPARE(first.data().toString(), QStringLiteral("A1 \u00b7 Check In"));
        QCOMPARE(first.data(GearRecentModel::SecondaryRole).toString(),
                 QStringLiteral("Ana \u00b7 ") +
                     TourDate::display(QDateTime(QDate(2025, 3, 4), QTime(19, 5), QTimeZone(3600)),
                                       QTimeZone(3600), "MMM d, HH:mm") +
                     QStringLiteral(" \u00b7 Warehouse \u00b7 T1"));
        QCOMPARE(first.data(GearRecentModel::NotesRole).toString(), QStringLiteral("dented"));
    }
};

QObject *makeGearViewsTest()
{
    return new GearViewsTest;
}

#include "test_GearViews.moc"
