/*
 * Connects an item view's keyboard to per-row actions by installing event filters on it.
 * RowKeyFilter watches the view for key presses and keyboard context-menu events, then calls the
 * caller's press and menu callbacks with the current index. PassThroughFilter makes a row current
 * on focus-in without selecting it. KeepChoiceFilter sits on the viewport and swallows presses
 * that land on no row. Each filter is a child of the view, so it lives as long as the view does.
 * `passThrough` and `keepsChoice` find their filter by object name and add it at most once.
 */
#include "ui/RowKeys.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

class RowKeyFilter : public QObject {
public:
    RowKeyFilter(QAbstractItemView *view, RowKeys::Actions actions)
        : QObject(view), m_view(view), m_actions(std::move(actions))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view)
            return false;
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Keypad Return and Enter carry KeypadModifier; clearing it lets the keypad Enter
            // count as unmodified.
            const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
            const QModelIndex current = m_view->currentIndex();
            // With no current row there is nothing to act on, so every key goes to the view.
            if (!current.isValid())
                return false;
            // Shift+F10 counts only with Shift alone; Ctrl+Shift+F10 is not a menu key.
            const bool menuKey = key->key() == Qt::Key_Menu ||
                                 (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
            if (menuKey && m_actions.menu) {
                openMenu(current);
                return true;
            }
            const bool pressKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                  key->key() == Qt::Key_Space;
            // A false return from `press` leaves the event unfiltered, so the view handles the key
            // itself.
            if (pressKey && modifiers == Qt::NoModifier && m_actions.press)
                return m_actions.press(current, key->key());
            return false;
        }
        // Handles a keyboard-raised context-menu event that was not already taken as a key press
        // above; mouse-raised ones stay with the view.
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard &&
            m_actions.menu && m_view->currentIndex().isValid()) {
            openMenu(m_view->currentIndex());
            return true;
        }
        return false;
    }

private:
    void openMenu(const QModelIndex &index)
    {
        // Scrolling first keeps visualRect on screen; the menu opens at the row's bottom-left,
        // mapped from viewport to global coordinates.
        m_view->scrollTo(index);
        const QRect rect = m_view->visualRect(index);
        m_actions.menu(index, m_view->viewport()->mapToGlobal(rect.bottomLeft()));
    }

    QAbstractItemView *m_view;
    RowKeys::Actions m_actions;
};

// Runs before the view's own focus handling, which selects the first row when none is current.
class PassThroughFilter : public QObject {
public:
    explicit PassThroughFilter(QAbstractItemView *view) : QObject(view), m_view(view)
    {
        // `passThrough` finds an installed filter by this name, so it installs only one.
        setObjectName(QStringLiteral("rowPassThrough"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Acts only when no index is current, so a row the user already made current is kept.
        if (watched != m_view || event->type() != QEvent::FocusIn || !m_view->model() ||
            !m_view->selectionModel() || m_view->currentIndex().isValid())
            return false;
        const QModelIndex root = m_view->rootIndex();
        // Scans column 0 under the view's root for the first enabled row. For example, with row 0
        // disabled and row 1 enabled, row 1 becomes current. With no enabled row, nothing becomes
        // current.
        for (int row = 0; row < m_view->model()->rowCount(root); ++row) {
            const QModelIndex index = m_view->model()->index(row, 0, root);
            if (index.flags() & Qt::ItemIsEnabled) {
                // NoUpdate moves the current index but leaves the selection as it was.
                m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
                break;
            }
        }
        // Always false, so the view's own focus-in handling still runs and finds a current row.
        return false;
    }

private:
    QAbstractItemView *m_view;
};

// Takes the viewport's presses on no row: the view would clear its selection there.
class KeepChoiceFilter : public QObject {
public:
    explicit KeepChoiceFilter(QAbstractItemView *view) : QObject(view), m_view(view)
    {
        setObjectName(QStringLiteral("rowKeepChoice"));
    }

protected:
    // Installed on the viewport, so every watched object is the viewport and is not checked.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress &&
            event->type() != QEvent::MouseButtonDblClick)
            return false;
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (m_view->indexAt(at).isValid())
            return false;
        // The focus is taken only when the view accepts click focus.
        if (m_view->focusPolicy() & Qt::ClickFocus)
            m_view->setFocus(Qt::MouseFocusReason); // the click still brings the keys here
        // Swallowing both press and double-click keeps the view from clearing its selection.
        return true;
    }

private:
    QAbstractItemView *m_view;
};

} // namespace

namespace RowKeys {

void install(QAbstractItemView *view, Actions actions)
{
    // Each call adds another RowKeyFilter; only the pass-through filter is guarded against
    // duplicates.
    view->installEventFilter(new RowKeyFilter(view, std::move(actions)));
    passThrough(view);
}

void passThrough(QAbstractItemView *view)
{
    if (!view->findChild<PassThroughFilter *>(QStringLiteral("rowPassThrough"),
                                              Qt::FindDirectChildrenOnly))
        view->installEventFilter(new PassThroughFilter(view));
}

void pressSelects(QAbstractItemView *view)
{
    // Selects the row as a click would, ignoring which key was pressed. A non-selectable row or a
    // missing selection model returns false, so the view handles the key. The empty menu callback
    // leaves the menu keys to the view.
    install(view, {[view](const QModelIndex &row, int) {
                       if (!(row.flags() & Qt::ItemIsSelectable) || !view->selectionModel())
                           return false;
                       view->selectionModel()->setCurrentIndex(
                           row, QItemSelectionModel::ClearAndSelect);
                       return true;
                   },
                   {}});
    keepsChoice(view);
}

void keepsChoice(QAbstractItemView *view)
{
    // The filter is a child of the view but is installed on the viewport, so the search looks
    // among the view's children.
    if (!view->findChild<KeepChoiceFilter *>(QStringLiteral("rowKeepChoice"),
                                             Qt::FindDirectChildrenOnly))
        view->viewport()->installEventFilter(new KeepChoiceFilter(view));
}

bool isFocusedRow(const QWidget *widget, const QModelIndex &index)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(widget);
    // Only the row number is compared, so every column of the current row matches and the parent
    // index is ignored.
    return view && view->hasFocus() && view->currentIndex().isValid() &&
           view->currentIndex().row() == index.row();
}

} // namespace RowKeys
