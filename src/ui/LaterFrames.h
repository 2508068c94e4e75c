#pragma once

#include <QElapsedTimer>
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
// runs after its widget is gone or while it is off the window: hidden in its parent (as
// FocusKeeper::retire does), or inside a parent someone hid after it was shown. Such a
// widget's steps wait, and go on if it is shown again. A step changes only what it builds: it
// leaves the focus and what the user typed meanwhile alone.
namespace LaterFrames {

void after(QWidget *widget, std::function<void()> step);

// Whether `widget` has steps that have not run yet.
bool pending(const QWidget *widget);
// Whether any screen has.
bool anyPending();

// The rows of a list that a shown screen builds a share per pass (a sheet of hundreds of
// lines, a day of heavy blocks), kept by key (KeyedRows::update with `mayMake`): every pass
// keeps and updates the rows already built and makes new rows only while its share lasts; the
// new rows left over wait for the passes after, so a row being typed in is never given up for
// a count.
class Share {
public:
    // A pass makes at most `perPass` new rows, and stops once it has taken `budgetMs` (having
    // made one).
    Share(qsizetype perPass, int budgetMs) : m_perPass(perPass), m_budgetMs(budgetMs) {}

    // Starts a pass over `widget`'s list of `items`. Off screen, or when the list is no longer
    // than one share, every row is made at once. On screen, the pass its own later step runs,
    // or one that finds no rows waiting (a list just read), makes its share; any other pass
    // while rows wait (a key typed, a reply) makes none.
    void begin(QWidget *widget, qsizetype items);
    // Whether the pass may make one more row.
    bool mayMake();
    // Ends the pass: with `waiting` rows left to make, `again` runs as a later step of
    // `widget` (queued once) and makes the next share.
    void end(QWidget *widget, qsizetype waiting, std::function<void()> again);
    // Whether rows wait for a later pass.
    bool waiting() const { return m_queued; }

private:
    const qsizetype m_perPass;
    const int m_budgetMs;
    qsizetype m_allowed = 0;
    qsizetype m_made = 0;
    QElapsedTimer m_clock;
    bool m_queued = false;
    bool m_inStep = false;
    bool m_whole = false; // this pass makes every row
};

} // namespace LaterFrames
