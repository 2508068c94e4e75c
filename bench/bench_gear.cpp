// The gear checklist at the size of a large production: 5,000 manifest lines (2,000 cases,
// 3,000 equipment lines), 10,000 recent movements. How long the rows of a stage take to build
// after a load, the rows and counts of all four stages (what the screen shows on opening), and
// how long one scan takes to find its row. Goals: a rebuild under 20 ms, a scan under 10
// microseconds. Then a scanner's burst against a server: ten codes wait behind a move, and each
// is timed from the moment the model is free to its move being handed to the transport; goal
// under 1 ms each. Last, the gear screen itself: a scanner's burst typed into the scan field
// and into the note field, timed from its Return to its move's request reaching the server
// (the crew check answered between, from the event loop); goal one frame, 16 ms. Beside it, a
// person's first key in the note field to its echo in the field, the key posted as the window
// system's are and timed to the field showing it: goal the next frame (16 ms) for a key that
// cannot begin a manifest code; one that can is shown when the person's next key comes.

#include "BenchTiming.h"
#include "gear/GearOperationsModel.h"
#include "gear/views/GearOperationsView.h"
#include "store/OploStore.h"
#include "support/AwaitSync.h"
#include "workflow/SignedInStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <memory>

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

// A touring manifest of 200 cases on event 12, the first `recorded` of them recorded.
JSONValue tourSnapshot(int recorded)
{
    JSONValue::Array packs, lines, packsIn;
    for (int i = 1; i <= 200; ++i) {
        packs.append(JSONValue::Object{{"id", i},
                                       {"name", QStringLiteral("Case %1").arg(i)},
                                       {"code", QStringLiteral("C%1").arg(i)}});
        lines.append(JSONValue::Object{{"pack_id", i}});
        if (i <= recorded)
            packsIn.append(i);
    }
    return JSONValue::Object{
        {"enabled", true},
        {"can_move", true},
        {"can_fix", true},
        {"truck_steps", true},
        {"packs", packs},
        {"items", JSONValue::Array{}},
        {"tours", JSONValue::Array{JSONValue::Object{
                      {"id", 1}, {"lines", lines}, {"events", JSONValue::Array{12}}}}},
        {"loads", JSONValue::Array{JSONValue::Object{
                      {"event_id", 12}, {"phase", "load_in"}, {"packs", packsIn}}}},
        {"recent", JSONValue::Array{}}};
}

// A crew whose tour plays event 12 today.
StoreSetup tourSetup()
{
    StoreSetup setup;
    setup.events = {JSONValue::Object{{"id", 12},
                                      {"name", "Riverside"},
                                      {"type", "event"},
                                      {"event_start", QDate::currentDate().toString(Qt::ISODate)}}};
    return setup;
}

// The server: the tour's manifest with the first `recorded` cases recorded; moves held.
void serveTour(ScriptedTransport &transport, int recorded)
{
    transport.on("GET", "gear", ScriptedTransport::json(tourSnapshot(recorded)));
    transport.on("POST", "gear/moves",
                 ScriptedTransport::json(JSONValue(JSONValue::Object{})).held());
}

