#pragma once

class QPushButton;
class QWidget;

// Return presses a button only where the screen says so. Qt makes the first push button of a
// dialog its default, and one that takes the focus the default for as long as it has it, so
// Return typed in any field of a sheet would press a button that writes. The program's style
// takes that away from every push button as it is polished (`settle`), unless the button was
// marked here as its window's default action.
namespace DefaultAction {

// Makes `button` the default action of its window: Return in the window's fields presses it
// (in a dialog; a screen in the main window connects its fields itself), and it is drawn as
// the default. Marked again with `on` false, it is an ordinary button.
void mark(QPushButton *button, bool on = true);

bool isMarked(const QPushButton *button);

// For the style's polish: a push button that is not marked is neither default nor auto-default.
void settle(QWidget *widget);

} // namespace DefaultAction
