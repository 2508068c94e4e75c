#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class OploStore;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The sign-in screen: a brand panel on the left and the sign-in form on the right, with links
// to the service's pages for a forgotten password and a new account. Each time the root view
// shows it, it is made anew, so its fields start empty.
class SignInView : public QWidget {
    Q_OBJECT
public:
    explicit SignInView(OploStore *store, QWidget *parent = nullptr);

    // The button is enabled when not busy, the e-mail (spaces and tabs trimmed at both ends)
    // is not empty and the password is not empty.
    static bool canSignIn(bool busy, const QString &email, const QString &password);

    bool isBusy() const { return m_busy; }
    QString errorText() const; // empty when no error is shown

    QLineEdit *emailField() const { return m_email; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *codeField() const { return m_code; }
    QPushButton *signInButton() const { return m_button; }
    QLabel *forgotLink() const { return m_forgot; }
    QLabel *registerLink() const { return m_register; }

    // What the button does; ignored while the button is disabled (the Return key too).
    void submit();

private:
    QCoro::Task<> signIn(QString email, QString password, QString code);
    void updateControls();
    void updateLinks();

    QPointer<OploStore> m_store;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_code = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_button = nullptr;
    QLabel *m_forgot = nullptr;
    QLabel *m_register = nullptr;
    bool m_busy = false;
    QTimer *m_spinner = nullptr;
    int m_spinAngle = 0;
};
