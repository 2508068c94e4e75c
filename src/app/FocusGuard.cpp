#include "app/FocusGuard.h"

#include "app/DetailPane.h"
#include "app/SectionRouter.h"
#include "ui/FocusKeeper.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

FocusGuard::FocusGuard(QWidget *sidebar, DetailPane *detail)
    : QObject(detail), m_sidebar(sidebar), m_detail(detail)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &FocusGuard::focusChanged);
}

FocusGuard::~FocusGuard()
{
    qApp->removeEventFilter(this);
}

QWidget *FocusGuard::firstControlOf(DetailPane *detail)
{
    if (!detail || !detail->destination())
        return nullptr;
    QWidget *content = detail->destination()->content();
    return content ? FocusKeeper::firstControl(content) : nullptr;
}

bool FocusGuard::usable(const QWidget *widget) const
{
    return widget && widget->isVisible() && widget->isEnabled() &&
           widget->focusPolicy() != Qt::NoFocus && m_detail &&
           widget->window() == m_detail->window();
}

void FocusGuard::focusChanged(QWidget *old, QWidget *now)
{
    if (!m_sidebar || !m_detail)
        return;
    if (now && m_detail->isAncestorOf(now) && !m_userInSidebar) {
        m_lastInScreen = now;
    } else if (now && m_sidebar->isAncestorOf(now) && m_userInSidebar) {
        m_lastInSidebar = now;
    } else if (!now && old && m_detail->isAncestorOf(old) && !m_userInSidebar) {
        // The control went (deleted with its screen): the screen keeps the focus.
        QTimer::singleShot(0, this, [this] {
            if (!QApplication::focusWidget() && m_detail && m_detail->isActiveWindow())
                backToScreen(nullptr);
        });
    }
}

void FocusGuard::backToScreen(QPointer<QWidget> previous)
{
    QWidget *target = usable(previous) && m_detail->isAncestorOf(previous)
                          ? previous.data()
                          : firstControlOf(m_detail);
    m_restoring = true;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    else if (m_detail)
        m_detail->setFocus(Qt::OtherFocusReason); // nothing to take it yet: the pane holds it
    m_restoring = false;
}

// The control the user's click or key left the focus on, in the window's own record: while the
// window waits for its activation, Qt notes the focus there and sends no focus event until the
// activation, whose reason then hides that the user chose it.
void FocusGuard::userPlaced(QWidget *widget)
{
    QWidget *window = widget->window();
    if (!m_detail || window != m_detail->window())
        return;
    ++m_userActs;
    QWidget *placed = window->focusWidget();
    if (!placed)
        return;
    if (m_sidebar->isAncestorOf(placed)) {
        m_userInSidebar = true;
        m_lastInSidebar = placed;
    } else if (m_detail->isAncestorOf(placed)) {
        m_userInSidebar = false;
        m_lastInScreen = placed;
    }
}

bool FocusGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && event->spontaneous() &&
        watched->isWidgetType() && m_sidebar && m_detail) {
        // Qt has given the focus for the click by now (before any filter sees it).
        userPlaced(static_cast<QWidget *>(watched));
        return false;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        if (event->type() == QEvent::KeyPress && event->spontaneous())
            ++m_userActs;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !m_tabKey) {
            m_tabKey = true;
            QTimer::singleShot(0, this, [this] { m_tabKey = false; });
        }
        return false;
    }
    if (event->type() != QEvent::FocusIn || !watched->isWidgetType() || !m_sidebar || !m_detail)
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    const bool byTab = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
    const bool chain = byTab && !m_tabKey;
    if (m_sidebar->isAncestorOf(widget)) {
        // Sent along the chain or on the window's activation from the screen: not the user's.
        const bool thrown =
            !m_userInSidebar &&
            (chain || (reason == Qt::ActiveWindowFocusReason && m_lastInSidebar != widget));
        if (thrown) {
            QPointer<QWidget> previous = m_lastInScreen;
            QPointer<QWidget> thrownTo = widget;
            const quint64 acts = m_userActs;
            QTimer::singleShot(0, this, [this, previous, thrownTo, acts] {
                if (thrownTo && QApplication::focusWidget() == thrownTo && acts == m_userActs)
                    backToScreen(previous);
            });
        } else {
            m_userInSidebar = true;
        }
    } else if (m_detail->isAncestorOf(widget)) {
        const bool users = m_restoring || reason == Qt::MouseFocusReason ||
                           reason == Qt::ShortcutFocusReason || reason == Qt::PopupFocusReason ||
                           (byTab && m_tabKey) ||
                           (reason == Qt::ActiveWindowFocusReason && m_lastInScreen == widget);
        if (users || !m_userInSidebar) {
            m_userInSidebar = false;
        } else {
            // A screen taking the focus for itself while the user is in the sidebar: given
            // back before any key can reach the screen.
            if (usable(m_lastInSidebar)) {
                m_lastInSidebar->setFocus(Qt::OtherFocusReason);
                return true; // the screen's control never had it
            }
        }
    }
    return false;
}
