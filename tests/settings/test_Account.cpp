/*
 * Drives AccountView against a scripted transport to check how it loads the account, runs account
 * actions and reports their outcome. The local Screen helper signs in, scripts the account read,
 * shows the view and waits until its data has landed. Most tests start from Screen; the others
 * build the view by hand so that its first read can be held open. Held replies let a test type
 * into fields mid-request and then release them, checking which text survives the reply, which is
 * handed to a following screen, and which is wiped when the view is hidden.
 */
#include "SettingsFixture.h"
#include "api/FileTransfers.h"
#include "settings/views/AccountView.h"
#include "store/WorkflowModel.h"
#include "support/AwaitSync.h"
#include "ui/ConfirmationDialog.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two-factor is flagged enabled by the string "1" yet unconfirmed, which the load test expects to
// show as waiting for confirmation; the single token's id 9 is what the revoke test expects in its
// request body.
const char *accountReply = R"({
    "profile": {"name": "Robin", "email": "robin@example.com"},
    "two_factor_enabled": "1", "two_factor_confirmed": false,
    "tokens": [{"id": 9, "name": "Laptop", "created_at": "2026-01-02"}]
})";

// A signed-in store plus an AccountView whose first account read has already been applied; the
// store is declared first, so it is built before the view and destroyed after it.
struct Screen {
    SignedInStore s;
    std::unique_ptr<AccountView> view;

    Screen()
    {
        // The GET reply is scripted before the view is built and shown, because by then the view
        // has issued its read.
        s.transport->on("GET", QStringLiteral("oplo/account"),
                        ScriptedTransport::json(json(accountReply)));
        view = std::make_unique<AccountView>(s.store.get());
        view->resize(900, 720);
        view->show();
        // data() stays null until the reply has been applied, so this blocks until the load is
        // complete.
        QTRY_VERIFY(!view->data().isNull());
        QTest::qWait(10); // rows made for the reply are shown from the event loop
    }
    JSONValue lastBody() const
    {
        // Body of the most recent POST to the account path; a test must have caused at least one
        // such POST before calling this.
        return s.transport->requests("POST", QStringLiteral("oplo/account")).last().json();
    }
};

} // namespace

class AccountTest : public QObject {
    Q_OBJECT
private slots:
    void loadFillsProfileAndStatus()
    {
        Screen screen;
        QCOMPARE(screen.view->field("name")->text(), QStringLiteral("Robin"));
        // The reply's profile has no phone, so this box stays empty.
        QCOMPARE(screen.view->field("phone")->text(), QString());
        // With two_factor_enabled "1" and two_factor_confirmed false in the reply, the status
        // shows the waiting text.
        QCOMPARE(screen.view->twoFactorStatus()->text(), QStringLiteral("Waiting for confirmation"));
        QVERIFY(buttonNamed(screen.view.get(), "New Recovery Codes…"));
        // No crew header on the account's requests.
        QVERIFY(!screen.s.transport->requests("GET", "oplo/account").first().hasHeader(
            "X-Tolvan-Team"));
    }

