#pragma once

#include <QRect>

class QWidget;

// Every window, dialog and sheet lies wholly on the screen it opens on. A window keeps the size
// it asks for (fixed, minimum or default) where its screen's available area holds it; on a
// smaller screen it shrinks to that area, and it is moved inside it. What shrinks is the
// window: its body scrolls (a page's scroll area) and its button row stays in view, so a sheet
// keeps its body in a scroll area and its buttons outside it. The fit keeps only what it
// lowered (a side of the minimum, maximum or size) and gives it back where there is room,
// unless the window changed it since: taken to a larger screen a window takes its own size
// again, and a minimum its layout set is the layout's again, following the content.
namespace ScreenFit {

// Keeps every window of the application on its screen from its first showing on, and again
// whenever it grows, is taken to another screen or its screen's area changes; call once, after the QApplication exists
// (AppStyle::install does).
void install();

// The area `window` may take: the available geometry of the screen it lies on (the screen
// under its centre, else the one it was given).
QRect area(const QWidget *window);

// Fits `window` (a top-level widget) to its screen now: its minimum, maximum and size are
// bounded by the area from the window's own, its frame included, and it is moved inside the
// area.
void fit(QWidget *window);

// Lowers `window`'s maximum width to `width` as a fit does (before it shows, when its layout is
// first measured), so a larger screen gives it back.
void capWidth(QWidget *window, int width);

} // namespace ScreenFit
