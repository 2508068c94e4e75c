// The Master Tour screen with 100 tours, 10 of them importing, shown offscreen: one poll whose
// reply moves the importing tours' progress, from the request to the laid-out page. The rows
// are updated in place, so a poll should cost well under a frame (goal: under 16 ms).

#include "BenchTiming.h"
#include "api/SessionVault.h"
#include "mastertour/MasterTourModel.h"
#include "mastertour/views/MasterTourView.h"
#include "store/OploStore.h"
#include "support/AwaitSync.h"

#include <QApplication>
#include <QTextStream>

#include <memory>
#include <vector>

namespace {

constexpr int tourCount = 100;
constexpr int rounds = 30;

JSONValue connection(int poll)
{
    JSONValue::Array tours;
    for (int i = 0; i < tourCount; ++i) {
        JSONValue::Object tour{{"id", QStringLiteral("mt-%1").arg(i)},
                               {"name", QStringLiteral("Tour %1").arg(i)},
                               {"artist", QStringLiteral("Artist %1").arg(i % 17)},
                               {"synced", i % 3 == 0}};
        if (i % 10 == 0)
            tour.insert("run",
                        JSONValue::Object{{"id", 500 + i},
                                          {"status", "running"},
                                          {"progress", (poll % 100) / 100.0},
                                          {"current", QStringLiteral("Event %1").arg(poll)}});
        else if (i % 10 == 1)
            tour.insert("run", JSONValue::Object{
                                   {"id", 400 + i},
                                   {"status", "done"},
                                   {"report", JSONValue::Object{{"created", 3}, {"updated", 1}}}});
        tours.append(JSONValue(tour));
    }
    return JSONValue(JSONValue::Object{
        {"connected", true}, {"can_manage", true}, {"key_hint", "7f3a"}, {"tours", tours}});
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    OploStore::Options options;
    options.preview = true;
    options.vault = std::make_shared<InMemoryVault>();
    OploStore store(std::move(options));
    awaitSync(store.restore());
    store.setPreviewValue(QStringLiteral("master-tour"), connection(0));
    JSONValue::Array held;
    for (int i = 0; i < 5; ++i)
        held.append(JSONValue::Object{{"id", i + 1}, {"field", "Load in"}, {"value", "14:00"}});
    store.setPreviewValue(QStringLiteral("master-tour/held"),
                          JSONValue(JSONValue::Object{{"items", held}}));

    MasterTourView view(&store);
    view.resize(1100, 900);
    view.show();
    // The screen's own first load.
    while (view.model()->connection().isNull() || view.unavailable())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();

    std::vector<double> polls;
    for (int poll = 1; poll <= rounds; ++poll) {
        store.setPreviewValue(QStringLiteral("master-tour"), connection(poll));
        QElapsedTimer timer;
        timer.start();
        awaitSync(view.model()->refresh(&store, false));
        QCoreApplication::sendPostedEvents(); // the layout the reply asked for
        polls.push_back(timer.nsecsElapsed() / 1e6);
    }
    out << "Master Tour 100 tours, one poll: " << BenchTiming::best(polls) << " ms\n";
    out << "  (median of " << rounds << " polls " << BenchTiming::median(polls)
        << " ms; goal under 16 ms)\n";
    // Hidden, the screen stops its poll; let that end before the program does.
    view.hide();
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return 0;
}
