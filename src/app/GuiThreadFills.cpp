// Linked into the program's executable itself (and into the benchmarks, which time what the
// program paints): defined in a library, it would not stand in for Qt's.
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <dlfcn.h>

#include <functional>
#include <utility>

// Qt's raster engine hands every fill of more than 95 spans (a tall rounded tile, a scroll
// bar's groove, a long line: one span per row or per pixel) to the global thread pool in pieces
// and waits for them. Home's first frame started eight threads that way, and each of some sixty
// fills then waited for them to be scheduled: a tenth of the time to the first frame on this
// platform, more when the machine is busy. Only QtGui starts tasks through this overload of the
// global pool, and it waits for every one, so on the GUI thread such a task runs at once. The
// program's definition stands in for Qt's in every library of the process (the linker exports
// it, since QtGui asks for it); other pools and other threads go on to Qt's. Work of the
// program's own for another thread goes to a thread of its own (as the map's worker does).
void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    const QCoreApplication *app = QCoreApplication::instance();
    using Start = void (*)(QThreadPool *, std::function<void()>, int);
    static const auto qtStart =
        reinterpret_cast<Start>(dlsym(RTLD_NEXT, "_ZN11QThreadPool5startESt8functionIFvvEEi"));
    if (!qtStart ||
        (this == globalInstance() && app && QThread::currentThread() == app->thread())) {
        functionToRun();
        return;
    }
    qtStart(this, std::move(functionToRun), priority);
}
