/*
 * Qt Test cases for the expense screens: ExpensesModel's static row helpers, then ExpensesView and
 * MyPayView driven against a ScriptedTransport. claimsReply builds a claims reply with one own
 * pending claim under "data", one approved claim under "review" and a chosen can_review value. The
 * view tests script the reads and writes, then check requests, reload counts, tab keys, list rows,
 * sheets and visible labels. Several check order: a write is followed by a reload, and only the
 * newest load's reply is kept. Others check what survives a reload: the chosen tab and the payment
 * and note fields.
 */
#include "MoneyTestUtil.h"
#include "forms/views/ResourceFormView.h"
#include "money/ExpensesModel.h"
#include "money/views/ExpensesView.h"
#include "ui/BusySpinner.h"
#include "ui/SegmentedPicker.h"
#include "ui/ValueTreeView.h"
#include "workflow/SignedInStore.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {
using Actions = QList<ExpenseAction>;

// `canReview` is raw single-quoted JSON spliced into the reply, so "'1'" yields the string "1" and
// "null" a JSON null. The data claim is id 4 by user 7, and the review claim is id 5, approved.
JSONValue claimsReply(const char *canReview)
{
    JSONValue reply = json(R"({'data': [{'id': 4, 'description': 'Taxi', 'amount': '18.50',
        'currency': 'EUR', 'status': 'pending', 'user_id': 7, 'spent_on': '2025-10-03',
        'user': {'name': 'Robin'}, 'has_receipt': 1}],
      'review': [{'id': 5, 'category': 'meals', 'amount': 40, 'status': 'approved',
        'person': {'name': 'Sam'}, 'user': {'name': 'ignored'}, 'event': {'name': 'Oslo'}}]})");
    reply.put(QStringLiteral("can_review"), json(canReview));
    return reply;
}

// Returns the picker's segment keys in order, the first of each segment pair.
QStringList segmentKeys(const SegmentedPicker *picker)
{
    QStringList keys;
    for (const auto &segment : picker->segments())
        keys << segment.first;
    return keys;
}
} // namespace

// Lets QTest::addColumn<Actions> and QFETCH carry an action list as test data.
Q_DECLARE_METATYPE(Actions)

class ExpensesTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a claim as single-quoted JSON, whether the viewer reviews, and the expected
    // actions in order. A user_id of "7" as text still matches user 7. A reviewer's own pending
    // claim gives approve, reject and withdraw. paid_on null offers recordPayment, while an empty
    // string offers nothing. "Pending" in capitals offers nothing. A receipt_url key, even null,
    // or a has_receipt of "1" offers receipt.
    void rowActions_data()
    {
        QTest::addColumn<QString>("claim");
        QTest::addColumn<bool>("reviewer");
        QTest::addColumn<Actions>("actions");
        using A = ExpenseAction;
        QTest::newRow("own pending") << "{'status': 'pending', 'user_id': 7}" << false
                                     << Actions{A::withdraw};
        QTest::newRow("own pending, text id") << "{'status': 'pending', 'user_id': '7'}" << false
                                              << Actions{A::withdraw};
        QTest::newRow("someone else's pending") << "{'status': 'pending', 'user_id': 8}" << false
                                                << Actions{};
        QTest::newRow("reviewer's own pending")
            << "{'status': 'pending', 'user_id': 7}" << true
            << Actions{A::approve, A::reject, A::withdraw};
        QTest::newRow("approved, unpaid") << "{'status': 'approved', 'paid_on': null}" << true
                                          << Actions{A::recordPayment};
        QTest::newRow("approved, paid empty") << "{'status': 'approved', 'paid_on': ''}" << true
                                              << Actions{};
        QTest::newRow("approved, not reviewer") << "{'status': 'approved'}" << false << Actions{};
        QTest::newRow("status in capitals") << "{'status': 'Pending', 'user_id': 7}" << true
                                            << Actions{};
        QTest::newRow("receipt url null") << "{'receipt_url': null, 'status': 'paid'}" << true
                                          << Actions{A::receipt};
        QTest::newRow("receipt flag text") << "{'has_receipt': '1'}" << false
                                           << Actions{A::receipt};
        QTest::newRow("no receipt") << "{'has_receipt': false}" << false << Actions{};
    }
    void rowActions()
    {
        QFETCH(QString, claim);
        QFETCH(bool, reviewer);
        QFETCH(Actions, actions);
        const TolvanRecord record(json(claim.toUtf8().constData()).objectValue());
        // 7 is the current user id the rows' user_id is compared against.
        QCOMPARE(ExpensesModel::actions(record, reviewer, 7), actions);
    }

    void rowTexts()
    {
        const TolvanRecord bare(json("{'id': 1}").objectValue());
        QCOMPARE(ExpensesModel::title(bare), QString());
        QCOMPARE(ExpensesModel::details(bare), QString());
        // With no amount and no currency the line is still the two parts joined by one space.
        QCOMPARE(ExpensesModel::amountLine(bare), QStringLiteral(" "));
        const TolvanRecord full(json(R"({'category': 'meals', 'amount': 12.5, 'currency': 'EUR',
            'spent_on': '2025-10-03', 'user': {'name': 'Robin'}, 'event': {'name': 'Oslo'}})")
                                    .objectValue());
        QCOMPARE(ExpensesModel::title(full), QStringLiteral("meals"));
        QCOMPARE(ExpensesModel::amountLine(full), QStringLiteral("12.5 EUR"));
        // Date, person and event are joined by " · ".
        QCOMPARE(ExpensesModel::details(full), QStringLiteral("2025-10-03 · Robin · Oslo"));
    }

    // Rows give can_review as JSON and whether it counts. True, 1 and the string "1" count; the
    // string "true", 0 and null do not.
    void reviewerLoadsHistory_data()
    {
        QTest::addColumn<QString>("canReview");
        QTest::addColumn<bool>("reviewer");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("one") << "1" << true;
        QTest::newRow("text one") << "'1'" << true;
        QTest::newRow("text true") << "'true'" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("missing") << "null" << false;
    }
    void reviewerLoadsHistory()
    {
        QFETCH(QString, canReview);
        QFETCH(bool, reviewer);
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("expenses"),
                        ScriptedTransport::json(claimsReply(canReview.toUtf8().constData())));
        s.transport->on("GET", QStringLiteral("oplo/expenses"),
                        ScriptedTransport::json(json("{'data': [{'id': 9, 'status': 'paid'}]}")));
        ExpensesView view(s.store.get());
        // Checks the list model's consistency on every change for the whole test.
        QAbstractItemModelTester tester(view.listModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.show();
        QTRY_COMPARE(view.listModel()->rowCount(), 1);
        // History is fetched only for reviewers; QTRY also waits long enough for a reviewer's
        // fetch to arrive.
        QTRY_COMPARE(s.transport->count("GET", QStringLiteral("oplo/expenses")), reviewer ? 1 : 0);
        const QStringList expected =
            reviewer ? QStringList{"data", "review", "history"} : QStringList{"data"};
        QCOMPARE(segmentKeys(view.tabs()), expected);
        if (reviewer) {
            // Waits for the history reply before switching, so the tab shows its one claim, id 9.
            QTRY_VERIFY(view.model()->data().contains(QStringLiteral("history")));
            view.tabs()->button(QStringLiteral("history"))->click();
            QCOMPARE(view.listModel()->rowCount(), 1);
            QCOMPARE(view.listModel()->claim(0).id(), 9);
        }
    }

    void reviewerActionsSendAndReload()
    {
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("expenses"),
                        ScriptedTransport::json(claimsReply("true")));
        s.transport->on("GET", QStringLiteral("oplo/expenses"),
                        ScriptedTransport::json(json("{'data': []}")));
        // Every write used below gets an empty success reply, so each action goes on to its
        // reload.
        for (const char *path : {"expenses/4/approve", "expenses/4/reject", "expenses/5/paid"})
            s.transport->on("POST", QString::fromUtf8(path), ScriptedTransport::json("{}"));
        s.transport->on("DELETE", QStringLiteral("expenses/4"), ScriptedTransport::json("{}"));
        ExpensesView view(s.store.get());
        view.show();
        QTRY_COMPARE(s.transport->count("GET", QStringLiteral("oplo/expenses")), 1);
        // The own pending claim, id 4, which offers approve, reject and withdraw to a reviewer.
        const TolvanRecord mine = view.model()->claims().first();
        // Counts claim reads: one from the first load, then one more after each successful action.
        const auto loads = [&] { return s.transport->count("GET", QStringLiteral("expenses")); };

        view.trigger(mine, ExpenseAction::approve);
        QTRY_COMPARE(loads(), 2);
        // Approve sends an empty object as its body.
        QCOMPARE(s.transport->requests("POST", QStringLiteral("expenses/4/approve")).first().json(),
                 json("{}"));
        view.trigger(mine, ExpenseAction::reject);
        QTRY_COMPARE(loads(), 3);
        view.trigger(mine, ExpenseAction::withdraw);
        QTRY_COMPARE(loads(), 4);
        QCOMPARE(s.transport->requests("DELETE", QStringLiteral("expenses/4")).first().json(),
                 json("{}"));

        // Record payment: the sheet's values outlive it and go to the next claim's sheet.
        view.tabs()->button(QStringLiteral("review"))->click();
        const TolvanRecord approved = view.model()->claims().first();
        view.trigger(approved, ExpenseAction::recordPayment);
        RecordPaymentSheet *sheet = view.paymentSheet();
        QVERIFY(sheet);
        // A first sheet defaults to "transfer" and a paid-on text of ten characters.
        QCOMPARE(sheet->methodPicker()->currentData().toString(), QStringLiteral("transfer"));
        QCOMPARE(sheet->paidOnField()->text().size(), 10);
        sheet->paidOnField()->clear();
        QTest::keyClicks(sheet->paidOnField(), QStringLiteral("2025-10-20"));
        // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's
        // choice would; index 1 is the "cash" seen in the request below.
        sheet->methodPicker()->setCurrentIndex(1);
        sheet->methodPicker()->activated(1);
        QTest::keyClicks(sheet->noteField(), QStringLiteral("Envelope"));
        // Return in a field records nothing: only the button does.
        for (QWidget *field : {static_cast<QWidget *>(sheet->paidOnField()),
                               static_cast<QWidget *>(sheet->methodPicker()),
                               static_cast<QWidget *>(sheet->noteField())}) {
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClick(field, Qt::Key_Return);
        }
        // Gives any request a Return might have started time to reach the transport before
        // counting.
        QTest::qWait(250);
        QCOMPARE(s.transport->count("POST", QStringLiteral("expenses/5/paid")), 0);
        QVERIFY(view.paymentSheet() == sheet && sheet->isVisible());
        sheet->recordButton()->click();
        QTRY_COMPARE(loads(), 5);
        // The recorded payment sends paid_on, how and note exactly as entered.
        QCOMPARE(s.transport->requests("POST", QStringLiteral("expenses/5/paid")).first().json(),
                 json("{'paid_on': '2025-10-20', 'how': 'cash', 'note': 'Envelope'}"));
        view.trigger(approved, ExpenseAction::recordPayment);
        // The second sheet is a new widget, filled with the values from the first.
        QTRY_VERIFY(view.paymentSheet() && view.paymentSheet() != sheet);
        QCOMPARE(view.paymentSheet()->methodPicker()->currentData().toString(),
                 QStringLiteral("cash"));
        QCOMPARE(view.paymentSheet()->noteField()->text(), QStringLiteral("Envelope"));
        QCOMPARE(view.paymentSheet()->paidOnField()->text(), QStringLiteral("2025-10-20"));
        view.paymentSheet()->reject();
    }

    void rowButtonsAnswerTheKeyboard()
    {
        // A non-reviewer, so the own pending claim offers its own actions only.
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("expenses"),
                        ScriptedTransport::json(claimsReply("false")));
        s.transport->on("DELETE", QStringLiteral("expenses/4"), ScriptedTransport::json("{}"));
        ExpensesView view(s.store.get());
        view.show();
        // Activating the window lets the simulated key presses reach the list.
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QListView *list = view.listView();
        QTRY_COMPARE(list->model()->rowCount(), 1);
        QVERIFY(list->focusPolicy() & Qt::TabFocus);
        list->setFocus(Qt::TabFocusReason);
        // Tab focus selects the first row, so its buttons take the arrow keys.
        QCOMPARE(list->currentIndex().row(), 0);

        const auto actions =
            list->currentIndex().data(ExpenseListModel::ActionsRole).value<QList<int>>();
        const qsizetype withdraw = actions.indexOf(int(ExpenseAction::withdraw));
        // Withdraw must not be the first button, so moving back to it is tested.
        QVERIFY(withdraw > 0);
        // Right past the last button stays on it; Left comes back.
        for (qsizetype i = 0; i < actions.size(); ++i)
            QTest::keyClick(list, Qt::Key_Right);
        for (qsizetype i = actions.size() - 1; i > withdraw; --i)
            QTest::keyClick(list, Qt::Key_Left);
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_COMPARE(s.transport->count("DELETE", QStringLiteral("expenses/4")), 1);
    }

    void failuresShowBesideTheClaims()
    {
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("expenses"),
                        ScriptedTransport::json(claimsReply("true")));
        // History is refused with 403 and approve with 422, each with a message.
        s.transport->on("GET", QStringLiteral("oplo/expenses"),
                        ScriptedTransport::json("{\"message\": \"History is closed.\"}", 403));
        s.transport->on("POST", QStringLiteral("expenses/4/approve"),
                        ScriptedTransport::json("{\"message\": \"Already decided.\"}", 422));
        ExpensesView view(s.store.get());
        view.show();
        // The history failure surfaces as the model's error while the claims list stays filled.
        QTRY_COMPARE(view.model()->error(), std::optional<QString>(QStringLiteral("History is closed.")));
        QCOMPARE(view.listModel()->rowCount(), 1);
        QVERIFY(!view.model()->data().contains(QStringLiteral("history")));
        auto *error = view.findChild<QLabel *>(QStringLiteral("expensesError"));
        QVERIFY(error->isVisibleTo(&view));

        // A failed action keeps the list and reloads nothing.
        view.trigger(view.model()->claims().first(), ExpenseAction::approve);
        QTRY_COMPARE(view.model()->error(), std::optional<QString>(QStringLiteral("Already decided.")));
        // One claim read only: the failed approve triggered no reload.
        QCOMPARE(s.transport->count("GET", QStringLiteral("expenses")), 1);
        QCOMPARE(view.listModel()->rowCount(), 1);
    }

    // While the claims load the list shows the busy sign; "No expenses here." only once a
    // load has said so.
    void loadingShowsTheSpinnerNotTheEmptyText()
    {
        SignedInStore s;
        // The claims reply is held, so the loading state can be observed.
        s.transport->on("GET", QStringLiteral("expenses"),
                        ScriptedTransport::json(json("{'data': []}")).held());
        ExpensesView view(s.store.get());
        view.show();
        QVERIFY(s.transport->waitForHeld(1));
        auto *notice = view.findChild<QLabel *>(QStringLiteral("noExpenses"));
        auto *spinner = view.listView()->findChild<BusySpinner *>();
        QVERIFY(spinner);
        QTRY_VERIFY(spinner->isVisible());
        QVERIFY(!notice->isVisibleTo(&view));

        // An empty reply turns the spinner off and shows "No expenses here.".
        s.transport->releaseAll();
        QTRY_VERIFY(notice->isVisibleTo(&view));
        QVERIFY(!spinner->isVisible());

        // A reload (after a save, say) takes the finding away while it runs.
        view.reload();
        QVERIFY(s.transport->waitForHeld(1));
        QVERIFY(!notice->isVisibleTo(&view));
        QTRY_VERIFY(spinner->isVisible());
        // A load that failed says nothing about the claims: its error shows alone.
        s.transport->on("GET", QStringLiteral("expenses"),
                        ScriptedTransport::json("{\"message\": \"Not now.\"}", 403));
        s.transport->releaseAll();
        view.reload();
        QTRY_COMPARE(view.model()->error(), std::optional<QString>(QStringLiteral("Not now.")));
        // After a failure both the spinner and the empty text are hidden; only the error label
        // shows.
        QTRY_VERIFY(!spinner->isVisible());
        QVERIFY(view.findChild<QLabel *>(QStringLiteral("expensesError"))->isVisibleTo(&view));
        QVERIFY(!notice->isVisibleTo(&view));
    }

    void onlyTheNewestLoadIsShown()
    {
        SignedInStore s;
        ExpensesModel model(s.store.get());
        // once routes answer in turn: the first load gets id 1 tagged "old", the second gets id 2
        // tagged "new".
        s.transport->once("GET", QStringLiteral("expenses"),
                          ScriptedTransport::json(json("{'data': [{'id': 1}]}")).held("old"));
        s.transport->once("GET", QStringLiteral("expenses"),
                          ScriptedTransport::json(json("{'data': [{'id': 2}]}")).held("new"));
        auto older = model.load();
        auto newer = model.load();
        QVERIFY(s.transport->waitForHeld(2));
        // The newer reply lands first, then the older one. The model must keep id 2 and drop the
        // late reply.
        s.transport->releaseTag(QStringLiteral("new"));
        awaitSync(std::move(newer));
        s.transport->releaseTag(QStringLiteral("old"));
        awaitSync(std::move(older));
        QCOMPARE(model.claims().size(), 1);
        QCOMPARE(model.claims().first().id(), 2);
    }

    void lostReviewRightKeepsTheTab()
    {
        SignedInStore s;
        // Only the first read reports a reviewer; the history read returns claim 9.
        s.transport->once("GET", QStringLiteral("expenses"),
                          ScriptedTransport::json(claimsReply("true")));
        s.transport->on("GET", QStringLiteral("oplo/expenses"),
                        ScriptedTransport::json(json("{'data': [{'id': 9}]}")));
        ExpensesView view(s.store.get());
        view.show();
        QTRY_VERIFY(view.model()->data().contains(QStringLiteral("history")));
        view.tabs()->button(QStringLiteral("history"))->click();
        QCOMPARE(view.listModel()->rowCount(), 1);
        auto *notice = view.findChild<QLabel *>(QStringLiteral("noExpenses"));
        QVERIFY(!notice->isVisibleTo(&view));
        // The next read reports no review right.
        s.transport->once("GET", QStringLiteral("expenses"),
                          ScriptedTransport::json(claimsReply("false")));
        view.reload();
        // Only the "data" tab remains to pick, yet the model's tab stays "history". The list
        // empties, the empty text shows and history is not fetched again.
        QTRY_COMPARE(segmentKeys(view.tabs()), QStringList(QStringLiteral("data")));
        QCOMPARE(view.model()->tab(), QStringLiteral("history"));
        QCOMPARE(view.listModel()->rowCount(), 0);
        QVERIFY(notice->isVisibleTo(&view));
        QCOMPARE(s.transport->count("GET", QStringLiteral("oplo/expenses")), 1);
    }

    // New Expense opens the screen's own sheet: a save sends the claim, then only this
    // screen's reads; the chosen tab and the payment fields stay as they were.
    void aNewClaimReloadsTheClaimsInPlace()
    {
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("expenses"),
                        ScriptedTransport::json(claimsReply("true")));
        s.transport->on("GET", QStringLiteral("oplo/expenses"),
                        ScriptedTransport::json(json("{'data': []}")));
        s.transport->on("POST", QStringLiteral("expenses"),
                        ScriptedTransport::json(json("{'id': 12, 'description': 'Train'}")));
        ExpensesView view(s.store.get());
        view.show();
        QTRY_COMPARE(s.transport->count("GET", QStringLiteral("oplo/expenses")), 1);
        view.tabs()->button(QStringLiteral("review"))->click();
        // Types a note into a payment sheet and cancels it, so the test can check the note
        // survives the new-claim flow.
        view.trigger(view.model()->claims().first(), ExpenseAction::recordPayment);
        QTest::keyClicks(view.paymentSheet()->noteField(), QStringLiteral("Envelope"));
        view.paymentSheet()->reject();

        named<QPushButton>(view, QStringLiteral("newExpense"))->click();
        QPointer<ResourceFormView> form = view.formSheet();
        QVERIFY(form);
        // The store reports no resource editing while this form sheet is open.
        QVERIFY(!s.store->resourceEditing());
        // Fields are set only after the form's options have loaded.
        QTRY_VERIFY(!form->form()->loadingOptions());
        form->form()->put(QStringLiteral("description"), JSONValue("Train"));
        form->form()->put(QStringLiteral("category"), JSONValue("travel"));
        form->form()->put(QStringLiteral("amount"), JSONValue(42));
        form->form()->put(QStringLiteral("currency"), JSONValue("EUR"));
        form->form()->put(QStringLiteral("spent_on"), JSONValue("2025-10-03 00:00:00"));
        // Clears earlier requests so the log holds only the save and what follows it.
        s.transport->clearRequests();
        form->saveButton()->click();
        // The QPointer goes null once the form is deleted after a successful save.
        QTRY_VERIFY(!form);
        QTRY_COMPARE(s.transport->count("GET", QStringLiteral("oplo/expenses")), 1);

        QStringList sent = s.transport->log();
        sent.removeAll(QStringLiteral("GET user")); // the crew check before a write
        // The POST is followed by only this screen's two reads, in this order.
        QCOMPARE(sent, (QStringList{"POST expenses", "GET expenses", "GET oplo/expenses"}));
        QCOMPARE(view.model()->tab(), QStringLiteral("review"));
        QCOMPARE(view.tabs()->currentKey(), QStringLiteral("review"));
        QCOMPARE(view.note(), QStringLiteral("Envelope"));
    }

    void myPayShowsTheReplyOrTheError()
    {
        SignedInStore s;
        // The first pay read is refused with 403 and a message.
        s.transport->once("GET", QStringLiteral("pay"),
                          ScriptedTransport::json("{\"message\": \"Pay is closed.\"}", 403));
        MyPayView view(s.store.get());
        view.show();
        QTRY_VERIFY(view.errorLabel()->isVisibleTo(&view));
        QCOMPARE(view.errorLabel()->text(), QStringLiteral("Pay is closed."));
        QVERIFY(view.data().isNull());
        // On failure the tree shows an empty value, not stale data.
        QCOMPARE(view.findChild<ValueTreeView *>()->value(), JSONValue());

        s.transport->once("GET", QStringLiteral("pay"),
                          ScriptedTransport::json(json("{'total': '1,215.00 USD'}")));
        // Hiding and showing again loads pay anew, now from the success reply.
        view.hide();
        view.show();
        QTRY_COMPARE(view.data(), json("{'total': '1,215.00 USD'}"));
        // Reloading reuses the one tree view instead of adding another.
        QCOMPARE(view.findChildren<ValueTreeView *>().size(), 1);
    }
};

// Returns a new test object; main runs it and deletes it.
QObject *makeExpensesTest()
{
    return new ExpensesTest;
}

#include "test_Expenses.moc"