    // The action and the current password always win over same-named fields; the reply decides
    // whether it is security material or the account.
    void actionRunnerSteps()
    {
        Screen screen;
        AccountView *view = screen.view.get();
        // The typed current password is what the body must carry, in place of the "y" passed as an
        // extra below.
        QTest::keyClicks(view->field("password"), QStringLiteral("old"));
        screen.s.transport->once(
            "POST", QStringLiteral("oplo/account"),
            ScriptedTransport::json(json("{\"setup_url\": \"otpauth://x\", \"recovery_codes\": [123, \"b\"]}")));
        // Trace: the extras {action: x, current_password: y} both lose, so the body holds action
        // enable-2fa and the typed old.
        awaitSync(view->act("enable-2fa", {{"action", "x"}, {"current_password", "y"}}));
        QCOMPARE(screen.lastBody(), json(R"({"action": "enable-2fa", "current_password": "old"})"));
        QCOMPARE(view->notice(), std::optional<QString>(QStringLiteral("Saved to Tolvan.")));
        QVERIFY(!view->data().isNull()); // kept
        // The codes [123, "b"] are shown one per line, with the number rendered as text: 123 then
        // b.
        QCOMPARE(view->codesLabel()->text(), QStringLiteral("123\nb"));

        // {"setup_url": null} is an account reply: it replaces the data and hides the codes.
        screen.s.transport->once("POST", QStringLiteral("oplo/account"),
                                 ScriptedTransport::json(json(R"({"setup_url": null})")));
        awaitSync(view->act("recovery-codes"));
        QCOMPARE(view->data(), json(R"({"setup_url": null})"));
        QVERIFY(view->security().isNull());
        QVERIFY(!view->codesLabel()->isVisibleTo(view));
        // The replaced data has no two-factor fields, so the status falls back to not enabled.
        QCOMPARE(view->twoFactorStatus()->text(), QStringLiteral("Not enabled"));

        // A failure keeps what was typed and the data.
        QTest::keyClicks(view->field("nextPassword"), QStringLiteral("new"));
        screen.s.transport->once("POST", QStringLiteral("oplo/account"),
                                 ScriptedTransport::json(R"({"message": "Too short."})", 422));
        // Status 422 with a message: error() takes the message text, no notice is set, the busy
        // flag is cleared and the user stays signed in.
        awaitSync(view->act("password", {{"password", "new"}}));
        QCOMPARE(view->error(), std::optional<QString>(QStringLiteral("Too short.")));
        QCOMPARE(view->field("nextPassword")->text(), QStringLiteral("new"));
        QVERIFY(!view->notice());
        QVERIFY(!view->isBusy());
        QVERIFY(screen.s.store->user());
    }

    // A refusal of an action low on the page is brought into view: an item of the page's
    // column, under the header, moving what follows by its line and one spacing.
    void resultLowOnThePageComesIntoView()
    {
        Screen screen;
        AccountView *view = screen.view.get();
        // At 400 pixels high the page is taller than the view, so the area has to scroll before
        // the password button can be seen.
        view->resize(900, 400);
        auto *area = view->findChild<QScrollArea *>();
        QAbstractButton *update = buttonNamed(view, "Update Password");
        QVERIFY(update);
        area->ensureWidgetVisible(update);
        QTRY_VERIFY(area->verticalScrollBar()->value() > 0);
        // Measured in the scrolled content widget's coordinates, which ignore the scroll value, so
        // the later comparison catches layout shift only.
        const QPoint placed = update->mapTo(area->widget(), QPoint());
        screen.s.transport->once("POST", QStringLiteral("oplo/account"),
                                 ScriptedTransport::json(R"({"message": "Too short."})", 422));
        update->click();
        QTRY_COMPARE(view->error(), std::optional<QString>(QStringLiteral("Too short.")));
        auto *error = view->findChild<QLabel *>(QStringLiteral("accountError"));
        // True only when the whole error label lies inside the viewport, not just part of it.
        const auto inView = [&] {
            const QRect shown(error->mapTo(area->viewport(), QPoint()), error->size());
            return area->viewport()->rect().contains(shown);
        };
        QTRY_VERIFY(inView());
        // The button must end up lower by exactly the error label's height plus 22 pixels, showing
        // that the label was inserted into the column ahead of it.
        QTRY_COMPARE(update->mapTo(area->widget(), QPoint()).y(),
                     placed.y() + error->height() + 22);
    }

