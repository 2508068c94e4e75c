#pragma once

class QTableView;
class QWidget;

// The program's keyboard rules, the same on every screen:
// - no control traps the focus: Tab and Shift+Tab leave lists, tables and text areas, and
//   Ctrl+Tab (Ctrl+Shift+Tab) leaves them too where Tab is taken (a grid, a list's own keys);
// - Tab follows the window's reading order (TabOrder), whatever order its controls were made in;
// - Return and Enter press a focused button, tile or row button as Space does (check boxes
//   and radio buttons keep Space alone);
// - a date or time field is one Tab stop: Tab leaves it, the arrows walk its parts.
namespace KeyRules {

// Starts the rules for the whole application; call once, after the QApplication exists.
void install();

// A grid of text fields (an editable table) takes Tab from editable cell to editable cell
// (the arrows reach the others), its editor open or not, but never wraps: Tab on its last
// editable cell and Shift+Tab on its first leave the grid, and Tab into it starts at its first
// (Shift+Tab at its last), so both ways round meet the same cells.
void gridWithoutWrap(QTableView *grid);

// Moves the focus to the next (or previous) control of the window outside `from`.
void leave(QWidget *from, bool next);

} // namespace KeyRules
