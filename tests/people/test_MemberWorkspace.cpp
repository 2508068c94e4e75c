/*
 * Qt Test cases for the member workspace and its details view, run against a signed-in store whose
 * scripted transport answers each POST to the member workflow path with a scripted reply. Each
 * case builds a fresh store and a workspace or view, triggers a load, and waits with settle until
 * the model is idle and no follow-up request is left. It then reads the request bodies the
 * transport recorded, through actions, or inspects the rebuilt widgets. Held replies pause a
 * request so a case can act while the model is busy, and releaseAll lets it finish. recordOf and
 * payData are helpers the cases share.
 */
#include "PeopleFixture.h"
#include "people/MemberWorkspace.h"
#include "people/views/MemberDetailsView.h"
#include "store/WorkflowModel.h"
#include "ui/ConfirmationDialog.h"
#include "ui/SectionHeader.h"
#include "ui/SegmentedPicker.h"
#include "ui/ValueTreeView.h"

#include <QApplication>
#include <QGroupBox>
#include <QToolButton>
#include <QTest>

using namespace PeopleFixture;

namespace {
// Route that every scripted reply is registered on and that workflowBodies filters by with the key
// "member".
const QString memberPath = QStringLiteral("oplo/workflows/member");

// Waits until the model has answered and nothing more is queued behind it.
void settle(WorkflowModel *model)
{
    QTRY_VERIFY(!model->busy());
    // The pause gives a finished reply time to queue a follow-up request, and the second wait
    // covers that request; with only the first wait a check could run between the two requests.
    QTest::qWait(30);
    QTRY_VERIFY(!model->busy());
}

// Gives the action of each recorded member body in send order, with "-" for a body that has no
// text action, as a plain load does; a load followed by a useBookedDays run gives {"-",
// "useBookedDays"}.
QStringList actions(const SignedInStore &s)
{
    QStringList out;
    for (const JSONValue &body : workflowBodies(s, QStringLiteral("member")))
        out << body[QStringLiteral("action")].text().value_or(QStringLiteral("-"));
    return out;
}

// The record whose part holds `widget` ("expense:32"), or none.
QString recordOf(QWidget *widget)
{
    // Starts at the widget itself and walks up its parents, so the nearest ancestor carrying the
    // key wins; a null widget or a chain with no key gives an empty string.
    for (QWidget *up = widget; up; up = up->parentWidget())
        if (up->property("rebuildRecordKey").isValid())
            return up->property("rebuildRecordKey").toString();
    return QString();
}

// Two payrolls: id 11, verified, with one cash payment id 21 of 250, and one with only an event
// named Arena. canHandle is passed through so cases can switch the managing buttons on or off.
JSONValue payData(const JSONValue &canHandle)
{
    return obj({
        {"canHandle", canHandle},
        {"tabs", JSONValue(JSONValue::Array{"overview", "pay"})},
        {"payrolls",
         JSONValue(JSONValue::Array{
             obj({{"id", 11},
                  {"description", "Week one"},
                  {"is_verified", 1},
                  {"payroll_payments",
                   JSONValue(JSONValue::Array{obj({{"id", 21}, {"amount", 250}, {"payment_method", "cash"}})})}}),
             obj({{"event", obj({{"name", "Arena"}})}}),
         })},
    });
}
} // namespace

