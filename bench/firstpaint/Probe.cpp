// Loaded into a program (LD_PRELOAD) by bench_firstpaint: prints the nanoseconds from
// OPLO_BENCH_STARTED_NS to the first paint of a widget of the class OPLO_PROBE_TARGET names
// (of any window when it names none), then ends the program there; one that has not painted
// in 20 s is ended without a figure. The program measured is the one users start, with nothing
// of the benchmark built into it.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const bool target = m_class.isEmpty() ? static_cast<QWidget *>(watched)->isWindow()
                                              : m_class == watched->metaObject()->className();
        if (!target)
            return false;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long started = std::atoll(std::getenv("OPLO_BENCH_STARTED_NS"));
        std::printf("%lld\n",
                    static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec - started);
        std::fflush(stdout);
        std::_Exit(0);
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

Q_COREAPP_STARTUP_FUNCTION(watchPaints)
