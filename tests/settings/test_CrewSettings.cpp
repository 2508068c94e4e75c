/*
 * Drives CrewSettingsView through Qt Test against a scripted transport and checks what the screen
 * sends, shows and keeps. Each test builds a signed-in store, scripts replies for the crew
 * endpoint and the workflow endpoints (groups, modules, emergency), shows the view, then presses
 * buttons or types keys with QTest. It checks request bodies, widget state, focus and layout
 * geometry. Held replies park a request so the test can act while it runs, and releaseAll delivers
 * it. Rows are rebuilt from the event loop after a reply, so most checks wait with QTRY_* or qWait
 * before reading the widgets.
 */
#include "SettingsFixture.h"
#include "settings/views/CrewSettingsView.h"
#include "store/WorkflowModel.h"
#include "ui/BoundTextEdit.h"
#include "ui/BusySpinner.h"
#include "ui/ConfirmationDialog.h"
#include "ui/FocusRing.h"
#include "ui/SectionHeader.h"
#include "ui/SegmentedPicker.h"
#include "ui/WorkflowStatus.h"
#include "ui/WrappingCheckBox.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

// The crew reply most tests share. can_manage is the text "1" and is_owner is false, so management
// actions show but owner-only ones do not. The second role has no key, and the tests expect it to
// be sent as "crewmember" or null. Member 42 and invitation 5 are the ids the expected action
// bodies carry. Member 7 has the exact role "owner", so it gets no role menu.
const char *crewReply = R"({
    "crew": {"id": 3, "name": "Night Shift"},
    "can_manage": "1",
    "is_owner": false,
    "roles": [{"key": "admin", "name": "Administrator"}, {"name": "Keyless"}],
    "members": [{"id": 7, "name": "Robin", "email": "robin@example.com", "role": "owner"},
                {"id": 42, "name": "Sam", "email": "sam@example.com", "role": "crewmember"}],
    "invitations": [{"id": 5, "email": "new@example.com"}],
    "billing_url": ""
})";

// Fixture for a crew screen that has already loaded. It holds the signed-in store and the view,
// plus helpers that open workflow tabs and collect the crew action bodies sent.
struct Screen {
    // Declared before view, so C++ destroys the view first while the store and its transport still
    // exist.
    SignedInStore s;
    std::unique_ptr<CrewSettingsView> view;

    // Defaults to crewReply; a test passes another reply to get other flags or an owner.
    explicit Screen(const char *reply = crewReply)
    {
        // GET and POST answer with the same reply, so every crew action gets back the crew as it
        // was first read, unless a test scripts a different POST.
        s.transport->on("GET", QStringLiteral("oplo/crew"), ScriptedTransport::json(json(reply)));
        s.transport->on("POST", QStringLiteral("oplo/crew"), ScriptedTransport::json(json(reply)));
        view = std::make_unique<CrewSettingsView>(s.store.get());
        view->resize(1000, 800);
        view->show();
        // A null data() means the GET reply has not been taken in yet. Nothing below may look for
        // reply-dependent buttons before this.
        QTRY_VERIFY(!view->data().isNull());
        QTest::qWait(10); // rows made for the reply are shown from the event loop
    }
    // Opens a workflow tab in the active window and waits for its first reply to show.
    bool openActive(const char *tab)
    {
        // The window must be active: QApplication::focusWidget and Tab focus reasons only apply to
        // the active window, and the focus tests read them.
        view->activateWindow();
        // Returns false rather than using QVERIFY, because QVERIFY returns from the enclosing
        // function and needs it to return void; callers wrap the call in QVERIFY.
        if (!QTest::qWaitForWindowActive(view.get()))
            return false;
        // The tab's model sends its first workflow request when the tab opens. The reply must
        // already be scripted with once before this call.
        view->setTab(QString::fromUtf8(tab));
        // loaded() turns true once the first reply has been applied to the fresh model the tab
        // made.
        if (!QTest::qWaitFor([this] { return view->model()->loaded(); }))
            return false;
        QTest::qWait(10); // rows made for the reply are shown from the event loop
        return true;
    }
    // Opens Groups at the smallest window with one group and members 7, 8, ... of `names`.
    bool openGroupsWith(const QStringList &names)
    {
        // Ids start at 7, so three names give members 7, 8 and 9. Their switches are named
        // "member-7" to "member-9".
        QJsonArray members;
        for (qsizetype i = 0; i < names.size(); ++i)
            members.append(QJsonObject{{"id", 7 + int(i)}, {"name", names[i]}});
        // Group 1 has no users, so every member switch starts unchecked. canEdit true makes the
        // switches interactive.
        const QJsonObject data{
            {"canEdit", true},
            {"groups", QJsonArray{QJsonObject{{"id", 1}, {"users", QJsonArray()}}}},
            {"members", members}};
        // The workflow reply puts the payload under "data"; no "state" is sent, so group names
        // stay empty.
        const QByteArray reply = QJsonDocument(QJsonObject{{"data", data}}).toJson();
        s.transport->once("POST", QStringLiteral("oplo/workflows/groups"),
                          ScriptedTransport::json(json(reply.constData())));
        // The smallest window the layout tests check; openActive switches the tab only after this
        // resize.
        view->resize(980, 660);
        return openActive("groups");
    }
    // Every body POSTed to the crew endpoint, in order. Tests compare the count to tell whether a
    // press reached the server, e.g. 0 while a confirmation is still open.
    QList<JSONValue> crewBodies() const
    {
        QList<JSONValue> bodies;
        for (const auto &request : s.transport->requests("POST", QStringLiteral("oplo/crew")))
            bodies << request.json();
        return bodies;
    }
};

// The dialog appears from the event loop after the press, so it is waited for; pressing its
// confirm button is what lets the guarded action send.
void confirm(ConfirmationSlot *slot)
{
    // Fails the calling test if no dialog shows within QTRY's timeout.
    QTRY_VERIFY(slot->dialog());
    QTest::mouseClick(slot->dialog()->confirmButton(), Qt::LeftButton);
}

// The shown contact row whose name field reads `name`.
QWidget *contactRow(QWidget *view, const QString &name)
{
    // Hidden rows can linger after a reply, so only rows visible to the view count. The first line
    // edit of a row is its name field. Returns the first match, or nullptr when no shown row has
    // that name.
    for (QWidget *row : view->findChildren<QWidget *>(QStringLiteral("emergencyContact")))
        if (row->isVisibleTo(view) && row->findChild<QLineEdit *>()->text() == name)
            return row;
    return nullptr;
}

// A crew settings screen opened on its Emergency Card tab, null when it never loaded.
std::unique_ptr<CrewSettingsView> openEmergencyCard(OploStore *store)
{
    // Unlike Screen, this takes any store, so a test can open the card before and after signing in
    // again on the same store.
    auto view = std::make_unique<CrewSettingsView>(store);
    view->resize(1000, 800);
    view->show();
    // Switched before waiting so the emergency model is the one whose loaded() is polled.
    view->setTab("emergency");
    // Returns null instead of failing, because QVERIFY cannot be used in a function returning a
    // pointer; callers QVERIFY the result.
    if (!QTest::qWaitFor([&view] { return view->model()->loaded(); }))
        return nullptr;
    QTest::qWait(10);
    return view;
}

// Types at the end of the field, as a user who clicked into it.
void typeAtEnd(QLineEdit *field, const QString &text)
{
    // Focus first so the key events reach the field as they would after a click.
    field->setFocus();
    // End moves the cursor past the current value, so the text appends: "555 2" with " ext 12"
    // typed becomes "555 2 ext 12".
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, text);
}

} // namespace