// Each private slot is one Qt Test case; the slot ending in _data feeds rows to the case of the
// same name.
class MemberWorkspaceTest : public QObject {
    Q_OBJECT
private slots:
    void tabChangesAskForTheTabsData()
    {
        SignedInStore s;
        MemberWorkspace workspace(s.store.get(), 5);
        WorkflowModel *model = workspace.model();
        // Registered with on, this reply answers both loads below, while later replies registered
        // with once answer a single request.
        s.transport->on("POST", memberPath,
                        ScriptedTransport::json(reply(obj({{"tab", "overview"}}), obj({}))));
        workspace.start();
        // A second start call adds no request of its own: only the load and the follow-up for the
        // reply's tab are recorded.
        workspace.start();
        settle(model);
        // The first load, then one more for the first reply's tab (none -> "overview").
        QCOMPARE(actions(s), (QStringList{"-", "-"}));
        // The first body carries the member id given to the constructor as its context.
        QCOMPARE(workflowBodies(s, "member").first()[QStringLiteral("context")].encode(),
                 QByteArray("{\"memberId\":5}"));

        s.transport->once("POST", memberPath,
                          ScriptedTransport::json(reply(obj({{"tab", "dates"}}), obj({}))));
        // A new tab value sends exactly one more request, with the new value under state.tab.
        model->setText(QStringLiteral("tab"), QStringLiteral("dates"));
        settle(model);
        QCOMPARE(actions(s).size(), 3);
        QCOMPARE(workflowBodies(s, "member").last().at(QStringLiteral("state.tab")).text(),
                 std::optional<QString>(QStringLiteral("dates")));

        model->setText(QStringLiteral("tab"), QStringLiteral("dates")); // the same value
        settle(model);
        // No request is sent, because "dates" is already what the last reply set.
        QCOMPARE(actions(s).size(), 3);
    }

    // A change made while a request runs is sent once that request is over, not dropped.
    void aChangeDuringARequestIsSentOnceAfterIt()
    {
        SignedInStore s;
        MemberWorkspace workspace(s.store.get(), 5);
        WorkflowModel *model = workspace.model();
        s.transport->on("POST", memberPath,
                        ScriptedTransport::json(reply(obj({{"tab", "pay"}}), obj({}))));
        // Registered after the repeating reply, this held one answers the first load and keeps the
        // model busy until it is released.
        s.transport->once("POST", memberPath,
                          ScriptedTransport::json(reply(obj({{"tab", "pay"}}), obj({}))).held());
        workspace.start();
        QVERIFY(s.transport->waitForHeld());
        QVERIFY(model->busy());
        s.transport->releaseAll();
        settle(model);
        // Only two requests: the held load and one follow-up sent after it finished, not one per
        // change.
        QCOMPARE(actions(s), (QStringList{"-", "-"}));
    }

    void perDiemTourChangesAreSentOncePerVisibleChange()
    {
        SignedInStore s;
        MemberWorkspace workspace(s.store.get(), 5);
        WorkflowModel *model = workspace.model();
        // Builds a reply with the per diem form open and the given tour, which callers pass either
        // as text or as a number.
        const auto form = [](const JSONValue &tour) {
            return reply(obj({{"addingPerDiem", true}, {"perDiem", obj({{"tour", tour}})}}), obj({}));
        };
        s.transport->once("POST", memberPath, ScriptedTransport::json(form("12")));
        workspace.start();
        settle(model);
        QCOMPARE(actions(s), QStringList{"-"}); // the value the form opens with is no change

        // The server flips the representation: not a change anybody can see.
        s.transport->once("POST", memberPath, ScriptedTransport::json(form(12)));
        // The reply turns the tour "12" into the number 12; only useBookedDays itself is recorded,
        // with no updatedPerDiemTour after it.
        workspace.run(QStringLiteral("useBookedDays"));
        settle(model);
        QCOMPARE(actions(s), (QStringList{"-", "useBookedDays"}));

        s.transport->on("POST", memberPath, ScriptedTransport::json(form("5")));
        // Picking "5" sends updatedPerDiemTour with the value as its only argument; the repeating
        // reply echoes "5", so nothing more follows.
        model->setText(QStringLiteral("perDiem.tour"), QStringLiteral("5"));
        settle(model);
        QCOMPARE(actions(s).last(), QStringLiteral("updatedPerDiemTour"));
        QCOMPARE(workflowBodies(s, "member").last()[QStringLiteral("args")].encode(),
                 QByteArray("[\"5\"]"));

        s.transport->on("POST", memberPath, ScriptedTransport::json(form("")));
        model->setText(QStringLiteral("perDiem.tour"), QString()); // "No tour"
        settle(model);
        // Clearing the tour counts as a change, making the fourth request with an empty string
        // argument.
        QCOMPARE(actions(s).size(), 4);
        QCOMPARE(workflowBodies(s, "member").last()[QStringLiteral("args")].encode(),
                 QByteArray("[\"\"]"));

        // Two picks during a request: one request, with the latest value.
        s.transport->once("POST", memberPath, ScriptedTransport::json(form("")).held());
        workspace.run(QStringLiteral("savePerDiem"));
        QVERIFY(s.transport->waitForHeld());
        // Both picks land while savePerDiem is held, and neither is sent on its own.
        model->setText(QStringLiteral("perDiem.tour"), QStringLiteral("1"));
        model->setText(QStringLiteral("perDiem.tour"), QStringLiteral("2"));
        s.transport->releaseAll();
        settle(model);
        // The reply put "" back, which differs from the "2" last seen: one request for it.
        QCOMPARE(actions(s).mid(4), (QStringList{"savePerDiem", "updatedPerDiemTour"}));
        QCOMPARE(workflowBodies(s, "member").last()[QStringLiteral("args")].encode(),
                 QByteArray("[\"\"]"));
    }