    // Text typed while the account's read or a profile save is held back stays on screen and
    // goes with the next save; the boxes left alone take the reply.
    void typingDuringARequestSurvivesItsReply()
    {
        // Built by hand instead of with Screen, so the first account read can be held open while
        // the test types.
        SignedInStore s;
        s.transport->on("GET", QStringLiteral("oplo/account"),
                        ScriptedTransport::json(json(accountReply)).held());
        AccountView view(s.store.get());
        view.resize(900, 720);
        view.show();
        // Waits for the held read to arrive, so the typing below happens before any data is
        // applied.
        QVERIFY(s.transport->waitForHeld(1));
        // Nothing about the account is known yet: no two-factor status or its actions.
        QVERIFY(view.twoFactorStatus()->text().isEmpty());
        QVERIFY(!buttonNamed(&view, "Set Up Two-Factor Authentication"));
        QLineEdit *phone = view.field("phone");
        phone->setFocus();
        QTest::keyClicks(phone, QStringLiteral("555"));
        s.transport->releaseAll();
        QTRY_VERIFY(!view.data().isNull());
        QCOMPARE(view.field("name")->text(), QStringLiteral("Robin"));
        // Once released, the untouched name box takes the reply's value, while the phone typed
        // into during the read keeps 555 with its cursor after the third character.
        QCOMPARE(phone->text(), QStringLiteral("555"));
        QCOMPARE(phone->cursorPosition(), 3);

        s.transport->on("POST", QStringLiteral("oplo/account"),
                        ScriptedTransport::json(json(accountReply)).held());
        // The held save's body already carries the phone typed before the click; the address and
        // new password are then typed while the reply is parked.
        buttonNamed(&view, "Save Profile")->click();
        QVERIFY(s.transport->waitForHeld(1));
        const auto lastBody = [&s] {
            return s.transport->requests("POST", QStringLiteral("oplo/account")).last().json();
        };
        QCOMPARE(lastBody()["phone"], JSONValue("555"));
        QTest::keyClicks(view.field("address"), QStringLiteral("1 Quay"));
        QTest::keyClicks(view.field("nextPassword"), QStringLiteral("pw"));
        s.transport->releaseAll();
        QTRY_VERIFY(!view.isBusy()); // after the store's refresh
        QCOMPARE(view.field("address")->text(), QStringLiteral("1 Quay"));
        QCOMPARE(view.field("nextPassword")->text(), QStringLiteral("pw"));

        // A read landing after the save: only the boxes typed into meanwhile keep their text.
        s.transport->on("GET", QStringLiteral("oplo/account"),
                        ScriptedTransport::json(json(R"({"profile": {"name": "Robin B", "phone": "556"}})"))
                            .held());
        // Hiding and showing the view again makes it issue a fresh read, which is held this time
        // as well.
        view.hide();
        view.show();
        QVERIFY(s.transport->waitForHeld(1));
        // End then x appends to the loaded email, so the box reads the old address followed by x.
        QTest::keyClick(view.field("email"), Qt::Key_End);
        QTest::keyClicks(view.field("email"), QStringLiteral("x"));
        s.transport->releaseAll();
        // Name and phone come from the new reply because those boxes were not touched; email keeps
        // its edit; address is absent from the reply and was not typed during this read, so it
        // ends empty.
        QTRY_COMPARE(view.field("name")->text(), QStringLiteral("Robin B"));
        QCOMPARE(view.field("phone")->text(), QStringLiteral("556"));
        QCOMPARE(view.field("email")->text(), QStringLiteral("robin@example.comx"));
        QCOMPARE(view.field("address")->text(), QString());

        s.transport->on("POST", QStringLiteral("oplo/account"),
                        ScriptedTransport::json(json(accountReply)));
        // This save sends the kept email edit together with the name taken from the read.
        buttonNamed(&view, "Save Profile")->click();
        QTRY_VERIFY(!view.isBusy());
        QCOMPARE(lastBody()["email"], JSONValue("robin@example.comx"));
        QCOMPARE(lastBody()["name"], JSONValue("Robin B"));
    }