// Ten codes queued behind a held move; each queued code timed from the model turning free to
// its move reaching the transport. The server answers at once from the event loop.
std::vector<double> queuedScans()
{
    SignedInStore signedIn(tourSetup());
    ScriptedTransport &transport = *signedIn.transport;
    int recorded = 0;
    serveTour(transport, recorded);
    GearOperationsModel model;
    awaitSync(model.load(signedIn.store.get()));

    QElapsedTimer clock;
    clock.start();
    qint64 freeAt = -1;
    std::vector<double> times;
    QObject::connect(&model, &GearOperationsModel::changed, &model, [&] {
        if (!model.busy() && !model.loading() && freeAt < 0)
            freeAt = clock.nsecsElapsed();
    });
    QObject::connect(&transport, &ScriptedTransport::heldChanged, &model, [&] {
        if (transport.heldCount() == 0)
            return;
        if (freeAt >= 0)
            times.push_back((clock.nsecsElapsed() - freeAt) / 1e6);
        freeAt = -1;
        // The server's state after this move, read by the reload that follows it.
        transport.on("GET", "gear", ScriptedTransport::json(tourSnapshot(++recorded)));
        transport.releaseAll();
    });
    // The first code takes the model (timed from its Return); ten more wait behind its move.
    freeAt = -1;
    for (int i = 1; i <= 11; ++i)
        model.enterCode(QStringLiteral("c%1").arg(i), signedIn.store.get());
    // An event loop of our own: QTest::qWaitFor sleeps between its rounds.
    QEventLoop loop;
    QObject::connect(&model, &GearOperationsModel::changed, &loop, [&] {
        if (recorded == 11 && !model.busy())
            loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return times;
}

// Runs the event loop until `done` holds or `ms` have passed; whether it holds.
bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// The gear screen signed in to the tour's server, shown and loaded (`ready` says whether it
// loaded).
struct ShownGear {
    SignedInStore signedIn{tourSetup()};
    std::unique_ptr<GearOperationsView> view;
    bool ready = false;

    ShownGear()
    {
        serveTour(*signedIn.transport, 0);
        view = std::make_unique<GearOperationsView>(signedIn.store.get());
        view->resize(1100, 800);
        view->show();
        ready = waitUntil([this] { return view->model()->ready(); });
    }
};

// A scanner's burst ("C<n>", three characters, and Return, 5 ms a key by the keys' own times)
// typed into the gear screen's scan field or note field; each timed from its Return to its
// move's request.
std::vector<double> burstsToMoves(bool intoNote)
{
    ShownGear gear;
    ScriptedTransport &transport = *gear.signedIn.transport;
    GearOperationsView &view = *gear.view;
    int recorded = 0;
    std::vector<double> times;
    if (!gear.ready)
        return times;
    QLineEdit *field = intoNote ? view.notesField() : view.scanField();
    field->setFocus();
    QElapsedTimer clock;
    qint64 at = 50'000'000;
    for (int round = 1; round <= 40; ++round) {
        // Three characters at least: outside the scan field shorter codes are never taken.
        const QString code = QStringLiteral("c%1").arg(round + 9);
        auto key = [&](QEvent::Type type, int k, const QString &text) {
            QKeyEvent event(type, k, Qt::NoModifier, text);
            event.setTimestamp(quint64(at));
            QApplication::sendEvent(field, &event);
        };
        for (const QChar c : code) {
            key(QEvent::KeyPress, c.toUpper().unicode(), QString(c));
            key(QEvent::KeyRelease, c.toUpper().unicode(), QString(c));
            at += 5;
        }
        clock.start();
        key(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"));
        key(QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r"));
        if (!waitUntil([&] { return transport.heldCount() > 0; }))
            break;
        times.push_back(clock.nsecsElapsed() / 1e6);
        transport.on("GET", "gear", ScriptedTransport::json(tourSnapshot(++recorded)));
        transport.releaseAll();
        if (!waitUntil([&] { return !view.model()->busy(); }))
            break;
        at += 2'000;
    }
    if (!field->text().isEmpty())
        times.clear();
    return times;
}

// A person's words typed into the note field, each key posted (as the window system's are)
// at 95 ms a key by its own time; each word's first key timed from its posting to the field
// showing it. `first` begins every word: "b" can begin no code ("C<n>"), "c" can.
std::vector<double> firstKeyEchoes(QChar first)
{
    ShownGear gear;
    std::vector<double> times;
    if (!gear.ready)
        return times;
    QLineEdit *field = gear.view->notesField();
    field->setFocus();
    qint64 at = 80'000'000;
    QElapsedTimer clock;
    const QString word = QString(first) + QStringLiteral("ay");
    const auto post = [&](QChar c) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            auto *event = new QKeyEvent(type, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            event->setTimestamp(quint64(at + (type == QEvent::KeyRelease ? 40 : 0)));
            QCoreApplication::postEvent(field, event);
        }
        at += 95;
    };
    for (int round = 0; round < 30; ++round) {
        field->clear();
        post(word.at(0));
        clock.start();
        // Held as a possible code, it shows with the person's next key, 95 ms on.
        if (!waitUntil([&] { return !field->text().isEmpty(); }, 95)) {
            post(word.at(1));
            if (!waitUntil([&] { return !field->text().isEmpty(); }))
                return {};
        }
        times.push_back(clock.nsecsElapsed() / 1e6);
        for (qsizetype i = field->text().size(); i < word.size(); ++i)
            post(word.at(i));
        if (!waitUntil([&] { return field->text() == word; }))
            return {};
        at += 2'000;
    }
    return times;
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

    const std::vector<double> rebuilt = BenchTiming::roundsOf(15, [&] {
        const GearSnapshot snapshot(reply);
        const auto &rows = snapshot.rows(eventID, GearPhase::loadIn);
        Q_ASSERT(rows.size() == 5000);
        Q_UNUSED(rows);
    });
    out << "gear: index and rows of a stage, 5000 lines: "
        << BenchTiming::against(rebuilt, 20) << " (goal < 20 ms)\n";

    const std::vector<double> indexed =
        BenchTiming::roundsOf(15, [&] { const GearSnapshot snapshot(reply); });
    out << "gear: index alone, 5000 lines, 10000 movements: " << BenchTiming::figure(indexed)
        << "\n";

    const std::vector<double> opened = BenchTiming::roundsOf(15, [&] {
        const GearSnapshot snapshot(reply);
        qint64 sum = 0;
        for (const GearPhase phase :
             {GearPhase::loadIn, GearPhase::loadOut, GearPhase::truckLoad, GearPhase::truckUnload})
            sum += snapshot.counts(eventID, phase).second;
        sum += snapshot.rows(eventID, GearPhase::loadIn).size();
        Q_ASSERT(sum == 4 * 14000 + 5000);
    });
    out << "gear: index, counts of four stages and rows of one, 5000 lines: "
        << BenchTiming::against(opened, 20) << " (goal < 20 ms)\n";

    store.setPreviewValue(QStringLiteral("gear"), reply);
    GearOperationsModel model;
    awaitSync(model.load(&store));
    // Rounds of 20,000 scans; each round's time a scan.
    constexpr int scans = 20000;
    int found = 0;
    std::vector<double> perScan;
    for (int round = 0; round < 10; ++round) {
        perScan.push_back(BenchTiming::timed([&] {
            for (int i = 0; i < scans; ++i) {
                model.setBarcode(i % 2 ? QStringLiteral(" c%1\n").arg(i % 2000 + 1)
                                       : QStringLiteral("I%1").arg(i % 3000 + 1));
                found += model.scannedRow().has_value();
            }
        }) * 1000 / scans);
    }
    out << "gear: one scan: " << BenchTiming::median(perScan) << " us (best "
        << BenchTiming::best(perScan) << ", goal < 10 us)"
        << (BenchTiming::median(perScan) < 10 ? "" : " OVER the goal") << ", " << found << " of "
        << scans * 10 << " found\n";

    const std::vector<double> queued = queuedScans();
    if (queued.size() == 11) {
        const std::vector<double> waited(queued.begin() + 1, queued.end());
        out << "gear: scan's Return to its move sent, model free: " << queued.front() << " ms\n";
        out << "gear: queued scan, model free to its move sent, 10 codes waiting: "
            << BenchTiming::against(waited, 1, 3) << ", slowest " << BenchTiming::slowest(waited)
            << " ms (goal < 1 ms each)\n";
    } else {
        out << "gear: queued scans: " << queued.size() << " of 11 moves sent (failed)\n";
    }
    for (const QChar first : {QChar(u'b'), QChar(u'c')}) {
        const std::vector<double> echoes = firstKeyEchoes(first);
        if (echoes.size() != 30)
            out << "gear: a person's first key to its echo: " << echoes.size()
                << " of 30 words shown whole (failed)\n";
        else if (first == u'b')
            out << "gear: a person's first key to its echo, note field, a key that can begin "
                << "no code: " << BenchTiming::against(echoes, 16) << ", slowest "
                << BenchTiming::slowest(echoes) << " ms (goal the next frame, 16 ms)\n";
        else
            out << "gear: a person's first key to its echo, note field, a key that can begin a "
                << "code, next key 95 ms on: " << BenchTiming::figure(echoes) << ", slowest "
                << BenchTiming::slowest(echoes) << " ms (shown with the next key)\n";
    }
    for (const bool intoNote : {false, true}) {
        const std::vector<double> toMove = burstsToMoves(intoNote);
        const char *field = intoNote ? "note field" : "scan field";
        if (toMove.size() == 40)
            out << "gear: burst's Return to its move's request, " << field << ", crew check "
                << "between: " << BenchTiming::against(toMove, 16) << ", slowest "
                << BenchTiming::slowest(toMove) << " ms (goal one frame, 16 ms)\n";
        else
            out << "gear: bursts into the " << field << ": " << toMove.size()
                << " of 40 moves sent, or text left in the field (failed)\n";
    }
    return 0;
}
