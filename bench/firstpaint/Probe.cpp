// Loaded into a program (LD_PRELOAD) by bench_firstpaint: prints the nanoseconds from
// OPLO_BENCH_STARTED_NS to the moment the first frame holding a paint of a widget of the class
// OPLO_PROBE_TARGET names (of any window when it names none) is handed to the window system,
// then ends the program there; one that has not shown such a frame in 20 s is ended without a
// figure. The program measured is the one users start, with nothing of the benchmark built
// into it.
//
// Widgets hand a painted frame over through QBackingStore::flush, called from the widgets
// library through its link table, so the probe's own definition stands in for it, calls Qt's,
// and stops the clock once it returns.

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool targetPainted = false;

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        if (m_class.isEmpty() ? static_cast<QWidget *>(watched)->isWindow()
                              : m_class == watched->metaObject()->className())
            targetPainted = true;
        return false;
    }

private:
    const QByteArray m_class = qgetenv("OPLO_PROBE_TARGET");
};

void watchPaints()
{
    if (!std::getenv("OPLO_BENCH_STARTED_NS"))
        return;
    QCoreApplication::instance()->installEventFilter(new FirstPaint);
    alarm(20); // a program that never paints ends here, reporting nothing
}

} // namespace

void QBackingStore::flush(const QRegion &region, QWindow *window, const QPoint &offset)
{
    using Flush = void (*)(QBackingStore *, const QRegion &, QWindow *, const QPoint &);
    static const auto qtFlush = reinterpret_cast<Flush>(
        dlsym(RTLD_NEXT, "_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint"));
    if (!qtFlush)
        std::_Exit(3);
    qtFlush(this, region, window, offset);
    if (!targetPainted || !std::getenv("OPLO_BENCH_STARTED_NS"))
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long started = std::atoll(std::getenv("OPLO_BENCH_STARTED_NS"));
    std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec - started);
    std::fflush(stdout);
    std::_Exit(0);
}

Q_COREAPP_STARTUP_FUNCTION(watchPaints)
