#include "ui/KeyRules.h"

#include "ui/TabOrder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QFocusEvent>
#include <QToolButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTextEdit>

namespace {

const char *const gridProperty = "tabGridWithoutWrap";

bool takesTab(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
           widget->isVisible();
}

// The grid `widget` is (or edits a cell of), when it was made one by `gridWithoutWrap`.
QTableView *gridOf(QWidget *widget)
{
    for (QWidget *up = widget; up && !up->isWindow(); up = up->parentWidget())
        if (auto *table = qobject_cast<QTableView *>(up))
            return table->property(gridProperty).toBool() ? table : nullptr;
    return nullptr;
}

bool editable(const QModelIndex &index)
{
    const Qt::ItemFlags flags = index.flags();
    return (flags & Qt::ItemIsEnabled) && (flags & Qt::ItemIsEditable);
}

// Whether Tab (`next`) or Shift+Tab from the grid's current cell would wrap round: no editable
// cell after it (before it) in reading order.
bool atEdge(const QTableView *grid, bool next)
{
    const QAbstractItemModel *model = grid->model();
    const QModelIndex current = grid->currentIndex();
    if (!model || !current.isValid())
        return true;
    const int columns = model->columnCount(grid->rootIndex());
    const int rows = model->rowCount(grid->rootIndex());
    int row = current.row();
    int column = current.column();
    while (true) {
        column += next ? 1 : -1;
        if (column >= columns) {
            column = 0;
            ++row;
        } else if (column < 0) {
            column = columns - 1;
            --row;
        }
        if (row < 0 || row >= rows)
            return true;
        if (grid->isRowHidden(row) || grid->isColumnHidden(column))
            continue;
        if (editable(model->index(row, column, grid->rootIndex())))
            return false;
    }
}

// Return on a focused button presses it, unless the button already answers Return itself (a
// dialog's default buttons).
bool pressButton(QWidget *widget)
{
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (!button || !button->isEnabled() || qobject_cast<QCheckBox *>(button) ||
        qobject_cast<QRadioButton *>(button))
        return false;
    if (auto *push = qobject_cast<QPushButton *>(button); push && push->autoDefault())
        return false;
    if (auto *tool = qobject_cast<QToolButton *>(button);
        tool && tool->popupMode() == QToolButton::InstantPopup && tool->menu()) {
        tool->showMenu();
        return true;
    }
    button->animateClick();
    return true;
}

// A control reached by Tab is scrolled into sight in every scroll area around it, also when the
// Tab came from outside the area (round from a sheet's last button to its first field).
void revealFocus(QWidget *widget, Qt::FocusReason reason)
{
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
        return;
    for (QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up); area && area->widget() &&
                                                           area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget);
}

class Rules : public QObject {
public:
    Rules() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            revealFocus(static_cast<QWidget *>(watched),
                        static_cast<QFocusEvent *>(event)->reason());
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget != QApplication::focusWidget())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            return pressButton(widget);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!tab)
            return false;
        // The window's chain follows its reading order before the Tab is taken.
        TabOrder::follow(widget->window());
        const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        const auto modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (modifiers == Qt::ControlModifier) {
            // Ctrl+Tab leaves whatever takes Tab itself.
            QWidget *owner = widget;
            for (QWidget *up = widget; up && !up->isWindow(); up = up->parentWidget()) {
                if (qobject_cast<QPlainTextEdit *>(up) || qobject_cast<QTextEdit *>(up) ||
                    qobject_cast<QAbstractItemView *>(up)) {
                    owner = up;
                    break;
                }
            }
            if (owner == widget && !qobject_cast<QPlainTextEdit *>(widget) &&
                !qobject_cast<QTextEdit *>(widget) && !qobject_cast<QAbstractItemView *>(widget))
                return false;
            KeyRules::leave(owner, next);
            return true;
        }
        if (modifiers != Qt::NoModifier)
            return false;
        QTableView *grid = gridOf(widget);
        if (!grid || !grid->tabKeyNavigation() || !atEdge(grid, next))
            return false;
        // The last cell (the first, going back): the grid is left, an open editor's text kept.
        if (widget != grid) {
            QKeyEvent commit(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(widget, &commit);
        }
        KeyRules::leave(grid, next);
        return true;
    }
};

QPointer<Rules> &theRules()
{
    static QPointer<Rules> rules;
    return rules;
}

} // namespace

void KeyRules::install()
{
    if (!theRules())
        theRules() = new Rules;
    theRules()->setParent(qApp);
}

void KeyRules::gridWithoutWrap(QTableView *grid)
{
    install();
    grid->setTabKeyNavigation(true);
    grid->setProperty(gridProperty, true);
}

void KeyRules::leave(QWidget *from, bool next)
{
    QWidget *candidate = from;
    while (true) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == from)
            return;
        if (from->isAncestorOf(candidate) || candidate->window() != from->window())
            continue;
        if (takesTab(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}
