#pragma once

#include <QtGlobal>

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
// Whether any screen has.
bool anyPending();

// How many of `wanted` rows a shown `widget` builds in this pass when it has `built`: all when
// at most `step` are new (or it is not on screen), else `step` more, and `again` runs as a
// later step to build the next share. `*waiting` (the widget's own, false at first) keeps
// `again` queued once.
qsizetype share(QWidget *widget, bool *waiting, qsizetype built, qsizetype wanted,
                qsizetype step, std::function<void()> again);

} // namespace LaterFrames
