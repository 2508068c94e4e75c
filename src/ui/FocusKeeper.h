#pragma once

class QWidget;

// Enabling and disabling controls while a task runs, without losing the keyboard focus.
//
// Qt hands the focus of a widget that becomes disabled to the next enabled widget anywhere in
// the window (often the sidebar's tool search), so the next key typed lands there. Disabled
// through here, a control holding the focus (itself or a child) first passes it to its nearest
// enabled ancestor, so the focus stays in the screen; enabled again through here, it gets the
// focus back, unless the user has moved it meanwhile.
namespace FocusKeeper {

void setEnabled(QWidget *widget, bool enabled);

// Gives `widget` the focus, now when it is enabled; while it is disabled through here for a
// task, its nearest enabled ancestor holds the focus until the task ends and it comes back.
void giveFocus(QWidget *widget);

// Takes `widget` off the screen (hidden now, deleted from the event loop, so it may be the one
// whose click is being handled). Hiding the focus holder would send the focus along the
// window's chain as well: when `widget` holds it, it goes first to the first control of
// `successor` (shown), else to the nearest enabled ancestor.
void retire(QWidget *widget, QWidget *successor = nullptr);

// The control under `root` whose focus waits for its task to end, when the focus is now with
// the ancestor that holds it meanwhile; else none. Where the user is, as far as a rebuild of
// `root` is concerned.
QWidget *waitingFocus(QWidget *root);

// The first control inside `container` that takes the focus by Tab (enabled, not hidden), or
// none; the entry named by `setEntry` first while it takes the focus.
QWidget *firstControl(QWidget *container);

// Names the control that the focus coming into `container` as a whole goes to (a screen
// opened to show one record: its list, where that record's row is current), in place of the
// first in Tab order.
void setEntry(QWidget *container, QWidget *control);

} // namespace FocusKeeper
