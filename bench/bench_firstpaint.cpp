// From exec to the first painted content: the preview window (the program's own start-up, up
// to the first paint of Home) against a bare Qt window's first paint, both of the program's
// default size (the backing store each fills grows with it). Each is a fresh process
// of this same executable, started in turn several times; the fastest of each is compared.
// Goal: the preview within 1.5x the bare window. The same bare window with one line of text
// is printed beside it: the part of every start-up that reading the fonts costs.

#include "app/HomeOverview.h"
#include "app/Launch.h"
#include "core/ResourceFolder.h"
#include "BenchTiming.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

const char *const startedKey = "OPLO_BENCH_STARTED_NS";

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Prints the time since the parent started this process when `target` is first painted, then
// ends the program.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<bool(QObject *)> target) : m_target(std::move(target)) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Paint && m_target(watched)) {
            m_done = true;
            const qint64 started = qgetenv(startedKey).toLongLong();
            std::printf("%lld\n", static_cast<long long>(monotonicNs() - started));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    std::function<bool(QObject *)> m_target;
    bool m_done = false;
};

// A bare window, or with `withText` one line of text on it: any window that shows text pays
// for reading the system's font configuration first, which a bare one never does.
int bare(int argc, char **argv, bool withText)
{
    QApplication app(argc, argv);
    QWidget window;
    if (withText)
        (new QLabel(QStringLiteral("Tolvan Oplo"), &window))->move(20, 20);
    FirstPaint probe([&window](QObject *watched) { return watched == &window; });
    app.installEventFilter(&probe);
    window.resize(1250, 820); // the program window's own default size
    window.show();
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    return app.exec();
}

// The program's own start-up (`--preview` is among the arguments), up to Home's first paint,
// or with `window` up to the window's first paint (the "Connecting" page).
int preview(int argc, char **argv, bool window)
{
    QApplication app(argc, argv);
    ResourceFolder::setOverride(QStringLiteral(OPLO_BENCH_RESOURCES));
    FirstPaint probe([window](QObject *watched) {
        if (window)
            return watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow();
        return qobject_cast<OverviewView *>(watched) != nullptr;
    });
    app.installEventFilter(&probe);
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    return Launch::run(app);
}

// One child run: milliseconds from its start to its first paint, or a negative number.
double run(const QString &mode)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(startedKey), QString::number(monotonicNs()));
    child.setProcessEnvironment(environment);
    QStringList arguments{mode};
    if (mode != QStringLiteral("bare") && mode != QStringLiteral("text"))
        arguments << QStringLiteral("--preview");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(20000))
        return -1;
    bool ok = false;
    const qint64 ns = child.readAllStandardOutput().trimmed().toLongLong(&ok);
    return ok ? ns / 1e6 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true); // remembered window state stays out of ~
    if (argc > 1 && qstrcmp(argv[1], "bare") == 0)
        return bare(argc, argv, false);
    if (argc > 1 && qstrcmp(argv[1], "text") == 0)
        return bare(argc, argv, true);
    if (argc > 1 && qstrcmp(argv[1], "preview") == 0)
        return preview(argc, argv, false);
    if (argc > 1 && qstrcmp(argv[1], "window") == 0)
        return preview(argc, argv, true);

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    std::vector<double> bareRuns, textRuns, windowRuns, previewRuns;
    for (int round = 0; round < 15; ++round) {
        if (const double ms = run(QStringLiteral("bare")); ms >= 0)
            bareRuns.push_back(ms);
        if (const double ms = run(QStringLiteral("text")); ms >= 0)
            textRuns.push_back(ms);
        if (const double ms = run(QStringLiteral("window")); ms >= 0)
            windowRuns.push_back(ms);
        if (const double ms = run(QStringLiteral("preview")); ms >= 0)
            previewRuns.push_back(ms);
    }
    if (bareRuns.empty() || textRuns.empty() || windowRuns.empty() || previewRuns.empty()) {
        out << "first paint: a child never painted\n";
        return 1;
    }
    const double bareMs = BenchTiming::best(bareRuns);
    const double previewMs = BenchTiming::best(previewRuns);
    const double textMs = BenchTiming::best(textRuns);
    out << "bare window first paint: " << QString::number(bareMs, 'f', 1) << " ms\n";
    out << "bare window with one line of text: " << QString::number(textMs, 'f', 1) << " ms ("
        << QString::number(textMs / bareMs, 'f', 2) << "x the bare window)\n";
    out << "preview window first paint: " << QString::number(BenchTiming::best(windowRuns), 'f', 1)
        << " ms\n";
    out << "preview first content: " << QString::number(previewMs, 'f', 1) << " ms\n";
    out << "ratio: " << QString::number(previewMs / bareMs, 'f', 2) << "x (goal <= 1.5x); "
        << QString::number(previewMs / textMs, 'f', 2) << "x the window with text\n";
    return 0;
}
