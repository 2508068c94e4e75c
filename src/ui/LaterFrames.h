#pragma once

#include <functional>

class QWidget;

// Work a screen puts off until its first frame is on screen, so that opening it blocks the
// window only for what is in sight: a screen builds what shows at once and hands the rest
// (a load answered at once in preview, rows below the fold) here.
//
// The steps of a widget run in the order given, one per turn of the event loop, so keys and
// clicks are handled between them; the first once the window has painted the widget since it
// was shown (at the next turn when it is not shown: nothing waits to be painted). A step never
// runs after its widget is gone or taken off the screen (hidden in its parent, as
// FocusKeeper::retire does). A step changes only what it builds: it leaves the focus and what
// the user typed meanwhile alone.
namespace LaterFrames {

void after(QWidget *widget, std::function<void()> step);

// Whether `widget` has steps that have not run yet.
bool pending(const QWidget *widget);

} // namespace LaterFrames
