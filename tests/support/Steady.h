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
    (void)QTest::qWaitFor(
        [&] {
            // Layouts asked for so far placed first: a text set in the last turn shows now.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            now = read();
            const bool same = turns++ > 0 && last == now;
            last = now;
            return same && !LaterFrames::anyPending();
        },
        timeout);
    return now;
}