    // A profile save's refresh replaces the section's screen while the save runs: the screen
    // hidden for that hands what was typed meanwhile to the one that follows (no kept line:
    // nothing expired).
    void typingOutlivesTheScreenASaveReplaces()
    {
        Screen screen;
        // The save is held open so the address can be typed mid-request.
        screen.s.transport->on("POST", QStringLiteral("oplo/account"),
                               ScriptedTransport::json(json(accountReply)).held());
        buttonNamed(screen.view.get(), "Save Profile")->click();
        QVERIFY(screen.s.transport->waitForHeld(1));
        QTest::keyClicks(screen.view->field("address"), QStringLiteral("Quay 2"));
        // Hiding the busy view hands the typed address to the store for the next view of the same
        // section.
        screen.view->hide();

        // A fresh view on the same store picks up the handed-on address and takes the rest from
        // the account data; no notice carries over to it.
        AccountView next(screen.s.store.get());
        next.show();
        QTRY_VERIFY(!next.data().isNull());
        QCOMPARE(next.field("address")->text(), QStringLiteral("Quay 2"));
        QCOMPARE(next.field("name")->text(), QStringLiteral("Robin"));
        QVERIFY(!next.notice());
        // Lets the hidden view's save finish, so the test ends with no request still pending.
        screen.s.transport->releaseAll();
        QTRY_VERIFY(!screen.view->isBusy());
    }

    void busyDropsSecondPress()
    {
        Screen screen;
        screen.s.transport->on("POST", QStringLiteral("oplo/account"),
                               ScriptedTransport::json(json(accountReply)).held());
        AccountView *view = screen.view.get();
        buttonNamed(view, "Save Profile")->click();
        QTRY_VERIFY(view->isBusy());
        // The second press while busy must not send: one POST is recorded, carrying the loaded
        // name.
        buttonNamed(view, "Save Profile")->click();
        QTest::qWait(20);
        QCOMPARE(screen.s.transport->count("POST", QStringLiteral("oplo/account")), 1);
        QCOMPARE(screen.lastBody()["name"], JSONValue("Robin"));
        screen.s.transport->releaseAll();
        // The profile save awaits the store's refresh before it is done.
        QTRY_VERIFY(!view->isBusy());
        // Exactly one user read after release, the store's refresh that the save waits on.
        QCOMPARE(screen.s.transport->count("GET", QStringLiteral("user")), 1);
    }

