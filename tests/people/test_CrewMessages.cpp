/*
 * Checks the crew messages screen. CrewMessages loads the message list, reads a sent message's
 * detail and runs the crew-message workflow through its model, while CrewMessagesView and
 * CrewMessageEditor lay that out. Static helpers are tested alone: toggling ids in a state list,
 * preview text, placeholders, recipient counts and delivery labels. The async tests script the
 * transport and hold replies, sometimes by tag, then release them out of order, to show that stale
 * list and detail reads are dropped and that the send question waits for a fresh preview. settle()
 * is used between steps so that each check sees the model at rest.
 */
#include "PeopleFixture.h"
#include "ui/ConfirmationDialog.h"
#include "people/CrewMessages.h"
#include "people/RecordRowsModel.h"
#include "people/views/CrewMessageEditor.h"
#include "people/views/CrewMessagesView.h"
#include "store/WorkflowModel.h"
#include "ui/BoundCheckBox.h"
#include "ui/BoundComboBox.h"
#include "ui/PlainTextView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace PeopleFixture;

namespace {
// The list and its per-message detail reads use listPath, with "/<id>" added for a detail; the
// workflow is POSTed to flowPath.
const QString listPath = QStringLiteral("oplo/crew-messages");
const QString flowPath = QStringLiteral("oplo/workflows/crew-message");

// by_email as a number and by_push as text both read as on in deliveryText.
JSONValue sentMessage(qint64 id, const QString &subject)
{
    return obj({{"id", id}, {"subject", subject}, {"sent_at", "2025-09-12 08:15"},
                {"body", "Hello"}, {"by_email", 1}, {"by_push", "1"}});
}

// A null sent_at marks the row as a draft.
JSONValue draftMessage(qint64 id)
{
    return obj({{"id", id}, {"subject", "Draft"}, {"sent_at", JSONValue()}});
}

// A detail reply whose recipients array holds a single entry.
JSONValue recipients(const QString &name)
{
    return obj({{"recipients", JSONValue(JSONValue::Array{obj({{"name", name}, {"email", "a@b.c"}})})}});
}

// Waits until the model is idle, pauses 30 ms, then waits again, so work the model starts right
// after finishing one step is also awaited.
void settle(CrewMessages &screen)
{
    QTRY_VERIFY(!screen.model()->busy());
    QTest::qWait(30);
    QTRY_VERIFY(!screen.model()->busy());
}
} // namespace