    void tabSegmentsFollowTheReply()
    {
        // The tab list mixes a string, a number, a bool, a null and an object, to show how each
        // kind becomes a key and a label.
        const JSONValue data = obj({{"tabs", JSONValue(JSONValue::Array{
                                                 "overview", "perdiem", 7, true, JSONValue(),
                                                 obj({{"name", "x"}})})}});
        // A string keeps its text as key, with the first letter capitalised for the label, and a
        // number keeps its text for both; the other kinds fall back to the key "overview",
        // labelled "Yes" for true, "—" for null and the capitalised name for an object.
        const QList<QPair<QString, QString>> expected{
            {"overview", "Overview"}, {"perdiem", "Perdiem"}, {"7", "7"},
            {"overview", "Yes"},      {"overview", "—"},      {"overview", "X"}};
        QCOMPARE(MemberWorkspace::tabSegments(data), expected);
        // A tabs value that is not an array gives no segments.
        QVERIFY(MemberWorkspace::tabSegments(obj({{"tabs", "pay"}})).isEmpty());
        // Underscores become spaces and each word is capitalised.
        QCOMPARE(MemberWorkspace::fieldLabel(QStringLiteral("per_diem_rate")),
                 QStringLiteral("Per Diem Rate"));
    }

    void flagsAndTitles()
    {
        // Only true, the text "1" and the number 1 count as set; the text "true" and null do not,
        // which pageFollowsTheReply relies on.
        QVERIFY(MemberWorkspace::isSet(JSONValue(true)));
        QVERIFY(MemberWorkspace::isSet(JSONValue("1")));
        QVERIFY(MemberWorkspace::isSet(JSONValue(1.0)));
        QVERIFY(!MemberWorkspace::isSet(JSONValue("true")));
        QVERIFY(!MemberWorkspace::isSet(JSONValue()));
        const auto title = [](const JSONValue::Object &fields) {
            return MemberWorkspace::payTitle(TolvanRecord(fields));
        };
        // A description wins over the event name, and without one the event name is used.
        QCOMPARE(title({{"description", "Load-in"}, {"event", obj({{"name", "Arena"}})}}),
                 QStringLiteral("Load-in"));
        QCOMPARE(title({{"event", obj({{"name", "Arena"}})}}), QStringLiteral("Arena"));
        // A null event gives "Pay", while an event object with no name gives an empty title.
        QCOMPARE(title({{"event", JSONValue()}}), QStringLiteral("Pay"));
        QCOMPARE(title({{"event", obj({})}}), QString());
        // The description and amount are joined by a middle dot, and the result ends in a space.
        QCOMPARE(MemberWorkspace::expenseTitle(TolvanRecord({{"description", "Tape"}, {"amount", 36.5}})),
                 QStringLiteral("Tape · 36.5 "));
    }

