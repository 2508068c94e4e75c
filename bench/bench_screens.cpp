// The screens of a big crew, offscreen: a store holding 5,000 events, 200 tours and a
// 5,000-line gear snapshot. Each case is what blocks the window once: Home after a refresh
// that changed one event, the Events list's rows, Gear Operations opened and painted, Crew
// Messages opened and painted, and the sidebar built and painted with every section's icon.
// Goal: each under a frame (16 ms).
//
// Preview mode answers every request from the store itself, so the figures are the screens'
// own, not a network's or the decoder's; the crew's members are preview's sample crew.

#include "api/SessionVault.h"
#include "app/HomeOverview.h"
#include "app/MainWindow.h"
#include "app/SectionRouter.h"
#include "app/Sidebar.h"
#include "catalog/ResourceCatalog.h"
#include "gear/GearOperationsModel.h"
#include "gear/views/GearOperationsView.h"
#include "money/views/PerDiemEditorView.h"
#include "people/views/CrewMessagesView.h"
#include "planning/views/TourMapView.h"
#include "records/ResourceListModel.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/AppStyle.h"
#include "ui/LaterFrames.h"
#include "support/AwaitSync.h"
#include "core/ResourceFolder.h"
#include "BenchTiming.h"
#include "PerDiemSheet.h"
#include "workflow/SignedInStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>
#include <QTreeView>

#include <cmath>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

constexpr int eventCount = 5000;
constexpr int tourCount = 200;

// Events from about eighteen months back to eighteen months ahead, in several zones, each at
// a venue with coordinates; some without a start and some with a zone name the database does
// not know.
QList<TolvanRecord> bigEvents(const QDate &today)
{
    static const char *const zones[] = {"Europe/Paris", "America/New_York", "Asia/Tokyo",
                                        "America/Santo_Domingo", "Mars/Olympus"};
    static const char *const types[] = {"event", "rehersal", "travel", "internal", "day off"};
    JSONValue::Array rows;
    for (int i = 0; i < eventCount; ++i) {
        const QDate day = today.addDays((i * 7) % 1100 - 550);
        JSONValue::Object event{
            {"id", i + 1},
            {"name", QStringLiteral("Show %1 at the Caf\u00e9 Olympia").arg(i)},
            {"type", types[i % 5]},
            {"timezone", zones[i % 5]},
            {"location", QStringLiteral("Hall %1").arg(i % 9)},
            {"tour_id", i % tourCount + 1},
            {"is_active", i % 3 != 0},
            // A venue on a tour going round Europe day by day, as a route does: the Map opens
            // with a pin for each event and a leg to the next one.
            {"address_latitude", 50 + 9 * std::sin(day.toJulianDay() / 40.0) + (i % 5) * 0.1},
            {"address_longitude", 12 + 16 * std::cos(day.toJulianDay() / 55.0) + (i % 5) * 0.1},
        };
        if (i % 97 != 0)
            event.insert(QStringLiteral("event_start"),
                         day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 19:30:00"));
        rows.append(JSONValue(event));
    }
    return TolvanRecord::records(JSONValue(rows));
}

QList<TolvanRecord> bigTours()
{
    JSONValue::Array rows;
    for (int i = 0; i < tourCount; ++i)
        rows.append(JSONValue(
            JSONValue::Object{{"id", i + 1}, {"name", QStringLiteral("Tour %1").arg(i + 1)}}));
    return TolvanRecord::records(JSONValue(rows));
}

JSONValue bigSnapshot(const QList<qint64> &eventIDs)
{
    JSONValue::Array packs, items, lines, events;
    for (int i = 1; i <= 2000; ++i) {
        packs.append(JSONValue::Object{{"id", i},
                                       {"name", QStringLiteral("Case %1").arg(i)},
                                       {"code", QStringLiteral("C%1").arg(i)},
                                       {"where", "home"}});
        lines.append(JSONValue::Object{{"pack_id", i}, {"truck", "Truck 1"}});
    }
    for (int i = 1; i <= 3000; ++i) {
        items.append(JSONValue::Object{{"id", i},
                                       {"name", QStringLiteral("Item %1").arg(i)},
                                       {"code", QStringLiteral("I%1").arg(i)},
                                       {"out", 0}});
        lines.append(JSONValue::Object{{"item_id", i}, {"quantity", 4}});
    }
    for (qint64 id : eventIDs)
        events.append(id);
    return JSONValue::Object{{"enabled", true},
                             {"can_move", true},
                             {"can_fix", true},
                             {"truck_steps", true},
                             {"packs", packs},
                             {"items", items},
                             {"tours", JSONValue::Array{JSONValue::Object{
                                           {"id", 1}, {"lines", lines}, {"events", events}}}},
                             {"loads", JSONValue::Array{}},
                             {"recent", JSONValue::Array{}}};
}

// Runs the event loop until `done` holds (at most five seconds).
void waitFor(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Notes any paint of a widget in `window`'s window (with `when`, one made while it holds).
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *window, std::function<bool()> when = {})
        : m_window(window), m_when(std::move(when))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window && (!m_when || m_when()))
            painted = true;
        return false;
    }
    bool painted = false;

