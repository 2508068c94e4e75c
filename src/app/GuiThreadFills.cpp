// Linked into the program's executable itself (and into the benchmarks, which time what the
// program paints): defined in a library, it would not stand in for Qt's.
#include <QCoreApplication>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <utility>

// Qt's raster engine hands every fill of more than 95 spans (a tall rounded tile, a scroll
// bar's groove, a long line: one span per row or per pixel) to the global thread pool in pieces
// and waits for them. Home's first frame started eight threads that way, and each of some sixty
// fills then waited for them to be scheduled: a tenth of the time to the first frame on this
// platform, more when the machine is busy. Only QtGui starts tasks through this overload of the
// global pool, and it waits for every one, so on the GUI thread such a task runs at once. The
// program's definition stands in for Qt's in every library of the process (the linker exports
// it, since QtGui asks for it); other pools and other threads get what Qt's own gives them, a
// task on the pool (Qt's overload is this same forward). Work of the program's own for another
// thread goes to a thread of its own (as the map's worker does).
void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    if (!functionToRun)
        return; // as Qt's: nothing to run
    const QCoreApplication *app = QCoreApplication::instance();
    if (this == globalInstance() && app && QThread::currentThread() == app->thread()) {
        functionToRun();
        return;
    }
    start(QRunnable::create(std::move(functionToRun)), priority);
}
