/*
 * Tests the sign-in screen and the account settings pane against stores whose network replies are
 * scripted. A data-driven table checks the pure rule for when the sign-in button may be pressed.
 * The screen tests type into fields, press the button or Return, wait for the busy state to end,
 * and then read back the message, the fields and the recorded requests. Each test builds its own
 * fixture, so no store, transport or scripted reply carries over between tests. The settings pane
 * is read both from a signed-out store and from a signed-in one that then signs out.
 */
#include "AppFixture.h"

#include "app/SettingsPane.h"
#include "app/SignInView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class SignInTest : public QObject {
    Q_OBJECT

    static QByteArray loginReply()
    {
        // The successful login body that successEmptiesSecretsAndKeepsEmail scripts for POST
        // login; it carries a token and a user with id 7, a name, an email and a current team.
        return QByteArray("{\"token\":\"new-token\",\"id\":7,\"name\":\"Robin\","
                          "\"email\":\"robin@example.com\",\"current_team_id\":3}");
    }

private slots:
    // The rows pin down canSignIn. Busy always disables the button. An email of only spaces and
    // tabs counts as empty, but a lone newline does not, and a trailing space still enables. A
    // password enables whenever it is non-empty, even if it is all blanks.
    void buttonEnabling_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("filled") << false << "a@b.test"
                                << "pw" << true;
        QTest::newRow("busy") << true << "a@b.test"
                              << "pw" << false;
        QTest::newRow("no email") << false << ""
                                  << "pw" << false;
        QTest::newRow("blank email") << false << "  \t "
                                     << "pw" << false;
        QTest::newRow("trailing blank") << false << "a@b.test "
                                        << "pw" << true;
        QTest::newRow("line break is not padding") << false << "\n"
                                                   << "pw" << true;
        QTest::newRow("no password") << false << "a@b.test"
                                     << "" << false;
        QTest::newRow("blank password counts") << false << "a@b.test"
                                               << "   " << true;
    }
    // The static rule is called directly, so this test needs no view and no fixture.
    void buttonEnabling()
    {
        QFETCH(bool, busy);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, enabled);
        QCOMPARE(SignInView::canSignIn(busy, email, password), enabled);
    }

    void failedAttemptKeepsFieldsAndShowsMessage()
    {
        auto fixture = AppFixture::signedOut();
        // A 422 reply with a message body, so the attempt fails and that message is what the view
        // should show.
        fixture->transport->on(
            "POST", QStringLiteral("login"),
            ScriptedTransport::json(QByteArray("{\"message\":\"These credentials do not match.\"}"),
                                    422));
        SignInView view(fixture->store.get());
        // With empty fields the button starts disabled; the keystrokes below are what enable it.
        QVERIFY(!view.signInButton()->isEnabled());
        QTest::keyClicks(view.emailField(), QStringLiteral("robin@example.com"));
        QTest::keyClicks(view.passwordField(), QStringLiteral("secret"));
        QTest::keyClicks(view.codeField(), QStringLiteral("123456"));
        QVERIFY(view.signInButton()->isEnabled());

        QTest::mouseClick(view.signInButton(), Qt::LeftButton);
        // The scripted reply has not been handled yet, so the view is still busy and the button
        // shows its busy label.
        QVERIFY(view.isBusy());
        QVERIFY(!view.signInButton()->isEnabled());
        QCOMPARE(view.signInButton()->text(), QStringLiteral("Signing in…"));
        // Return while busy does not start a second attempt.
        QTest::keyClick(view.passwordField(), Qt::Key_Return);

        // Waits for the failure to be handled. Every field, the password and code included, is
        // kept so the user can retry without retyping.
        QTRY_VERIFY(!view.isBusy());
        QCOMPARE(view.errorText(), QStringLiteral("These credentials do not match."));
        QCOMPARE(view.emailField()->text(), QStringLiteral("robin@example.com"));
        QCOMPARE(view.passwordField()->text(), QStringLiteral("secret"));
        QCOMPARE(view.codeField()->text(), QStringLiteral("123456"));
        QCOMPARE(view.signInButton()->text(), QStringLiteral("Sign In"));
        // Exactly one login request, which proves the Return pressed while busy sent nothing.
        QCOMPARE(fixture->transport->count("POST", QStringLiteral("login")), 1);

        // Typing does not clear the message; the next press does.
        QTest::keyClicks(view.codeField(), QStringLiteral("7"));
        // The message survives further typing.
        QVERIFY(!view.errorText().isEmpty());
    }

    void successEmptiesSecretsAndKeepsEmail()
    {
        auto fixture = AppFixture::signedOut();
        fixture->script(AppFixture::Crew{});
        fixture->transport->on("POST", QStringLiteral("login"),
                               ScriptedTransport::json(loginReply()));
        SignInView view(fixture->store.get());
        // Padding typed around the email stays in the field after success.
        QTest::keyClicks(view.emailField(), QStringLiteral(" robin@example.com "));
        QTest::keyClicks(view.passwordField(), QStringLiteral("secret"));
        QTest::keyClick(view.passwordField(), Qt::Key_Return); // Return presses the button

        QTRY_VERIFY(!view.isBusy());
        QCOMPARE(view.errorText(), QString());
        QCOMPARE(view.emailField()->text(), QStringLiteral(" robin@example.com "));
        // On success both secret fields are emptied, while the email keeps what was typed.
        QCOMPARE(view.passwordField()->text(), QString());
        QCOMPARE(view.codeField()->text(), QString());
        QVERIFY(fixture->store->user().has_value());
        const auto login = fixture->transport->requests("POST", QStringLiteral("login"));
        QCOMPARE(login.size(), 1);
        // An empty code field is still sent, as an empty string under "code".
        QCOMPARE(login.first().json()[QStringLiteral("code")], JSONValue(QString()));
    }

    void refusedConfigurationFailsAtOnce()
    {
        auto fixture = std::make_unique<AppFixture>();
        // The store is made with its configuration refused. The submit below must fail with that
        // error's text and reach no network.
        fixture->make(false, APIError::invalidConfiguration().errorDescription());
        SignInView view(fixture->store.get());
        view.emailField()->setText(QStringLiteral("a@b.test"));
        view.passwordField()->setText(QStringLiteral("pw"));
        view.submit();
        QTRY_VERIFY(!view.isBusy());
        QCOMPARE(view.errorText(), APIError::invalidConfiguration().errorDescription());
        // No request of any kind went out.
        QCOMPARE(fixture->transport->requests().size(), 0);
    }

    void closedScreenDropsTheResult()
    {
        auto fixture = AppFixture::signedOut();
        fixture->transport->on(
            "POST", QStringLiteral("login"),
            ScriptedTransport::json(QByteArray("{\"message\":\"No\"}"), 422).held());
        auto *view = new SignInView(fixture->store.get());
        view->emailField()->setText(QStringLiteral("a@b.test"));
        view->passwordField()->setText(QStringLiteral("pw"));
        view->submit();
        // Deletes the view only once the request is really held, so the reply is bound to arrive
        // after the view is gone.
        QVERIFY(fixture->transport->waitForHeld(1));
        delete view;
        fixture->transport->releaseAll();
        QTest::qWait(50); // the reply arrives for a screen that is gone: nothing may touch it
        // The late failure reply left the store signed out, and handling it did not crash.
        QVERIFY(!fixture->store->user());
    }

    void linksPointAtTheServicePages()
    {
        auto fixture = AppFixture::signedOut();
        SignInView view(fixture->store.get());
        QCOMPARE(view.forgotLink()->property("linkURL").toString(),
                 QStringLiteral("https://tolvan.test/forgot-password"));
        QCOMPARE(view.registerLink()->property("linkURL").toString(),
                 QStringLiteral("https://tolvan.test/register"));
    }

    void settingsPaneSignedOut()
    {
        auto fixture = AppFixture::signedOut();
        AccountSettingsView pane(fixture->store.get());
        QCOMPARE(pane.value(QStringLiteral("Name")), QStringLiteral("Signed out"));
        QCOMPARE(pane.value(QStringLiteral("Email")), QStringLiteral("—"));
        QCOMPARE(pane.value(QStringLiteral("Crew")), QStringLiteral("—"));
        // Role is compared with the store's own label rather than a fixed string.
        QCOMPARE(pane.value(QStringLiteral("Role")), fixture->store->roleLabel());
        QCOMPARE(pane.value(QStringLiteral("Server")), QStringLiteral("tolvan.test"));
        QVERIFY(!pane.value(QStringLiteral("Version")).isEmpty());
        QCOMPARE(pane.accountLink()->property("linkURL").toString(),
                 QStringLiteral("https://tolvan.test/user/profile"));
        QCOMPARE(pane.size(), QSize(480, 350));
    }

    void settingsPaneFollowsTheStore()
    {
        AppFixture::Crew crew;
        // An extra team beside the crew's own. The pane must still show the crew's name and the
        // role "Owner".
        crew.extraTeams = {JSONValue(JSONValue::Object{{"id", 4}, {"user_id", 9}})};
        auto fixture = AppFixture::signedIn(crew);
        AccountSettingsView pane(fixture->store.get());
        QCOMPARE(pane.value(QStringLiteral("Name")), QStringLiteral("Robin"));
        QCOMPARE(pane.value(QStringLiteral("Email")), QStringLiteral("robin@example.com"));
        QCOMPARE(pane.value(QStringLiteral("Crew")), QStringLiteral("Night Shift"));
        QCOMPARE(pane.value(QStringLiteral("Role")), QStringLiteral("Owner"));
        // awaitSync waits for sign-out to finish. The same pane, not rebuilt, must then show the
        // signed-out values, so it follows store changes.
        awaitSync(fixture->store->signOut());
        QCOMPARE(pane.value(QStringLiteral("Name")), QStringLiteral("Signed out"));
        QCOMPARE(pane.value(QStringLiteral("Crew")), QStringLiteral("—"));
    }
};

// Returns a new test object on the heap; the caller owns it.
QObject *makeSignInTest()
{
    return new SignInTest;
}

#include "test_SignIn.moc"