private:
    QWidget *m_window;
    std::function<bool()> m_when;
};

// Notes the first paint of the workspace `section` opens in the shell's detail pane.
class SectionPaintWatch : public QObject {
public:
    explicit SectionPaintWatch(OploSection section) : m_section(section)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        for (QObject *up = watched; up; up = up->parent()) {
            if (auto *destination = qobject_cast<WorkspaceDestination *>(up)) {
                if (destination->section() == m_section && destination->content() &&
                    destination->content()->isAncestorOf(static_cast<QWidget *>(watched))) {
                    painted = true;
                    ++paints;
                }
                break;
            }
        }
        return false;
    }
    bool painted = false;
    int paints = 0; // paints of the workspace's widgets

private:
    OploSection m_section;
};

void report(QTextStream &out, const QString &label, const std::vector<double> &times)
{
    out << label << ": " << BenchTiming::against(times, 16) << "\n";
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true); // the sidebar's remembered flag stays out of ~
    QApplication app(argc, argv);
    ResourceFolder::setOverride(QStringLiteral(OPLO_BENCH_RESOURCES));
    QTextStream out(stdout);
    // Named cases ("home", "events", "gear", "messages", "sidebar", "sections", "perdiem", "tab")
    // run alone,
    // for profiling one of them, and "open-events", "open-map", "open-gear", "open-calendar" or
    // "open-daysheet" opens that one section alone;
    // "sidebar-first" prints one first build of the sidebar and nothing else.
    const QStringList only = app.arguments().mid(1);
    const auto runs = [&only](const char *name) {
        return only.isEmpty() || only.contains(QLatin1String(name));
    };
    const bool oneSection = std::any_of(only.begin(), only.end(), [](const QString &name) {
        return name.startsWith(QLatin1String("open-"));
    });

    OploStore::Options options;
    options.preview = true;
    options.vault = std::make_shared<InMemoryVault>();
    OploStore store(std::move(options));
    awaitSync(store.restore());
    const QList<TolvanRecord> events = bigEvents(store.now().toLocalTime().date());
    store.setEvents(events);
    store.setTours(bigTours());
    QList<qint64> gearEvents;
    for (const TolvanRecord &event : store.upcomingEvents(20))
        gearEvents << event.id();
    store.setPreviewValue(QStringLiteral("gear"), bigSnapshot(gearEvents));

    // Home after a refresh: the store takes the refreshed list, in which an event Home lists
    // moved a day later, and Home rebuilds its list and paints it; the two lists alternate so
    // every round is a real change. Timed to the end of the paint that shows it.
    if (runs("home")) {
        OverviewView home(&store);
        home.resize(1000, 900);
        home.show();
        waitFor([&] { return home.isVisible(); });
        QCoreApplication::processEvents();
        const QList<TolvanRecord> listed = store.upcomingEvents(3);
        Q_ASSERT(!listed.isEmpty());
        QList<TolvanRecord> moved = events;
        for (TolvanRecord &event : moved) {
            if (event.id() != listed.first().id())
                continue;
            const QDate day = QDate::fromString(
                event.text(QStringLiteral("event_start")).left(10), Qt::ISODate);
            event.fields.insert(QStringLiteral("event_start"),
                                day.addDays(1).toString(Qt::ISODate) + QStringLiteral(" 21:00:00"));
        }
        PaintWatch watch(&home);
        bool flip = false;
        const std::vector<double> ms = BenchTiming::roundsOf(15, [&] {
            flip = !flip;
            watch.painted = false;
            store.setEvents(flip ? moved : events);
            waitFor([&] { return watch.painted; });
        });
        report(out,
               QStringLiteral("Home after a refresh moved a listed event, painted (%1 events)")
                   .arg(eventCount),
               ms);
        if (!watch.painted)
            out << "  (Home never painted)\n";
        store.setEvents(events);
    }

    // The Events list: every row's title, summary, search text and start.
    if (runs("events")) {
        const ResourceDefinition definition = *ResourceCatalog::bundled().resource("events");
        const std::vector<double> ms = BenchTiming::roundsOf(7, [&] {
            ResourceListModel model(definition, std::nullopt);
            awaitSync(model.load(&store), 60000);
            Q_ASSERT(model.rowCount() == eventCount);
        });
        report(out, QStringLiteral("Events list rows set (%1 rows)").arg(eventCount), ms);
    }

    // Gear Operations opened: built, shown, loaded from the snapshot, up to the end of the
    // event loop's pass that paints it loaded into its window (as the program shows it; a grab
    // would paint it again into a picture of its own).
    if (runs("gear")) {
        const std::vector<double> ms = BenchTiming::roundsOf(5, [&] {
            GearOperationsView view(&store);
            view.resize(1100, 800);
            PaintWatch watch(&view, [&view] { return view.model()->ready(); });
            view.show();
            waitFor([&] { return watch.painted; });
        });
        report(out, QStringLiteral("Gear Operations shown (5000 lines)"), ms);
    }

    // Crew Messages opened: the screen and its draft editor built, whose event picker holds
    // every event of the crew, shown and painted once.
    if (runs("messages")) {
        const std::vector<double> ms = BenchTiming::roundsOf(7, [&] {
            CrewMessagesView view(&store);
            view.resize(1100, 800);
            view.show();
            view.grab();
        });
        report(out, QStringLiteral("Crew Messages opened and painted (%1 events)").arg(eventCount),
               ms);
    }

    // The sidebar with every section listed: the first build in a process pays for what the
    // icons need once; later ones find it made. A process times one first build, so the
    // first builds are timed in fresh runs of this program ("sidebar-first").
    // It is built into a window already on screen, as the shell builds it into its own, and
    // timed to the end of the event loop's pass that paints it there: the window's backing
    // store is the window's (grabbing the sidebar made and filled a picture of its own, which
    // the program never does).
    QWidget host;
    const auto showHost = [&host] {
        if (host.isVisible())
            return;
        host.resize(260, 1400);
        PaintWatch shown(&host);
        host.show();
        waitFor([&] { return shown.painted; });
    };
    // Every section listed: set before the clock starts (the sidebar reads it as it is built).
    if (runs("sidebar") || only == QStringList{QStringLiteral("sidebar-first")})
        QSettings().setValue(SidebarView::showMoreKey(), true);
    const auto sidebarBuild = [&] {
        PaintWatch watch(&host);
        SidebarView sidebar(&store, &host);
        sidebar.resize(260, 1400);
        sidebar.toolList()->setMinimumHeight(1200);
        sidebar.show();
        QElapsedTimer limit;
        limit.start();
        while (!watch.painted && limit.elapsed() < 5000)
            QCoreApplication::processEvents();
    };
    if (only == QStringList{QStringLiteral("sidebar-first")}) {
        // The fonts and the style are met first by a plain list of text, as they are by
        // any window, so the figure is the sidebar's own.
        {
            QListWidget warm;
            warm.addItems({QStringLiteral("Home"), QStringLiteral("Events")});
            warm.show();
            warm.grab();
        }
        showHost();
        const double cpuBefore = BenchTiming::threadCpuMs();
        const double wall = BenchTiming::timed(sidebarBuild);
        out << wall << ' ' << BenchTiming::threadCpuMs() - cpuBefore << "\n";
        return 0;
    }
    if (runs("sidebar")) {
        std::vector<double> firsts, firstsCpu;
        for (int round = 0; round < 7; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("sidebar-first")});
            if (child.waitForFinished(60000) && child.exitCode() == 0) {
                const QByteArray output = child.readAllStandardOutput().trimmed();
                const QList<QByteArray> figures =
                    output.mid(output.lastIndexOf('\n') + 1).split(' ');
                bool wallOk = false, cpuOk = false;
                const double wall = figures.value(0).toDouble(&wallOk);
                const double cpu = figures.value(1).toDouble(&cpuOk);
                if (wallOk && cpuOk) {
                    firsts.push_back(wall);
                    firstsCpu.push_back(cpu);
                }
            }
        }
        showHost();
        const std::vector<double> again = BenchTiming::roundsOf(5, sidebarBuild);
        const int sections = int(OploSection::allCases().size());
        if (firsts.empty())
            out << "sidebar's first build: no run finished\n";
        else
            report(out,
                   QStringLiteral("sidebar's first build in a process, all %1 section icons (%2 "
                                  "processes)")
                       .arg(sections)
                       .arg(firsts.size()),
                   firsts);
        if (!firstsCpu.empty())
            out << "  the same first builds in the thread's CPU time: "
                << BenchTiming::figure(firstsCpu) << "\n";
        report(out, QStringLiteral("sidebar built again (icons made)"), again);
    }

    // The rest run as the program does, with its style and keyboard rules.
    if (runs("sections") || runs("tab") || runs("perdiem") || oneSection)
        AppStyle::install();

    // Sections opened in the shell as a click in the sidebar opens them, from the section's
    // change to the end of the first frame that paints the section's workspace (what the
    // window cannot answer in between). From Home each time, so each open builds anew.
    // The event loop turns one pass at a time, so the clock stops with the pass that painted,
    // not after whatever else was ready within a few milliseconds. What a screen puts off to
    // later frames (LaterFrames, and the map's pins, made on its worker) is timed too: the
    // longest pass up to the frame that shows it whole, and the time to that frame.
    const auto opens = [&only](const char *name) {
        return only.isEmpty() || only.contains(QLatin1String("sections")) ||
               only.contains(QLatin1String("open-") +
                             QString::fromUtf8(name).toLower().remove(u' '));
    };
    if (runs("sections") || oneSection) {
        QSettings().setValue(SidebarView::showMoreKey(), true);
        MainWindow window(&store);
        window.resize(1280, 800);
        store.setSection(OploSection::overview);
        window.show();
        waitFor([&] { return window.isVisible(); });
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const std::pair<OploSection, const char *> sections[] = {
            {OploSection::events, "Events"},  {OploSection::map, "Map"},
            {OploSection::gear, "Gear"},      {OploSection::calendar, "Calendar"},
            {OploSection::daySheet, "Day Sheet"}};
        const auto content = [&window](OploSection section) -> QWidget * {
            // The one shown: the one it replaced may wait for its deletion.
            for (auto *destination : window.findChildren<WorkspaceDestination *>())
                if (destination->section() == section && destination->content() &&
                    destination->isVisibleTo(&window))
                    return destination->content();
            return nullptr;
        };
        // Every event of the crew has a venue: the map is whole once it holds their pins.
        const auto building = [&content](OploSection section) {
            QWidget *shown = content(section);
            auto *map = qobject_cast<TourMapView *>(shown);
            return LaterFrames::pending(shown) || (map && map->canvas()->pins().isEmpty());
        };
        for (const auto &[section, name] : sections) {
            if (!opens(name))
                continue;
            std::vector<double> times, whole, longest;
            bool shown = true;
            for (int round = 0; round < 7; ++round) {
                store.setSection(OploSection::overview);
                for (int turn = 0; turn < 20; ++turn)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                SectionPaintWatch watch(section);
                QElapsedTimer timer;
                timer.start();
                store.setSection(section);
                while (!watch.painted && timer.elapsed() < 5000)
                    QCoreApplication::processEvents();
                times.push_back(timer.nsecsElapsed() / 1e6);
                shown = shown && watch.painted;
                // The later frames, pass by pass: up to the first paint after the pass that
                // ran the last step put off (or that pass, when nothing is painted after it).
                double longestPass = 0;
                double wholeMs = times.back();
                bool waiting = building(section);
                int paintsBefore = 0;
                double stepsEnd = -1;
                while (waiting && timer.elapsed() < 5000) {
                    const bool pendingBefore = building(section);
                    const qint64 before = timer.nsecsElapsed();
                    QCoreApplication::processEvents();
                    const double now = timer.nsecsElapsed() / 1e6;
                    longestPass = std::max(longestPass, now - before / 1e6);
                    if (stepsEnd >= 0 && watch.paints > paintsBefore) {
                        wholeMs = now;
                        waiting = false;
                    } else if (stepsEnd >= 0 && now > stepsEnd + 200) {
                        wholeMs = stepsEnd;
                        waiting = false;
                    } else if (pendingBefore && !building(section)) {
                        stepsEnd = now;
                        paintsBefore = watch.paints;
                    }
                }
                whole.push_back(wholeMs);
                longest.push_back(longestPass);
            }
            report(out,
                   QStringLiteral("%1 opened in the shell, to its first frame (%2 events)")
                       .arg(QString::fromUtf8(name))
                       .arg(eventCount),
                   times);
            if (!shown)
                out << "  (the section never painted)\n";
            out << "  the longest pass of the event loop after it, up to the screen whole: "
                << BenchTiming::against(longest, 16) << "\n  to the screen whole: "
                << BenchTiming::figure(whole) << "\n";
        }
        store.setSection(OploSection::overview);
        QCoreApplication::processEvents();
    }

    // A per diem sheet of 400 lines opened: its first frame (the form, before the sheet's
    // reply), then the longest pass of the event loop after it, through the reply and the
    // passes that build its lines, to the first paint after the last line is built (or 200 ms
    // after it, when nothing is painted).
    if (runs("perdiem")) {
        const QString path = QStringLiteral("oplo/workflows/per-diem");
        std::vector<double> first, longest, whole;
        for (int round = 0; round < 7; ++round) {
            SignedInStore signedIn;
            signedIn.transport->once(
                "POST", path, ScriptedTransport::json(BenchSheets::perDiemSheet(400, 0, {})));
            PerDiemEditorView editor(signedIn.store.get(), 5);
            editor.resize(1100, 800);
            PaintWatch watch(&editor);
            QElapsedTimer timer;
            timer.start();
            editor.show();
            while (!watch.painted && timer.elapsed() < 5000)
                QCoreApplication::processEvents();
            first.push_back(timer.nsecsElapsed() / 1e6);
            double longestPass = 0;
            double builtAt = -1;
            while (timer.elapsed() < 5000) {
                const qint64 before = timer.nsecsElapsed();
                QCoreApplication::processEvents();
                const double now = timer.nsecsElapsed() / 1e6;
                longestPass = std::max(longestPass, now - before / 1e6);
                if (builtAt < 0 && editor.model()->loaded() && !LaterFrames::pending(&editor)) {
                    builtAt = now;
                    watch.painted = false;
                } else if (builtAt >= 0 && (watch.painted || now > builtAt + 200)) {
                    break;
                }
            }
            longest.push_back(longestPass);
            whole.push_back(builtAt);
        }
        out << "Per diem sheet of 400 lines opened, to its first frame: "
            << BenchTiming::figure(first)
            << "\n  the longest pass of the event loop after it, up to every line built: "
            << BenchTiming::against(longest, 16)
            << "\n  to every line built: " << BenchTiming::figure(whole) << "\n";
        out.flush();
    }

    // Tab through a per diem sheet of 400 lines (a dozen controls each), from its first line
    // on: the key's handling, up to the focus moved (its paint is the next frame's).
    if (runs("tab")) {
        SignedInStore signedIn;
        const QString path = QStringLiteral("oplo/workflows/per-diem");
        signedIn.transport->once(
            "POST", path, ScriptedTransport::json(BenchSheets::perDiemSheet(400, 0, {})));
        PerDiemEditorView editor(signedIn.store.get(), 5);
        editor.resize(1100, 800);
        editor.show();
        // A key comes a moment after the sheet shows: the event loop turns until then, and
        // its longest pass from the opening on (the load, the first layout and paint, and the
        // reading order worked out ahead of that key) is printed too.
        double settleLongest = 0;
        {
            QElapsedTimer settle;
            settle.start();
            qint64 loadedAt = -1;
            while (settle.elapsed() < 5000 && (loadedAt < 0 || settle.elapsed() < loadedAt + 300)) {
                QElapsedTimer pass;
                pass.start();
                QCoreApplication::processEvents();
                settleLongest = std::max(settleLongest, pass.nsecsElapsed() / 1e6);
                if (loadedAt < 0 && editor.model()->loaded() && !LaterFrames::pending(&editor))
                    loadedAt = settle.elapsed();
            }
        }
        editor.findChild<QWidget *>(QStringLiteral("lineOn"))->setFocus();
        const auto tab = [] {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            return timer.nsecsElapsed() / 1e6;
        };
        const double first = tab();
        std::vector<double> tabs;
        for (int i = 0; i < 60; ++i) {
            tabs.push_back(tab());
            QCoreApplication::processEvents();
        }
        // A reply that changes one line's amount, then Tab.
        std::vector<double> afterReply;
        for (int round = 0; round < 7; ++round) {
            signedIn.transport->once(
                "POST", path,
                ScriptedTransport::json(BenchSheets::perDiemSheet(
                    400, 3, QStringLiteral("%1 150.00 NOK").arg(round + 1))));
            awaitSync(editor.model()->perform(signedIn.store.get(), QStringLiteral("updated"), {}));
            afterReply.push_back(tab());
            QCoreApplication::processEvents();
        }
        const bool moved = QApplication::focusWidget() &&
                           editor.isAncestorOf(QApplication::focusWidget());
        out << "Tab on the 400-line per diem sheet: " << BenchTiming::against(tabs, 1, 3)
            << "\n  Tab after a reply changed one line: " << BenchTiming::against(afterReply, 1, 3)
            << "\n  the first Tab after the sheet loaded: "
            << BenchTiming::against({first}, 16, 3)
            << "\n  the longest pass of the event loop from the sheet's opening to that Tab (its "
               "load, first layout and paint among them; no goal set): "
            << BenchTiming::figure({settleLongest}) << "\n";
        if (!moved)
            out << "  (the focus left the sheet)\n";
    }
    return 0;
}
