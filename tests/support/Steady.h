#pragma once

#include "ui/LaterFrames.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <utility>

// What `read` gives once the screen stands still: the same on two turns of the event loop in a
// row, with nothing left for later frames. A check of where things are waits for this rather
// than for a time, which a busy machine may outlast.
template <typename Read> auto steady(Read read, int timeout = 5000)
{
    decltype(read()) last{}, now{};
    int turns = 0;
    const bool stood = QTest::qWaitFor(
        [&] {
            // Layouts asked for so far placed first: a text set in the last turn shows now.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            now = read();
            const bool same = turns++ > 0 && last == now;
            last = now;
            return same && !LaterFrames::anyPending();
        },
        timeout);
    // A screen that never stands still is a fault of its own; the caller's checks go on with
    // what it last read.
    if (!stood)
        QTest::qFail("the screen never stood still", __FILE__, __LINE__);
    return now;
}
