#pragma once

#include <QModelIndex>
#include <QPoint>

#include <functional>

class QAbstractItemView;

// The keyboard path of an item view whose rows carry painted buttons: Return, Enter or Space
// presses the current row's main action; the Menu key or Shift+F10 opens the row's menu at the
// row.
namespace RowKeys {

struct Actions {
    // Presses the row's main action; false when the row has none now (the key then does what
    // the view does with it). `key` is the key pressed.
    std::function<bool(const QModelIndex &row, int key)> press;
    // Opens the row's menu at `globalPos`; may be empty.
    std::function<void(const QModelIndex &row, const QPoint &globalPos)> menu;
};

// Also makes Tab pass through the view as `passThrough` does.
void install(QAbstractItemView *view, Actions actions);

// Tab into the view makes a row current (its first, when none is) without choosing it: no
// selection changes, so nothing is read or opened until the user picks a row.
void passThrough(QAbstractItemView *view);

// A list whose rows are chosen by selection: Return, Enter or Space selects the current row as
// a click does (Tab into the list passes through as `passThrough` does), and the chosen row
// stays chosen as `keepsChoice` keeps it.
void pressSelects(QAbstractItemView *view);

// A click on the view's empty space, below its rows, keeps the chosen row marked (a view
// clears its selection there) and only brings the focus.
void keepsChoice(QAbstractItemView *view);

// True when `index` is on the view's current row while the view has the focus: where a
// delegate draws the focus of the row's main action.
bool isFocusedRow(const QWidget *view, const QModelIndex &index);

} // namespace RowKeys
