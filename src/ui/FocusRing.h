#pragma once

class QRect;
class QWidget;

// The focus mark of the whole program, drawn by the kit so no screen can miss it: a ring in
// the accent colour (or a shade of it that reads at 3:1 on the fill under it) around the
// control that holds the keyboard focus (around an item view's
// current row, drawn as current), shown once the user works by keyboard and gone at the next
// click. One transparent overlay per window, above everything in it, follows the control as
// it moves, scrolls or resizes, and is clipped to what of it is in sight.
namespace FocusRing {

// What the mark takes around a control (its width and its gap to the control): a container
// that leaves this much room round its controls has the mark drawn around them, not inside.
constexpr int room = 3;

// Starts drawing the mark in every window of the application; call once, after the
// QApplication exists.
void install();

// The control the mark is drawn around now, or none (no keyboard use, no focus).
QWidget *markedWidget();

// For a control that moves a choice of its own parts by keys (a month's days): the mark goes
// around `part` (in the control's coordinates) instead of the whole control; an empty
// rectangle gives the control back its mark.
void setMarkedPart(QWidget *control, const QRect &part);

} // namespace FocusRing