// Each private slot is a test case; a slot ending in _data supplies the rows for the slot of the
// same name, which QFETCH reads.
class CrewSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // Pairs each user step with the exact JSON body the crew endpoint must receive for it,
    // compared as decoded values.
    void actionBodies_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("body");
        // The rename body carries the new name typed into the field.
        QTest::newRow("rename") << "rename" << R"({"action":"rename","name":"Day Shift"})";
        QTest::newRow("invite") << "invite"
                                << R"({"action":"invite","email":"a@b.c","role":"admin"})";
        QTest::newRow("add") << "add" << R"({"action":"add","email":"a@b.c","role":"crewmember"})";
        // Member 42's menu offers the roles in reply order; picking the second, keyless role sends
        // role null.
        QTest::newRow("keyless role") << "role" << R"({"action":"role","memberId":42,"role":null})";
        QTest::newRow("remove") << "remove" << R"({"action":"remove","memberId":42})";
        // Leaving sends memberId null rather than the user's own id.
        QTest::newRow("leave") << "leave" << R"({"action":"leave","memberId":null})";
        QTest::newRow("cancel invitation")
            << "cancel" << R"({"action":"cancel-invitation","invitationId":5})";
        QTest::newRow("create") << "create" << R"({"action":"create","name":"Day Shift"})";
        // The typed password goes out as current_password, spaces included.
        QTest::newRow("delete") << "delete" << R"({"action":"delete","current_password":"pw 1"})";
    }
    // Each row starts from a fresh Screen, so exactly one crew body must be sent for the step, and
    // the email field must be empty afterwards.
    void actionBodies()
    {
        QFETCH(QString, step);
        QFETCH(QString, body);
        // A new Screen per row, so bodies from earlier rows never count here.
        Screen screen;
        CrewSettingsView *view = screen.view.get();
        if (step == "rename" || step == "create") {
            // The two name fields are one value.
            if (step == "create")
                buttonNamed(view, "Create another crew")->click();
            // selectAll first so "Day Shift" replaces "Night Shift" instead of being appended to
            // it.
            QLineEdit *field = step == "rename" ? view->nameField() : view->newCrewNameField();
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("Day Shift"));
            QCOMPARE((step == "rename" ? view->newCrewNameField() : view->nameField())->text(),
                     QStringLiteral("Day Shift"));
            // The button matches the field typed into, so each row sends its own action.
            buttonNamed(view, step == "rename" ? "Rename Crew" : "Create Crew")->click();
        } else if (step == "invite" || step == "add") {
            // The same email goes into both invite and add bodies; only the role and action
            // differ.
            QTest::keyClicks(view->emailField(), QStringLiteral("a@b.c"));
            // The first combo box in the view is taken as the role picker for the new email.
            auto *role = view->findChild<QComboBox *>();
            if (step == "invite") {
                // setCurrentIndex does not emit activated, which Qt only sends on user choice, so
                // it is emitted by hand for the view to take the role.
                role->setCurrentIndex(0);
                emit role->activated(0);
            } else {
                // Index 1 is the role without a key, and the add body expects it as "crewmember".
                role->setCurrentIndex(1); // a role without key is offered as "crewmember"
                emit role->activated(1);
            }
            buttonNamed(view, step == "invite" ? "Invite by Email" : "Add Existing Account")
                ->click();
        } else if (step == "role") {
            // Member rows give their role menu an accessible name with the member's name, which is
            // how member 42's menu is found.
            QToolButton *menuButton = nullptr;
            for (auto *b : view->findChildren<QToolButton *>())
                if (b->accessibleName() == QStringLiteral("Role of Sam"))
                    menuButton = b;
            // Fails here if member 42 got no menu; its text must show its current role
            // capitalized.
            QVERIFY(menuButton);
            QCOMPARE(menuButton->text(), QStringLiteral("Crewmember"));
            // Triggering the second action chooses the keyless role; the body expects role null.
            menuButton->menu()->actions().at(1)->trigger();
        } else if (step == "remove") {
            // Removal asks first: the dialog title names the member, and nothing may be sent until
            // the dialog is confirmed.
            buttonNamed(view, "Remove…")->click();
            QCOMPARE(view->confirmation()->dialog()->windowTitle(), QStringLiteral("Remove Sam"));
            QVERIFY(screen.crewBodies().isEmpty());
            confirm(view->confirmation());
        } else if (step == "leave") {
            buttonNamed(view, "Leave Crew…")->click();
            confirm(view->confirmation());
        } else if (step == "cancel") {
            buttonNamed(view, "Cancel Invitation")->click();
        } else if (step == "delete") {
            // crewReply has is_owner false, so the delete button must be absent; the sheet is
            // opened directly to test its body.
            QVERIFY(!buttonNamed(view, "Delete Crew…")); // not the owner
            // Opening the sheet directly checks the body the sheet sends, separate from who may
            // see the button.
            view->openDeletionSheet();
            QDialog *sheet = view->deletionSheet();
            QVERIFY(sheet);
            QTest::keyClicks(sheet->findChild<QLineEdit *>(), QStringLiteral("pw 1"));
            buttonNamed(sheet, "Delete Crew")->click();
            // After a successful request the sheet closes and the view forgets the password it
            // held.
            QTRY_VERIFY(!view->deletionSheet());
            QCOMPARE(view->crewPassword(), QString());
        }
        // QTRY because sending happens from the event loop; exactly one body proves no step sent
        // twice.
        QTRY_COMPARE(screen.crewBodies().size(), 1);
        // Compared after decoding, so key order and spacing in the expected text do not matter.
        QCOMPARE(screen.crewBodies().first(), JSONValue::decode(body.toUtf8()));
        QTRY_VERIFY(!view->isActing());
        QCOMPARE(view->emailField()->text(), QString()); // emptied after every success
    }

    // Managers see role menus, except on a member whose role is exactly "owner".
    void ownerRowAndFlags()
    {
        // Exactly one role menu is expected: member 42 gets one, member 7 with role "owner" does
        // not.
        Screen screen;
        CrewSettingsView *view = screen.view.get();
        // Removal is offered to a manager; owner-only deletion is not, but leaving is.
        QCOMPARE(buttonNamed(view, "Remove…") != nullptr, true);
        // Counts the role menus by the accessible-name prefix every member menu carries.
        int menus = 0;
        for (auto *b : view->findChildren<QToolButton *>())
            menus += b->accessibleName().startsWith(QStringLiteral("Role of ")) ? 1 : 0;
        QCOMPARE(menus, 1);
        QVERIFY(!buttonNamed(view, "Delete Crew…"));
        QVERIFY(buttonNamed(view, "Leave Crew…"));

        // "true" as text is no flag: nothing to manage, no menus.
        Screen plain(R"({"can_manage": "true", "is_owner": 1, "crew": {"personal_team": true},
                         "members": [{"id": 1, "name": "A", "role": "Owner"}]})");
        // With can_manage as the text "true", a personal_team crew and role "Owner", the test
        // expects none of rename, delete or leave to be offered.
        QVERIFY(!buttonNamed(plain.view.get(), "Rename Crew"));
        QVERIFY(!buttonNamed(plain.view.get(), "Delete Crew…"));
        QVERIFY(!buttonNamed(plain.view.get(), "Leave Crew…"));
    }

    // While the crew is read the screen turns its busy sign and offers nothing that depends on
    // the reply: "Leave Crew…" would be a guess that the user is not the owner.
    void theCrewReadShowsItsWaitAndNoGuess()
    {
        // Builds its own store, because Screen waits for the reply this test holds back.
        SignedInStore s;
        // held() parks the GET so the test can look at the screen before any reply exists.
        s.transport->on("GET", QStringLiteral("oplo/crew"),
                        ScriptedTransport::json(json(crewReply)).held());
        CrewSettingsView view(s.store.get());
        view.resize(1000, 800);
        view.show();
        // Waits until the GET has really been parked, so the checks below see the waiting state.
        QVERIFY(s.transport->waitForHeld(1));
        // True when any BusySpinner under the view is visible relative to it. isVisibleTo works
        // even before the window is exposed.
        const auto spinning = [&view] {
            const auto spinners = view.findChildren<BusySpinner *>();
            return std::any_of(spinners.begin(), spinners.end(),
                               [&view](BusySpinner *sign) { return sign->isVisibleTo(&view); });
        };
        // While the read is held, the busy sign shows and leaving is not offered.
        QTRY_VERIFY(spinning());
        QVERIFY(!buttonNamed(&view, "Leave Crew…"));
        // Delivers the held reply; data() turns non-null, the spinner goes and leaving appears.
        s.transport->releaseAll();
        QTRY_VERIFY(!view.data().isNull());
        QVERIFY(!spinning());
        // Leaving shows only after the reply says is_owner is false.
        QVERIFY(buttonNamed(&view, "Leave Crew…")); // "is_owner": false
    }

    // The page's column, top to bottom: the header, the picker, then the error, each clear of
    // the next.
    void errorComesAfterThePicker()
    {
        // A 500 on the crew read must surface as text in the "crewError" label.
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("oplo/crew"), ScriptedTransport::status(500));
        CrewSettingsView view(s.store.get());
        view.resize(1000, 800);
        view.show();
        // Fails if no label has that object name.
        auto *error = view.findChild<QLabel *>(QStringLiteral("crewError"));
        QTRY_VERIFY(error->isVisible() && !error->text().isEmpty());
        // Extra turns of the event loop let the layout place the label after it became visible.
        QTest::qWait(20);
        // Top-to-bottom order expected in the page column.
        const QList<QWidget *> column{view.findChild<SectionHeader *>(),
                                      view.findChild<SegmentedPicker *>(), error};
        for (qsizetype i = 1; i < column.size(); ++i) {
            // mapTo of (0, height) gives the y just below a widget, so touching is allowed but
            // overlap fails. A header ending at y 60 lets the picker start at 60 or lower down.
            const int above = column[i - 1]->mapTo(&view, QPoint(0, column[i - 1]->height())).y();
            // The message is the index of the later widget in the failing pair: 1 for the picker,
            // 2 for the error.
            QVERIFY2(above <= column[i]->mapTo(&view, QPoint()).y(),
                     qPrintable(QString::number(i)));
        }
    }

    // The segments follow their "Settings" label at the leading edge, in a narrow and a wide
    // detail pane alike.
    void pickerSitsBesideItsLabel_data()
    {
        // The width the view is resized to, standing for the detail pane of each window size in
        // the row name.
        QTest::addColumn<int>("width");
        QTest::newRow("980 window") << 700;
        QTest::newRow("1250 window") << 1000;
    }
    // The gap is measured from the end of the drawn label text, not its box, and must be between 1
    // and 24 px.
    void pickerSitsBesideItsLabel()
    {
        // The view is resized after the Screen has loaded, so the layout has to re-place the
        // picker.
        QFETCH(int, width);
        Screen screen;
        screen.view->resize(width, 700);
        auto *picker = screen.view->findChild<SegmentedPicker *>();
        QLabel *label = nullptr;
        for (auto *candidate : screen.view->findChildren<QLabel *>())
            if (candidate->text() == QStringLiteral("Settings"))
                label = candidate;
        QVERIFY(label && picker);
        QTRY_VERIFY(picker->isVisible() && picker->width() > 0);
        // Label x plus the advance of "Settings" gives where the text ends. For a label at x 20
        // with 58 px of text, textEnd is 78 and the picker must start between 79 and 102.
        const int textEnd = label->mapTo(screen.view.get(), QPoint()).x() +
                            label->fontMetrics().horizontalAdvance(label->text());
        // The picker's left edge in view coordinates, comparable with textEnd.
        const int pickerStart = picker->mapTo(screen.view.get(), QPoint()).x();
        // The gap is printed on failure to show how far off the layout is.
        QVERIFY2(pickerStart > textEnd && pickerStart - textEnd <= 24,
                 qPrintable(QStringLiteral("gap %1").arg(pickerStart - textEnd)));
    }

    // A second press while a crew action runs sends nothing; "create" then refreshes.
    void oneCrewActionAtATime()
    {
        // A held POST keeps the first create running while the second attempt is made.
        Screen screen;
        // Replaces the POST answer Screen set, so the create below stays in flight.
        screen.s.transport->on("POST", QStringLiteral("oplo/crew"),
                               ScriptedTransport::json(json(crewReply)).held());
        CrewSettingsView *view = screen.view.get();
        buttonNamed(view, "Create another crew")->click();
        QAbstractButton *create = buttonNamed(view, "Create Crew");
        // The first press starts the action; the view must report acting and disable the pressed
        // button.
        create->click();
        QVERIFY(view->isActing());
        QVERIFY(!create->isEnabled());
        // Calls act directly, past the disabled button; invokeMethod with the default connection
        // runs it at once on this thread.
        QMetaObject::invokeMethod(view, [view] { view->act("create", {}); });
        // Gives a second request, if one were made, time to reach the transport.
        QTest::qWait(20);
        // Still one POST: act refuses while another crew action runs.
        QCOMPARE(screen.s.transport->count("POST", QStringLiteral("oplo/crew")), 1);
        screen.s.transport->releaseAll();
        QTRY_VERIFY(!view->isActing());
        // A finished create triggers exactly one reload of the user's teams.
        QCOMPARE(screen.s.transport->count("GET", QStringLiteral("list-user-teams")), 1);
        QVERIFY(create->isEnabled());
    }

    // While one crew action runs every other one is disabled, so a confirmation can never be
    // refused unseen; the focus waits in the screen and comes back to the pressed button.
    void crewActionsLockTogether()
    {
        // The POST is held so every check below sees the action in flight.
        Screen screen;
        screen.s.transport->on("POST", QStringLiteral("oplo/crew"),
                               ScriptedTransport::json(json(crewReply)).held());
        CrewSettingsView *view = screen.view.get();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        QAbstractButton *rename = buttonNamed(view, "Rename Crew");
        rename->setFocus();
        // Space on the focused button, as a keyboard user presses it, so focus handling is
        // exercised.
        QTest::keyClick(rename, Qt::Key_Space);
        QVERIFY(view->isActing());
        // Every crew action button must be disabled while one runs, including the one just
        // pressed.
        for (const char *other : {"Remove…", "Leave Crew…", "Cancel Invitation", "Invite by Email",
                                  "Add Existing Account", "Rename Crew"})
            QVERIFY2(!buttonNamed(view, other)->isEnabled(), other);
        // Role menus lock with the buttons.
        for (auto *menu : view->findChildren<QToolButton *>())
            if (menu->accessibleName().startsWith(QStringLiteral("Role of ")))
                QVERIFY(!menu->isEnabled());
        // Disabling the pressed button must not push focus out of the view.
        QWidget *held = view->focusWidget();
        QVERIFY(held && (held == view || view->isAncestorOf(held)));

        // Confirms the POST is parked before releasing it.
        QVERIFY(screen.s.transport->waitForHeld(1));
        screen.s.transport->releaseAll();
        QTRY_VERIFY(!view->isActing());
        // The member rows are made again for the reply; they show from the event loop.
        QTRY_VERIFY(buttonNamed(view, "Remove…") && buttonNamed(view, "Remove…")->isEnabled());
        // After the reply rebuilds the rows, focus returns to the button that started the action.
        QCOMPARE(view->focusWidget(), static_cast<QWidget *>(rename));
        QCOMPARE(screen.crewBodies().size(), 1);
    }

    // A member's role menu and "Remove…" stand apart, not frame against frame.
    void roleMenuAndRemoveStandApart()
    {
        // Checks every member row that has both a role menu and a remove button as direct
        // children.
        Screen screen;
        CrewSettingsView *view = screen.view.get();
        // Lets the rows made for the reply be laid out before their x positions are read.
        QTest::qWait(20);
        int rows = 0;
        // Scans every widget; only member rows hold both named controls directly.
        for (QWidget *row : view->findChildren<QWidget *>()) {
            // Direct children only, so a container above a row does not match the row's own
            // controls.
            auto *menu = row->findChild<QToolButton *>(QStringLiteral("memberRole"),
                                                       Qt::FindDirectChildrenOnly);
            auto *remove = row->findChild<QPushButton *>(QStringLiteral("memberRemove"),
                                                         Qt::FindDirectChildrenOnly);
            // Rows without a menu, such as the owner's, are skipped.
            if (!menu || !remove || !row->isVisible())
                continue;
            ++rows;
            // At least 8 px between the menu's right edge and the remove button. A menu at x 300
            // and 120 wide needs remove at x 428 or more. The actual gap is printed on failure.
            QVERIFY2(remove->x() - (menu->x() + menu->width()) >= 8,
                     qPrintable(QString::number(remove->x() - (menu->x() + menu->width()))));
        }
        // Guards against the loop passing without checking any row.
        QVERIFY(rows > 0);
    }

    // A reply that puts a new member before the one whose "Remove…" holds the focus keeps
    // that member's row and its focus; a member that leaves hands the focus to the next row.
    void aReplyKeepsTheFocusedMemberRow()
    {
        // Tracks one member row across two replies by widget identity, not position.
        Screen screen;
        CrewSettingsView *view = screen.view.get();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        // Finds a visible row by its memberId property and returns its remove button, or nullptr.
        const auto removeOf = [view](qint64 id) -> QWidget * {
            for (QWidget *row : view->findChildren<QWidget *>())
                if (row->property("memberId").toLongLong() == id && row->isVisible())
                    return row->findChild<QPushButton *>(QStringLiteral("memberRemove"));
            return nullptr;
        };
        // Member 42's remove button, the widget whose identity and focus must survive the next
        // reply.
        QWidget *sam = removeOf(42);
        QVERIFY(sam);
        // TabFocusReason, as a keyboard user would arrive on the button.
        sam->setFocus(Qt::TabFocusReason);
        // Member 40 comes before 42 and 43 after, and 42's role changes to admin, so the row keeps
        // its widget only if rows are matched by id.
        const char *grown = R"({
            "crew": {"id": 3, "name": "Night Shift"}, "can_manage": "1", "is_owner": false,
            "roles": [{"key": "admin", "name": "Administrator"}],
            "members": [{"id": 7, "name": "Robin", "email": "robin@example.com", "role": "owner"},
                        {"id": 40, "name": "Alex", "email": "alex@example.com", "role": "crewmember"},
                        {"id": 42, "name": "Sam", "email": "sam@example.com", "role": "admin"},
                        {"id": 43, "name": "Kim", "email": "kim@example.com", "role": "crewmember"}],
            "invitations": [], "billing_url": ""})";
        // Held so the reply lands only after the focus is set and the action is pending.
        screen.s.transport->on("POST", QStringLiteral("oplo/crew"),
                               ScriptedTransport::json(json(grown)).held());
        // Runs rename through act so the reply is applied as any action reply.
        QMetaObject::invokeMethod(view, [view] { view->act("rename", {}); });
        QVERIFY(screen.s.transport->waitForHeld(1));
        screen.s.transport->releaseAll();
        QTRY_VERIFY(!view->isActing());
        QTest::qWait(10);
        // Same pointer: the row was updated, not rebuilt.
        QCOMPARE(removeOf(42), sam); // the same row, updated in place
        QCOMPARE(QApplication::focusWidget(), sam);

        // The second reply drops member 42, whose remove button holds the focus.
        const char *shrunk = R"({
            "crew": {"id": 3, "name": "Night Shift"}, "can_manage": "1", "is_owner": false,
            "roles": [{"key": "admin", "name": "Administrator"}],
            "members": [{"id": 7, "name": "Robin", "email": "robin@example.com", "role": "owner"},
                        {"id": 40, "name": "Alex", "email": "alex@example.com", "role": "crewmember"},
                        {"id": 43, "name": "Kim", "email": "kim@example.com", "role": "crewmember"}],
            "invitations": [], "billing_url": ""})";
        // Not held: this reply applies as soon as the event loop turns.
        screen.s.transport->on("POST", QStringLiteral("oplo/crew"),
                               ScriptedTransport::json(json(shrunk)));
        QMetaObject::invokeMethod(view, [view] { view->act("rename", {}); });
        QTRY_VERIFY(!view->isActing());
        QTest::qWait(10);
        // The row that went hands its focus to no other row: the list keeps it, the status says
        // so, and Space presses nothing.
        QWidget *focus = QApplication::focusWidget();
        // Some widget must still have focus after the focused row goes.
        QVERIFY(focus);
        // Focus must not sit in any remaining member's row, or the next key would act on the wrong
        // member.
        for (const qint64 id : {7, 40, 43})
            QVERIFY2(!removeOf(id) || !removeOf(id)->parentWidget()->isAncestorOf(focus),
                     focus->metaObject()->className());
        // The model records a notice saying the focused row went away.
        QVERIFY(!view->model()->notices().isEmpty());
        // Counts the POSTs so far, so the Space press can be shown to add none.
        const qsizetype sent = screen.s.transport->requests("POST", "oplo/crew").size();
        // Space on whatever holds focus must send nothing and open no confirmation.
        QTest::keyClick(focus, Qt::Key_Space);
        QTest::qWait(10);
        QCOMPARE(screen.s.transport->requests("POST", "oplo/crew").size(), sent);
        // No confirmation may be pending from that Space press either.
        QVERIFY(!view->confirmation()->pending());
    }

    // The typed password stays in the sheet until a request has taken it.
    void deletionPasswordWaitsForItsRequest()
    {
        // is_owner true shows the delete action; can_manage here is a JSON boolean.
        Screen screen(R"({"is_owner": true, "can_manage": true, "crew": {"name": "Night Shift"}})");
        // Only the next POST is held, so the rename below stays in flight while the sheet is open.
        screen.s.transport->once("POST", QStringLiteral("oplo/crew"),
                                 ScriptedTransport::json(json(crewReply)).held());
        CrewSettingsView *view = screen.view.get();
        view->openDeletionSheet();
        QPointer<QDialog> sheet = view->deletionSheet();
        QTest::keyClicks(sheet->findChild<QLineEdit *>(), QStringLiteral("pw 1"));
        // act returns true when it starts an action; the rename makes the view busy.
        QVERIFY(view->act("rename", {{"name", "Day Shift"}}));
        QAbstractButton *remove = buttonNamed(sheet, "Delete Crew");
        // While another crew action runs, the sheet's delete button is disabled and a click does
        // nothing.
        QVERIFY(!remove->isEnabled());
        // The click on the disabled button must neither close the sheet nor drop the typed
        // password.
        remove->click();
        QVERIFY(sheet);
        // The view still holds the password typed into the open sheet.
        QCOMPARE(view->crewPassword(), QStringLiteral("pw 1"));

        // Releasing the rename re-enables the sheet's delete button.
        QVERIFY(screen.s.transport->waitForHeld(1));
        screen.s.transport->releaseAll();
        // The button comes back enabled once the rename has finished.
        QTRY_VERIFY(remove->isEnabled());
        remove->click();
        // This click sends the deletion; the sheet closes and the held password is cleared.
        QTRY_VERIFY(!sheet);
        QCOMPARE(view->crewPassword(), QString());
        QTRY_COMPARE(screen.crewBodies().size(), 2);
        // The second body carries the password kept through the wait.
        QCOMPARE(screen.crewBodies().last()["current_password"], JSONValue("pw 1"));
    }

    // Closing the sheet without sending must clear the password and send nothing.
    void deletionPasswordGoesWithAnyDismissal()
    {
        // Owner without can_manage; the delete action is still offered.
        Screen screen(R"({"is_owner": true, "crew": {"name": "Night Shift"}})");
        CrewSettingsView *view = screen.view.get();
        buttonNamed(view, "Delete Crew…")->click();
        QPointer<QDialog> sheet = view->deletionSheet();
        QVERIFY(sheet);
        QVERIFY(buttonNamed(sheet, "Delete Crew"));
        QTest::keyClicks(sheet->findChild<QLineEdit *>(), QStringLiteral("secret"));
        QCOMPARE(view->crewPassword(), QStringLiteral("secret"));
        // Escape rejects the dialog, which must drop the password just as a send does.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!sheet);
        // Cleared as soon as the sheet is gone.
        QCOMPARE(view->crewPassword(), QString());
        buttonNamed(view, "Delete Crew…")->click();
        // Reopening gives an empty field; the old text is not restored.
        QCOMPARE(view->deletionSheet()->findChild<QLineEdit *>()->text(), QString());
        // Nothing was sent by typing or dismissing.
        QVERIFY(screen.crewBodies().isEmpty());
    }

    // Each visit of a workflow tab loads a fresh model; Members sends nothing.
    void tabsLoadFreshModels()
    {
        // Every groups request gets the same empty reply, so both visits load.
        Screen screen;
        screen.s.transport->on("POST", QStringLiteral("oplo/workflows/groups"),
                               ScriptedTransport::json(json(R"({"state": {}, "data": {}})")));
        CrewSettingsView *view = screen.view.get();
        // The first visit makes the first model.
        view->setTab("groups");
        WorkflowModel *first = view->model();
        QTRY_VERIFY(first->loaded());
        // Leaving for the crew tab and coming back must build another model instead of reusing the
        // first.
        view->setTab("crew");
        view->setTab("groups");
        // A new object for the second visit.
        QVERIFY(view->model() != first);
        QTRY_VERIFY(view->model()->loaded());
        // Two loads, one per visit; the first request carries no action.
        QCOMPARE(screen.s.transport->count("POST", QStringLiteral("oplo/workflows/groups")), 2);
        // A missing action compares equal to an empty JSONValue.
        QCOMPARE(screen.s.transport->requests("POST", "oplo/workflows/groups").first().json()["action"],
                 JSONValue());
    }

    // A switch shows the server's answer, not the click.
    void groupSwitchFollowsTheData()
    {
        // The click on the member 8 switch must not check it until the server's reply includes
        // member 8 in group 1.
        Screen screen;
        // Before: group 1 holds member 7 only, so member 8's switch starts unchecked.
        const char *before = R"({"state": {"names": {"1": "Backline"}},
            "data": {"canEdit": true, "colours": ["dark grey"],
                     "groups": [{"id": 1, "users": [{"id": 7}]}],
                     "members": [{"id": 7, "name": "Robin"}, {"id": 8, "name": "Sam & Alex"}]}})";
        // After: member 8 has joined group 1, which the second reply reports.
        const char *after = R"({"state": {"names": {"1": "Backline"}},
            "data": {"canEdit": true, "colours": ["dark grey"],
                     "groups": [{"id": 1, "users": [{"id": 7}, {"id": 8}]}],
                     "members": [{"id": 7, "name": "Robin"}, {"id": 8, "name": "Sam & Alex"}]}})";
        // The first once answers the tab's load; the second, held, answers the switch's request.
        screen.s.transport->once("POST", QStringLiteral("oplo/workflows/groups"),
                                 ScriptedTransport::json(json(before)));
        // Held so the switch can be checked before the server answers.
        screen.s.transport->once("POST", QStringLiteral("oplo/workflows/groups"),
                                 ScriptedTransport::json(json(after)).held());
        CrewSettingsView *view = screen.view.get();
        view->setTab("groups");
        QTRY_VERIFY(view->model()->loaded());
        QTest::qWait(10);
        // Member switches are named "member-" plus the member id.
        auto *sam = view->findChild<QCheckBox *>(QStringLiteral("member-8"));
        QVERIFY(sam);
        auto *name = view->findChild<QLineEdit *>();
        QVERIFY(name);
        QVERIFY(!sam->isChecked());
        // Server names show their "&" and give no mnemonic.
        QCOMPARE(sam->text(), QStringLiteral("Sam && Alex"));
        // Clicking sends a request but leaves the switch as the data says, still unchecked.
        sam->click();
        QVERIFY(!sam->isChecked()); // still the data's answer
        QTRY_COMPARE(screen.s.transport->count("POST", "oplo/workflows/groups"), 2);
        const auto requests = screen.s.transport->requests("POST", "oplo/workflows/groups");
        // The args name group 1 then member 8.
        QCOMPARE(requests.last().json()["args"], json("[1, 8]"));
        screen.s.transport->releaseAll();
        // The reply lists member 8 in group 1, so the switch turns checked.
        QTRY_VERIFY(sam->isChecked());
        // Colour names are capitalized for show and sent as they came.
        QToolButton *colour = nullptr;
        // Finds the colour menu by its button text.
        for (auto *b : view->findChildren<QToolButton *>())
            if (b->text() == QStringLiteral("Colour"))
                colour = b;
        // "dark grey" from the data shows as "Dark Grey".
        QCOMPARE(colour->menu()->actions().first()->text(), QStringLiteral("Dark Grey"));
    }

    // A long name wraps under itself inside its column, whole, and names its switch whole.
    void groupSwitchShowsALongNameWhole()
    {
        // One long name in one group at the smallest window.
        Screen screen;
        const QString name =
            QStringLiteral("Maximiliana Oyelaran-Fitzgerald (monitor engineer, second stage)");
        // A single name gives member 7, the switch checked below.
        QVERIFY(screen.openGroupsWith({name}));
        CrewSettingsView *view = screen.view.get();
        auto *member = view->findChild<WrappingCheckBox *>(QStringLiteral("member-7"));
        QVERIFY(member);
        QCOMPARE(member->title(), name);
        // Screen readers must get the full name, not a shortened one.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(member);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), name);
        QWidget *column = member->parentWidget();
        // The switch stays inside its column.
        QVERIFY(member->geometry().right() <= column->width());
        // The text is wider than the switch, so it must have wrapped.
        QVERIFY(member->fontMetrics().horizontalAdvance(name) > member->width());
        // At least two lines tall, proving the wrapping shows.
        QVERIFY(member->height() >= 2 * member->fontMetrics().height());
    }

    // The focus mark goes around a member's whole switch (box and every line of its name),
    // whole: the switches' column leaves it room at its edges, so nothing of it is cut.
    void groupSwitchIsRingedWhole()
    {
        // Installed before the Screen so the focus overlay exists for every widget the view makes.
        FocusRing::install();
        Screen screen;
        const QString name = QStringLiteral(
            "Maximiliana Oyelaran-Fitzgerald, monitor engineer for the second stage and the "
            "festival's late shows, %1");
        // Three long names give members 7, 8 and 9, each several lines tall.
        QVERIFY(screen.openGroupsWith({name.arg(1), name.arg(2), name.arg(3)}));
        CrewSettingsView *view = screen.view.get();
        // Each switch is checked on its own, because each sits at a different height in the
        // column.
        for (const char *id : {"member-7", "member-8", "member-9"}) {
            auto *member = view->findChild<WrappingCheckBox *>(QLatin1String(id));
            QVERIFY(member);
            // Three lines at least, so the ring has to cover a tall switch.
            QVERIFY2(member->height() >= 3 * member->fontMetrics().height(), id);
            member->setFocus(Qt::TabFocusReason);
            QTest::keyClick(member, Qt::Key_F20); // a key: the user works by keyboard
            // The ring marks the focused switch.
            QTRY_COMPARE(FocusRing::markedWidget(), static_cast<QWidget *>(member));
            auto *overlay = view->findChild<QWidget *>(QStringLiteral("focusRing"));
            QVERIFY(overlay);
            // The switch's rect in view coordinates, which the overlay is compared against.
            const QRect control(member->mapTo(view, QPoint()), member->size());
            // The ring stands FocusRing::room outside each side. A switch at (10,100) sized 200x60
            // with room 3 gives (7,97) sized 206x66.
            const QRect around = control.adjusted(-FocusRing::room, -FocusRing::room,
                                                  FocusRing::room, FocusRing::room);
            QTRY_COMPARE(overlay->geometry(), around);
            QWidget *column = member->parentWidget();
            // The whole ring fits inside the switches' column, so the column leaves room at its
            // edges.
            QVERIFY2(QRect(column->mapTo(view, QPoint()), column->size()).contains(around), id);
        }
    }

    // Every action of the Members tab at an edge of its block or row ("Rename Crew", each
    // "Remove…", "Cancel Invitation", "Leave Crew…") has its focus mark around it, 3 px out,
    // as every other control: its row leaves the room.
    void membersActionsAreRingedAround_data()
    {
        // One row per action label; each row checks every visible button with that label.
        QTest::addColumn<QString>("text");
        // The row name is the button text itself.
        for (const char *text : {"Rename Crew", "Remove…", "Cancel Invitation", "Leave Crew…"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void membersActionsAreRingedAround()
    {
        QFETCH(QString, text);
        // Installed before the Screen so the view's buttons are tracked.
        FocusRing::install();
        Screen screen;
        CrewSettingsView *view = screen.view.get();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        QList<QPushButton *> found;
        // Collects every visible match, so both "Remove…" buttons, when there are several, are
        // checked.
        for (auto *button : view->findChildren<QPushButton *>())
            if (button->text() == text && button->isVisibleTo(view))
                found << button;
        QVERIFY(!found.isEmpty());
        // Each button gets its own ring check.
        for (QPushButton *button : std::as_const(found)) {
            button->setFocus(Qt::TabFocusReason);
            // Focus alone may not mark the button; a key shows the user works by keyboard.
            QTest::keyClick(button, Qt::Key_F20); // a key: the user works by keyboard
            QTRY_COMPARE(FocusRing::markedWidget(), static_cast<QWidget *>(button));
            auto *overlay = view->findChild<QWidget *>(QStringLiteral("focusRing"));
            QVERIFY(overlay);
            const QRect control(button->mapTo(view, QPoint()), button->size());
            // The overlay must sit FocusRing::room outside the button on every side.
            QTRY_COMPARE(overlay->geometry(),
                         control.adjusted(-FocusRing::room, -FocusRing::room, FocusRing::room,
                                          FocusRing::room));
        }
    }

    // A group's switches stand 12 in from its box's edge and 14 under its name row, as the
    // row stands 12 in.
    void groupSwitchesStandAtTheBoxsMargin()
    {
        // Two members give switches member-7 and member-8 in group 1.
        Screen screen;
        QVERIFY(screen.openGroupsWith({QStringLiteral("Robin"), QStringLiteral("Sam")}));
        CrewSettingsView *view = screen.view.get();
        auto *first = view->findChild<WrappingCheckBox *>(QStringLiteral("member-7"));
        QVERIFY(first);
        QWidget *box = view->findChild<QWidget *>(QStringLiteral("group-1"));
        QVERIFY(box);
        // The group's name field, found by its placeholder, marks where the row starts.
        QLineEdit *name = nullptr;
        for (auto *field : box->findChildren<QLineEdit *>())
            if (field->placeholderText() == QStringLiteral("Group name"))
                name = field;
        QVERIFY(name);
        // Read once the box is laid out: its rows settle over a few turns of the event loop.
        const auto belowRow = [&] {
            // The lowest bottom among the box's visible direct children other than the switch
            // column. geometry().bottom() is the last pixel row, so +1 gives the y just below it.
            int rowBottom = 0;
            // Direct children only, so controls inside the switch column do not count.
            for (QWidget *control : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (control->isVisible() &&
                    control->objectName() != QStringLiteral("groupSwitches"))
                    rowBottom = std::max(rowBottom, control->geometry().bottom() + 1);
            // Distance from that row's bottom to the first switch's top.
            return first->mapTo(box, QPoint()).y() - rowBottom;
        };
        // contentsRect excludes the box's frame and margins.
        const QRect inside = box->contentsRect();
        // Both the first switch and the name field stand 12 px inside the contents.
        QTRY_COMPARE(first->mapTo(box, QPoint()).x() - inside.left(), 12);
        QCOMPARE(name->mapTo(box, QPoint()).x() - inside.left(), 12);
        // 14 px between the name row and the switches, read once layout settles.
        QTRY_COMPARE(belowRow(), 14);
    }

    // The Groups tab's first row follows the picker at the page's spacing, with no empty band.
    void groupsFollowThePicker()
    {
        // One group, no members: the new-group field is the tab's first row.
        Screen screen;
        // once serves the tab's first load only.
        screen.s.transport->once("POST", QStringLiteral("oplo/workflows/groups"),
                                 ScriptedTransport::json(json(R"({
            "data": {"canEdit": true, "groups": [{"id": 1, "users": []}], "members": []}})")));
        CrewSettingsView *view = screen.view.get();
        // Resized before opening, so the tab is laid out at this size from the start.
        view->resize(980, 660);
        QVERIFY(screen.openActive("groups"));
        QLineEdit *newGroup = nullptr;
        for (auto *field : view->findChildren<QLineEdit *>())
            if (field->placeholderText() == QStringLiteral("New group") && field->isVisible())
                newGroup = field;
        QVERIFY(newGroup);
        // The view's picker, measured from its bottom edge.
        const QWidget *picker = view->tabPicker();
        // From the bottom of the picker to the top of the new-group field, in view coordinates.
        const int gap = newGroup->mapTo(view, QPoint(0, 0)).y() -
                        picker->mapTo(view, QPoint(0, picker->height())).y();
        // The page's spacing; anything more would be an empty band.
        QCOMPARE(gap, 22);
    }

    // A reply that puts a group before the one whose "Rename" holds the focus, and a person
    // into the switches, keeps that group's box, its switches and the focus.
    void groupsReplyKeepsTheFocusedGroup()
    {
        // Group 2's box, its Rename button and its switch for member 7 are followed through a
        // reply that reorders groups and members.
        Screen screen;
        const QString path = QStringLiteral("oplo/workflows/groups");
        // The first reply: groups 1 and 2, with member 7 in group 2.
        screen.s.transport->once("POST", path, ScriptedTransport::json(json(R"({
            "state": {"names": {"1": "Backline", "2": "Catering"}},
            "data": {"canEdit": true, "colours": ["red"],
                     "groups": [{"id": 1, "users": []}, {"id": 2, "users": [{"id": 7}]}],
                     "members": [{"id": 7, "name": "Robin"}]}})")));
        CrewSettingsView *view = screen.view.get();
        QVERIFY(screen.openActive("groups"));
        // Group boxes are named "group-" plus the id.
        auto *catering = view->findChild<QWidget *>(QStringLiteral("group-2"));
        QVERIFY(catering);
        QAbstractButton *rename = nullptr;
        // Finds Rename inside group 2's box only, not another group's.
        for (auto *button : catering->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Rename"))
                rename = button;
        auto *robin = catering->findChild<QCheckBox *>(QStringLiteral("member-7"));
        // Focus on group 2's Rename, so the test can see it survive the reply.
        rename->setFocus(Qt::TabFocusReason);

        // The held reply puts group 3 between 1 and 2, adds member 8 to group 2 and lists member 8
        // first.
        screen.s.transport->once("POST", path, ScriptedTransport::json(json(R"({
            "state": {"names": {"1": "Backline", "3": "Lights", "2": "Catering"}},
            "data": {"canEdit": true, "colours": ["red", "blue"],
                     "groups": [{"id": 1, "users": []}, {"id": 3, "users": []},
                                {"id": 2, "users": [{"id": 7}, {"id": 8}]}],
                     "members": [{"id": 8, "name": "Alex"}, {"id": 7, "name": "Robin"}]}})"))
                                                    .held());
        // run sends a workflow action; "add" is answered by the held reply.
        view->run(QStringLiteral("add"), {});
        QVERIFY(screen.s.transport->waitForHeld(1));
        QVERIFY(!rename->isEnabled() && !robin->isEnabled()); // a press now would be dropped
        screen.s.transport->releaseAll();
        // busy() clears once the reply has been applied.
        QTRY_VERIFY(!view->model()->busy());
        QTest::qWait(10);
        // Same box pointer: the box was kept, not rebuilt.
        QCOMPARE(view->findChild<QWidget *>(QStringLiteral("group-2")), catering);
        // Focus returns to group 2's Rename after the reply.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rename));
        QCOMPARE(catering->findChild<QCheckBox *>(QStringLiteral("member-7")), robin);
        auto *alex = catering->findChild<QCheckBox *>(QStringLiteral("member-8"));
        // Both members of group 2 are checked in the kept box.
        QVERIFY(alex && alex->isChecked() && robin->isChecked());
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("group-3")));
        // Shown in the reply's order: the new group above the kept one, Alex before Robin.
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("group-3"))->y() < catering->y());
        // Member 8 comes before member 7, above or to the left, depending on how the switches
        // flow.
        QVERIFY(alex->y() < robin->y() || alex->x() < robin->x());
        // The kept button still works: Space sends a third request.
        QTest::keyClick(rename, Qt::Key_Space);
        QTRY_COMPARE(screen.s.transport->count("POST", path), 3);
        // Rename targets group 2 by id.
        QCOMPARE(screen.s.transport->requests("POST", path).last().json()["args"], json("[2]"));
    }

    // Contacts have no id: a reply that puts a contact before the one the user is on keeps
    // the focus with that contact, so the next key removes the right one.
    void emergencyReplyKeepsTheFocusedContact()
    {
        // Contacts carry no ids, so the screen must follow the focused contact by something other
        // than its position.
        Screen screen;
        const QString path = QStringLiteral("oplo/workflows/emergency");
        // Two contacts; the second has a phone.
        screen.s.transport->once("POST", path, ScriptedTransport::json(json(R"({
            "state": {"contacts": [{"name": "Ana"}, {"name": "Bo", "phone": "555"}]},
            "data": {}})")));
        CrewSettingsView *view = screen.view.get();
        QVERIFY(screen.openActive("emergency"));
        // The second row holds the second contact.
        QWidget *bo = view->findChildren<QWidget *>(QStringLiteral("emergencyContact")).value(1);
        QVERIFY(bo);
        QAbstractButton *remove = bo->findChild<QPushButton *>();
        // Focus on the second contact's remove button.
        remove->setFocus(Qt::TabFocusReason);

        // The held reply inserts a contact between the two, so the focused contact moves from
        // index 1 to 2.
        screen.s.transport->once("POST", path, ScriptedTransport::json(json(R"({
            "state": {"contacts": [{"name": "Ana"}, {"name": "Cy"}, {"name": "Bo", "phone": "555"}]},
            "data": {}})")).held());
        // Save sends the card, answered by the held reply.
        buttonNamed(view, "Save Emergency Card")->click();
        QVERIFY(screen.s.transport->waitForHeld(1));
        screen.s.transport->releaseAll();
        QTRY_VERIFY(!view->model()->busy());
        QTest::qWait(10);
        // The focused remove button survives the reply.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(remove));
        // The focused row still shows the same contact.
        QCOMPARE(bo->findChild<QLineEdit *>()->text(), QStringLiteral("Bo"));
        // Names of the rows that are not hidden.
        QStringList shown;
        for (QWidget *row : view->findChildren<QWidget *>(QStringLiteral("emergencyContact")))
            if (!row->isHidden())
                shown << row->findChild<QLineEdit *>()->text();
        QCOMPARE(shown.size(), 3);
        // In the reply's order on the screen.
        std::ranges::sort(shown, {}, [view](const QString &name) {
            // Sorts the names by row y; a name without a row sorts first with -1.
            for (QWidget *row : view->findChildren<QWidget *>(QStringLiteral("emergencyContact")))
                if (row->findChild<QLineEdit *>()->text() == name)
                    return row->y();
            return -1;
        });
        // Screen order matches the reply's order.
        QCOMPARE(shown, (QStringList{"Ana", "Cy", "Bo"}));

        // Typing in Bo's phone edits Bo, wherever the row moved.
        auto *phone = bo->findChildren<QLineEdit *>().value(2);
        // The third field of a contact row is its phone: name, role, phone.
        phone->setFocus();
        // Typing "1" after "555" must edit the contact now at index 2, giving "5551".
        QTest::keyClicks(phone, QStringLiteral("1"));
        // The model path uses the contact's index after the reply, 2, not the 1 it had when
        // focused.
        QCOMPARE(view->model()->text(QStringLiteral("contacts.2.phone")), QStringLiteral("5551"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(phone));

        // The reply to the removal lists the remaining two.
        screen.s.transport->once("POST", path, ScriptedTransport::json(json(R"({
            "state": {"contacts": [{"name": "Ana"}, {"name": "Cy"}]}, "data": {}})")));
        remove->setFocus();
        // Space on the kept remove button removes the moved contact.
        QTest::keyClick(remove, Qt::Key_Space);
        QTRY_COMPARE(screen.s.transport->count("POST", path), 3);
        // The remove request names index 2, where the focused contact now is.
        QCOMPARE(screen.s.transport->requests("POST", path).last().json()["args"], json("[2]"));
    }

    // A successful save refreshes the user's teams once; a refused one refreshes nothing.
    void moduleSaveRefreshesOnlyOnSuccess_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("refreshes");
        // 200 answers with the modules again; 422 with a message.
        QTest::newRow("saved") << 200 << 1;
        QTest::newRow("refused") << 422 << 0;
    }
    // The local toggle stays when the server refuses.
    void moduleSaveRefreshesOnlyOnSuccess()
    {
        QFETCH(int, status);
        QFETCH(int, refreshes);
        Screen screen;
        // Money starts enabled; gear's label has an "&".
        const char *modules = R"({"state": {"enabled": {"money": 1}},
            "data": {"modules": {"money": {"hint": "Pay and expenses"}, "gear": {"label": "Gear & load checks"}}}})";
        screen.s.transport->once("POST", QStringLiteral("oplo/workflows/modules"),
                                 ScriptedTransport::json(json(modules)));
        CrewSettingsView *view = screen.view.get();
        view->setTab("modules");
        QTRY_VERIFY(view->model()->loaded());
        QTest::qWait(10);
        auto *money = view->findChild<QCheckBox *>(QStringLiteral("module-money"));
        QVERIFY(money && money->isChecked());
        // The accessible name comes from the key "money" capitalized, since it has no label.
        QCOMPARE(money->accessibleName(), QStringLiteral("Money")); // key capitalized
        auto *gear = view->findChild<QCheckBox *>(QStringLiteral("module-gear"));
        QLabel *gearTitle = nullptr;
        // Gear's title is the label whose buddy is the gear checkbox.
        for (QLabel *label : view->findChildren<QLabel *>())
            if (label->buddy() == gear)
                gearTitle = label;
        QVERIFY(gearTitle);
        // A doubled ampersand shows one "&" in a label.
        QCOMPARE(gearTitle->text(), QStringLiteral("Gear && load checks")); // shows "&"
        // Unchecks money; the model updates before any save.
        money->click();
        // The flag changes locally at once.
        QCOMPARE(view->model()->flag(QStringLiteral("enabled.money")), false);
        // Scripts the save's answer for this row's status.
        screen.s.transport->once(
            "POST", QStringLiteral("oplo/workflows/modules"),
            status == 200 ? ScriptedTransport::json(json(modules))
                          : ScriptedTransport::json(R"({"message": "No."})", status));
        // Saving sends the edited modules.
        buttonNamed(view, "Save Modules")->click();
        // Waits for whichever outcome comes first: an error or a refresh.
        QTRY_VERIFY(view->model()->error() ||
                    screen.s.transport->count("GET", "list-user-teams") > 0);
        // Extra time catches a late refresh that would break the count.
        QTest::qWait(20);
        // One refresh on success, none on refusal.
        QCOMPARE(screen.s.transport->count("GET", QStringLiteral("list-user-teams")), refreshes);
        // On refusal the local edit stays unchecked.
        if (!refreshes)
            QCOMPARE(view->model()->flag(QStringLiteral("enabled.money")), false);
    }

    // The card takes at most eight contacts; a ninth press adds none.
    void emergencyCardTakesEightContacts()
    {
        Screen screen;
        // The reply has notes but no contacts, so the card starts empty.
        screen.s.transport->once(
            "POST", QStringLiteral("oplo/workflows/emergency"),
            ScriptedTransport::json(json(R"({"state": {"notes": "Gate B"}, "data": {}})")));
        CrewSettingsView *view = screen.view.get();
        view->setTab("emergency");
        QTRY_VERIFY(view->model()->loaded());
        QTest::qWait(10);
        // Each new contact is a row of its own; the card stays, and the new row's first field
        // takes the focus.
        const QPointer<QAbstractButton> add = buttonNamed(view, "Add Contact");
        QVERIFY(add);
        // Nine presses: eight add a row each, and the ninth must add nothing.
        for (int i = 0; i < 9; ++i) {
            // Each press moves focus to the new row's first field.
            add->click();
            const auto rows = view->findChildren<QWidget *>(QStringLiteral("emergencyContact"));
            // Focus goes to row min(i, 7): the i-th new row, then row 7 again on the ninth press,
            // 7 being the last of eight.
            QCOMPARE(QApplication::focusWidget(),
                     rows.value(std::min(i, 7))->findChild<QLineEdit *>());
        }
        // Exactly eight contacts in the model.
        QCOMPARE(view->model()->state()["contacts"].arrayValue().size(), 8);
        // A new contact has empty name, role and phone.
        QCOMPARE(view->model()->state()["contacts"].arrayValue().first(),
                 json(R"({"name": "", "role": "", "phone": ""})"));
        // Save stays available with eight contacts.
        QVERIFY(buttonNamed(view, "Save Emergency Card")->isEnabled());

        // A reply with one contact fewer drops one row; the field being typed in stays.
        auto *first = view->findChild<QWidget *>(QStringLiteral("emergencyContact"))
                          ->findChild<QLineEdit *>();
        // Types into the first contact's name while the save is pending.
        first->setFocus();
        QTest::keyClicks(first, QStringLiteral("Ana"));
        // The reply lists two contacts, the first named as typed.
        screen.s.transport->once(
            "POST", QStringLiteral("oplo/workflows/emergency"),
            ScriptedTransport::json(
                json(R"({"state": {"contacts": [{"name": "Ana"}, {}]}, "data": {}})")));
        buttonNamed(view, "Save Emergency Card")->click();
        // Counts contact rows that are not hidden.
        const auto shownContacts = [view] {
            const auto rows = view->findChildren<QWidget *>(QStringLiteral("emergencyContact"));
            return std::count_if(rows.cbegin(), rows.cend(),
                                 [](QWidget *row) { return !row->isHidden(); });
        };
        // Eight rows drop to two after the reply.
        QTRY_COMPARE(shownContacts(), 2);
        // The field being typed in keeps focus and its text.
        QCOMPARE(QApplication::focusWidget(), first);
        QCOMPARE(first->text(), QStringLiteral("Ana"));
        // The QPointer still holds the button, so the reply did not destroy it.
        QVERIFY(add);
    }

    // While a save of the card is held back the user types into the notes and adds a contact:
    // the reply leaves both (and the focus) as they are, takes its own value everywhere else,
    // and the next save sends them.
    void emergencyEditsDuringASaveSurviveItsReply()
    {
        // Notes and a new contact typed during a held save must survive its reply, and the next
        // save sends them.
        Screen screen;
        const QString path = QStringLiteral("oplo/workflows/emergency");
        // The first load: notes "Gate B", one contact.
        screen.s.transport->once(
            "POST", path,
            ScriptedTransport::json(json(
                R"({"state": {"notes": "Gate B", "contacts": [{"name": "Ana"}]}, "data": {"can_manage": 1}})")));
        CrewSettingsView *view = screen.view.get();
        QVERIFY(screen.openActive("emergency"));

        // The held save reply changes the notes and the contact's name.
        screen.s.transport->once(
            "POST", path,
            ScriptedTransport::json(
                json(R"({"state": {"notes": "Gate C", "contacts": [{"name": "Ana María"}]}, "data": {"can_manage": 1}})"))
                .held());
        // The save is pressed from the keyboard, with focus on it.
        QAbstractButton *save = buttonNamed(view, "Save Emergency Card");
        save->setFocus(Qt::TabFocusReason);
        // Space on the focused save starts the held request.
        QTest::keyClick(save, Qt::Key_Space);
        QVERIFY(screen.s.transport->waitForHeld(1));
        // Buttons whose press would be dropped look it; "Add Contact" stays usable by design,
        // and the focus waits in the screen.
        QVERIFY(!save->isEnabled());
        QVERIFY(!buttonNamed(view, "Remove")->isEnabled());
        QVERIFY(buttonNamed(view, "Add Contact")->isEnabled());
        QVERIFY(view->isAncestorOf(QApplication::focusWidget()));
        // The notes editor is the view's only BoundTextEdit.
        auto *notes = view->findChild<BoundTextEdit *>();
        notes->setFocus();
        // Ctrl+End moves to the end of a text edit, so the typing appends.
        QTest::keyClick(notes, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(notes, QStringLiteral(", door 4"));
        // Adding a contact during the save.
        buttonNamed(view, "Add Contact")->click();
        // qWait(0) runs the queued focus move to the new row.
        QTest::qWait(0);
        // The second row is the new one.
        auto *added = view->findChildren<QWidget *>(QStringLiteral("emergencyContact"))
                          .value(1)
                          ->findChild<QLineEdit *>();
        QCOMPARE(QApplication::focusWidget(), added);
        // Typing a name into the new contact.
        QTest::keyClicks(added, QStringLiteral("Bo"));
        screen.s.transport->releaseAll();
        QTRY_VERIFY(!view->model()->busy());
        QTest::qWait(10);

        // The local notes win over the reply's "Gate C".
        QCOMPARE(notes->toPlainText(), QStringLiteral("Gate B, door 4"));
        QCOMPARE(QApplication::focusWidget(), added);
        QCOMPARE(added->text(), QStringLiteral("Bo"));
        // The untouched contact takes the server's new name.
        QVERIFY(contactRow(view, QStringLiteral("Ana María")));
        // The kept local contact plus the server's one make two.
        QCOMPARE(view->model()->state()["contacts"].arrayValue().size(), 2);

        screen.s.transport->once("POST", path,
                                 ScriptedTransport::json(json(R"({"state": {}, "data": {}})")));
        // The next save sends the merged card.
        buttonNamed(view, "Save Emergency Card")->click();
        QTRY_COMPARE(screen.s.transport->count("POST", path), 3);
        // The body of the third POST.
        const JSONValue sent = screen.s.transport->requests("POST", path).last().json();
        // at() reads a dotted path from the body.
        QCOMPARE(sent.at(QStringLiteral("state.notes")), JSONValue(QStringLiteral("Gate B, door 4")));
        // The new contact carries its empty fields as well.
        QCOMPARE(sent.at(QStringLiteral("state.contacts")),
                 json(R"([{"name": "Ana María"}, {"name": "Bo", "role": "", "phone": ""}])"));
    }

    // A held save, keys typed into a contact's phone meanwhile, and a reply that drops that
    // contact or sorts the card and strips spaces from phones: the typed value stays with its
    // own contact or goes nowhere, the focus never moves to another contact, and the keys
    // typed after the reply change no other contact and send nothing.
    void emergencyKeysNeverLandOnAnotherContact_data()
    {
        QTest::addColumn<QString>("reply");    // the contacts the held reply lists
        QTest::addColumn<QString>("expected"); // the contacts after the keys typed after it
        QTest::addColumn<bool>("rowStays");    // the contact typed in is still on the card

        // The reply drops the contact being typed in: the typed text is lost and the other
        // contacts stay as the reply lists them.
        QTest::newRow("the contact typed in dropped")
            << R"([{"name": "Ana", "role": "Medic", "phone": "555 1"},
                   {"name": "Cy", "role": "Driver", "phone": "555 3"}])"
            << R"([{"name": "Ana", "role": "Medic", "phone": "555 1"},
                   {"name": "Cy", "role": "Driver", "phone": "555 3"}])"
            << false;
        // The reply sorts the contacts and strips phone spaces. The typed contact keeps "555 2"
        // plus " ext 12" plus "34", and the others take the server's values.
        QTest::newRow("sorted by name, spaces stripped from phones")
            << R"([{"name": "Ana", "role": "Medic", "phone": "5551"},
                   {"name": "Bo", "role": "Rigger", "phone": "5552"},
                   {"name": "Cy", "role": "Driver", "phone": "5553"}])"
            << R"([{"name": "Ana", "role": "Medic", "phone": "5551"},
                   {"name": "Bo", "role": "Rigger", "phone": "555 2 ext 1234"},
                   {"name": "Cy", "role": "Driver", "phone": "5553"}])"
            << true;
    }
    // Starts from contacts in the order Cy, Bo, Ana.
    void emergencyKeysNeverLandOnAnotherContact()
    {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        QFETCH(bool, rowStays);
        Screen screen;
        const QString path = QStringLiteral("oplo/workflows/emergency");
        // Unsorted, with spaces in the phones, so the second row's reply changes both.
        screen.s.transport->once("POST", path, ScriptedTransport::json(json(R"({
            "state": {"contacts": [{"name": "Cy", "role": "Driver", "phone": "555 3"},
                                   {"name": "Bo", "role": "Rigger", "phone": "555 2"},
                                   {"name": "Ana", "role": "Medic", "phone": "555 1"}]},
            "data": {}})")));
        CrewSettingsView *view = screen.view.get();
        QVERIFY(screen.openActive("emergency"));

        // Wraps the row's contacts into a held workflow reply.
        const QByteArray held = "{\"state\": {\"contacts\": " + reply.toUtf8() + "}, \"data\": {}}";
        // Held so the typing happens before it lands.
        screen.s.transport->once("POST", path, ScriptedTransport::json(held).held());
        buttonNamed(view, "Save Emergency Card")->click();
        QVERIFY(screen.s.transport->waitForHeld(1));
        // QPointer shows whether the row widget is deleted.
        QPointer<QWidget> row = contactRow(view, QStringLiteral("Bo"));
        QVERIFY(row);
        // The third line edit of the row is the phone field.
        QPointer<QLineEdit> phone = row->findChildren<QLineEdit *>().value(2);
        // Typed while the save is held.
        typeAtEnd(phone, QStringLiteral(" ext 12"));
        // The reply arrives after the first keys were typed.
        screen.s.transport->releaseAll();
        QTRY_VERIFY(!view->model()->busy());
        QTest::qWait(10);

        // The rest of the keys, as the window system sends them on.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // The rest of the keys go to whatever holds focus now.
        QTest::keyClicks(focus, QStringLiteral("34"));
        QTest::qWait(10);
        // The model's contacts must match the expected list exactly.
        QCOMPARE(view->model()->state()["contacts"], json(expected.toUtf8().constData()));
        // The status lines shown to the user.
        const QStringList status = view->findChild<WorkflowStatus *>()->shownTexts();
        // When the contact survives, focus, row and text stay, and no status shows.
        if (rowStays) {
            QCOMPARE(focus, static_cast<QWidget *>(phone));
            QCOMPARE(contactRow(view, QStringLiteral("Bo")), row.data());
            QCOMPARE(phone->text(), QStringLiteral("555 2 ext 1234"));
            QVERIFY(status.isEmpty());
        } else {
            // The card's list holds the focus, and says what happened.
            QCOMPARE(focus->objectName(), QStringLiteral("emergencyContacts"));
            // The dropped contact's row is destroyed.
            QTRY_VERIFY(!row);
            // The status names the lost text, which excludes the "34" typed after the reply.
            QCOMPARE(status,
                     (QStringList{"“555 2 ext 12” was not kept: the row it was typed into was "
                                  "removed or changed on the server.\n"
                                  "The contact you were editing was removed or changed on the "
                                  "server."}));
        }
        // Shown in the reply's order, one row a contact.
        QStringList names;
        // Visible rows in y order give the order on screen.
        QList<QWidget *> rows;
        for (QWidget *shown : view->findChildren<QWidget *>(QStringLiteral("emergencyContact")))
            if (shown->isVisibleTo(view))
                rows << shown;
        // Sorted by y to compare with the expected order.
        std::ranges::sort(rows, {}, &QWidget::y);
        for (QWidget *shown : rows)
            names << shown->findChild<QLineEdit *>()->text();
        // Names from the expected list.
        QStringList listed;
        // display() gives each name as text.
        for (const JSONValue &contact : json(expected.toUtf8().constData()).arrayValue())
            listed << contact["name"].display();
        // One row per contact, in the reply's order.
        QCOMPARE(names, listed);
        // The keys sent nothing: only the load and the save.
        QCOMPARE(screen.s.transport->count("POST", path), 2);

        // The next save's reply is empty.
        screen.s.transport->once("POST", path,
                                 ScriptedTransport::json(json(R"({"state": {}, "data": {}})")));
        buttonNamed(view, "Save Emergency Card")->click();
        QTRY_COMPARE(screen.s.transport->count("POST", path), 3);
        // The next save sends the expected contacts.
        QCOMPARE(screen.s.transport->requests("POST", path).last().json().at(QStringLiteral("state.contacts")),
                 json(expected.toUtf8().constData()));
    }

    // The card's save meets an expired session: what was typed comes back, with a line saying
    // so, in the card opened after signing in again as the same user to the same crew; another
    // user's card shows the server's.
    void emergencyEditsOutliveAnExpiredSession_data()
    {
        // The user signed in again; 7 is the "same user and crew" row.
        QTest::addColumn<qint64>("userID");
        QTest::addColumn<bool>("kept");
        // The edits come back only for the same user.
        QTest::newRow("same user and crew") << qint64(7) << true;
        // Another user gets the server's card.
        QTest::newRow("another user") << qint64(8) << false;
    }
    // An expired session must not lose the edits for the same user, but must not show them to
    // another user.
    void emergencyEditsOutliveAnExpiredSession()
    {
        QFETCH(qint64, userID);
        QFETCH(bool, kept);
        SignedInStore s;
        const QString path = QStringLiteral("oplo/workflows/emergency");
        // The server's card, returned on each load.
        const auto card = ScriptedTransport::json(
            json(R"({"state": {"notes": "Gate B", "contacts": [{"name": "Ana"}]}, "data": {"can_manage": 1}})"));
        s.transport->on("GET", QStringLiteral("oplo/crew"), ScriptedTransport::json(json(crewReply)));
        s.transport->on("POST", path, card);
        // Each call makes a new view on the same store.
        const auto openCard = [&s] { return openEmergencyCard(s.store.get()); };
        // True when any "keptNotice" line is visible.
        const auto showsKeptLine = [](QWidget *view) {
            const auto lines = view->findChildren<QWidget *>(QStringLiteral("keptNotice"));
            return std::any_of(lines.begin(), lines.end(),
                               [view](QWidget *line) { return line->isVisibleTo(view); });
        };
        // The first card shows no kept line.
        auto view = openCard();
        QVERIFY(view);
        QVERIFY(!showsKeptLine(view.get()));
        auto *notes = view->findChild<BoundTextEdit *>();
        notes->setFocus();
        // Appends to the notes.
        QTest::keyClick(notes, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(notes, QStringLiteral(", door 4"));
        // The save meets a 401, held so more can be typed first.
        s.transport->on("POST", path,
                        ScriptedTransport::json(QByteArray("{\"message\":\"Unauthenticated.\"}"), 401)
                            .held());
        // The doomed save.
        buttonNamed(view.get(), "Save Emergency Card")->click();
        // Waits until it is parked.
        QVERIFY(s.transport->waitForHeld(1));
        // Typed while the doomed save was held back: kept as well.
        QTest::keyClicks(notes, QStringLiteral(" left"));
        // The 401 signs the user out.
        s.transport->releaseAll();
        // user() is null after the expiry.
        QTRY_VERIFY(!s.store->user());
        // Closing the view before signing in again.
        view.reset();

        // The card is served again after sign-in.
        s.transport->on("POST", path, card);
        // Signs in as the row's user.
        signInAgain(*s.transport, *s.store, userID);
        view = openCard();
        QVERIFY(view);
        notes = view->findChild<BoundTextEdit *>();
        // The same user gets the notes including " left"; another user gets "Gate B".
        QCOMPARE(notes->toPlainText(),
                 kept ? QStringLiteral("Gate B, door 4 left") : QStringLiteral("Gate B"));
        // The kept line shows only when edits were restored.
        QCOMPARE(showsKeptLine(view.get()), kept);
        // Taken once: the next card opened shows the server's again.
        view = openCard();
        // The edits are used once: a later card is the server's.
        QVERIFY(view);
        // The server's notes.
        QCOMPARE(view->findChild<BoundTextEdit *>()->toPlainText(), QStringLiteral("Gate B"));
    }

    // Contacts have no id: an edit typed while a request runs stays with the contact it was
    // typed into, wherever the reply puts that contact, and the next save sends it there.
    void emergencyEditsDuringARequestStayOnTheirContact_data()
    {
        QTest::addColumn<QString>("press");    // "Remove" on Ana, or the card's save
        QTest::addColumn<QString>("reply");    // the contacts the held reply lists
        QTest::addColumn<QString>("typeInto"); // whose phone gets "-0199"
        QTest::addColumn<bool>("addContact");  // "Add Contact" and "Dee" typed into it meanwhile
        QTest::addColumn<QString>("expected");

        // Ana is removed during the request; "-0199" typed into Bo lands on Bo, now first.
        QTest::newRow("a contact above removed")
            << "Remove" << R"([{"name": "Bo", "phone": "555"}, {"name": "Cy Lee", "phone": "777"}])"
            << "Bo" << false
            << R"([{"name": "Bo", "phone": "555-0199"}, {"name": "Cy Lee", "phone": "777"}])";
        // The save reply adds a contact above Bo; the edit lands on Bo at index 2.
        QTest::newRow("a save reply puts a contact above")
            << "Save Emergency Card"
            << R"([{"name": "Ana", "phone": "1"}, {"name": "Zed"}, {"name": "Bo", "phone": "555"},
                  {"name": "Cy Lee", "phone": "777"}])"
            << "Bo" << false
            << R"([{"name": "Ana", "phone": "1"}, {"name": "Zed"},
                   {"name": "Bo", "phone": "555-0199"}, {"name": "Cy Lee", "phone": "777"}])";
        // During a removal a new contact "Dee" is added; Cy Lee's edit lands on Cy Lee and Dee is
        // appended.
        QTest::newRow("a contact added during a removal")
            << "Remove" << R"([{"name": "Bo", "phone": "555"}, {"name": "Cy Lee", "phone": "777"}])"
            << "Cy Lee" << true
            << R"([{"name": "Bo", "phone": "555"}, {"name": "Cy Lee", "phone": "777-0199"},
                   {"name": "Dee", "role": "", "phone": ""}])";
    }
    // Edits made during a request stay on their contact after the reply.
    void emergencyEditsDuringARequestStayOnTheirContact()
    {
        QFETCH(QString, press);
        QFETCH(QString, reply);
        QFETCH(QString, typeInto);
        QFETCH(bool, addContact);
        QFETCH(QString, expected);
        Screen screen;
        const QString path = QStringLiteral("oplo/workflows/emergency");
        screen.s.transport->once("POST", path, ScriptedTransport::json(json(R"({
            "state": {"contacts": [{"name": "Ana", "phone": "1"}, {"name": "Bo", "phone": "555"},
                                   {"name": "Cy Lee", "phone": "777"}]},
            "data": {}})")));
        CrewSettingsView *view = screen.view.get();
        QVERIFY(screen.openActive("emergency"));

        // The held reply's contacts.
        const QByteArray held = "{\"state\": {\"contacts\": " + reply.toUtf8() + "}, \"data\": {}}";
        screen.s.transport->once("POST", path, ScriptedTransport::json(held).held());
        // Remove presses the button in Ana's row; otherwise the card's save.
        if (press == QStringLiteral("Remove"))
            buttonNamed(contactRow(view, QStringLiteral("Ana")), press)->click();
        else
            buttonNamed(view, press)->click();
        // Waits until the request is parked.
        QVERIFY(screen.s.transport->waitForHeld(1));
        // Adds a contact and types into its first field.
        if (addContact) {
            buttonNamed(view, "Add Contact")->click();
            QTest::qWait(0);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Dee"));
        }
        // The row typed into.
        QWidget *row = contactRow(view, typeInto);
        QVERIFY(row);
        // Its phone field.
        auto *phone = row->findChildren<QLineEdit *>().value(2);
        // Appends "-0199".
        typeAtEnd(phone, QStringLiteral("-0199"));
        screen.s.transport->releaseAll();
        QTRY_VERIFY(!view->model()->busy());
        QTest::qWait(10);

        // The model matches the expected contacts.
        QCOMPARE(view->model()->state()["contacts"], json(expected.toUtf8().constData()));
        // Focus stays on the phone.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(phone));
        QCOMPARE(contactRow(view, typeInto), row);
        QVERIFY(phone->text().endsWith(QStringLiteral("-0199")));

        // Then saves the result.
        screen.s.transport->once("POST", path,
                                 ScriptedTransport::json(json(R"({"state": {}, "data": {}})")));
        buttonNamed(view, "Save Emergency Card")->click();
        QTRY_COMPARE(screen.s.transport->count("POST", path), 3);
        // The save sends the expected contacts.
        QCOMPARE(screen.s.transport->requests("POST", path).last().json().at(QStringLiteral("state.contacts")),
                 json(expected.toUtf8().constData()));
    }

    // An entry kept through an expired session comes back on its contact as the server then
    // lists the card, and not at all when that contact is gone.
    void emergencyEntriesKeptThroughExpiryFindTheirContact_data()
    {
        // The card served after signing in again.
        QTest::addColumn<QString>("contacts"); // the card after signing in again
        QTest::addColumn<QString>("expected");
        // Bo moves from index 1 to 0; the entry follows Bo.
        QTest::newRow("a contact above removed meanwhile")
            << R"([{"name": "Bo", "phone": "555"}, {"name": "Cy", "phone": "777"}])"
            << R"([{"name": "Bo", "phone": "555-0199"}, {"name": "Cy", "phone": "777"}])";
        // Bo is gone; the entry is dropped.
        QTest::newRow("its contact removed meanwhile")
            << R"([{"name": "Ana", "phone": "1"}, {"name": "Cy", "phone": "777"}])"
            << R"([{"name": "Ana", "phone": "1"}, {"name": "Cy", "phone": "777"}])";
    }
    // Kept entries find their contact after an expiry.
    void emergencyEntriesKeptThroughExpiryFindTheirContact()
    {
        QFETCH(QString, contacts);
        QFETCH(QString, expected);
        SignedInStore s;
        const QString path = QStringLiteral("oplo/workflows/emergency");
        s.transport->on("GET", QStringLiteral("oplo/crew"), ScriptedTransport::json(json(crewReply)));
        // The card before expiry.
        s.transport->on("POST", path, ScriptedTransport::json(json(R"({"state": {"contacts": [
            {"name": "Ana", "phone": "1"}, {"name": "Bo", "phone": "555"},
            {"name": "Cy", "phone": "777"}]}, "data": {}})")));
        const auto openCard = [&s] { return openEmergencyCard(s.store.get()); };
        auto view = openCard();
        QVERIFY(view);
        // Types into Bo's phone.
        typeAtEnd(contactRow(view.get(), QStringLiteral("Bo"))->findChildren<QLineEdit *>().value(2),
                  QStringLiteral("-0199"));
        // A 401, not held.
        s.transport->on("POST", path,
                        ScriptedTransport::json(QByteArray("{\"message\":\"Unauthenticated.\"}"), 401));
        buttonNamed(view.get(), "Save Emergency Card")->click();
        // Signed out.
        QTRY_VERIFY(!s.store->user());
        // Closes the card.
        view.reset();

        // The row's card after sign-in.
        const QByteArray card = "{\"state\": {\"contacts\": " + contacts.toUtf8() + "}, \"data\": {}}";
        s.transport->on("POST", path, ScriptedTransport::json(card));
        // Signs in again as user 7.
        signInAgain(*s.transport, *s.store, 7);
        view = openCard();
        QVERIFY(view);
        // The model matches the expected card.
        QCOMPARE(view->model()->state()["contacts"], json(expected.toUtf8().constData()));
    }
};

// Makes the test object on the heap for a runner to execute.
QObject *makeCrewSettingsTest()
{
    return new CrewSettingsTest;
}

#include "test_CrewSettings.moc"