class CrewMessagesTest : public QObject {
    Q_OBJECT
private slots:
    // The list column stands 20 in from its edges, the list 16 under the title row.
    void listColumnAtItsMarginAndSpacing()
    {
        SignedInStore s;
        s.transport->on("GET", listPath, ScriptedTransport::json(SignedInStore::page({})));
        CrewMessagesView view(s.store.get());
        view.resize(1250 - 234, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QListView *list = view.list();
        QWidget *column = list->parentWidget();
        // Starting from these extremes, the loop finds the lowest bottom and highest top among the
        // visible direct children placed above the list, which form the title row.
        int titleBottom = 0;
        int titleTop = column->height();
        for (QWidget *piece : column->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (piece != list && piece->isVisible() && piece->y() < list->y()) {
                titleBottom = std::max(titleBottom, piece->geometry().bottom() + 1);
                titleTop = std::min(titleTop, piece->y());
            }
        // QTRY waits for layout before the margins are measured.
        QTRY_COMPARE(list->x(), 20);
        QCOMPARE(titleTop, 20);
        QCOMPARE(list->y() - titleBottom, 16);
    }

    void toggleRule_data()
    {
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("turnOn");
        QTest::addColumn<QByteArray>("written");
        // The number 3 counts as chosen, and turning it off leaves [1].
        QTest::newRow("number is on") << QByteArray("[1,3]") << true << false << QByteArray("[1]");
        // The text "3" does not count as chosen. Turning 3 on drops the text entry and appends the
        // number at the end.
        QTest::newRow("digits as text are off")
            << QByteArray("[\"3\",1]") << false << true << QByteArray("[1,3]");
        // isChosen sees the numbers, but toggling off removes every entry naming 3 (number, text
        // and 3.0 alike) and keeps 2.
        QTest::newRow("every integer match goes")
            << QByteArray("[3,\"3\",2,3.0]") << true << false << QByteArray("[2]");
        // A held value that is not an array reads as empty, so turning 3 on writes a new array.
        QTest::newRow("not an array is empty") << QByteArray("\"3\"") << false << true
                                               << QByteArray("[3]");
        QTest::newRow("missing") << QByteArray("null") << false << true << QByteArray("[3]");
    }
    void toggleRule()
    {
        QFETCH(QByteArray, held);
        QFETCH(bool, on);
        QFETCH(bool, turnOn);
        QFETCH(QByteArray, written);
        // The held bytes are decoded into the groupIds member of the state that both helpers read.
        const JSONValue state = obj({{"groupIds", JSONValue::decode(held)}});
        QCOMPARE(CrewMessages::isChosen(state, QStringLiteral("groupIds"), 3), on);
        QCOMPARE(CrewMessages::toggled(state, QStringLiteral("groupIds"), 3, turnOn).encode(),
                 written);
    }

    void textsOfTheEditor()
    {
        // Paragraphs turn into text separated by line breaks, and placeholders in braces pass
        // through unchanged.
        QCOMPARE(CrewMessages::previewText(QStringLiteral("<p>Hi {name}</p><p>Bye</p>")),
                 QStringLiteral("\nHi {name}\n\nBye\n"));
        // Entities stay as written, and the stray angle-bracket run ends in a single line break.
        QCOMPARE(CrewMessages::previewText(QStringLiteral("a &amp; b <<x>")), QStringLiteral("a &amp; b \n"));
        // Inserting into empty text still puts a space before the placeholder.
        QCOMPARE(CrewMessages::withPlaceholder(QString(), QStringLiteral("name")),
                 QStringLiteral(" {name}"));
        QCOMPARE(CrewMessages::withPlaceholder(QStringLiteral("Hello"), QStringLiteral("name")),
                 QStringLiteral("Hello {name}"));
        // recipientCount is the length of the recipients array, and zero when the array is
        // missing.
        QCOMPARE(CrewMessages::recipientCount(obj({{"recipients", JSONValue(JSONValue::Array{1})}})), 1);
        QCOMPARE(CrewMessages::recipientCount(obj({})), 0);
        // Both channels are on, so they are joined with " · ".
        QCOMPARE(CrewMessages::deliveryText(TolvanRecord(sentMessage(1, "x").objectValue())),
                 QStringLiteral("Email · Phone notification"));
        // The text "true" for by_email does not count, so the label is empty.
        QCOMPARE(CrewMessages::deliveryText(TolvanRecord({{"by_email", "true"}})), QString());
        QVERIFY(CrewMessages::isDraftRow(TolvanRecord(draftMessage(2).objectValue())));
        // A record with no sent_at key is not a draft; only an explicit null marks one.
        QVERIFY(!CrewMessages::isDraftRow(TolvanRecord({{"id", 3}})));
    }

    // The integer binding of "Event" and "Preview as": none stores null, and a value that names
    // no choice shows none.
    void integerChoiceStoresNullForNone()
    {
        WorkflowModel model(QStringLiteral("crew-message"));
        BoundComboBox picker(&model, QStringLiteral("eventId"));
        // The integer matcher lets the text "4" select the option holding the number 4.
        picker.setMatcher(BoundComboBox::byInteger());
        picker.setOptions({{QStringLiteral("No event"), JSONValue()}, {QStringLiteral("Show"), JSONValue(4)}});
        QCOMPARE(picker.currentIndex(), 0); // missing reads as none
        model.set(QStringLiteral("eventId"), JSONValue("4"));
        QCOMPARE(picker.currentIndex(), 1);
        // 99 names no option, so the picker shows no choice.
        model.set(QStringLiteral("eventId"), JSONValue(99));
        QCOMPARE(picker.currentIndex(), -1);
        // Emitting activated(0) acts as the user choosing the first option, "No event".
        emit picker.activated(0);
        // The key is kept in the state with a null value, not removed.
        QVERIFY(model.state().at(QStringLiteral("eventId")).isNull());
        QVERIFY(model.state().objectValue().contains(QStringLiteral("eventId")));
    }

    // Two overlapping list reads: only the newer one lands, whichever ends last.
    void olderListReadIsDropped()
    {
        SignedInStore s;
        CrewMessages screen(s.store.get());
        // The two "once" replies answer successive list reads in order, each held under its own
        // tag.
        s.transport->once("GET", listPath,
                          ScriptedTransport::json(SignedInStore::page({sentMessage(1, "Old")}))
                              .held(QStringLiteral("old")));
        s.transport->once("GET", listPath,
                          ScriptedTransport::json(SignedInStore::page({sentMessage(2, "New")}))
                              .held(QStringLiteral("new")));
        bool oldDone = false;
        bool newDone = false;
        // The lambda captures nothing and takes its pointers as parameters, which live in the
        // coroutine frame; captures would belong to the lambda object and could be gone before the
        // coroutine resumes.
        auto run = [](CrewMessages *screen, bool *done) -> QCoro::Task<> {
            co_await screen->load();
            *done = true;
        };
        // Launched in order, so the first read gets the "old" reply and the second gets "new".
        Async::launch(&screen, run(&screen, &oldDone));
        Async::launch(&screen, run(&screen, &newDone));
        // Both reads are in flight and held before either is released.
        QVERIFY(s.transport->waitForHeld(2));
        // The newer read ends first and fills the list.
        s.transport->releaseTag(QStringLiteral("new"));
        QTRY_VERIFY(newDone);
        // The older reply arrives last and is dropped, so it does not overwrite the list.
        s.transport->releaseTag(QStringLiteral("old"));
        QTRY_VERIFY(oldDone);
        QCOMPARE(screen.messages().size(), 1);
        QCOMPARE(screen.messages().first().id(), 2);
    }

    void lateDetailOfAnotherMessageIsDropped()
    {
        SignedInStore s;
        CrewMessages screen(s.store.get());
        s.transport->on("GET", listPath,
                        ScriptedTransport::json(SignedInStore::page(
                            {sentMessage(1, "One"), sentMessage(2, "Two")})));
        // The detail of message 1 is held, so its reply can arrive late.
        s.transport->on("GET", listPath + "/1",
                        ScriptedTransport::json(recipients("First")).held());
        s.transport->on("GET", listPath + "/2", ScriptedTransport::json(recipients("Second")));
        awaitSync(screen.load());
        // Selecting 1 starts its detail read, which waits.
        screen.select(1);
        QVERIFY(s.transport->waitForHeld());
        // Selecting 2 reads its detail, which arrives at once.
        screen.select(2);
        QTRY_VERIFY(!screen.sentDetail().isNull());
        // Message 1's detail lands after 2 is selected and must be ignored.
        s.transport->releaseAll();
        // Gives the late reply time to land before the check.
        QTest::qWait(30);
        // The detail is read by a dotted path into the first recipient's name.
        QCOMPARE(screen.sentDetail().at(QStringLiteral("recipients.0.name")).text(),
                 std::optional<QString>(QStringLiteral("Second")));
        screen.select(2); // the same row: nothing is read again
        QCOMPARE(s.transport->count("GET", listPath + "/2"), 1);
    }

    void savingANewDraftSelectsIt()
    {
        SignedInStore s;
        CrewMessages screen(s.store.get());
        s.transport->on("GET", listPath, ScriptedTransport::json(SignedInStore::page({draftMessage(9)})));
        // The workflow reply names messageId as the text "9"; the screen selects the draft with id
        // 9 and reloads the list once.
        s.transport->on("POST", flowPath,
                        ScriptedTransport::json(reply(obj({{"messageId", "9"}}), obj({}))));
        QSignalSpy models(&screen, &CrewMessages::modelChanged);
        screen.run(QStringLiteral("saveDraft"));
        // Selection follows the id the save returned, even though it came as text.
        QTRY_COMPARE(screen.selected(), std::optional<qint64>(9));
        settle(screen);
        QCOMPARE(s.transport->count("GET", listPath), 1);
        // Exactly one new model is made for the saved draft.
        QCOMPARE(models.size(), 1); // the saved draft opens afresh in a new model
        // The new model's context holds messageId as the number 9, since encoding gives 9 and not
        // a quoted text.
        QCOMPARE(screen.model()->context().value(QStringLiteral("messageId")).encode(),
                 QByteArray("9"));

        // Saving it again keeps the model.
        screen.run(QStringLiteral("saveDraft"));
        settle(screen);
        // A second save reloads the list again but keeps the same model.
        QTRY_COMPARE(s.transport->count("GET", listPath), 2);
        QCOMPARE(models.size(), 1);
    }

    void aFailedSaveChangesNothingElse()
    {
        SignedInStore s;
        CrewMessages screen(s.store.get());
        // A 422 answer whose body carries a message.
        s.transport->on("POST", flowPath,
                        ScriptedTransport::json(QByteArray("{\"message\":\"Add a subject.\"}"), 422));
        screen.run(QStringLiteral("saveDraft"));
        settle(screen);
        // The model's error is the message from the failed reply.
        QCOMPARE(screen.model()->error(), std::optional<QString>(QStringLiteral("Add a subject.")));
        // A failed save reloads no list and selects nothing.
        QCOMPARE(s.transport->count("GET", listPath), 0);
        QCOMPARE(screen.selected(), std::nullopt);
    }

    void deletingADraftStartsABlankOne()
    {
        SignedInStore s;
        CrewMessages screen(s.store.get());
        s.transport->on("GET", listPath, ScriptedTransport::json(SignedInStore::page({draftMessage(4)})));
        s.transport->on("POST", flowPath, ScriptedTransport::json(reply(obj({}), obj({}))));
        awaitSync(screen.load());
        screen.select(4);
        settle(screen);
        // Deleting the selected draft ends with a new blank draft.
        screen.run(QStringLiteral("deleteDraft"));
        // Three workflow POSTs in all; the last has a null action and starts the blank draft.
        QTRY_COMPARE(s.transport->count("POST", flowPath), 3);
        settle(screen);
        QCOMPARE(screen.selected(), std::nullopt);
        // With no selection, the blank draft's context is empty.
        QVERIFY(screen.model()->context().isEmpty());
        QCOMPARE(workflowBodies(s, "crew-message").last()[QStringLiteral("action")].isNull(), true);
    }

    // The preview's body shows every line break the server's text gives it, runs included,
    // each line on its own (the box scrolls a long one inside its room).
    void previewKeepsEveryLineBreak_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("lines");
        // 25 and 200 lines joined by line-break tags, both long enough to need more room than the
        // view offers.
        for (int count : {25, 200}) {
            QStringList lines;
            for (int i = 1; i <= count; ++i)
                lines << QStringLiteral("Line %1").arg(i);
            // The row name uses printf formatting with the line count.
            QTest::addRow("%d lines", count) << lines.join(QStringLiteral("<br>")) << lines;
        }
        // Three tags in a row give two empty lines between the texts.
        QTest::newRow("a run of three")
            << QStringLiteral("Doors 19:00<br><br><br>Curfew 23:00")
            << QStringList{"Doors 19:00", "", "", "Curfew 23:00"};
    }
    void previewKeepsEveryLineBreak()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, lines);
        SignedInStore s;
        s.transport->on("GET", listPath, ScriptedTransport::json(SignedInStore::page({})));
        // Every workflow reply carries one recipient and a preview whose html is the row's text.
        s.transport->on("POST", flowPath,
                        ScriptedTransport::json(reply(
                            obj({}), obj({{"recipients", JSONValue(JSONValue::Array{1})},
                                          {"preview", obj({{"subject", "Call times"},
                                                           {"html", html}})}}))));
        CrewMessagesView view(s.store.get());
        view.resize(1000, 700);
        view.show();
        settle(*view.screen());
        QTRY_VERIFY(view.editor());
        PlainTextView *body = view.editor()->previewBody();
        QVERIFY(body);
        // The body holds previewText of the html, so the body shows that helper's result.
        QTRY_COMPARE(body->text(), CrewMessages::previewText(html));
        // Split on line breaks, the shown text gives exactly the expected lines, empty ones from
        // runs of tags included.
        QCOMPARE(body->shown().split(u'\n'), lines);
        // Laid out whole in the page, which scrolls; the view itself does not.
        QTRY_VERIFY(body->height() >= body->heightForWidth(body->width()));
        QVERIFY(!body->scrolls());
        QCOMPARE(body->verticalScrollBar()->maximum(), 0);
    }

    // "Send…": a fresh preview first; the question only after it succeeded, with its count.
    void sendAsksOnlyAfterAFreshPreview()
    {
        SignedInStore s;
        CrewMessages screen(s.store.get());
        QSignalSpy asked(&screen, &CrewMessages::sendConfirmable);
        // The first preview fails with a 422.
        s.transport->once("POST", flowPath,
                          ScriptedTransport::json(QByteArray("{\"message\":\"Offline.\"}"), 422));
        screen.prepareSend();
        settle(screen);
        // A failed preview asks nothing.
        QCOMPARE(asked.size(), 0);

        // The second preview succeeds but is held, so a second press can happen while it runs.
        s.transport->once("POST", flowPath,
                          ScriptedTransport::json(reply(obj({}), recipients("A"))).held());
        screen.prepareSend();
        QVERIFY(s.transport->waitForHeld());
        screen.prepareSend(); // pressed again while it runs: nothing more
        s.transport->releaseAll();
        QTRY_COMPARE(asked.size(), 1);
        // The confirmation signal carries the recipient count, 1.
        QCOMPARE(asked.first().first().toInt(), 1);
        // Only two POSTs were made: the failed preview and the held one. The repeated press sent
        // none.
        QCOMPARE(s.transport->count("POST", flowPath), 2);
    }

    // Return on a row opens it as a click does; Tab into the list opens nothing.
    void returnOpensTheCurrentRow()
    {
        SignedInStore s;
        s.transport->on("GET", listPath,
                        ScriptedTransport::json(SignedInStore::page(
                            {draftMessage(2), sentMessage(1, "Load-in")})));
        s.transport->on("GET", listPath + "/1", ScriptedTransport::json(recipients("Robin")));
        s.transport->on("POST", flowPath, ScriptedTransport::json(reply(obj({}), obj({}))));
        CrewMessagesView view(s.store.get());
        view.resize(1000, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTRY_COMPARE(view.rows()->rowCount(), 2);
        settle(*view.screen());
        // Clearing and then setting focus with TabFocusReason gives the list focus as if reached
        // by Tab.
        view.list()->clearFocus();
        view.list()->setFocus(Qt::TabFocusReason);
        // Row 1 is the sent message with id 1; NoUpdate makes it current without selecting it.
        view.list()->selectionModel()->setCurrentIndex(view.rows()->index(1),
                                                       QItemSelectionModel::NoUpdate);
        // Tabbing in opens nothing, so no sent view exists before Return.
        QVERIFY(!view.sentView());
        QTest::keyClick(view.list(), Qt::Key_Return);
        QTRY_VERIFY(view.sentView());
        QCOMPARE(view.screen()->selected(), std::optional<qint64>(1));
    }

    // An event name longer than the editor is wide widens nothing: the editor scrolls only
    // down, and its buttons stay in view.
    void longEventNameWidensNothing()
    {
        SignedInStore s;
        s.transport->on("GET", listPath,
                        ScriptedTransport::json(SignedInStore::page({draftMessage(2)})));
        s.transport->on("POST", flowPath, ScriptedTransport::json(reply(obj({}), obj({}))));
        // A copy of the store's events with one very long event name added; setEvents hands it
        // back.
        QList<TolvanRecord> events = s.store->events();
        events.append(TolvanRecord(
            {{"id", 9001},
             {"name", QStringLiteral("Northern Lights Festival, Main Stage Headline Evening ")
                          .repeated(4)}}));
        s.store->setEvents(events);
        CrewMessagesView view(s.store.get());
        view.resize(760, 620);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        settle(*view.screen());
        CrewMessageEditor *editor = view.editor();
        QVERIFY(editor);
        auto *picker = editor->findChild<BoundComboBox *>(QStringLiteral("eventId"));
        QVERIFY(picker);
        QScrollArea *area = nullptr;
        // Walks up the editor's parents to the nearest scroll area.
        for (QWidget *up = editor->parentWidget(); up && !area; up = up->parentWidget())
            area = qobject_cast<QScrollArea *>(up);
        QVERIFY(area);
        // The picker would like more width than the viewport has.
        QCOMPARE_GT(picker->sizeHint().width(), area->viewport()->width());
        // Yet no horizontal scroll bar appears once layout settles.
        QTRY_VERIFY(!area->horizontalScrollBar()->isVisible());
        for (const QString &name : {QStringLiteral("Preview"), QStringLiteral("Send…")}) {
            QAbstractButton *button = editor->button(name);
            QVERIFY2(button, qPrintable(name));
            // Each button's top-right corner, mapped into the viewport, must lie inside it.
            const QRect shown(button->mapTo(area->viewport(), QPoint()), button->size());
            QVERIFY2(area->viewport()->rect().contains(shown.topRight()), qPrintable(name));
        }
    }

    void screenFlowInPreviewLikeData()
    {
        SignedInStore s;
        s.transport->on("GET", listPath,
                        ScriptedTransport::json(SignedInStore::page(
                            {sentMessage(1, "Load-in"), draftMessage(2)})));
        s.transport->on("GET", listPath + "/1", ScriptedTransport::json(recipients("Robin")));
        // The reply's state holds groupIds with the text "1" and byPush set to true. Its data
        // gives the field keys, two groups, two recipients and a preview with a null subject.
        s.transport->on(
            "POST", flowPath,
            ScriptedTransport::json(reply(
                obj({{"audience", "groups"}, {"groupIds", JSONValue(JSONValue::Array{"1"})},
                     {"byPush", true}}),
                obj({{"fields", obj({{"venue", 1}, {"name", 1}})},
                     {"groups", JSONValue(JSONValue::Array{obj({{"id", 1}, {"name", "Audio"}}),
                                                           obj({{"id", 2}, {"name", "Stage"}})})},
                     {"recipients", JSONValue(JSONValue::Array{1, 2})},
                     {"preview", obj({{"subject", JSONValue()}, {"html", "<p>Hi</p>"}})}}))));
        CrewMessagesView view(s.store.get());
        view.resize(1000, 700);
        view.show();
        QTRY_COMPARE(view.rows()->rowCount(), 2);
        // Rows keep the list order; the sent message is subtitled "Sent" and the draft "Draft".
        QCOMPARE(view.rows()->index(0).data(RecordRowsModel::SubtitleRole).toString(),
                 QStringLiteral("Sent"));
        QCOMPARE(view.rows()->index(1).data(RecordRowsModel::SubtitleRole).toString(),
                 QStringLiteral("Draft"));
        settle(*view.screen());

        CrewMessageEditor *editor = view.editor();
        QVERIFY(editor);
        // The preview box title counts the two recipients.
        QCOMPARE(editor->previewBox()->title(), QStringLiteral("Preview · 2 recipients"));
        // A null preview subject shows as a dash.
        QCOMPARE(editor->previewSubject()->text(), QStringLiteral("—"));
        QCOMPARE(editor->previewBody()->text(), QStringLiteral("\nHi\n"));
        // The push toggle is shown checked from byPush, but it is disabled.
        QVERIFY(!editor->pushToggle()->isEnabled());
        QVERIFY(editor->pushToggle()->isChecked());
        // The Delete Draft button is hidden in this editor.
        QVERIFY(!editor->button(QStringLiteral("Delete Draft…"))->isVisibleTo(editor));

        // The id held as text shows off; turning it on writes the number at the end.
        const QList<QCheckBox *> toggles = editor->audienceToggles();
        QCOMPARE(toggles.size(), 2);
        // The group id held as text shows as off; clicking the first toggle writes the number 1.
        QVERIFY(!toggles.first()->isChecked());
        toggles.first()->click();
        QCOMPARE(editor->model()->state().at(QStringLiteral("groupIds")).encode(), QByteArray("[1]"));

        // The Event picker offers the crew's events and follows the store's list.
        auto *eventPicker = editor->findChild<BoundComboBox *>(QStringLiteral("eventId"));
        QVERIFY(eventPicker);
        // One entry for each store event plus the "No event" choice.
        QCOMPARE(eventPicker->count(), s.store->events().size() + 1);
        QList<TolvanRecord> events = s.store->events();
        events.append(TolvanRecord({{"id", 9001}, {"name", "Late show"}}));
        // Replacing the store's events updates the picker, with the new event last.
        s.store->setEvents(events);
        QCOMPARE(eventPicker->count(), events.size() + 1);
        QCOMPARE(eventPicker->itemText(eventPicker->count() - 1), QStringLiteral("Late show"));

        QList<QAction *> items = editor->insertDetail()->menu()->actions();
        // The insert menu offers one entry for each key in the reply's fields, with "name" first.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.first()->text(), QStringLiteral("name"));
        items.first()->trigger();
        // The body was empty, so inserting gives a leading space before the placeholder.
        QCOMPARE(editor->model()->text(QStringLiteral("body")), QStringLiteral(" {name}"));

        // Opening the sent message: its recipients once they arrive.
        view.list()->setCurrentIndex(view.rows()->index(0));
        QTRY_VERIFY(view.sentView());
        QTRY_VERIFY(view.sentView()->findChild<QLabel *>(QStringLiteral("recipientName")));
        QCOMPARE(view.sentView()->findChild<QLabel *>(QStringLiteral("delivery"))->text(),
                 QStringLiteral("Email · Phone notification"));

        // "Send…" disabled while the editor's model works; the question comes after the preview.
        view.screen()->newDraft();
        QTRY_VERIFY(view.editor());
        settle(*view.screen());
        QAbstractButton *send = view.editor()->button(QStringLiteral("Send…"));
        // The preview that Send starts is held, so the button can be seen disabled while it runs.
        s.transport->once("POST", flowPath,
                          ScriptedTransport::json(reply(obj({}), recipients("A"))).held());
        send->click();
        QVERIFY(s.transport->waitForHeld());
        QVERIFY(!send->isEnabled());
        // No dialog appears before the preview reply.
        QVERIFY(!view.sendDialog());
        s.transport->releaseAll();
        QTRY_VERIFY(view.sendDialog());
        // The count, 1, comes from the single recipient in the released reply.
        QCOMPARE(view.sendDialog()->title(), QStringLiteral("Send this message to 1 people?"));
        // The POST count is taken before cancelling, so any POST the cancel made would show as a
        // difference.
        const qsizetype before = s.transport->count("POST", flowPath);
        view.sendDialog()->cancelButton()->click();
        QTRY_VERIFY(!view.sendDialog());
        QTest::qWait(30);
        // Cancelling closes the dialog and sends nothing more.
        QCOMPARE(s.transport->count("POST", flowPath), before);
    }
};

// Returns a new heap instance for the runner in main, which deletes it after the run.
QObject *makeCrewMessagesTest()
{
    return new CrewMessagesTest;
}

#include "test_CrewMessages.moc"
