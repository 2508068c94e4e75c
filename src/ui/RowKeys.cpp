#include "ui/RowKeys.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>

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
            const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
            const QModelIndex current = m_view->currentIndex();
            if (!current.isValid())
                return false;
            const bool menuKey = key->key() == Qt::Key_Menu ||
                                 (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
            if (menuKey && m_actions.menu) {
                openMenu(current);
                return true;
            }
            const bool pressKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                  key->key() == Qt::Key_Space;
            if (pressKey && modifiers == Qt::NoModifier && m_actions.press)
                return m_actions.press(current, key->key());
            return false;
        }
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
        m_view->scrollTo(index);
        const QRect rect = m_view->visualRect(index);
        m_actions.menu(index, m_view->viewport()->mapToGlobal(rect.bottomLeft()));
    }

    QAbstractItemView *m_view;
    RowKeys::Actions m_actions;
};

} // namespace

namespace RowKeys {

void install(QAbstractItemView *view, Actions actions)
{
    view->installEventFilter(new RowKeyFilter(view, std::move(actions)));
}

bool isFocusedRow(const QWidget *widget, const QModelIndex &index)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(widget);
    return view && view->hasFocus() && view->currentIndex().isValid() &&
           view->currentIndex().row() == index.row();
}

} // namespace RowKeys
