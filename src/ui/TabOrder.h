#pragma once

class QWidget;

// Tab in reading order: top to bottom, and left to right within a row, as the screen's layouts
// place its controls. Qt follows the order the controls were made in, so rows built from a
// reply (a list filled after its load, a group opened later) come after everything that was
// there before. A screen calls `follow` once it is built and after each change of its
// controls; a hidden control keeps its place for when it shows.
namespace TabOrder {

void follow(QWidget *root);

// Starts keeping the orders: from then on, controls added to a window are put in order in the
// pass after, ahead of the next Tab.
void watch();

} // namespace TabOrder
