// Replies that change one thing on a large screen (offscreen widgets, replies scripted in
// memory): the time from the request until the screen shows the change and has painted,
// over several rounds. Each case prints "<case>: <median> ms (best <ms>)"; the goal is one
// frame (16 ms) each, judged on the median.

#include "BenchTiming.h"
#include "PerDiemSheet.h"
#include "api/SessionVault.h"
#include "mastertour/MasterTourModel.h"
#include "mastertour/views/MasterTourView.h"
#include "money/views/PerDiemEditorView.h"
#include "ui/LaterFrames.h"
#include "planning/DaySheetModel.h"
#include "planning/views/TourCalendarView.h"
#include "planning/views/DaySheetView.h"
#include "store/WorkflowModel.h"
#include "support/AwaitSync.h"
#include "support/EventCounter.h"
#include "workflow/SignedInStore.h"

#include <QApplication>
#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int rounds = 9;

JSONValue object(const JSONValue::Object &members)
{
    return JSONValue(members);
}

void print(const char *name, const std::vector<double> &times)
{
    QTextStream(stdout) << name << ": " << BenchTiming::against(times, 16) << "\n";
}

// Waits for the screen, or stops the bench: a case that measures nothing must not print.
template <typename Ready> void waitFor(Ready ready, const char *what)
{
    if (!QTest::qWaitFor(ready, 20000)) {
        QTextStream(stderr) << "timed out waiting for " << what << '\n';
        std::exit(1);
    }
}

// Stops the bench when the screen does not show what the reply said.
void expect(bool shown, const char *what)
{
    if (!shown) {
        QTextStream(stderr) << "not shown: " << what << '\n';
        std::exit(1);
    }
}

// Lets posted layout and paint requests run, as the next frame would.
void settleFrame()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

using BenchSheets::perDiemSheet;

std::vector<double> perDiemOneLineChanged()
{
    SignedInStore s;
    const QString path = QStringLiteral("oplo/workflows/per-diem");
    s.transport->once("POST", path, ScriptedTransport::json(perDiemSheet(400, 0, {})));
    PerDiemEditorView editor(s.store.get(), 5);
    editor.resize(1100, 800);
    editor.show();
    // Loaded, and every line built (a long sheet is built a share per pass).
    waitFor([&] { return editor.model()->loaded() && !LaterFrames::pending(&editor); },
            "the per diem sheet");
    settleFrame();
    // The changed line's amount, watched for the paint that shows each new figure.
    QLabel *amount = nullptr;
    for (QWidget *line : editor.findChildren<QWidget *>(QStringLiteral("perDiemLine")))
        if (line->property("lineID").toLongLong() == 200)
            amount = line->findChild<QLabel *>(QStringLiteral("lineAmount"));
    expect(amount, "the line that changes");
    // In sight, as the line the user looks at: an amount out of sight has no pixels to change.
    auto *area = editor.findChild<QScrollArea *>();
    expect(area, "the sheet's scroll area");
    area->ensureWidgetVisible(amount);
    settleFrame();
    expect(!amount->visibleRegion().isEmpty(), "the line in sight");
    EventCounter painted(amount, QEvent::Paint);
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        s.transport->once("POST", path,
                          ScriptedTransport::json(perDiemSheet(
                              400, 200, QStringLiteral("%1 150.00 NOK").arg(round + 1))));
        const int paintsBefore = painted.count;
        QElapsedTimer timer;
        timer.start();
        awaitSync(editor.model()->perform(s.store.get(), QStringLiteral("updated"), {}));
        settleFrame();
        times.push_back(timer.nsecsElapsed() / 1e6);
        expect(amount->text() == QStringLiteral("%1 150.00 NOK").arg(round + 1),
               "the changed amount");
        expect(painted.count > paintsBefore, "the changed amount painted");
    }
    return times;
}

