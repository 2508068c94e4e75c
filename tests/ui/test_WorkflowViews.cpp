/*
 * Drives the workflow widgets against a WorkflowModel: the status strip, bound line and text
 * edits, pickers, check boxes, and the WorkflowPanel that loads a workflow kind through the store.
 * Most tests build a SignedInStore whose scripted transport answers the POST to the workflow's
 * path, then send QTest key and mouse events and read back the model's state, the widgets and the
 * requests the transport recorded. Tests that depend on focus or on layout first show the widget
 * and wait for it to be exposed and focused, because typing, focus checks and geometry need a
 * visible, active window. Changes that arrive through the event loop are checked with the QTRY_
 * macros.
 */
#include "ui/PlainLabel.h"
#include "ui/SectionHeader.h"
#include "store/WorkflowModel.h"
#include "ui/BoundCheckBox.h"
#include "ui/BoundComboBox.h"
#include "ui/BoundLineEdit.h"
#include "ui/BoundTextEdit.h"
#include "ui/ValueTreeView.h"
#include "ui/WorkflowPanel.h"
#include "ui/WorkflowStatus.h"
#include "support/Fixtures.h"
#include "workflow/SignedInStore.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTest>

namespace {
// Wraps an object literal in a JSONValue so nested replies can be written as brace lists.
JSONValue obj(const JSONValue::Object &members)
{
    return JSONValue(members);
}

// Matches the path load() would build for the kind "ai-keys"; the key panel tests script and count
// requests on it.
const QString keysPath = QStringLiteral("oplo/workflows/ai-keys");

// Loads a model with one scripted reply.
void load(SignedInStore &s, WorkflowModel &model, const JSONValue &reply)
{
    // once answers a single request, so a second perform in the same test needs its own script;
    // awaitSync returns only after the task ends, so the model already holds the reply's state.
    s.transport->once("POST", QStringLiteral("oplo/workflows/") + model.kind(),
                      ScriptedTransport::json(reply));
    awaitSync(model.perform(s.store.get()));
}

// isVisibleTo(&root) asks whether the button would show if root were shown, so rows the panel
// keeps hidden are left out and the count matches what the user sees.
QList<QPushButton *> visibleButtons(QWidget &root, const QString &name)
{
    QList<QPushButton *> out;
    for (auto *button : root.findChildren<QPushButton *>(name)) {
        if (button->isVisibleTo(&root))
            out << button;
    }
    return out;
}

// Takes the first QLabel under each child named keyRow, in the order findChildren returns the
// rows.
QStringList keyRowNames(QWidget &panel)
{
    QStringList names;
    for (QWidget *row : panel.findChildren<QWidget *>(QStringLiteral("keyRow")))
        names << row->findChild<QLabel *>()->text();
    return names;
}
} // namespace

// Each private slot is one QtTest case; a slot with a _data twin runs once for every row that twin
// adds.
class WorkflowViewsTest : public QObject {
    Q_OBJECT
private slots:
    // An empty array as the reply gives the status nothing to say: it stays hidden, lists no texts
    // and shows no progress.
    void statusShowsNothingWhenThereIsNothingToSay()
    {
        SignedInStore s;
        WorkflowModel model(QStringLiteral("groups"));
        load(s, model, JSONValue(JSONValue::Array{}));
        WorkflowStatus status(&model);
        QVERIFY(status.isHidden());
        QCOMPARE(status.shownTexts(), QStringList());
        QVERIFY(!status.showsProgress());
    }

