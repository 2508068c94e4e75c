#pragma once

#include <QPointer>
#include <QWidget>

class OploStore;

// The Settings window. Its content follows the signed-in user: the account screen while a
// user is signed in, the short account pane otherwise.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(OploStore *store, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

    // Where the account screen plugs in (the window shows it at 900 x 720). Null while this build has none; the
    // short pane stands in.
    static QWidget *makeAccountScreen(OploStore *store, QWidget *parent);

private:
    void updateContent();

    QPointer<OploStore> m_store;
    QWidget *m_content = nullptr;
    bool m_signedIn = false;
    bool m_built = false;
};