// One block of `count` calls; call `checkedIn` (an id) has the user checked in.
JSONValue daySheet(int count, int checkedIn)
{
    JSONValue::Array schedule;
    for (int id = 1; id <= count; ++id) {
        schedule.append(object({
            {"id", id},
            {"time", QStringLiteral("%1:%2")
                         .arg(8 + id / 60, 2, 10, QLatin1Char('0'))
                         .arg(id % 60, 2, 10, QLatin1Char('0'))},
            {"name", QStringLiteral("Call %1").arg(id)},
            {"description", "Lobby"},
            {"check_in", object({{"me", id == checkedIn}, {"count", id == checkedIn ? 1 : 0}})},
        }));
    }
    const JSONValue block = object({{"headline", "Show day"},
                                    {"event", object({{"id", 41}, {"name", "Harbour Hall"}})},
                                    {"venue", "Harbour Hall"},
                                    {"schedule", JSONValue(schedule)}});
    return object({{"data", object({{"blocks", JSONValue::Array{block}}})}});
}

std::vector<double> daySheetOneCheckIn()
{
    SignedInStore s;
    DaySheetView view(s.store.get());
    const QString path = view.model()->dayPath();
    s.transport->once("GET", path, ScriptedTransport::json(daySheet(200, 0)));
    view.resize(1100, 900);
    view.show();
    waitFor(
        [&] {
            return !view.model()->day().isNull() && !view.model()->busy() &&
                   !LaterFrames::pending(&view);
        },
        "the day");
    settleFrame();
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const int id = 100 + round;
        s.transport->once("POST", QStringLiteral("schedules/%1/check-in").arg(id),
                          ScriptedTransport::json(object({})));
        s.transport->once("GET", path, ScriptedTransport::json(daySheet(200, id)));
        QElapsedTimer timer;
        timer.start();
        view.model()->checkIn(id, false);
        // Not QTest::qWaitFor: it sleeps 10 ms between looks.
        while (view.model()->busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settleFrame();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    int undo = 0;
    for (QPushButton *button : view.findChildren<QPushButton *>(QStringLiteral("checkInButton")))
        undo += button->text() == QStringLiteral("Undo Check-In") ? 1 : 0;
    expect(undo == 1, "the check-in");
    return times;
}

std::vector<double> calendarBusyDay()
{
    SignedInStore s;
    QList<TolvanRecord> events;
    for (int id = 1; id <= 2500; ++id)
        events.append(TolvanRecord(JSONValue::Object{
            {"id", id},
            {"name", QStringLiteral("Show %1").arg(id)},
            {"type", "event"},
            {"event_start",
             QStringLiteral("2031-05-09 %1:00:00").arg(id % 24, 2, 10, QLatin1Char('0'))},
            {"timezone", "Europe/Oslo"},
            {"location", QStringLiteral("Hall %1").arg(id % 9)}}));
    s.store->setEvents(events);
    TourCalendarView view(s.store.get());
    view.resize(1200, 800);
    view.show();
    settleFrame();
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        view.select(QDate(2031, 5, 10));
        settleFrame();
        QElapsedTimer timer;
        timer.start();
        view.select(QDate(2031, 5, 9));
        settleFrame();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    expect(view.dayEvents()->rowCount() == 2500, "the day's events");
    return times;
}

// The Master Tour screen with 100 tours, 10 of them importing: one poll whose reply moves the
// importing tours' progress, from the request to the laid-out page.
constexpr int tourCount = 100;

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

std::vector<double> masterTourOnePoll()
{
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
    constexpr int polled = 30;
    for (int poll = 1; poll <= polled; ++poll) {
        store.setPreviewValue(QStringLiteral("master-tour"), connection(poll));
        QElapsedTimer timer;
        timer.start();
        awaitSync(view.model()->refresh(&store, false));
        QCoreApplication::sendPostedEvents(); // the layout the reply asked for
        polls.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Hidden, the screen stops its poll; let that end before the program does.
    view.hide();
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return polls;
}

// One kept edit found again in a reply of rows without an id, as a reply lands: rows all
// alike, and rows the reply sorted the other way with the edited member of each rewritten.
// Wide rows hold `width` members; the same number of members in all is the same work.
std::vector<double> followRows(int count, int width, bool rewritten)
{
    JSONValue::Array before;
    JSONValue::Array after;
    for (int i = 0; i < count; ++i) {
        const QString name =
            rewritten ? QStringLiteral("Person %1").arg(i) : QStringLiteral("Crew");
        const QString phone = rewritten ? QStringLiteral("555 %1").arg(i) : QString();
        JSONValue::Object row{{"name", name}, {"role", "Crew"}, {"phone", phone}};
        for (int m = 3; m < width; ++m)
            row.insert(QStringLiteral("field %1").arg(m), QStringLiteral("value %1").arg(m));
        before.append(JSONValue(row));
        row.insert(QStringLiteral("phone"), QString(phone).remove(QLatin1Char(' ')));
        after.append(JSONValue(row));
    }
    if (rewritten)
        std::reverse(after.begin(), after.end());
    const JSONValue sent(JSONValue::Object{{"rows", JSONValue(before)}});
    const JSONValue reply(JSONValue::Object{{"rows", JSONValue(after)}});
    const int edited = count / 2;
    const QString path = QStringLiteral("rows.%1.phone");
    const QString expected = path.arg(rewritten ? count - 1 - edited : edited);
    return BenchTiming::roundsOf(rounds, [&] {
        expect(WorkflowModel::follow(sent, reply, path.arg(edited)) == expected,
               "the edit's own row");
    });
}

std::vector<double> followAlikeRows()
{
    return followRows(16000, 3, false);
}

std::vector<double> followRewrittenRows()
{
    return followRows(16000, 3, true);
}

std::vector<double> followRowsOf70()
{
    return followRows(1000, 70, true);
}

std::vector<double> followRowsOf1000()
{
    return followRows(100, 1000, true);
}

// Rows whose hashes a server could have chosen to meet in one place of the table, had they
// been computed as they once were: with fixed seeds, a member's hash spread from its key's and
// its text's, a row's the sum of its members'. Each row's sum falls on one table slot.
size_t spread(size_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

size_t fixedSeedHash(const QString &key, const QString &text)
{
    return spread(qHash(key) * 0x9e3779b97f4a7c15ULL + qHash(text, 1));
}

JSONValue::Array collidingRows(int count)
{
    size_t table = 16;
    while (table < size_t(2 * count))
        table *= 2;
    const size_t mask = table - 1;
    // A second member for every residue, from a pool a few times the table's size.
    std::vector<int> second(table, -1);
    for (int k = 0; k < int(table) * 10; ++k) {
        const size_t at = fixedSeedHash(QStringLiteral("phone"), QString::number(k)) & mask;
        if (second[at] < 0)
            second[at] = k;
    }
    JSONValue::Array rows;
    for (int i = 0; rows.size() < count; ++i) {
        const QString name = QStringLiteral("Person %1").arg(i);
        const size_t wanted = (0 - fixedSeedHash(QStringLiteral("name"), name)) & mask;
        if (second[wanted] >= 0)
            rows.append(
                JSONValue::Object{{"name", name}, {"phone", QString::number(second[wanted])}});
    }
    return rows;
}

// One kept edit followed into a reply that sorted those rows the other way.
std::vector<double> followCollidingRows()
{
    const JSONValue::Array before = collidingRows(16000);
    JSONValue::Array after = before;
    std::reverse(after.begin(), after.end());
    const JSONValue sent(JSONValue::Object{{"rows", JSONValue(before)}});
    const JSONValue reply(JSONValue::Object{{"rows", JSONValue(after)}});
    const QString path = QStringLiteral("rows.%1.phone");
    return BenchTiming::roundsOf(rounds, [&] {
        expect(WorkflowModel::follow(sent, reply, path.arg(8000)) ==
                   path.arg(before.size() - 1 - 8000),
               "the edit's own row");
    });
}

// 16,000 rows sorted the other way with every phone's spacing rewritten, 1,000 of them edited
// each in a member of its own: every edit found again, as a reply or a restore places them.
std::vector<double> followEditsInTheirOwnMembers()
{
    constexpr int count = 16000;
    JSONValue::Array before;
    JSONValue::Array after;
    for (int i = 0; i < count; ++i) {
        const QString phone = QStringLiteral("555 %1").arg(i);
        JSONValue::Object row{
            {"name", QStringLiteral("Person %1").arg(i)}, {"role", "Crew"}, {"phone", phone}};
        before.append(JSONValue(row));
        row.insert(QStringLiteral("phone"), QString(phone).remove(QLatin1Char(' ')));
        after.append(JSONValue(row));
    }
    std::reverse(after.begin(), after.end());
    const JSONValue sent(JSONValue::Object{{"rows", JSONValue(before)}});
    const JSONValue reply(JSONValue::Object{{"rows", JSONValue(after)}});
    QStringList paths;
    QStringList expected;
    for (int k = 0; k < 1000; ++k) {
        const int row = k * (count / 1000);
        paths.append(QStringLiteral("rows.%1.note %2").arg(row).arg(k));
        expected.append(QStringLiteral("rows.%1.note %2").arg(count - 1 - row).arg(k));
    }
    return BenchTiming::roundsOf(rounds, [&] {
        WorkflowModel::RowFollower rows(sent, reply, paths);
        for (qsizetype k = 0; k < paths.size(); ++k)
            expect(rows.follow(paths.at(k)) == expected.at(k), "each edit's own row");
    });
}

// A reply landing with the edits typed while it was awaited (as a screen with an endpoint of
// its own lands one: `beginRequest` / `endRequest`), timed from the reply to the state on show
// with every edit written on its row. `sent`: the state the request sent; `edits`: the paths
// typed into, each with the text written there; `reply`: the reply's state, `expected` the
// place of each edit in it.
double landWithEdits(const JSONValue &sent, const QStringList &edits, const JSONValue &reply,
                     const QStringList &expected)
{
    WorkflowModel model(QStringLiteral("bench"));
    model.beginRequest(nullptr);
    model.endRequest(sent);
    model.beginRequest(nullptr);
    QObject field;
    for (const QString &path : edits) {
        const JSONValue typed(QStringLiteral("typed ") + path);
        model.set(path, typed);
        model.keepThroughReply(&field, path, [typed](JSONValue &incoming, const QString &at) {
            return WorkflowModel::reaches(incoming, at) && incoming.put(at, typed);
        });
    }
    QElapsedTimer timer;
    timer.start();
    model.endRequest(reply);
    const double ms = timer.nsecsElapsed() / 1e6;
    for (qsizetype k = 0; k < edits.size(); ++k)
        expect(model.state().at(expected.at(k)) ==
                   JSONValue(QStringLiteral("typed ") + edits.at(k)),
               "each edit on its own row");
    expect(model.notices().isEmpty(), "every edit kept");
    return ms;
}

// 16,000 records, listed the other way by the reply; `edits` of them edited.
double editsIntoRecords(int edits)
{
    constexpr int count = 16000;
    JSONValue::Array rows;
    for (int i = 0; i < count; ++i)
        rows.append(object({{"id", i + 1},
                            {"name", QStringLiteral("Person %1").arg(i)},
                            {"phone", QStringLiteral("555 %1").arg(i)}}));
    const JSONValue sent(JSONValue::Object{{"rows", JSONValue(rows)}});
    std::reverse(rows.begin(), rows.end());
    const JSONValue reply(JSONValue::Object{{"rows", JSONValue(rows)}});
    QStringList paths;
    QStringList expected;
    for (int k = 0; k < edits; ++k) {
        const int row = k * (count / edits);
        paths.append(QStringLiteral("rows.%1.phone").arg(row));
        expected.append(QStringLiteral("rows.%1.phone").arg(count - 1 - row));
    }
    return landWithEdits(sent, paths, reply, expected);
}

// `lists` days of 4 calls each, one call edited in every day; the reply lists the days and
// their calls the other way.
double editsIntoNestedLists(int lists)
{
    JSONValue::Array sentDays;
    JSONValue::Array replyDays;
    for (int d = 0; d < lists; ++d) {
        JSONValue::Array calls;
        for (int c = 0; c < 4; ++c)
            calls.append(object({{"id", c + 1}, {"time", QStringLiteral("1%1:00").arg(c)}}));
        sentDays.append(object({{"id", d + 1}, {"calls", JSONValue(calls)}}));
        std::reverse(calls.begin(), calls.end());
        replyDays.prepend(object({{"id", d + 1}, {"calls", JSONValue(calls)}}));
    }
    QStringList paths;
    QStringList expected;
    for (int d = 0; d < lists; ++d) {
        paths.append(QStringLiteral("days.%1.calls.1.note").arg(d));
        expected.append(QStringLiteral("days.%1.calls.2.note").arg(lists - 1 - d));
    }
    return landWithEdits(JSONValue(JSONValue::Object{{"days", JSONValue(sentDays)}}), paths,
                         JSONValue(JSONValue::Object{{"days", JSONValue(replyDays)}}), expected);
}

// Two sizes of one case, a round of each in turn: the larger one's time, and how many times
// the smaller one's it takes.
void printAgainst(const char *name, const char *reference, const std::function<double()> &ours,
                  const std::function<double()> &theirs)
{
    std::vector<double> times;
    std::vector<double> references;
    for (int round = 0; round < rounds; ++round) {
        references.push_back(theirs());
        times.push_back(ours());
    }
    QTextStream(stdout) << name << ": " << BenchTiming::against(times, 16) << "; " << reference
                        << ": " << BenchTiming::figure(references) << ", "
                        << BenchTiming::ratioFigure(BenchTiming::ratios(times, references)) << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An argument runs only the cases whose name holds it.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto run = [&](const char *name, std::vector<double> (*measure)()) {
        if (only.isEmpty() || QString::fromLatin1(name).contains(only))
            print(name, measure());
    };
    run("per diem 400 lines, one line changed", perDiemOneLineChanged);
    run("day sheet 200 calls, one check-in", daySheetOneCheckIn);
    run("calendar day with 2,500 events, choosing it", calendarBusyDay);
    run("Master Tour 100 tours, one poll", masterTourOnePoll);
    run("kept edit followed into 16,000 rows without an id, all alike", followAlikeRows);
    run("kept edit followed into 16,000 rows without an id, sorted and rewritten",
        followRewrittenRows);
    run("kept edit followed into 1,000 rows of 70 members, sorted and rewritten", followRowsOf70);
    run("kept edit followed into 100 rows of 1,000 members, sorted and rewritten",
        followRowsOf1000);
    run("kept edit followed into 16,000 rows chosen to collide under fixed seeds",
        followCollidingRows);
    run("1,000 kept edits, each in a member of its own, followed into 16,000 rows",
        followEditsInTheirOwnMembers);
    const auto against = [&](const char *name, const char *reference,
                             const std::function<double()> &ours,
                             const std::function<double()> &theirs) {
        if (only.isEmpty() || QString::fromLatin1(name).contains(only))
            printAgainst(name, reference, ours, theirs);
    };
    against(
        "a reply landing with 1,000 kept edits written into 16,000 records", "with one",
        [] { return editsIntoRecords(1000); }, [] { return editsIntoRecords(1); });
    against(
        "a reply landing with kept edits written into 1,000 nested lists", "into 250",
        [] { return editsIntoNestedLists(1000); }, [] { return editsIntoNestedLists(250); });
    return 0;
}
