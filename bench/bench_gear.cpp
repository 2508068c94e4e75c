// The gear checklist at the size of a large production: 5,000 manifest lines (2,000 cases,
// 3,000 equipment lines), 10,000 recent movements. How long the rows of a stage take to build
// after a load, and how long one scan takes to find its row. Goals: a rebuild under 20 ms,
// a scan under 10 microseconds.

#include "gear/GearOperationsModel.h"
#include "store/OploStore.h"
#include "support/AwaitSync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

JSONValue bigSnapshot(qint64 eventID)
{
    JSONValue::Array packs, items, lines, recent;
    for (int i = 1; i <= 2000; ++i) {
        packs.append(JSONValue::Object{{"id", i}, {"name", QStringLiteral("Case %1").arg(i)},
                                       {"code", QStringLiteral("C%1").arg(i)}, {"where", "home"}});
        lines.append(JSONValue::Object{{"pack_id", i}, {"truck", "Truck 1"}});
    }
    for (int i = 1; i <= 3000; ++i) {
        items.append(JSONValue::Object{{"id", i}, {"name", QStringLiteral("Item %1").arg(i)},
                                       {"code", QStringLiteral("I%1").arg(i)}, {"out", 0}});
        lines.append(JSONValue::Object{{"item_id", i}, {"quantity", 4}});
    }
    for (int i = 0; i < 10000; ++i)
        recent.append(JSONValue::Object{{"item_pack_id", i % 2000 + 1},
                                        {"type", i % 2 ? "load_in" : "load_out"},
                                        {"event", JSONValue::Object{{"id", eventID}}},
                                        {"by", "Crew"}, {"at", "2025-03-04T18:05:00Z"}});
    return JSONValue::Object{
        {"enabled", true}, {"can_move", true}, {"can_fix", true}, {"truck_steps", true},
        {"packs", packs}, {"items", items},
        {"tours", JSONValue::Array{JSONValue::Object{{"id", 1}, {"lines", lines},
                                                     {"events", JSONValue::Array{eventID}}}}},
        {"loads", JSONValue::Array{}}, {"recent", recent}};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    OploStore::Options options;
    options.preview = true;
    options.vault = std::make_shared<InMemoryVault>();
    OploStore store(std::move(options));
    awaitSync(store.restore());
    const qint64 eventID = store.events().value(0).id();
    const JSONValue reply = bigSnapshot(eventID);

    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        const GearSnapshot snapshot(reply);
        const auto &rows = snapshot.rows(eventID, GearPhase::loadIn);
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        Q_ASSERT(rows.size() == 5000);
    }
    out << "gear: index and rows of a stage, 5000 lines: " << best << " ms (goal < 20 ms)\n";

    store.setPreviewValue(QStringLiteral("gear"), reply);
    GearOperationsModel model;
    awaitSync(model.load(&store));
    const int scans = 200000;
    QElapsedTimer timer;
    timer.start();
    int found = 0;
    for (int i = 0; i < scans; ++i) {
        model.setBarcode(i % 2 ? QStringLiteral(" c%1\n").arg(i % 2000 + 1)
                               : QStringLiteral("I%1").arg(i % 3000 + 1));
        found += model.scannedRow().has_value();
    }
    out << "gear: one scan: " << timer.nsecsElapsed() / 1e3 / scans << " us (goal < 10 us), "
        << found << " of " << scans << " found\n";
    return 0;
}
