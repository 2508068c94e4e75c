// The record workspace's list with 10,000 events: the load (rows worked out once), then what
// a keystroke in the Find field and a change of the Dates filter cost. Goal: a keystroke well
// under half a frame (8 ms).

#include "catalog/ResourceCatalog.h"
#include "core/ResourceFolder.h"
#include "records/RecordFilterModel.h"
#include "records/ResourceListModel.h"
#include "api/SessionVault.h"
#include "store/OploStore.h"
#include "support/AwaitSync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {
constexpr int recordCount = 10000;

JSONValue eventRecord(int i)
{
    static const char *const zones[] = {"Europe/Paris", "America/New_York", "Asia/Tokyo",
                                        "America/Santo_Domingo"};
    static const char *const types[] = {"event", "rehersal", "travel", "internal", "day off"};
    const QString day = QStringLiteral("20%1-%2-%3")
                            .arg(24 + i % 4)
                            .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                            .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    return JSONValue(JSONValue::Object{
        {"id", i + 1},
        {"name", QStringLiteral("Show %1 at the Caf\u00e9 Olympia").arg(i)},
        {"type", types[i % 5]},
        {"event_start", day + QStringLiteral(" 19:30:00")},
        {"timezone", zones[i % 4]},
        {"location", QStringLiteral("Hall %1").arg(i % 9)},
        {"is_active", i % 3 != 0},
    });
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ResourceFolder::setOverride(QStringLiteral(OPLO_BENCH_RESOURCES));
    QTextStream out(stdout);

    JSONValue::Array rows;
    for (int i = 0; i < recordCount; ++i)
        rows.append(eventRecord(i));
    // Preview mode answers the list from the store's own events, so the figures are the
    // model's, not a network's.
    OploStore::Options options;
    options.preview = true;
    options.vault = std::make_shared<InMemoryVault>();
    OploStore store(std::move(options));
    awaitSync(store.restore());
    store.setEvents(TolvanRecord::records(JSONValue(rows)));

    const ResourceDefinition definition = *ResourceCatalog::bundled().resource("events");
    ResourceListModel model(definition, std::nullopt);
    RecordFilterModel filter(&model);

    QElapsedTimer timer;
    timer.start();
    awaitSync(model.load(&store), 60000);
    const double loadMs = double(timer.nsecsElapsed()) / 1e6;
    out << "load of " << model.rowCount() << " events (rows worked out once): "
        << QString::number(loadMs, 'f', 1) << " ms\n";

    const QStringList typed{"S", "Sh", "Sho", "Show", "Show ", "Show 1", "Show 12", "Show 123",
                            "Show 12", "Show 1", "hall 3", "caf\u00e9", ""};
    timer.restart();
    for (const QString &text : typed)
        filter.setSearch(text);
    const double perKey = double(timer.nsecsElapsed()) / 1e6 / typed.size();
    out << "search keystroke: " << QString::number(perKey, 'f', 2) << " ms each ("
        << typed.size() << " keystrokes)\n";

    const QStringList dates{"Upcoming", "Past", "All dates", "Upcoming", "All dates"};
    timer.restart();
    for (const QString &choice : dates)
        filter.setDateFilter(choice);
    const double perDate = double(timer.nsecsElapsed()) / 1e6 / dates.size();
    out << "Dates change: " << QString::number(perDate, 'f', 2) << " ms each\n";
    out << (perKey < 8.0 ? "keystroke goal met (< 8 ms)\n" : "keystroke goal missed (>= 8 ms)\n");
    return 0;
}
