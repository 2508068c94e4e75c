#include "ui/KeyRules.h"

#include "ui/TabOrder.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QDateTimeEdit>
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

QDateTimeEdit *dateFieldOf(QWidget *widget)
{
    // The field itself, or its text part.
    if (auto *field = qobject_cast<QDateTimeEdit *>(widget))
        return field;
    return widget->isWindow() ? nullptr : qobject_cast<QDateTimeEdit *>(widget->parentWidget());
}

// Makes `index` the grid's current cell; selected as well only in a grid that selects (one set
// to select nothing marks its current cell by the focus alone).
void makeCurrent(QTableView *grid, const QModelIndex &index)
{
    grid->selectionModel()->setCurrentIndex(index, grid->selectionMode() ==
                                                           QAbstractItemView::NoSelection
                                                       ? QItemSelectionModel::NoUpdate
                                                       : QItemSelectionModel::ClearAndSelect);
}

bool editable(const QModelIndex &index)
{
    const Qt::ItemFlags flags = index.flags();
    return (flags & Qt::ItemIsEnabled) && (flags & Qt::ItemIsEditable);
}

// The editable cell after (`next`) or before the cell at `row`, `column` in reading order, or
// none at the grid's end.
QModelIndex editableFrom(const QTableView *grid, int row, int column, bool next)
{
    const QAbstractItemModel *model = grid->model();
    if (!model)
        return {};
    const int columns = model->columnCount(grid->rootIndex());
    const int rows = model->rowCount(grid->rootIndex());
    while (true) {
        column += next ? 1 : -1;
        if (column >= columns) {
            column = 0;
            ++row;
        } else if (column < 0) {
            column = columns - 1;
            --row;
        }
        if (row < 0 || row >= rows || columns == 0)
            return {};
        if (grid->isRowHidden(row) || grid->isColumnHidden(column))
            continue;
        const QModelIndex index = model->index(row, column, grid->rootIndex());
        if (editable(index))
            return index;
    }
}

// Tab and Shift+Tab walk a grid's editable cells (the arrows reach every cell) and leave it
// after the last and before the first, so both ways round meet the same cells.
bool walkGrid(QTableView *grid, QWidget *focus, bool next)
{
    const QModelIndex current = grid->currentIndex();
    const int rows = grid->model() ? grid->model()->rowCount(grid->rootIndex()) : 0;
    const QModelIndex target = current.isValid()
                                   ? editableFrom(grid, current.row(), current.column(), next)
                                   : editableFrom(grid, next ? 0 : rows, next ? -1 : 0, next);
    const bool editing = focus != grid;
    if (editing) {
        // An open editor's text is kept, and the editor closed, before the walk goes on: at
        // once, through the view's own delegate (a Return sent to the editor would close it
        // again later, after the view had already let it go).
        if (QWidget *editor = grid->indexWidget(current);
            editor && (editor == focus || editor->isAncestorOf(focus))) {
            QAbstractItemDelegate *delegate = grid->itemDelegateForIndex(current);
            emit delegate->commitData(editor);
            emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    if (!target.isValid()) {
        KeyRules::leave(grid, next);
        return true;
    }
    makeCurrent(grid, target);
    grid->scrollTo(target);
    if (!grid->hasFocus())
        grid->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (editing)
        grid->edit(target);
    return true;
}

// Tab into a grid starts at its first editable cell (Shift+Tab at its last) unless an
// editable cell is current already.
void enterGrid(QTableView *grid, Qt::FocusReason reason)
{
    if (!grid->property(gridProperty).toBool() || !grid->model() || !grid->selectionModel() ||
        (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) ||
        editable(grid->currentIndex()))
        return;
    const bool next = reason == Qt::TabFocusReason;
    const int columns = grid->model()->columnCount(grid->rootIndex());
    const QModelIndex first =
        next ? editableFrom(grid, 0, -1, true)
             : editableFrom(grid, grid->model()->rowCount(grid->rootIndex()) - 1, columns, false);
    if (first.isValid())
        makeCurrent(grid, first);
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
    // An area's whole content taking the focus (a month grid) shows its own focused part.
    for (QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up); area && area->widget() &&
                                                          area->widget() != widget &&
                                                          area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget);
}

class Rules : public QObject {
public:
    Rules() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (auto *grid = qobject_cast<QTableView *>(watched))
                enterGrid(grid, reason);
            revealFocus(static_cast<QWidget *>(watched), reason);
        }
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
        if (QTableView *grid = gridOf(widget); grid && grid->tabKeyNavigation())
            return walkGrid(grid, widget, next);
        // A date or time field is one stop: Tab leaves it rather than walking its parts (the
        // arrow keys do that).
        if (auto *dateField = dateFieldOf(widget)) {
            KeyRules::leave(dateField, next);
            return true;
        }
        return false;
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
    TabOrder::watch();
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
