// The record workspace's list with 10,000 events: the load (rows worked out once), then what
// a keystroke in the Find field and a change of the Dates filter cost. Goal: a keystroke well
// under half a frame (8 ms). Then the list view as the screen shows it, 5,000 and 10,000 rows
// each as tall as its own title and summary: its first frame, each later pass that lays out a
// batch of rows, and a page scrolled and painted. Goal: each within a frame (16 ms).

#include "BenchTiming.h"
#include "catalog/ResourceCatalog.h"
#include "core/ResourceFolder.h"
#include "records/RecordFilterModel.h"
#include "records/ResourceListModel.h"
#include "records/views/RecordRowDelegate.h"
#include "api/SessionVault.h"
#include "store/OploStore.h"
#include "support/AwaitSync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextStream>

#include <algorithm>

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

    constexpr int rounds = 7;
    const std::vector<double> loads =
        BenchTiming::roundsOf(rounds, [&] { awaitSync(model.load(&store), 60000); });
    out << "load of " << model.rowCount()
        << " events (rows worked out once): " << BenchTiming::figure(loads, 1) << "\n";

    // Each round types the whole sequence; its time is divided by the keystrokes.
    const QStringList typed{"S",      "Sh",        "Sho",      "Show",    "Show ",
                            "Show 1", "Show 12",   "Show 123", "Show 12", "Show 1",
                            "hall 3", "caf\u00e9", ""};
    std::vector<double> perKey;
    for (int round = 0; round < rounds; ++round)
        perKey.push_back(BenchTiming::timed([&] {
                             for (const QString &text : typed)
                                 filter.setSearch(text);
                         }) /
                         typed.size());
    out << "search keystroke, " << typed.size()
        << " keystrokes a round: " << BenchTiming::against(perKey, 8) << " each\n";

    const QStringList dates{"Upcoming", "Past", "All dates", "Upcoming", "All dates"};
    std::vector<double> perDate;
    for (int round = 0; round < rounds; ++round)
        perDate.push_back(BenchTiming::timed([&] {
                              for (const QString &choice : dates)
                                  filter.setDateFilter(choice);
                          }) /
                          dates.size());
    out << "Dates change: " << BenchTiming::figure(perDate) << " each\n";
    out << (BenchTiming::median(perKey) < 8.0 ? "keystroke goal met (< 8 ms, median)\n"
                                              : "keystroke goal missed (>= 8 ms, median)\n");

    // The list view set up as the record workspace sets it up, a new one (and so a new
    // delegate, no row's lines laid out yet) each round, at the list pane's usual size.
    filter.setSearch(QString());
    filter.setDateFilter(QStringLiteral("All dates"));
    for (const int shown : {5000, recordCount}) {
        store.setEvents(TolvanRecord::records(JSONValue(rows.mid(0, shown))));
        awaitSync(model.load(&store), 60000);
        std::vector<double> opens;
        std::vector<double> batches;
        std::vector<double> longests; // each round's longest pass
        std::vector<double> wholes;
        std::vector<double> pages;
        int tallest = 0;
        bool steady = true;
        for (int round = 0; round < rounds; ++round) {
            QListView list;
            list.setWordWrap(true);
            list.setLayoutMode(QListView::Batched);
            list.setBatchSize(200);
            auto *rows =
                new RecordRowDelegate(ResourceListModel::TitleRole, ResourceListModel::SummaryRole,
                                      ResourceListModel::IdRole, &list);
            rows->setLineLimits(2, 3);
            list.setItemDelegate(rows);
            list.resize(264, 560);
            opens.push_back(BenchTiming::timed([&] {
                list.setModel(&filter);
                list.show();
                list.grab();
            }));
            // The rest a batch per pass of the event loop, up to the last row laid out.
            const QModelIndex last = filter.index(filter.rowCount() - 1, 0);
            QElapsedTimer whole;
            whole.start();
            double longest = 0;
            while (list.visualRect(last).height() <= 0 && whole.elapsed() < 10000) {
                batches.push_back(BenchTiming::timed([] { QCoreApplication::processEvents(); }));
                longest = std::max(longest, batches.back());
            }
            longests.push_back(longest);
            wholes.push_back(whole.nsecsElapsed() / 1e6);
            // Rows' heights, every 97th, before and after the list is scrolled through.
            const auto heights = [&] {
                QList<int> out;
                for (int row = 0; row < filter.rowCount(); row += 97)
                    out << list.visualRect(filter.index(row, 0)).height();
                return out;
            };
            const QList<int> before = heights();
            QScrollBar *bar = list.verticalScrollBar();
            for (int step = 1; step <= 20; ++step) {
                pages.push_back(BenchTiming::timed([&] {
                    bar->setValue(bar->maximum() * step / 20);
                    list.grab();
                }));
            }
            steady = steady && heights() == before;
            tallest = std::max(tallest, *std::max_element(before.begin(), before.end()));
        }
        out << "records list of " << filter.rowCount()
            << " rows, first frame: " << BenchTiming::against(opens, 16)
            << "\n  a pass laying out a batch of rows: " << BenchTiming::against(batches, 16)
            << "\n  a round's longest pass: " << BenchTiming::against(longests, 16)
            << " (slowest of all " << BenchTiming::slowest(batches)
            << " ms)\n  to every row laid out: " << BenchTiming::figure(wholes)
            << "\n  a page scrolled and painted: " << BenchTiming::against(pages, 16)
            << "\n  rows' heights " << (steady ? "unchanged" : "CHANGED")
            << " by scrolling (tallest " << tallest << " px)\n";
    }

    // Rows with no id, or one id on every row, are kept by their place: a pass asking every
    // row's height once they are laid out lays none out again.
    for (const bool sharedID : {false, true}) {
        QStandardItemModel plain;
        for (int i = 0; i < 5000; ++i) {
            auto *item = new QStandardItem;
            if (sharedID)
                item->setData(7, ResourceListModel::IdRole);
            item->setData(QStringLiteral("Show %1 at the Caf\u00e9 Olympia").arg(i),
                          ResourceListModel::TitleRole);
            item->setData(QStringLiteral("Hall %1").arg(i % 9), ResourceListModel::SummaryRole);
            plain.appendRow(item);
        }
        RecordRowDelegate rows(ResourceListModel::TitleRole, ResourceListModel::SummaryRole,
                               ResourceListModel::IdRole);
        rows.setLineLimits(2, 3);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 264, 0);
        const auto pass = [&] {
            for (int i = 0; i < plain.rowCount(); ++i)
                rows.sizeHint(option, plain.index(i, 0));
        };
        pass();
        out << "5,000 record rows " << (sharedID ? "sharing one id" : "without an id")
            << ", a pass asking their heights: "
            << BenchTiming::figure(BenchTiming::roundsOf(rounds, pass)) << "\n";
    }
    return 0;
}