    // Runs the test below once per action name; each value is also expected back in the body's
    // action field.
    void passwordAndDeletionEndTheLocalSession_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("password") << "password";
        QTest::newRow("delete") << "delete";
    }
    void passwordAndDeletionEndTheLocalSession()
    {
        QFETCH(QString, action);
        Screen screen;
        AccountView *view = screen.view.get();
        screen.s.transport->on("POST", QStringLiteral("oplo/account"),
                               ScriptedTransport::json(json("{}")));
        screen.s.transport->on("GET", QStringLiteral("account/deletion"),
                               ScriptedTransport::json(json(R"({"owned_crews": [{"name": "Night Shift"}]})")));
        QTest::keyClicks(view->field("password"), QStringLiteral("old"));
        // Deletion takes two presses to open a review sheet; the sheet lists owned crews from
        // account/deletion as labels and prefills its password box from the view.
        if (action == "delete") {
            buttonNamed(view, "Delete my account")->click();
            buttonNamed(view, "Review Account Deletion…")->click();
            QTRY_VERIFY(view->deletionSheet());
            QDialog *sheet = view->deletionSheet();
            QVERIFY(buttonNamed(sheet, "Night Shift") == nullptr); // a label, not a button
            QCOMPARE(sheet->findChild<QLineEdit *>()->text(), QStringLiteral("old"));
            buttonNamed(sheet, "Permanently Delete Account")->click();
        } else {
            buttonNamed(view, "Update Password")->click();
        }
        // Success ends the session locally: the store drops the user, the vault loses its token
        // and the typed password is cleared, all without a logout request.
        QTRY_VERIFY(!screen.s.store->user());
        QCOMPARE(screen.lastBody()["current_password"], JSONValue("old"));
        QCOMPARE(screen.lastBody()["action"], JSONValue(action));
        QVERIFY(!screen.s.vault->token);
        QCOMPARE(view->field("password")->text(), QString());
        QCOMPARE(screen.s.transport->count("POST", QStringLiteral("logout")), 0);
    }

    void confirmationSendsTokenId()
    {
        Screen screen;
        AccountView *view = screen.view.get();
        screen.s.transport->on("POST", QStringLiteral("oplo/account"),
                               ScriptedTransport::json(json(accountReply)));
        // Revoke opens the confirmation dialog, and confirming sends the token id taken from the
        // load reply.
        buttonNamed(view, "Revoke…")->click();
        QCOMPARE(view->confirmation()->dialog()->windowTitle(), QStringLiteral("Revoke Session"));
        QTest::mouseClick(view->confirmation()->dialog()->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(screen.s.transport->count("POST", QStringLiteral("oplo/account")), 1);
        // current_password is empty because nothing was typed into the password box.
        QCOMPARE(screen.lastBody(),
                 json(R"({"action": "revoke-token", "tokenId": 9, "current_password": ""})"));
    }

    // The shown code reads back as the exact set-up address.
    void qrCodeDecodes()
    {
        // The test depends on an external QR reader; when it is not found, the test is skipped
        // rather than failed.
        const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        if (zbar.isEmpty())
            QSKIP("zbarimg is not installed");
        Screen screen;
        AccountView *view = screen.view.get();
        const QString address = QStringLiteral(
            "otpauth://totp/Tolvan:robin%40example.com?secret=JBFHX9CSUMMI2IFV&issuer=Tolvan");
        screen.s.transport->once("POST", QStringLiteral("oplo/account"),
                                 ScriptedTransport::json(JSONValue(JSONValue::Object{
                                     {"setup_url", address}, {"recovery_codes", JSONValue::Array{}}})));
        // The reply carries a setup_url and an empty codes list, so the view handles it as
        // security material and shows the code.
        awaitSync(view->act("enable-2fa"));
        QVERIFY(view->qrLabel()->isVisibleTo(view));
        QCOMPARE(view->qrLabel()->size(), QSize(190, 190));
        QVERIFY(!buttonNamed(view, "Hide Codes")); // an empty codes list shows nothing
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("code.png"));
        // Renders the label to a PNG inside a temporary directory that is removed when dir goes
        // out of scope.
        QVERIFY(view->qrLabel()->grab().save(path));
        QProcess process;
        // --raw prints only the decoded text and -q drops status output, so the trimmed stdout
        // must equal the address.
        process.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
        // Gives the reader up to 20 seconds to finish.
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), address);

        // Hiding the screen drops the code and the typed passwords.
        QTest::keyClicks(view->field("nextPassword"), QStringLiteral("secret"));
        view->hide();
        QVERIFY(view->security().isNull());
        QVERIFY(view->qrLabel()->pixmap().isNull());
        QCOMPARE(view->field("nextPassword")->text(), QString());
    }

    // Once the screen is hidden no typed password is left in any copy its form holds (the
    // state, the read kept for comparison, the entries handed on, the fields and their undo
    // steps), also when it was typed while a request ran; and its text was overwritten where it
    // was stored, not only let go.
    void hidingLeavesNoTypedPasswordBehind()
    {
        SignedInStore s;
        const QString path = QStringLiteral("oplo/account");
        // The first read is held, so the current password is typed before any data arrives.
        s.transport->on("GET", path, ScriptedTransport::json(json(accountReply)).held());
        AccountView view(s.store.get());
        view.resize(900, 720);
        view.show();
        QVERIFY(s.transport->waitForHeld(1));
        QTest::keyClicks(view.field("password"), QStringLiteral("old-Secret-1"));
        s.transport->releaseAll();
        QTRY_VERIFY(!view.data().isNull());

        s.transport->on("POST", path, ScriptedTransport::json(json(accountReply)).held());
        buttonNamed(&view, "Save Profile")->click();
        QVERIFY(s.transport->waitForHeld(1));
        // Both new-password boxes and the address are typed while the save is held.
        for (const char *name : {"nextPassword", "confirmationPassword"})
            QTest::keyClicks(view.field(name), QStringLiteral("new-Secret-2"));
        QTest::keyClicks(view.field("address"), QStringLiteral("Quay 2"));
        // Taken before hiding; at the end each is compared with a string of NULs of the same
        // length.
        const QString typed = view.field("nextPassword")->text();
        const QString current = view.field("password")->text();
        view.hide();
        s.transport->releaseAll();
        QTRY_VERIFY(!view.isBusy());

        // Flags any value whose encoding contains the typed marker or an escaped NUL, so
        // zero-filled leftovers are caught as well as plain text.
        const auto holdsSecret = [](const JSONValue &value) {
            const QByteArray text = value.encode();
            return text.contains("Secret") || text.contains("\\u0000");
        };
        WorkflowModel *form = view.form();
        QVERIFY(!holdsSecret(form->state()));
        QVERIFY(!holdsSecret(form->loadedState()));
        QVERIFY(!holdsSecret(JSONValue(form->unsavedEntries())));
        // Fetches the edits this hidden view handed on; apart from the address, neither the
        // entries nor the base snapshot may hold a password.
        const auto handed = s.store->takeUnsavedEdits(QStringLiteral("account {}"));
        QVERIFY(handed); // the address typed meanwhile went on to the next screen
        QCOMPARE(handed->entries.value(QStringLiteral("address")), JSONValue("Quay 2"));
        QVERIFY(!holdsSecret(JSONValue(handed->entries)));
        QVERIFY(!holdsSecret(handed->base));
        for (const char *name : {"password", "nextPassword", "confirmationPassword"}) {
            QLineEdit *field = view.field(name);
            QCOMPARE(field->text(), QString());
            // Switched to normal echo before undo, so any earlier text an undo step restored would
            // show; the field must stay empty.
            field->setEchoMode(QLineEdit::Normal);
            field->undo();
            QCOMPARE(field->text(), QString());
        }
        // Overwritten in place: the copies taken above share the text that was stored.
        QCOMPARE(typed, QString(typed.size(), QChar(0)));
        QCOMPARE(current, QString(current.size(), QChar(0)));
    }

    void oversizedPhotoIsRefusedInPlace()
    {
        // Returns a fixed path instead of asking the user to pick a file.
        struct Chooser : FileChooser {
            QString path;
            std::optional<QString> choosePath() override { return path; }
        };
        Screen screen;
        QTemporaryDir dir;
        auto chooser = std::make_unique<Chooser>();
        chooser->path = dir.filePath(QStringLiteral("big.jpg"));
        QFile big(chooser->path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Sizes the file one byte over the upload limit without writing any content.
        QVERIFY(big.resize(FileTransfers::maxUploadBytes + 1));
        big.close();
        screen.view->setFileChooser(std::move(chooser));
        buttonNamed(screen.view.get(), "Choose Photo…")->click();
        QTRY_COMPARE(screen.view->error(),
                     std::optional<QString>(QStringLiteral("Choose a file of 100 MB or less.")));
        // The refusal comes before any request: no POST is recorded and the view is not left busy.
        QVERIFY(!screen.view->isBusy());
        QCOMPARE(screen.s.transport->count("POST", QStringLiteral("oplo/account")), 0);
    }
};

// Factory listed in main's runTestClasses call.
QObject *makeAccountTest()
{
    return new AccountTest;
}

#include "test_Account.moc"