    // Expected order is the model's error, then "said", then "problem"; "flash" and "other" yield
    // no text. The number 3 shows as "3", and setting "said" to an empty string removes it. Every
    // label must be plain text, so server text is never read as rich text.
    void statusShowsErrorAndServerTextsInOrder()
    {
        SignedInStore s;
        WorkflowModel model(QStringLiteral("groups"));
        load(s, model,
             obj({{"state",
                   obj({{"problem", "Refused."}, {"flash", true}, {"said", 3}, {"other", "x"}})}}));
        WorkflowStatus status(&model);
        QCOMPARE(status.shownTexts(), (QStringList{"3", "Refused."}));
        model.setError(QStringLiteral("No connection."));
        QCOMPARE(status.shownTexts(), (QStringList{"No connection.", "3", "Refused."}));
        model.set(QStringLiteral("said"), JSONValue(""));
        QCOMPARE(status.shownTexts(), (QStringList{"No connection.", "Refused."}));
        for (QLabel *label : status.findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // held() keeps the scripted reply back until releaseAll, so the request stays in flight;
    // waitForHeld(1) waits until it reaches the transport before progress is checked.
    void statusShowsProgressWhileBusy()
    {
        SignedInStore s;
        s.transport->on("POST", QStringLiteral("oplo/workflows/groups"),
                        ScriptedTransport::json(obj({{"state", obj({})}})).held());
        WorkflowModel model(QStringLiteral("groups"));
        WorkflowStatus status(&model);
        auto task = model.perform(s.store.get());
        QVERIFY(s.transport->waitForHeld(1));
        QVERIFY(status.showsProgress());
        QVERIFY(!status.isHidden());
        s.transport->releaseAll();
        awaitSync(std::move(task));
        QVERIFY(!status.showsProgress());
    }

    // Worked case: the cursor sits at 2, between "Le" and "ad"; typing "xy" gives "Lexyad" and
    // moves the cursor to 4, and the model holds the new text after each key.
    void boundLineEditKeepsTheCursorWhileTyping()
    {
        WorkflowModel model(QStringLiteral("member"));
        model.setText(QStringLiteral("terms.title"), QStringLiteral("Lead"));
        BoundLineEdit field(&model, QStringLiteral("terms.title"));
        QCOMPARE(field.text(), QStringLiteral("Lead"));
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        field.activateWindow();
        field.setFocus();
        field.setCursorPosition(2);
        QTest::keyClicks(&field, QStringLiteral("xy"));
        QCOMPARE(model.text(QStringLiteral("terms.title")), QStringLiteral("Lexyad"));
        QCOMPARE(field.cursorPosition(), 4);
        // Another path changing leaves the field and its cursor alone.
        model.setText(QStringLiteral("other"), QStringLiteral("x"));
        QCOMPARE(field.text(), QStringLiteral("Lexyad"));
        QCOMPARE(field.cursorPosition(), 4);
        // A real change of the value (a reply) is shown even while editing.
        model.setText(QStringLiteral("terms.title"), QStringLiteral("Head"));
        QCOMPARE(field.text(), QStringLiteral("Head"));
    }

    // A reply changes the value of the field the user is typing in: the cursor keeps its place
    // in the text, so the next key lands after the same word, and undo first takes back the
    // reply's change, then the user's typing. Both kinds of bound field alike.
    void aChangedValueKeepsTheCursorsPlaceAndUndo_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<QString>("typed");   // "|" is the cursor, the user's key just typed
        QTest::addColumn<QString>("reply");   // the value the reply brings
        QTest::addColumn<QString>("next");    // the next key pressed, in place, "|" the cursor
        const QList<std::tuple<const char *, QString, QString, QString>> cases{
            {"words put before", QStringLiteral("Leads| guitar"),
             QStringLiteral("Head of Leads guitar"), QStringLiteral("Head of Leads!| guitar")},
            {"words taken before", QStringLiteral("The Leads| guitar"),
             QStringLiteral("Leads guitar"), QStringLiteral("Leads!| guitar")},
            {"words changed after", QStringLiteral("Leads| guitar"), QStringLiteral("Leads bass"),
             QStringLiteral("Leads!| bass")},
            {"the word typed in changed", QStringLiteral("Lead gui|tar"),
             QStringLiteral("Lead bass"), QStringLiteral("Lead bass!|")},
            {"a value added at the end", QStringLiteral("Lead|"), QStringLiteral("Lead (stage)"),
             QStringLiteral("Lead!| (stage)")},
            {"a letter outside the first plane put before",
             QStringLiteral("\U0001F3B8 Leads|"), QStringLiteral("\U0001F3B9 Leads"),
             QStringLiteral("\U0001F3B9 Leads!|")},
        };
        // Six cases times two widget kinds make twelve rows, named like "line field, words put
        // before".
        for (const bool multiLine : {false, true})
            for (const auto &[name, typed, reply, next] : cases)
                QTest::addRow("%s, %s", multiLine ? "text editor" : "line field", name)
                    << multiLine << typed << reply << next;
    }
    void aChangedValueKeepsTheCursorsPlaceAndUndo()
    {
        QFETCH(bool, multiLine);
        QFETCH(QString, typed);
        QFETCH(QString, reply);
        QFETCH(QString, next);
        const QString path = QStringLiteral("terms.title");
        // Worked case "Leads| guitar": at is 5, the typed key is the "s" at index 4, typedText is
        // "Leads guitar" and opened is "Lead guitar". Positions count UTF-16 units, so the emoji
        // case puts the bar at 8.
        const qsizetype at = typed.indexOf(QLatin1Char('|'));
        const QString typedText = QString(typed).remove(QLatin1Char('|'));
        // Before the user's key: the value the field opened with.
        const QString opened = QString(typedText).remove(at - 1, 1);
        WorkflowModel model(QStringLiteral("member"));
        model.setText(path, opened);
        QWidget window;
        // The field sits in a laid-out window so it can be shown, exposed and given focus.
        auto *row = new QHBoxLayout(&window);
        // The cast gives both branches of the conditional one type.
        QWidget *field = multiLine ? static_cast<QWidget *>(new BoundTextEdit(&model, path))
                                   : new BoundLineEdit(&model, path);
        row->addWidget(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        field->setFocus();
        // Focus arrives through the event loop, so it is polled for rather than checked once.
        QTRY_VERIFY(field->hasFocus());
        // These lambdas hide the two widget APIs; the casts rely on BoundTextEdit being a
        // QPlainTextEdit and BoundLineEdit a QLineEdit.
        const auto text = [&] {
            return multiLine ? static_cast<QPlainTextEdit *>(field)->toPlainText()
                             : static_cast<QLineEdit *>(field)->text();
        };
        const auto cursor = [&] {
            return multiLine ? static_cast<QPlainTextEdit *>(field)->textCursor().position()
                             : static_cast<QLineEdit *>(field)->cursorPosition();
        };
        const auto undo = [&] {
            if (multiLine)
                static_cast<QPlainTextEdit *>(field)->undo();
            else
                static_cast<QLineEdit *>(field)->undo();
        };
        // The cursor is put just before the key the user typed, then that one character is typed,
        // so the field's undo history starts with exactly one user edit.
        if (multiLine) {
            auto *editor = static_cast<QPlainTextEdit *>(field);
            QTextCursor place = editor->textCursor();
            place.setPosition(int(at - 1));
            editor->setTextCursor(place);
        } else {
            static_cast<QLineEdit *>(field)->setCursorPosition(int(at - 1));
        }
        QTest::keyClicks(field, typedText.mid(at - 1, 1));
        QCOMPARE(text(), typedText);

        // The reply must show exactly, then "!" must land where next puts it: for "Head of Leads
        // guitar" the cursor moves from 5 to 13, giving "Head of Leads! guitar" with the cursor at
        // 14.
        model.setText(path, reply);
        QCOMPARE(text(), reply);
        QTest::keyClicks(field, QStringLiteral("!"));
        QCOMPARE(text(), QString(next).remove(QLatin1Char('|')));
        QCOMPARE(cursor(), next.indexOf(QLatin1Char('|')));
        // The "!" reaches the model too, so model and field agree after the reply.
        QCOMPARE(model.text(path), text());

        // Three undos in turn: the first removes "!", the second takes back the reply, and the
        // model follows it, the third removes the typed key.
        undo();
        QCOMPARE(text(), reply);
        undo();
        QCOMPARE(text(), typedText);
        QCOMPARE(model.text(path), typedText);
        undo();
        QCOMPARE(text(), opened);
    }

    // A long value from the model opens at its start in a field the user is not in, whether it
    // came first, from a reply or with another path; the cursor of a field being typed in
    // stays where it is.
    void boundLineEditShowsALongValueFromItsStart()
    {
        // The value is far wider than the 300-pixel window allows, so a cursor at its end would
        // scroll its start out of view.
        const QString venue = QStringLiteral("The Grand Riverside Concert Hall and Conference "
                                             "Centre, North Entrance, Loading Bay 4");
        WorkflowModel model(QStringLiteral("member"));
        model.setText(QStringLiteral("venue"), venue);
        model.setText(QStringLiteral("other"), venue + QStringLiteral(", East"));
        QWidget window;
        auto *elsewhere = new QLineEdit(&window); // first for the focus
        auto *field = new BoundLineEdit(&model, QStringLiteral("venue"), &window);
        auto *row = new QHBoxLayout(&window);
        row->addWidget(field);
        row->addWidget(elsewhere);
        window.resize(300, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        elsewhere->setFocus();
        QTRY_VERIFY(elsewhere->hasFocus());
        // Without focus the cursor stays at 0: when the field opens, after a reply on its own
        // path, and after setPath switches it to another path.
        QCOMPARE(field->cursorPosition(), 0);
        model.setText(QStringLiteral("venue"), venue + QStringLiteral(" (side door)"));
        QCOMPARE(field->cursorPosition(), 0);
        field->setPath(QStringLiteral("other"));
        QCOMPARE(field->text(), venue + QStringLiteral(", East"));
        QCOMPARE(field->cursorPosition(), 0);

        // Given the focus, the field goes on at the end, as before.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Once focused, the cursor is expected at the end, and a cursor the user moves to 10 must
        // survive a new value on the same path.
        QCOMPARE(field->cursorPosition(), field->text().size());
        field->setCursorPosition(10);
        model.setText(QStringLiteral("other"), venue);
        QCOMPARE(field->cursorPosition(), 10);

        // Another window active: the field is still where the user is, and keeps the cursor
        // through a value that comes meanwhile.
        QWidget other;
        other.resize(200, 40);
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        // Activating another window takes focus from the field, yet a value arriving meanwhile
        // still replaces the text and leaves the cursor at 10.
        QVERIFY(!field->hasFocus());
        model.setText(QStringLiteral("other"), venue + QStringLiteral(" (north)"));
        QCOMPARE(field->text(), venue + QStringLiteral(" (north)"));
        QCOMPARE(field->cursorPosition(), 10);
    }

    // A picker takes no more than its row gives: a long name elides in the closed box, which
    // may shrink to a short name's width, and shows whole in its list.
    void pickerIsNoWiderThanItsColumn_data()
    {
        // The two rows cap the width in the two ways a picker may be set up: by its size policy or
        // by a maximum width.
        QTest::addColumn<bool>("toContents");
        QTest::newRow("sized to its contents") << true;
        QTest::newRow("sized as by default") << false;
    }
    void pickerIsNoWiderThanItsColumn()
    {
        QFETCH(bool, toContents);
        const QString longName = QStringLiteral("Northern Lights Festival Main Stage Headline "
                                                "Evening With Special Guests And Orchestra");
        WorkflowModel model(QStringLiteral("message"));
        QWidget column;
        auto *row = new QHBoxLayout(&column);
        auto *picker = new BoundComboBox(&model, QStringLiteral("eventId"), &column);
        // AdjustToContents would otherwise ask for the long name's whole width; the other row caps
        // the default policy at 180.
        if (toContents)
            picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        else
            picker->setMaximumWidth(180); // kept to a narrow column
        picker->setOptions({{QStringLiteral("Oslo"), JSONValue(1)}, {longName, JSONValue(2)}});
        picker->setCurrentIndex(1);
        row->addWidget(picker);
        // The size hint must ask for more than the long name needs, while both minimum hints stay
        // small enough for a layout to shrink the picker into a narrow column.
        const int asked = picker->sizeHint().width();
        QVERIFY(picker->fontMetrics().horizontalAdvance(longName) < asked);
        QCOMPARE_LT(picker->minimumSizeHint().width(), 200);
        QCOMPARE_LT(column.minimumSizeHint().width(), 250);
        // At its minimum size the column must still contain the picker's right edge.
        column.resize(column.minimumSizeHint());
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QTRY_VERIFY(picker->geometry().right() < column.width());
        // The list is as wide as the longest name.
        picker->showPopup();
        QTRY_VERIFY(picker->view()->isVisible());
        QCOMPARE_GE(picker->view()->viewport()->width(),
                    picker->view()->fontMetrics().horizontalAdvance(longName));
        picker->hidePopup();
        // With the 180-pixel cap the picker can never grow to asked, so the widening check applies
        // only to the contents policy.
        if (!toContents)
            return;
        // Where there is room it shows the name whole.
        column.resize(asked + 40, 40);
        QTRY_COMPARE_GE(picker->width(), asked);
    }

    // Names of a festival's long titles show whole in the open list, its window as wide as the
    // longest needs, up to the screen's width; past it the window takes the screen's width.
    void pickerListShowsLongNamesWhole_data()
    {
        // The lengths run from about one name's width to well past the screen.
        QTest::addColumn<int>("length");
        QTest::newRow("83 characters") << 83;
        QTest::newRow("140 characters") << 140;
        QTest::newRow("210 characters") << 210;
        QTest::newRow("wider than the screen") << 600;
    }
    void pickerListShowsLongNamesWhole()
    {
        QFETCH(int, length);
        const QString words = QStringLiteral("Northern Lights Festival, Main Stage Headline "
                                             "Evening With Special Guests And Orchestra; ");
        // The repeated sentence runs to 890 characters, enough for each length; longer is 7
        // characters shorter, so longest sets the width, e.g. 83 and 76 characters.
        const QString longest = words.repeated(10).left(length);
        const QString longer = words.repeated(10).left(length - 7);
        WorkflowModel model(QStringLiteral("message"));
        QWidget column;
        auto *row = new QHBoxLayout(&column);
        auto *picker = new BoundComboBox(&model, QStringLiteral("eventId"), &column);
        picker->setMaximumWidth(240);
        picker->setOptions({{QStringLiteral("No event"), JSONValue()},
                            {longer, JSONValue(1)},
                            {QStringLiteral("Oslo"), JSONValue(2)},
                            {longest, JSONValue(3)}});
        row->addWidget(picker);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        // The items keep their full labels; the closed box elides only when drawn.
        for (int i : {1, 3})
            QCOMPARE(picker->itemText(i), picker->options().at(i).label);
        picker->showPopup();
        QWidget *popup = picker->view()->window();
        QTRY_VERIFY(popup->isVisible());
        // If the longest name plus 40 pixels fits the available screen width, the list and its
        // window must be at least as wide as the name; otherwise the window must be within 2
        // pixels of the screen's width. In both cases it never exceeds the screen.
        const int screen = picker->screen()->availableGeometry().width();
        const int needs = picker->view()->fontMetrics().horizontalAdvance(longest);
        QCOMPARE_LE(popup->width(), screen);
        if (needs + 40 < screen) {
            QCOMPARE_GE(picker->view()->viewport()->width(), needs);
            QCOMPARE_GE(popup->width(), needs);
        } else {
            QCOMPARE_GE(popup->width(), screen - 2);
        }
        picker->hidePopup();
    }

    // The string "1" counts as checked; a click writes a real false, and a later number 1 checks
    // the box again.
    void boundCheckBoxWritesAndFollowsTheFlag()
    {
        WorkflowModel model(QStringLiteral("member"));
        model.set(QStringLiteral("paid"), JSONValue("1"));
        BoundCheckBox box(QStringLiteral("Paid"), &model, QStringLiteral("paid"));
        QVERIFY(box.isChecked());
        box.show();
        QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
        QCOMPARE(model.state().at(QStringLiteral("paid")), JSONValue(false));
        model.set(QStringLiteral("paid"), JSONValue(1));
        QVERIFY(box.isChecked());
    }

    // The reply lists one record with an id, one without, and one entry that is not a record, so
    // exactly two rows are expected. on answers every request, so the lists stay the same after
    // each revoke.
    void aiKeysPanelLoadsOnAppearanceAndShowsKeys()
    {
        SignedInStore s;
        s.transport->on(
            "POST", keysPath,
            ScriptedTransport::json(
                obj({{"state", obj({})},
                     {"data", obj({{"endpoint", "https://tolvan.test/mcp"},
                                   {"keys", JSONValue(JSONValue::Array{
                                                obj({{"id", 12}, {"name", "Office"}}),
                                                obj({{"name", "Old"}}), "not a record"})}})}})));
        WorkflowPanel panel(s.store.get(), QStringLiteral("ai-keys"),
                            QStringLiteral("AI Assistant Keys"));
        auto *header = panel.findChild<SectionHeader *>();
        QCOMPARE(header->title(), QStringLiteral("AI Assistant Keys"));
        QCOMPARE(
            header->subtitle(),
            QStringLiteral("Scoped, read-only access to the selected crew for your assistants."));
        // Building the panel sends nothing; the first load waits for the panel to be shown.
        QCOMPARE(s.transport->count("POST", keysPath), 0);

        panel.show();
        QTRY_COMPARE(s.transport->count("POST", keysPath), 1);
        QTRY_VERIFY(panel.model()->loaded());
        // The load request carries no "action" key, unlike the revoke and create requests that
        // follow.
        QVERIFY(!s.transport->last().json().contains(QStringLiteral("action")));
        QCOMPARE(keyRowNames(panel), (QStringList{"Office", "Old"}));
        auto *endpoint = panel.findChild<QWidget *>(QStringLiteral("endpointRow"));
        QVERIFY(endpoint->isVisibleTo(&panel));
        QVERIFY(endpoint->findChildren<QLabel *>().last()->text() == "https://tolvan.test/mcp");
        QVERIFY(!panel.findChild<QGroupBox *>(QStringLiteral("plainKey"))->isVisibleTo(&panel));
        // The key panel shows rows and buttons instead of a tree view of the data.
        QVERIFY(panel.findChildren<ValueTreeView *>().isEmpty());

        // Revoke sends the record's id, 0 when it has none; there is no confirmation.
        // New rows are shown from the event loop.
        QTRY_COMPARE(visibleButtons(panel, QStringLiteral("revokeKey")).size(), 2);
        // Buttons are looked up again after waiting, since the rows are rebuilt from the event
        // loop.
        auto revokes = visibleButtons(panel, QStringLiteral("revokeKey"));
        QTest::mouseClick(revokes[0], Qt::LeftButton);
        QTRY_COMPARE(s.transport->count("POST", keysPath), 2);
        QTRY_VERIFY(!panel.model()->busy());
        QCOMPARE(s.transport->last().json()[QStringLiteral("action")], JSONValue("revoke"));
        QCOMPARE(s.transport->last().json()[QStringLiteral("args")],
                 JSONValue(JSONValue::Array{12}));
        // The rows are rebuilt after the first revoke's reply, so the earlier pointers are read
        // again; the second button belongs to "Old", which has no id and sends 0.
        revokes = visibleButtons(panel, QStringLiteral("revokeKey"));
        QTest::mouseClick(revokes[1], Qt::LeftButton);
        QTRY_COMPARE(s.transport->count("POST", keysPath), 3);
        QCOMPARE(s.transport->last().json()[QStringLiteral("args")],
                 JSONValue(JSONValue::Array{0}));
        QTRY_COMPARE(s.store->savedNotice(), std::optional<QString>("Updated in Tolvan"));
    }

    // The first reply's state has no "name", which leaves the button usable; an empty name
    // disables it and typing enables it again.
    void createKeyFollowsTheNameAndSendsIt()
    {
        SignedInStore s;
        s.transport->once("POST", keysPath,
                          ScriptedTransport::json(obj({{"state", obj({})}, {"data", obj({})}})));
        WorkflowPanel panel(s.store.get(), QStringLiteral("ai-keys"),
                            QStringLiteral("AI Assistant Keys"));
        panel.show();
        QTRY_VERIFY(panel.model()->loaded());
        auto *create = panel.findChild<QPushButton *>(QStringLiteral("createKey"));
        auto *name = panel.findChild<BoundLineEdit *>(QStringLiteral("keyName"));
        // No "name" yet displays as "—": the button is usable.
        QVERIFY(create->isEnabled());
        panel.model()->setText(QStringLiteral("name"), QString());
        QVERIFY(!create->isEnabled());

        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Advance bot"));
        QVERIFY(create->isEnabled());

        // This reply empties the name and brings the one-time key and a "said" text, with a new
        // list in data.
        s.transport->once(
            "POST", keysPath,
            ScriptedTransport::json(
                obj({{"state", obj({{"name", ""}, {"plain", "tok_123"}, {"said", "Created."}})},
                     {"data", obj({{"keys", JSONValue(JSONValue::Array{
                                                obj({{"id", 5}, {"name", "Advance bot"}})})}})}})));
        QTest::mouseClick(create, Qt::LeftButton);
        QTRY_VERIFY(!panel.model()->busy());
        // The create request carries the action, empty args and the model's state holding the
        // typed name.
        const JSONValue sent = s.transport->requests("POST", keysPath).last().json();
        QCOMPARE(sent[QStringLiteral("action")], JSONValue("create"));
        QCOMPARE(sent[QStringLiteral("args")], JSONValue(JSONValue::Array{}));
        QCOMPARE(sent[QStringLiteral("state")], obj({{"name", "Advance bot"}}));

        // After the reply the key box shows the token, the rows follow the new list, the emptied
        // name disables the button, and "said" reaches the status.
        auto *plain = panel.findChild<QGroupBox *>(QStringLiteral("plainKey"));
        QVERIFY(plain->isVisibleTo(&panel));
        QCOMPARE(plain->title(), QStringLiteral("Copy this key now. It is shown once."));
        QCOMPARE(plain->findChild<QLabel *>()->text(), QStringLiteral("tok_123"));
        QCOMPARE(keyRowNames(panel), QStringList{"Advance bot"});
        QCOMPARE(name->text(), QString());
        QVERIFY(!create->isEnabled());
        QVERIFY(panel.findChild<WorkflowStatus *>()->shownTexts().contains("Created."));
    }

    // The first reply loads one key and the name "Bot"; the second answers the create with a 422
    // carrying a message.
    void aFailedActionShowsItsTextAndKeepsThePage()
    {
        SignedInStore s;
        s.transport->once("POST", keysPath,
                          ScriptedTransport::json(obj(
                              {{"state", obj({{"name", "Bot"}})},
                               {"data", obj({{"keys", JSONValue(JSONValue::Array{obj(
                                                          {{"id", 1}, {"name", "One"}})})}})}})));
        s.transport->once(
            "POST", keysPath,
            ScriptedTransport::json(QByteArray("{\"message\":\"Key limit reached.\"}"), 422));
        WorkflowPanel panel(s.store.get(), QStringLiteral("ai-keys"), QStringLiteral("AI"));
        panel.show();
        QTRY_VERIFY(panel.model()->loaded());
        QTest::mouseClick(panel.findChild<QPushButton *>(QStringLiteral("createKey")),
                          Qt::LeftButton);
        QTRY_VERIFY(panel.model()->error().has_value());
        QTRY_VERIFY(!panel.model()->busy());
        // Only the error text is shown, and the rows and the typed name stay from the loaded page.
        QCOMPARE(panel.findChild<WorkflowStatus *>()->shownTexts(),
                 QStringList{"Key limit reached."});
        QCOMPARE(keyRowNames(panel), QStringList{"One"});
        QCOMPARE(panel.findChild<BoundLineEdit *>()->text(), QStringLiteral("Bot"));
    }

    // Through the real store in preview mode: the canned keys are listed, and creating one is
    // refused in place with the preview's own message.
    void aiKeysPanelInPreviewListsCannedKeysAndRefusesCreate()
    {
        // A preview store built from the source tree's resources, with no transport scripted;
        // restore still runs before the panel uses it.
        Fixtures::useSourceResources();
        OploStore::Options options;
        options.preview = true;
        OploStore store(std::move(options));
        awaitSync(store.restore());
        WorkflowPanel panel(&store, QStringLiteral("ai-keys"), QStringLiteral("AI Assistant Keys"));
        panel.show();
        QTRY_VERIFY(panel.model()->loaded());
        QCOMPARE(keyRowNames(panel),
                 (QStringList{"Tour office assistant", "Advance planning assistant"}));
        auto *endpoint = panel.findChild<QWidget *>(QStringLiteral("endpointRow"));
        QVERIFY(endpoint->isVisibleTo(&panel));
        // The address as given (its shown form may break anywhere in the long run).
        auto *address = qobject_cast<PlainLabel *>(endpoint->findChildren<QLabel *>().last());
        QVERIFY(address);
        QCOMPARE(address->source(), QStringLiteral("https://api.tolvan.app/oplo/assistant"));

        auto *name = panel.findChild<BoundLineEdit *>(QStringLiteral("keyName"));
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Laptop"));
        auto *create = panel.findChild<QPushButton *>(QStringLiteral("createKey"));
        QVERIFY(create->isEnabled());
        // In preview the create is refused with a message shown in the status, and the page is
        // left as it was.
        QTest::mouseClick(create, Qt::LeftButton);
        QTRY_VERIFY(!panel.model()->busy());
        QCOMPARE(panel.findChild<WorkflowStatus *>()->shownTexts(),
                 QStringList{"Sign in to use this feature with your Tolvan account."});
        QVERIFY(panel.findChild<WorkflowStatus *>()->isVisibleTo(&panel));
        // The page stays as it was: the typed name, the listed keys, no key to copy.
        QCOMPARE(name->text(), QStringLiteral("Laptop"));
        QCOMPARE(keyRowNames(panel),
                 (QStringList{"Tour office assistant", "Advance planning assistant"}));
        QVERIFY(!panel.findChild<QGroupBox *>(QStringLiteral("plainKey"))->isVisibleTo(&panel));
        // A refused create leaves no saved notice, unlike the revokes in the signed-in test.
        QCOMPARE(store.savedNotice(), std::nullopt);
    }

    // Another kind gets its own subtitle, no key controls and one tree of its data. The labels are
    // only "Gear" and "Yes": true shows as "Yes" and "team_id" adds none.
    void otherKindsShowTheDataAsATree()
    {
        SignedInStore s;
        s.transport->on(
            "POST", QStringLiteral("oplo/workflows/modules"),
            ScriptedTransport::json(
                obj({{"state", obj({})}, {"data", obj({{"gear", true}, {"team_id", 3}})}})));
        WorkflowPanel panel(s.store.get(), QStringLiteral("modules"), QStringLiteral("Modules"));
        QCOMPARE(panel.findChild<SectionHeader *>()->subtitle(),
                 QStringLiteral("Connected to your Tolvan workspace"));
        panel.show();
        QTRY_VERIFY(panel.model()->loaded());
        QVERIFY(!panel.findChild<QPushButton *>(QStringLiteral("createKey")));
        const auto trees = panel.findChildren<ValueTreeView *>();
        QCOMPARE(trees.size(), 1);
        QCOMPARE(trees.first()->value(), obj({{"gear", true}, {"team_id", 3}}));
        QStringList texts;
        for (QLabel *label : trees.first()->findChildren<QLabel *>())
            texts << label->text();
        QCOMPARE(texts, (QStringList{"Gear", "Yes"}));
    }
};

// Returns a new test object on the heap; ownership passes to the caller that runs it.
QObject *makeWorkflowViewsTest()
{
    return new WorkflowViewsTest;
}

#include "test_WorkflowViews.moc"