    void pageFollowsTheReply()
    {
        SignedInStore s;
        MemberDetailsView view(s.store.get(), 5);
        // The state picks the dates tab and opens the terms editor; the data carries a role label
        // and canHandle as the text "true".
        s.transport->on("POST", memberPath,
                        ScriptedTransport::json(reply(
                            obj({{"tab", "dates"}, {"editingTerms", true}}),
                            obj({{"canHandle", "true"}, {"roleLabel", "Crew Member"},
                                 {"tabs", JSONValue(JSONValue::Array{"overview", "dates"})}}))));
        view.workspace()->start();
        settle(view.model());
        auto *header = view.findChild<SectionHeader *>();
        QCOMPARE(header->title(), QStringLiteral("Crew member"));
        // The subtitle repeats roleLabel exactly as sent, while the title above differs from it in
        // case.
        QCOMPARE(header->subtitle(), QStringLiteral("Crew Member"));
        QCOMPARE(view.tabPicker()->currentKey(), QStringLiteral("dates"));
        // The tab page and the terms editor are found by object name, the page by its tab key.
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("dates")));
        QVERIFY(view.findChild<QGroupBox *>(QStringLiteral("termsEditor")));

        // The text "true" is no flag: no "Edit Terms" on the overview.
        s.transport->on("POST", memberPath,
                        ScriptedTransport::json(reply(obj({{"tab", "overview"}}),
                                                      obj({{"canHandle", "true"}}))));
        view.model()->setText(QStringLiteral("tab"), QStringLiteral("overview"));
        settle(view.model());
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("overview")));
        QVERIFY(buttons(&view, QStringLiteral("Edit Terms")).isEmpty());
        s.transport->on("POST", memberPath,
                        ScriptedTransport::json(reply(obj({{"tab", "overview"}}),
                                                      obj({{"canHandle", "1"}}))));
        // Running with no action resends the current state and picks up canHandle "1", which isSet
        // accepts.
        view.workspace()->run(std::nullopt);
        settle(view.model());
        QCOMPARE(buttons(&view, QStringLiteral("Edit Terms")).size(), 1);
    }

    // A reply builds the tab again: the groups the user opened stay open, the focus stays.
    void replyKeepsOpenGroupsAndFocus()
    {
        SignedInStore s;
        MemberDetailsView view(s.store.get(), 5);
        // A fixed size lets the groups lay out, since group() only matches groups visible in the
        // view.
        view.resize(900, 700);
        const auto overview = [](const char *role) {
            return ScriptedTransport::json(
                reply(obj({{"tab", "overview"}}),
                      obj({{"roleLabel", role},
                           {"tabs", JSONValue(JSONValue::Array{"overview"})},
                           {"groups", JSONValue(JSONValue::Array{obj({{"name", "Riggers"}}),
                                                                 obj({{"name", "Drivers"}})})}})));
        };
        s.transport->on("POST", memberPath, overview("Crew Member"));
        view.show();
        // There is no start call here; the view still loads, as the group found below shows.
        settle(view.model());
        // Looked up again on each call, because a reply rebuilds the tab and a pointer taken
        // earlier may name a widget that is no longer shown.
        const auto group = [&](const QString &title) -> ValueTreeGroup * {
            for (auto *g : view.findChildren<ValueTreeGroup *>())
                if (g->title() == title && g->isVisibleTo(&view))
                    return g;
            return nullptr;
        };
        QVERIFY(group(QStringLiteral("Groups")));
        group(QStringLiteral("Groups"))->setExpanded(true);
        auto *toggle = group(QStringLiteral("Groups"))->findChild<QToolButton *>();
        toggle->setFocus();

        // The changed role makes the rebuild visible through the subtitle.
        s.transport->on("POST", memberPath, overview("Admin"));
        view.workspace()->run(std::nullopt);
        settle(view.model());
        // Lets events posted during the rebuild run before the focus and the expanded state are
        // read.
        QTest::qWait(0);
        QCOMPARE(view.findChild<SectionHeader *>()->subtitle(), QStringLiteral("Admin"));
        QVERIFY(group(QStringLiteral("Groups")));
        QVERIFY(group(QStringLiteral("Groups"))->isExpanded());
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // Compared with the toggle found anew, that is, the one inside the group shown after the
        // rebuild.
        QCOMPARE(focus, group(QStringLiteral("Groups"))->findChild<QToolButton *>());
    }

    // A reply that puts another expense before the one whose "Approve" holds the focus: the
    // focus stays on that expense's "Approve", never on the one now in its place; an expense
    // that left hands the focus to the one after it.
    void replyKeepsTheFocusOnTheSameRecord()
    {
        SignedInStore s;
        MemberDetailsView view(s.store.get(), 5);
        view.resize(900, 700);
        // One pending Taxi row per id on the expenses tab, with canHandle true so that each row
        // shows an Approve button.
        const auto expenses = [](QList<int> ids) {
            JSONValue::Array rows;
            for (int id : ids)
                rows.append(obj({{"id", id}, {"description", "Taxi"}, {"status", "pending"}}));
            return ScriptedTransport::json(
                reply(obj({{"tab", "expenses"}}),
                      obj({{"canHandle", true},
                           {"tabs", JSONValue(JSONValue::Array{"overview", "expenses"})},
                           {"expenses", JSONValue(rows)}})));
        };
        s.transport->on("POST", memberPath, expenses({31, 32, 33}));
        view.show();
        view.activateWindow();
        // Focus checks need an active window.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.workspace()->start();
        settle(view.model());
        QList<QAbstractButton *> approve = buttons(&view, QStringLiteral("Approve"));
        QCOMPARE(approve.size(), 3);
        // The second Approve belongs to expense 32.
        approve.at(1)->setFocus(Qt::TabFocusReason);
        QCOMPARE(recordOf(QApplication::focusWidget()), QStringLiteral("expense:32"));

        // This reply puts expense 30 first, so by position the second Approve would now belong to
        // 31.
        s.transport->on("POST", memberPath, expenses({30, 31, 32, 33}).held());
        view.workspace()->run(std::nullopt);
        QVERIFY(s.transport->waitForHeld());
        // The buttons wait disabled; the focus waits in the screen.
        QWidget *waiting = QApplication::focusWidget();
        s.transport->releaseAll();
        // While the reply is held, the focus stays somewhere inside the view.
        QVERIFY(waiting && view.isAncestorOf(waiting));
        settle(view.model());
        QTest::qWait(0);
        QCOMPARE(buttons(&view, QStringLiteral("Approve")).size(), 4);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QCOMPARE(qobject_cast<QAbstractButton *>(focus)->text(), QStringLiteral("Approve"));
        // The focus followed the record key, not the button's position.
        QCOMPARE(recordOf(focus), QStringLiteral("expense:32"));

        // Expense 32 leaves, so the focus should move to the record that followed it, 33.
        s.transport->on("POST", memberPath, expenses({30, 31, 33}));
        view.workspace()->run(std::nullopt);
        settle(view.model());
        QTest::qWait(0);
        QCOMPARE(recordOf(QApplication::focusWidget()), QStringLiteral("expense:33"));
    }

    // A box that opens by keyboard takes the focus into its first field; closing it gives the
    // focus back to the button that opened it, on the same record (replies held back).
    void inlineBoxesTakeAndGiveBackTheFocus_data()
    {
        // Each row gives the opener's text, which of the matching buttons to press, the state key
        // its reply sets, the box's object name, the button that closes it, and the accessible
        // name of the box's first field.
        QTest::addColumn<QString>("opener");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("openKey");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("closer");
        QTest::addColumn<QString>("firstField");
        // Index 1 is the Record Payment… button that payRowsSendTheirArguments shows sending
        // "payroll:0", the value this row's reply puts under paying.
        QTest::newRow("payment") << "Record Payment…" << 1 << "paying" << "paymentBox" << "Cancel"
                                 << "Amount";
        QTest::newRow("new pay") << "Add Pay" << 0 << "addingPay" << "newPay" << "Save Pay"
                                 << "Event";
    }
    void inlineBoxesTakeAndGiveBackTheFocus()
    {
        QFETCH(QString, opener);
        QFETCH(int, index);
        QFETCH(QString, openKey);
        QFETCH(QString, box);
        QFETCH(QString, closer);
        QFETCH(QString, firstField);
        SignedInStore s;
        MemberDetailsView view(s.store.get(), 5);
        view.resize(900, 700);
        // Both states keep the pay tab; the opened one adds the open key, set to "payroll:0" for
        // paying and to true for addingPay.
        const JSONValue::Object closed{{"tab", "pay"}, {"paidAmount", "250"}};
        JSONValue::Object opened = closed;
        opened.insert(openKey, openKey == u"paying" ? JSONValue("payroll:0") : JSONValue(true));
        s.transport->on("POST", memberPath,
                        ScriptedTransport::json(reply(JSONValue(closed), payData(true))));
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.workspace()->start();
        settle(view.model());
        // value(index) gives null when no such button exists, which the next check catches.
        QAbstractButton *button = buttons(&view, opener).value(index);
        QVERIFY(button);
        // The record key is kept to check that the focus comes back to the same record after
        // closing.
        const QString record = recordOf(button);
        button->setFocus(Qt::TabFocusReason);

        s.transport->on("POST", memberPath,
                        ScriptedTransport::json(reply(JSONValue(opened), payData(true))).held());
        // Pressing Space on the focused button opens the box by keyboard.
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(s.transport->waitForHeld());
        s.transport->releaseAll();
        settle(view.model());
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QWidget *group = view.findChild<QWidget *>(box);
        // The focus must sit inside the opened box, on the field whose accessible name the row
        // gives.
        QVERIFY(group && group->isAncestorOf(focus));
        QCOMPARE(focus->accessibleName(), firstField);

        s.transport->on("POST", memberPath,
                        ScriptedTransport::json(reply(JSONValue(closed), payData(true))).held());
        QAbstractButton *close = buttons(group, closer).value(0);
        QVERIFY(close);
        close->setFocus(Qt::TabFocusReason);
        QTest::keyClick(close, Qt::Key_Space);
        QVERIFY(s.transport->waitForHeld());
        s.transport->releaseAll();
        settle(view.model());
        // The closed reply removes the box.
        QVERIFY(!view.findChild<QWidget *>(box));
        auto *back = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        QVERIFY(back);
        QCOMPARE(back->text(), opener);
        // Focus comes back to the opener on the same record, not merely to a button with that
        // text.
        QCOMPARE(recordOf(back), record);
    }

    void payRowsSendTheirArguments()
    {
        SignedInStore s;
        MemberDetailsView view(s.store.get(), 5);
        s.transport->on(
            "POST", memberPath,
            ScriptedTransport::json(reply(
                obj({{"tab", "pay"},
                     {"addingPay", true},
                     {"payLines", JSONValue(JSONValue::Array{obj({}), obj({}), obj({})})}}),
                payData(true))));
        view.workspace()->start();
        settle(view.model());

        // Payroll 11 is verified, so it shows Uncheck; the second payroll, which has no flag,
        // shows Check.
        QCOMPARE(buttons(&view, QStringLiteral("Uncheck")).size(), 1);
        QCOMPARE(buttons(&view, QStringLiteral("Check")).size(), 1);
        buttons(&view, QStringLiteral("Uncheck")).first()->click();
        // Each click is settled before the next, so each one is recorded as its own request.
        settle(view.model());
        buttons(&view, QStringLiteral("Record Payment…")).at(1)->click();
        settle(view.model());
        // The third Remove button belongs to the third of the three pay lines.
        buttons(&view, QStringLiteral("Remove")).at(2)->click();
        settle(view.model());
        const QList<JSONValue> bodies = workflowBodies(s, "member");
        // Formats the body that is fromEnd places from the end as its action, a space, and its
        // encoded arguments.
        const auto sent = [&bodies](int fromEnd) {
            const JSONValue body = bodies.at(bodies.size() - fromEnd);
            return body[QStringLiteral("action")].display() + QLatin1Char(' ') +
                   QString::fromUtf8(body[QStringLiteral("args")].encode());
        };
        // verify carries the payroll id 11 and false, because that payroll was verified.
        QCOMPARE(sent(3), QStringLiteral("verify [11,false]"));
        QCOMPARE(sent(2), QStringLiteral("startPaying [\"payroll:0\"]"));
        QCOMPARE(sent(1), QStringLiteral("removePayLine [2]"));
    }

    void withoutCanHandleOnlyRecordsShow()
    {
        SignedInStore s;
        MemberDetailsView view(s.store.get(), 5);
        s.transport->on("POST", memberPath,
                        ScriptedTransport::json(reply(obj({{"tab", "pay"}}), payData(false))));
        view.workspace()->start();
        settle(view.model());
        // Both payrolls still appear as recordRow boxes; only the managing buttons go away without
        // canHandle.
        QCOMPARE(view.findChildren<QGroupBox *>(QStringLiteral("recordRow")).size(), 2);
        QVERIFY(view.findChildren<QAbstractButton *>(QStringLiteral("Undo Payment")).isEmpty());
        QVERIFY(view.findChildren<QAbstractButton *>(QStringLiteral("Add Pay")).isEmpty());
    }

    void undoingAsksFirstAndSendsOnlyOnConfirmation()
    {
        SignedInStore s;
        MemberDetailsView view(s.store.get(), 5);
        view.resize(800, 600);
        view.show();
        s.transport->on("POST", memberPath,
                        ScriptedTransport::json(reply(obj({{"tab", "pay"}}), payData(true))));
        // There is no start call; settle covers whatever load the shown view made, and before
        // counts those requests.
        settle(view.model());
        const qsizetype before = actions(s).size();

        buttons(&view, QStringLiteral("Undo Payment")).first()->click();
        QVERIFY(view.confirmation()->pending());
        ConfirmationDialog *dialog = view.confirmation()->dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Undo Payment"));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Undo Payment"));
        // Cancelling closes the dialog and sends nothing.
        dialog->cancelButton()->click();
        QTRY_VERIFY(!view.confirmation()->pending());
        settle(view.model());
        QCOMPARE(actions(s).size(), before);

        buttons(&view, QStringLiteral("Undo Payment")).first()->click();
        view.confirmation()->dialog()->confirmButton()->click();
        QTRY_VERIFY(!view.confirmation()->pending());
        settle(view.model());
        QCOMPARE(actions(s).size(), before + 1);
        // takeBack carries 21, the id of the payment in payData.
        QCOMPARE(actions(s).last(), QStringLiteral("takeBack"));
        QCOMPARE(workflowBodies(s, "member").last()[QStringLiteral("args")].encode(),
                 QByteArray("[21]"));
    }

    // Buttons whose press the busy model would drop are off while it works.
    void buttonsWaitForTheRunningRequest()
    {
        SignedInStore s;
        MemberDetailsView view(s.store.get(), 5);
        // paying is false, yet the payment box still shows, as the existing note below records.
        s.transport->on("POST", memberPath,
                        ScriptedTransport::json(reply(
                            obj({{"tab", "overview"}, {"editingTerms", true}, {"paying", false}}),
                            obj({{"tabs", JSONValue(JSONValue::Array{"overview"})}}))));
        view.workspace()->start();
        settle(view.model());
        QAbstractButton *save = buttons(&view, QStringLiteral("Save Terms")).value(0);
        QAbstractButton *paid = buttons(&view, QStringLiteral("Record Paid")).value(0);
        QVERIFY(save && paid); // "paying" false still shows the payment box
        QVERIFY(save->isEnabled());

        s.transport->once("POST", memberPath,
                          ScriptedTransport::json(reply(
                              obj({{"tab", "overview"}, {"editingTerms", true}, {"paying", false}}),
                              obj({{"tabs", JSONValue(JSONValue::Array{"overview"})}})))
                              .held());
        const qsizetype before = actions(s).size();
        save->click();
        QVERIFY(s.transport->waitForHeld());
        // While the save is held, Save Terms, Record Paid and the tab picker are all disabled.
        QVERIFY(!save->isEnabled());
        QVERIFY(!paid->isEnabled());
        QVERIFY(!view.tabPicker()->isEnabled());
        // A click on the disabled button sends nothing, which is why exactly one more action is
        // recorded.
        save->click();
        s.transport->releaseAll();
        settle(view.model());
        QCOMPARE(actions(s).size(), before + 1);
        // Looked up again, because the reply rebuilds the page and its buttons.
        QVERIFY(buttons(&view, QStringLiteral("Save Terms")).first()->isEnabled());
    }
};

// Returns a new test object with no parent, so the caller owns it.
QObject *makeMemberWorkspaceTest()
{
    return new MemberWorkspaceTest;
}

#include "test_MemberWorkspace.moc"
