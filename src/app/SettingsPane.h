#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class OploStore;
class QLabel;

// The Settings window's short account pane while nobody is signed in: who is signed in, the
// crew and role, a link to the web account page, the program's version and the server's host.
class AccountSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit AccountSettingsView(OploStore *store, QWidget *parent = nullptr);

    // The shown values, by row caption ("Name", "Email", "Crew", "Role", "Version", "Server").
    QString value(const QString &caption) const;
    QLabel *accountLink() const { return m_accountLink; }

private:
    void redraw();

    QPointer<OploStore> m_store;
    QLabel *m_name = nullptr;
    QLabel *m_email = nullptr;
    QLabel *m_crew = nullptr;
    QLabel *m_role = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_server = nullptr;
    QLabel *m_accountLink = nullptr;
};
