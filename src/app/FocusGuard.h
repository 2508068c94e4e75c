#pragma once

#include <QObject>
#include <QPointer>

class DetailPane;
class QWidget;

// Keeps the keyboard focus in the part of the window the user is in. Qt hands the focus of a
// control that is hidden, disabled or deleted (a screen rebuilt after a save, a reply or a
// navigation) to the next control of the window's chain, which wraps round to the sidebar and
// its tool search; a screen built while the user walks the sidebar with the arrows may take
// the focus for itself. The guard undoes both:
// - the sidebar gets the focus only by the user's own Tab, click or shortcut; thrown there from
//   the screen, it goes back to the control the user was on, or to the screen's first control;
// - while the focus is in the sidebar, a screen never takes it without the user;
// - a focus the user gave by a click or a key is never undone, also when it reaches the
//   control only with the window's activation (a window manager that activates the window
//   after the click that sheet's closing left to it).
class FocusGuard : public QObject {
    Q_OBJECT
public:
    FocusGuard(QWidget *sidebar, DetailPane *detail);
    ~FocusGuard() override;

    // The first control of the shown screen (a list's current row, a form's first field).
    static QWidget *firstControlOf(DetailPane *detail);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusChanged(QWidget *old, QWidget *now);
    void backToScreen(QPointer<QWidget> previous);
    void userPlaced(QWidget *widget);
    bool usable(const QWidget *widget) const;

    QPointer<QWidget> m_sidebar;
    QPointer<DetailPane> m_detail;
    QPointer<QWidget> m_lastInScreen;
    QPointer<QWidget> m_lastInSidebar;
    // The user put the focus in the sidebar (by Tab, click or shortcut) and has not left it.
    bool m_userInSidebar = false;
    // A Tab key is being handled: a move along the chain is the user's.
    bool m_tabKey = false;
    bool m_restoring = false;
    // Counts the user's clicks and keys: a focus sent back later is not sent back over one.
    quint64 m_userActs = 0;
};
