#include "gear/GearChecklistModel.h"
#include "gear/GearEventListModel.h"
#include "gear/GearRecentModel.h"
#include "gear/views/GearEventPicker.h"
#include "gear/views/GearOperationsView.h"
#include "gear/views/GearSheet.h"
#include "gear/views/GearStageCard.h"
#include "gear/views/GearWarehouseView.h"
#include "store/OploStore.h"
#include "support/AwaitSync.h"
#include "support/ScriptedTransport.h"
#include "support/Steady.h"
#include "gear/views/GearChecklistDelegate.h"
#include "gear/views/ScanBurst.h"
#include "ui/CappedLabel.h"
#include "ui/ConfirmationDialog.h"
#include "ui/BusySpinner.h"
#include "ui/DisclosureGroup.h"
#include "ui/EmptyState.h"
#include "ui/SegmentedPicker.h"
#include "workflow/SignedInStore.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QThread>
#include <QWindow>

#include <new>
#include <tuple>

namespace {

// Types `code` and Return into `target` as a scanner does, with key timestamps of their own
// (a loaded machine may space keys timed by the clock wider than a scanner would).
void scanInto(QWidget *target, const QString &code);

// The preview store: its sample events and the gear imitation answer every request.
struct PreviewBench {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::unique_ptr<OploStore> store;
    std::unique_ptr<GearOperationsView> view;

    PreviewBench(QSize size = {1100, 800})
    {
        OploStore::Options options;
        options.api.emplace(transport->baseURL(), transport);
        options.vault = std::make_shared<InMemoryVault>();
        options.preview = true;
        store = std::make_unique<OploStore>(std::move(options));
        awaitSync(store->restore());
        view = std::make_unique<GearOperationsView>(store.get());
        view->resize(size);
        view->show();
    }
    GearOperationsModel *model() const { return view->model(); }
    void type(QWidget *field, const QString &text) { scanInto(field, text); }
    QString cardCounts(GearPhase phase) const { return view->stageCard(phase)->countsText(); }
};

JSONValue obj(JSONValue::Object o)
{
    return JSONValue(std::move(o));
}

QString caseCode(int n)
{
    return QStringLiteral("CS-%1").arg(100 + n, 4, 10, QLatin1Char('0'));
}

// Codes of two characters, as the preview's: A1 to A9, B1 to B9, ...
QString shortCode(int n)
{
    return QChar(u'A' + (n - 1) / 9) + QString::number((n - 1) % 9 + 1);
}

// Where the stage header ends and where the stage cards begin, in the view.
std::pair<int, int> headerAndCards(GearOperationsView *view)
{
    return {view->layout()->itemAt(0)->geometry().bottom(),
            view->stageCard(GearPhase::loadIn)->mapTo(view, QPoint()).y()};
}

// Codes of three characters: K01 to K30.
QString threeCode(int n)
{
    return QStringLiteral("K%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Codes that begin with a letter a word may begin with: XS-0101 to XS-0130.
QString xCode(int n)
{
    return QStringLiteral("XS-%1").arg(100 + n, 4, 10, QLatin1Char('0'));
}

using CodeOf = QString (*)(int);

// Thirty cases, "Case 01" to "Case 30" with the codes CS-0101 to CS-0130 (or `code`'s), and
// eight XLR cables, on the tour of event 12; `recorded` lists the cases recorded at load in.
JSONValue scannerReply(const QList<int> &recorded, int cables = 0, CodeOf code = caseCode)
{
    JSONValue::Array packs, lines, packsIn;
    for (int n = 1; n <= 30; ++n) {
        packs.append(obj({{"id", n},
                          {"name", QStringLiteral("Case %1").arg(n, 2, 10, QLatin1Char('0'))},
                          {"code", code(n)}}));
        lines.append(obj({{"pack_id", n}}));
    }
    lines.append(obj({{"item_id", 7}, {"quantity", 8}}));
    for (int n : recorded)
        packsIn.append(n);
    return obj(
        {{"enabled", true},
         {"can_move", true},
         {"can_fix", true},
         {"truck_steps", true},
         {"tours",
          JSONValue::Array{obj({{"id", 1}, {"events", JSONValue::Array{12}}, {"lines", lines}})}},
         {"packs", packs},
         {"items", JSONValue::Array{obj({{"id", 7}, {"name", "XLR cables"}, {"code", "XLR"}})}},
         {"loads", JSONValue::Array{obj({{"event_id", 12},
                                         {"phase", "load_in"},
                                         {"packs", packsIn},
                                         {"items", obj({{"7", cables}})}})}},
         {"recent", JSONValue::Array{}}});
}

// The gear screen over a signed-in store whose server is scripted: every move is held until
// the test lets it go, and the snapshot read after it holds what has been recorded so far.
StoreSetup gearSetup(const QString &eventName)
{
    StoreSetup setup;
    setup.events = {obj({{"id", 12},
                         {"name", eventName},
                         {"type", "event"},
                         {"event_start", QDate::currentDate().toString(Qt::ISODate)}})};
    return setup;
}

struct ServerBench {
    SignedInStore signedIn;
    QList<int> recorded{5};
    // With a sidebar: a window that holds a search field beside the screen, as the app's does.
    std::unique_ptr<QWidget> host;
    QLineEdit *sidebar = nullptr;
    std::unique_ptr<GearOperationsView> view;

    CodeOf codes = caseCode;

    explicit ServerBench(QSize size = {1100, 800}, bool withSidebar = false,
                         CodeOf manifest = caseCode,
                         const QString &eventName = QStringLiteral("Riverside"))
        : signedIn(gearSetup(eventName)), codes(manifest)
    {
        serve();
        transport().on("POST", "gear/moves", ScriptedTransport::json(obj({})).held());
        view = std::make_unique<GearOperationsView>(signedIn.store.get());
        QWidget *window = view.get();
        if (withSidebar) {
            host = std::make_unique<QWidget>();
            auto *layout = new QHBoxLayout(host.get());
            sidebar = new QLineEdit(host.get());
            layout->addWidget(sidebar);
            layout->addWidget(view.get(), 1);
            window = host.get();
        }
        window->resize(size);
        window->show();
        window->activateWindow();
    }
    ScriptedTransport &transport() { return *signedIn.transport; }
    GearOperationsModel *model() const { return view->model(); }
    void serve()
    {
        transport().on("GET", "gear", ScriptedTransport::json(scannerReply(recorded, 0, codes)));
    }
    QList<JSONValue> moves()
    {
        QList<JSONValue> result;
        for (const auto &request : transport().requests("POST", "gear/moves"))
            result << request.json()["moves"].arrayValue().value(0);
        return result;
    }
    // Waits for the next held move, checks that it is for case `n`, and answers it.
    bool answer(int n)
    {
        // Generous: a loaded machine runs the sanitised build slowly.
        if (!transport().waitForHeld(1, 20000))
            return false;
        if (moves().last()["item_pack_id"] != JSONValue(n))
            return false;
        recorded << n;
        serve();
        return transport().release("POST", "gear/moves");
    }
    void scan(const QString &code) { scanInto(view->scanField(), code); }
};

// One key of a recorded typing: pressed or released at `at` (the key's own timestamp).
struct Stroke {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    qint64 at;
};
using Strokes = QList<Stroke>;

int keyOf(QChar c)
{
    // Qt's codes of the printable ASCII keys are their upper-case characters.
    return int(c.toUpper().unicode());
}

// One character pressed at `t` and held `hold` ms; a capital's own Shift pressed `lead` ms
// before it and released after it.
void strike(Strokes &keys, QChar c, qint64 t, int lead, int hold)
{
    const Qt::KeyboardModifiers mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
    if (c.isUpper())
        keys << Stroke{QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, {}, t - lead};
    keys << Stroke{QEvent::KeyPress, keyOf(c), mods, QString(c), t};
    keys << Stroke{QEvent::KeyRelease, keyOf(c), mods, QString(c), t + hold};
    if (c.isUpper())
        keys << Stroke{QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, {}, t + hold + 1};
}

// Keys pressed `gaps` ms apart in turn (the list repeats), press to press, the last gap before
// `end`; a capital's Shift is pressed 3 ms before it and released after it.
Strokes paced(const QString &code, qint64 start, const QList<int> &gaps, int end = Qt::Key_Return)
{
    Strokes keys;
    qint64 t = start;
    int i = 0;
    for (const QChar c : code) {
        strike(keys, c, t, 3, 1);
        t += gaps.at(i++ % gaps.size());
    }
    const QString text = end == Qt::Key_Tab ? QStringLiteral("\t") : QStringLiteral("\r");
    keys << Stroke{QEvent::KeyPress, end, Qt::NoModifier, text, t};
    keys << Stroke{QEvent::KeyRelease, end, Qt::NoModifier, text, t + 1};
    return keys;
}

// A scanner: `step` ms a character, a capital with its own Shift press, then `end`.
Strokes scanner(const QString &code, qint64 start, int step = 6, int end = Qt::Key_Return)
{
    return paced(code, start, {step}, end);
}

// A person: 80 to 200 ms a key, Shift held over capitals; Return after `returnAfter` ms
// (none when 0).
Strokes person(const QString &text, qint64 start, int returnAfter = 0)
{
    static const int paces[] = {80, 200, 120, 150, 95, 180};
    Strokes keys;
    qint64 t = start;
    int i = 0;
    for (const QChar c : text) {
        strike(keys, c, t, 40, 60);
        t += paces[i++ % 6];
    }
    if (returnAfter > 0) {
        t = t - paces[(i - 1) % 6] + returnAfter;
        keys << Stroke{QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), t};
        keys << Stroke{QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                       t + 50};
    }
    return keys;
}

// Text an input method hands over at `at`: committed, or shown while it is composed.
Stroke composed(const QString &commit, qint64 at)
{
    return Stroke{QEvent::InputMethod, 0, Qt::NoModifier, commit, at};
}
Stroke composing(const QString &preedit, qint64 at)
{
    return Stroke{QEvent::InputMethod, 1, Qt::NoModifier, preedit, at};
}

// A person typing `word` `pace` ms a key, each accented letter with a dead key (`compose`:
// with the Compose key and the accent's key) before its letter. The input method takes the
// presses of those keys and hands over the letter as committed text at its letter's press;
// their releases come through as keys.
Strokes withDeadKeys(const QString &word, qint64 start, int pace, bool compose = false)
{
    Strokes keys;
    qint64 t = start;
    for (const QChar c : word) {
        const QString parts = c.decomposition();
        if (parts.size() != 2) {
            strike(keys, c, t, 3, 30);
            t += pace;
            continue;
        }
        const int lead = compose ? Qt::Key_Multi_key : Qt::Key_Dead_Acute;
        keys << Stroke{QEvent::KeyRelease, lead, Qt::NoModifier, {}, t + 30};
        if (compose) {
            t += pace;
            keys << Stroke{QEvent::KeyRelease, Qt::Key_Apostrophe, Qt::NoModifier,
                           QStringLiteral("'"), t + 30};
        }
        t += pace;
        keys << composed(QString(c), t);
        keys << Stroke{QEvent::KeyRelease, keyOf(parts.at(0)), Qt::NoModifier, QString(parts.at(0)),
                       t + 30};
        t += pace;
    }
    return keys;
}

// Hands the keys to `target` in one go, as a window that was busy while they were typed does.
void deliver(QWidget *target, const Strokes &keys)
{
    for (const Stroke &stroke : keys) {
        if (stroke.type == QEvent::InputMethod) {
            QInputMethodEvent event(stroke.key == 1 ? stroke.text : QString(), {});
            if (stroke.key == 0)
                event.setCommitString(stroke.text);
            QApplication::sendEvent(target, &event);
            continue;
        }
        QKeyEvent event(stroke.type, stroke.key, stroke.modifiers, stroke.text);
        // The window system's times are 32-bit milliseconds.
        event.setTimestamp(quint32(stroke.at));
        QApplication::sendEvent(target, &event);
    }
}

// Hands the keys over as the window system does: each to the window that has the keyboard,
// which passes it to whatever widget holds the focus, and every one made in the same place in
// memory (the dispatcher's one event object).
void dispatch(const Strokes &keys)
{
    alignas(QKeyEvent) static unsigned char place[sizeof(QKeyEvent)];
    // Between a sheet closing and its window activating no window has the keyboard: a key
    // typed then goes where the last one went.
    static QPointer<QWindow> last;
    for (const Stroke &stroke : keys) {
        if (QGuiApplication::focusWindow())
            last = QGuiApplication::focusWindow();
        QWindow *window = last;
        QVERIFY(window);
        auto *event = new (place) QKeyEvent(stroke.type, stroke.key, stroke.modifiers, stroke.text);
        event->setTimestamp(quint64(stroke.at));
        QCoreApplication::sendEvent(window, event);
        event->~QKeyEvent();
    }
}

QAbstractButton *buttonOf(QDialog *dialog, const QString &text)
{
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

void scanInto(QWidget *target, const QString &code)
{
    // Far from the clock that times keys without a timestamp, and a second apart.
    static qint64 now = 100'000'000;
    now += 1'000;
    deliver(target, scanner(code, now));
}

} // namespace

Q_DECLARE_METATYPE(Strokes)

class GearViewsTest : public QObject {
    Q_OBJECT
private slots:
    // A refused code's message and a recorded move's notice are items of the column: one
    // spacing (16, 10 when compact) under the stage header and one over the stage cards, the
    // focus left in the scan field.
    void messagesAreItemsOfTheColumn_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("spacing");
        for (const auto &[name, size, spacing] :
             {std::tuple{"roomy", QSize(1100, 800), 16},
              std::tuple{"short window", QSize(760, 600), 10}}) {
            QTest::addRow("%s, refused", name) << size << QStringLiteral("CX-0042") << spacing;
            QTest::addRow("%s, recorded", name) << size << QStringLiteral("a1") << spacing;
        }
    }
    void messagesAreItemsOfTheColumn()
    {
        QFETCH(QSize, size);
        QFETCH(QString, code);
        QFETCH(int, spacing);
        PreviewBench bench(size);
        QTRY_VERIFY(bench.model()->ready());
        QWidget *field = bench.view->scanField();
        QTRY_VERIFY(field->hasFocus());
        const auto [headerEnd, cardsTop] = steady([&] { return headerAndCards(bench.view.get()); });
        QCOMPARE(cardsTop - headerEnd - 1, spacing);

        const bool refused = code.startsWith(QLatin1String("CX"));
        bench.type(field, code);
        QWidget *line = refused ? bench.view->errorLabel()->parentWidget()
                                : static_cast<QWidget *>(bench.view->noticeLabel());
        QTRY_VERIFY(line->isVisible());
        QVERIFY(!(refused ? bench.view->noticeLabel() : bench.view->errorLabel())->isVisible());
        const auto [placed, shown] = steady([&] {
            return std::pair{headerAndCards(bench.view.get()),
                             QRect(line->mapTo(bench.view.get(), QPoint()), line->size())};
        });
        QCOMPARE(shown.top() - placed.first - 1, spacing);
        QCOMPARE(placed.second - shown.bottom() - 1, spacing);
        QVERIFY(shown.width() > 100);
        QVERIFY(field->hasFocus());
    }

    // A late reply's message lands in room the user's own scan made: the scan field and the
    // cards stay where they stood once the scan went out; another stage gives the room back.
    void aLateReplysMessageMovesNothing()
    {
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QWidget *field = bench.view->scanField();
        QTRY_VERIFY(field->hasFocus());
        const auto places = [&] {
            return steady([&] {
                return std::pair{field->mapTo(bench.view.get(), QPoint()).y(),
                                 headerAndCards(bench.view.get())};
            });
        };
        const auto gap = [](const auto &place) {
            return place.second.second - place.second.first - 1;
        };
        QCOMPARE(gap(places()), 16);

        bench.scan(caseCode(6));
        QVERIFY(bench.transport().waitForHeld(1, 20000));
        const auto acted = places();
        QVERIFY(bench.answer(6));
        QTRY_COMPARE(bench.view->noticeLabel()->text(), QStringLiteral("Movement recorded."));
        QCOMPARE(places(), acted);
        QVERIFY(field->hasFocus());

        QTest::mouseClick(bench.view->stageCard(GearPhase::loadOut), Qt::LeftButton);
        QTRY_VERIFY(!bench.view->noticeLabel()->isVisible());
        QCOMPARE(gap(places()), 16);
    }

    void keysReachWhatTheyWereMeantFor_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("before"); // typed into the field first
        QTest::addColumn<Strokes>("keys");
        QTest::addColumn<QString>("text");   // the field's text afterwards
        QTest::addColumn<QList<int>>("sent"); // the cases whose moves were sent
        QTest::addColumn<QStringList>("waiting");

        const qint64 t = 1'000'000;
        const QList<int> none;
        const QList<int> case12{12};
        const QString code = caseCode(12); // CS-0112
        QTest::newRow("scanner into the search field")
            << "search" << "" << scanner(code, t) << "" << case12 << QStringList();
        QTest::newRow("scanner into the truck field after a person's truck")
            << "truck" << "" << (person("Truck 2", t) + scanner(code, t + 2'000)) << "Truck 2"
            << case12 << QStringList();
        QTest::newRow("scanner into the sidebar")
            << "sidebar" << "" << scanner(code, t) << "" << case12 << QStringList();
        QTest::newRow("scanner into the quantity sheet")
            << "quantity" << "" << scanner(code, t) << "1" << none << QStringList{code};
        QTest::newRow("scanner into the undo dialog")
            << "undo" << "" << scanner(code, t) << "" << none << QStringList{code};
        QTest::newRow("scanner into the completion dialog")
            << "completion" << "" << scanner(code, t) << "" << none << QStringList{code};
        QTest::newRow("scanner ending codes with Tab")
            << "scan" << "" << scanner(code, t, 9, Qt::Key_Tab) << "" << case12 << QStringList();
        QTest::newRow("scanner ending codes with Tab into the search field")
            << "search" << "" << scanner(code, t, 9, Qt::Key_Tab) << "" << case12
            << QStringList();
        QTest::newRow("scanner at 14 ms a key into the truck field")
            << "truck" << "" << scanner(code, t, 14) << "" << case12 << QStringList();
        QTest::newRow("key rolled into Return")
            << "truck" << "" << person("Truck 2", t, 20) << "Truck 2" << none << QStringList();
        QTest::newRow("person's box and Return in the search field, delivered late")
            << "search" << "" << person("box", t, 150) << "box" << none << QStringList();
        QTest::newRow("person without Return in the search field")
            << "search" << "" << person("Amp", t) << "Amp" << none << QStringList();
        QTest::newRow("person's code and Return in the scan field")
            << "scan" << "" << person(code, t, 150) << "" << case12 << QStringList();
        QTest::newRow("person's quantity in the quantity sheet")
            << "quantity" << "" << person("3", t) << "3" << none << QStringList();
        QTest::newRow("person typing into the sidebar")
            << "sidebar" << "" << person("CS-01", t, 120) << "CS-01" << none << QStringList();
        QTest::newRow("a lone character and Return at scanner speed")
            << "search" << "" << scanner("x", t) << "x" << none << QStringList();
    }

    void keysReachWhatTheyWereMeantFor()
    {
        QFETCH(QString, where);
        QFETCH(Strokes, keys);
        QFETCH(QString, text);
        QFETCH(QList<int>, sent);
        QFETCH(QStringList, waiting);

        ServerBench bench({1100, 800}, where == QLatin1String("sidebar"));
        QTRY_VERIFY(bench.model()->ready());
        QTRY_VERIFY(bench.view->scanField()->hasFocus());
        QWidget *target = nullptr;
        QSpinBox *quantity = nullptr;
        if (where == QLatin1String("search"))
            target = bench.view->searchField();
        else if (where == QLatin1String("truck"))
            target = bench.view->truckField();
        else if (where == QLatin1String("scan"))
            target = bench.view->scanField();
        else if (where == QLatin1String("sidebar"))
            target = bench.sidebar;
        else if (where == QLatin1String("quantity")) {
            bench.model()->enterCode(QStringLiteral("XLR"), bench.signedIn.store.get());
            QTRY_VERIFY(bench.view->openSheet());
            target = quantity = bench.view->openSheet()->findChild<QSpinBox *>(QStringLiteral("quantity"));
        } else {
            if (where == QLatin1String("undo"))
                bench.view->askUndo(bench.model()->rows().at(4)); // Case 05, recorded
            else
                bench.view->askCompletion();
            QTRY_VERIFY(bench.view->openSheet());
            QDialog *dialog = bench.view->openSheet();
            target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        }
        QVERIFY(target);
        target->setFocus();
        QDialog *dialog = bench.view->openSheet();

        deliver(target, keys);
        QTest::qWait(ScanBurst::longestGapMs + 20);

        auto shown = [&] {
            if (quantity)
                return QString::number(quantity->value());
            auto *field = qobject_cast<QLineEdit *>(target);
            return field ? field->text() : QString();
        };
        QTRY_COMPARE(shown(), text);
        if (!sent.isEmpty())
            QVERIFY(bench.transport().waitForHeld(1));
        else
            QTest::qWait(50);
        QList<int> moved;
        for (const JSONValue &move : bench.moves())
            moved << int(move["item_pack_id"].integer().value_or(-1));
        QCOMPARE(moved, sent);
        if (!sent.isEmpty()) {
            QCOMPARE(bench.moves().first()["truck"].stringValue(), bench.model()->truck());
            QCOMPARE(bench.model()->truck(), where == QLatin1String("truck") ? text : QString());
        }
        QCOMPARE(bench.model()->waitingCodes(), waiting);
        // A dialog or sheet is neither confirmed nor closed by the scan; its code waits for it.
        QCOMPARE(bench.view->openSheet(), dialog);
        if (!sent.isEmpty())
            QVERIFY(bench.answer(sent.first()));
        QTRY_VERIFY(!bench.model()->busy());
    }

    // A burst is judged whole, by its keys' own times: at a scanner's pace overall (jitter,
    // one slow gap, a Shift released between capitals, X time wrapping) it is one code and
    // leaves nothing in the field it was typed into; a person's pace, or a gap no scanner
    // leaves, stays typing where it was typed. A note typed before a scan is the scan's note.
    void burstsAreJudgedWhole_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<Strokes>("keys");
        QTest::addColumn<QString>("text");      // the field's text afterwards
        QTest::addColumn<QStringList>("codes"); // the codes taken, in order (sent or waiting)

        const qint64 t = 1'000'000;
        const QString code = caseCode(12); // CS-0112
        const QString next = caseCode(13);
        const QStringList one{code};
        const QStringList none;
        struct Pace {
            const char *name;
            QList<int> gaps;
            qint64 start = t;
        };
        // "CS-0112" and Return: eight presses after the first (the second Shift among them).
        const QList<Pace> scanners{
            {"5 ms", {5}},
            {"20 ms with one gap of 60 ms", {20, 20, 20, 60, 20, 20, 20}},
            {"20 ms with one gap of 95 ms", {20, 20, 20, 20, 20, 95, 20}},
            {"jitter 8 to 60 ms", {12, 45, 8, 22, 60, 14, 30}},
            {"20 ms, jitter 5 to 48 ms", {35, 48, 5, 33, 12, 38, 9}},
            {"Shift released slowly between the capitals", {45, 20, 20, 20, 20, 20, 20}},
            {"X time wrapping inside the code", {10}, (qint64(1) << 32) - 35},
        };
        for (const char *where : {"note", "scan", "search"}) {
            for (const Pace &pace : scanners)
                QTest::addRow("%s: scanner, %s", where, pace.name)
                    << where << paced(code, pace.start, pace.gaps) << "" << one;
            QTest::addRow("%s: three codes back to back with jitter", where)
                << where
                << (paced(code, t, {6, 40, 5}) + paced(next, t + 120, {25, 9, 70, 11}) +
                    paced(caseCode(14), t + 400, {5}))
                << "" << QStringList{code, next, caseCode(14)};
        }
        const Strokes typed = paced(code, t, {50, 65, 55, 120, 80});
        QTest::newRow("note: a person at 50 ms and more") << "note" << typed << code << none;
        QTest::newRow("search: a person at 50 ms and more") << "search" << typed << code << none;
        // Return in the scan field sends what the person typed, as typed.
        QTest::newRow("scan: a person at 50 ms and more") << "scan" << typed << "" << one;
        const Strokes personFirst = paced(code, t, {80, 90, 70, 10, 10, 10, 10});
        QTest::newRow("note: a person's pace, then quick keys")
            << "note" << personFirst << code << none;
        QTest::newRow("note: 48 ms a key") << "note" << paced(code, t, {48}) << code << none;
        const Strokes stalled = paced(code, t, {10, 10, 10, 150, 10});
        QTest::newRow("note: a gap no scanner leaves") << "note" << stalled << code << none;
        QTest::newRow("scan: a gap no scanner leaves") << "scan" << stalled << "" << one;
        QTest::newRow("note: a person's note, then a scan")
            << "note" << (person("Dock B", t) + paced(code, t + 2'000, {20, 40, 10})) << "Dock B"
            << one;
    }
    void burstsAreJudgedWhole()
    {
        QFETCH(QString, where);
        QFETCH(Strokes, keys);
        QFETCH(QString, text);
        QFETCH(QStringList, codes);

        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QLineEdit *field = where == QLatin1String("note")   ? bench.view->notesField()
                           : where == QLatin1String("scan") ? bench.view->scanField()
                                                            : bench.view->searchField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        deliver(field, keys);
        QTest::qWait(ScanBurst::longestGapMs * 2);
        QTRY_COMPARE(field->text(), text);

        if (!codes.isEmpty())
            QVERIFY(bench.transport().waitForHeld(1));
        else
            QTest::qWait(50);
        QStringList taken;
        for (const JSONValue &move : bench.moves())
            taken << caseCode(int(move["item_pack_id"].integer().value_or(0)));
        taken += bench.model()->waitingCodes();
        QCOMPARE(taken, codes);
        QVERIFY(bench.model()->refusedCodes().isEmpty());
        // The note is what the person typed, never a code.
        const QString note = where == QLatin1String("note") ? text : QString();
        for (const JSONValue &move : bench.moves())
            QCOMPARE(move["notes"].stringValue(), note);
        for (const GearScan &scan : bench.model()->waitingScans())
            QCOMPARE(scan.text.notes, note);
        for (const QString &taken : codes)
            QVERIFY(bench.answer(taken.mid(3).toInt() - 100));
        QTRY_VERIFY(!bench.model()->busy());
    }

    // Keys as the window system hands them over, from one reused event object to whatever
    // holds the focus: every scan is queued and sent once, and the user's control keeps the
    // focus (and a field its text).
    void scansFromTheDispatcher_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("the screen itself during a held reload") << "reload";
        QTest::newRow("the search field") << "search";
        QTest::newRow("the stage question") << "stage";
        QTest::newRow("the give-up question") << "give up";
    }

    void scansFromTheDispatcher()
    {
        QFETCH(QString, where);
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QTRY_VERIFY(bench.view->scanField()->hasFocus());
        qint64 t = 5'000'000;
        QList<int> expected; // in the order they go
        auto scan = [&](int n) {
            dispatch(scanner(caseCode(n), t));
            t += 1'000;
            expected << n;
        };
        auto pause = [&] {
            // The first send fails: case 1 waits for its retry with case 2 behind it.
            bench.transport().once("POST", "gear/moves", ScriptedTransport::json("{}", 503));
            bench.scan(caseCode(1));
            bench.scan(caseCode(2));
            expected << 1 << 2;
            QTRY_VERIFY(bench.model()->scansPaused());
        };
        QWidget *user = nullptr; // the control the user is on
        QString text;            // what it holds afterwards, when a field
        QDialog *question = nullptr;
        if (where == QLatin1String("reload")) {
            bench.transport().on("GET", "gear",
                                 ScriptedTransport::json(scannerReply(bench.recorded)).held());
            user = bench.view->refreshButton();
            user->setFocus();
            dispatch(person(QStringLiteral(" "), t));
            t += 1'000;
            QTRY_VERIFY(bench.model()->loading());
            // The button is disabled while it runs; the focus waits on the screen.
            QTRY_COMPARE(bench.view->window()->focusWidget(), bench.view.get());
            scan(12);
            scan(13);
            QCOMPARE(bench.model()->waitingCodes(), (QStringList{caseCode(12), caseCode(13)}));
            bench.serve();
            QVERIFY(bench.transport().release("GET", "gear"));
        } else if (where == QLatin1String("search")) {
            user = bench.view->searchField();
            user->setFocus();
            dispatch(person(QStringLiteral("amp"), t));
            t += 2'000;
            scan(12);
            dispatch(person(QStringLiteral(" rack"), t));
            text = QStringLiteral("amp rack");
        } else if (where == QLatin1String("stage")) {
            pause();
            user = bench.view->stageCard(GearPhase::loadOut);
            user->setFocus();
            dispatch(person(QStringLiteral(" "), t));
            t += 1'000;
            QTRY_VERIFY((question = bench.view->openSheet()));
            QTRY_COMPARE(QGuiApplication::focusWindow(), question->windowHandle());
            auto *box = qobject_cast<ConfirmationDialog *>(question);
            QCOMPARE(box->title(), QStringLiteral("2 codes wait for Load In"));
            scan(12);
            QCOMPARE(box->title(), QStringLiteral("3 codes wait for Load In"));
            buttonOf(box, QStringLiteral("Send Them First"))->click();
        } else {
            pause();
            user = bench.view->scanField();
            QTRY_VERIFY(user->hasFocus());
            QTest::keyClick(user, Qt::Key_Escape);
            QTRY_VERIFY((question = bench.view->openSheet()));
            QTRY_COMPARE(QGuiApplication::focusWindow(), question->windowHandle());
            auto *box = qobject_cast<ConfirmationDialog *>(question);
            QCOMPARE(box->title(), QStringLiteral("Give up 2 waiting codes?"));
            scan(12);
            QCOMPARE(box->title(), QStringLiteral("Give up 3 waiting codes?"));
            buttonOf(box, QStringLiteral("Cancel"))->click();
            QTRY_VERIFY(!bench.view->openSheet());
            QCOMPARE(bench.model()->waitingCodes().size(), 3);
            QTest::keyClick(user, Qt::Key_Return); // retries case 1
        }
        for (int n : expected)
            QVERIFY2(bench.answer(n), qPrintable(QString::number(n)));
        QTRY_VERIFY(!bench.model()->busy() && bench.model()->waitingCodes().isEmpty());

        // Each once; a retry is the same move with the same key.
        QList<int> sent;
        QStringList keys;
        for (const JSONValue &move : bench.moves()) {
            if (keys.contains(move["key"].stringValue()))
                continue;
            keys << move["key"].stringValue();
            sent << int(move["item_pack_id"].integer().value_or(0));
            QCOMPARE(move["type"], JSONValue("load_in"));
        }
        QCOMPARE(sent, expected);
        if (where == QLatin1String("stage"))
            QTRY_COMPARE(bench.model()->phase(), GearPhase(GearPhase::loadOut));
        QTRY_COMPARE(bench.view->window()->focusWidget(), user);
        if (auto *field = qobject_cast<QLineEdit *>(user); field && !text.isEmpty())
            QTRY_COMPARE(field->text(), text);
        QCOMPARE(bench.view->scanField()->text(), QString());
    }

    // A person's typing outside the scan field is never taken, at any pace, whatever the
    // manifest's codes look like: the word stays where it was typed and Tab and Return do
    // what they do there. A manifest code typed faster than a scanner is a scan by definition
    // and is left to the tables of scanners.
    void personsTypingStaysWhereTyped_data()
    {
        QTest::addColumn<int>("manifest");
        QTest::addColumn<QString>("where");
        for (const char *where : {"note", "truck", "search"}) {
            QTest::addRow("codes of 2 characters, %s", where) << 2 << where;
            QTest::addRow("codes of 3 characters, %s", where) << 3 << where;
            QTest::addRow("CS- codes, %s", where) << 7 << where;
        }
    }
    void personsTypingStaysWhereTyped()
    {
        QFETCH(int, manifest);
        QFETCH(QString, where);
        const CodeOf code = manifest == 2 ? shortCode : manifest == 3 ? threeCode : caseCode;
        ServerBench bench({1100, 800}, false, code);
        QTRY_VERIFY(bench.model()->ready());
        QLineEdit *field = where == QLatin1String("note")    ? bench.view->notesField()
                           : where == QLatin1String("truck") ? bench.view->truckField()
                                                             : bench.view->searchField();
        QSignalSpy told(bench.view->scanBurst(), &ScanBurst::unmatched);
        const QStringList words{QStringLiteral("ok"), QStringLiteral("box"),
                                QStringLiteral("dock 4"), code(2), code(3).toLower()};
        qint64 t = 5'000'000;
        int expectedTold = 0;
        for (const int pace : {20, 30, 45, 60, 90, 120}) {
            for (const int end : {int(Qt::Key_Tab), int(Qt::Key_Return)}) {
                for (const QString &word : words) {
                    const bool isCode = word.compare(code(2), Qt::CaseInsensitive) == 0 ||
                                        word.compare(code(3), Qt::CaseInsensitive) == 0;
                    // (A capital's own Shift shortens the gaps: 45 ms a character is a
                    // scanner's pace then.)
                    if (isCode && word.size() >= 3 && pace <= 45)
                        continue;
                    const QString row = QStringLiteral("%1 at %2 ms, %3")
                                            .arg(word)
                                            .arg(pace)
                                            .arg(end == Qt::Key_Tab ? "Tab" : "Return");
                    field->clear();
                    field->setFocus();
                    QTRY_VERIFY2(field->hasFocus(), qPrintable(row));
                    deliver(field, paced(word, t, {pace}, end));
                    t += 5'000;
                    QVERIFY2(field->text() == word, qPrintable(row + ": " + field->text()));
                    QVERIFY2(field->hasFocus() == (end == Qt::Key_Return), qPrintable(row));
                    QVERIFY2(bench.model()->waitingCodes().isEmpty() && bench.moves().isEmpty(),
                             qPrintable(row));
                    // A word at a scanner's pace long enough to judge is told as left there.
                    if (pace <= ScanBurst::averageGapMs && word.size() >= 3 && !isCode)
                        ++expectedTold;
                    QVERIFY2(told.size() == expectedTold, qPrintable(row));
                }
            }
        }
        QVERIFY(bench.model()->refusedCodes().isEmpty());
    }

    // Bursts at a scanner's pace outside the scan field: a manifest code (letter case
    // ignored) of three characters or more is taken; a shorter one is taken only in the scan
    // field; anything else stays where it was typed, and the line under the scan row says so.
    // A window-system key stamped 0 is a time like any other.
    void scannerBurstsOutsideTheScanField_data()
    {
        QTest::addColumn<int>("manifest");
        QTest::addColumn<QString>("where");
        QTest::addColumn<Strokes>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("told");
        const qint64 t = 2'000'000;
        const QStringList none;
        const QString left = QStringLiteral(
            "\u201c%1\u201d looks like a scan but matches no code on this manifest; it was left in "
            "the %2 field.");
        QTest::newRow("2 characters into the note") << 2 << "note" << scanner("A2", t) << "A2"
                                                    << none << "";
        QTest::newRow("2 characters into the scan field")
            << 2 << "scan" << scanner("A2", t) << "" << QStringList{"A2"} << "";
        QTest::newRow("2 characters and Tab into the scan field")
            << 2 << "scan" << scanner("A2", t, 6, Qt::Key_Tab) << "" << QStringList{"A2"} << "";
        QTest::newRow("a person's word and Tab in the scan field")
            << 2 << "scan" << paced("box", t, {90}, Qt::Key_Tab) << "box" << none << "";
        QTest::newRow("a person's code at 30 ms and Return in the scan field sends it")
            << 2 << "scan" << paced("A2", t, {30}) << "" << QStringList{"A2"} << "";
        QTest::newRow("3 characters into the search field")
            << 3 << "search" << scanner("K02", t, 15) << "" << QStringList{"K02"} << "";
        QTest::newRow("3 characters in lower case and Tab into the note")
            << 3 << "note" << scanner("k02", t, 8, Qt::Key_Tab) << "" << QStringList{"k02"} << "";
        QTest::newRow("an unknown code into the note")
            << 7 << "note" << scanner("CS-9999", t) << "CS-9999" << none
            << left.arg("CS-9999", "Note");
        QTest::newRow("a code and one character more into the search field")
            << 7 << "search" << scanner("CS-01125", t) << "CS-01125" << none
            << left.arg("CS-01125", "search");
        QTest::newRow("a name, not a code, into the truck field")
            << 7 << "truck" << scanner("Case 12", t) << "Case 12" << none
            << left.arg("Case 12", "Truck");
        QTest::newRow("a key stamped 0 inside the code")
            << 7 << "note" << paced(caseCode(12), (qint64(1) << 32) - 30, {10}) << ""
            << QStringList{caseCode(12)} << "";
        QTest::newRow("the first key stamped 0")
            << 7 << "note" << paced(caseCode(12), qint64(1) << 32, {10}) << ""
            << QStringList{caseCode(12)} << "";
        // A scan within a second of quick typing is judged as any: a code is taken, anything
        // else stays after what was typed and is told.
        const auto quick = [](const QString &word, qint64 start, int pace) {
            Strokes keys;
            for (const QChar c : word) {
                strike(keys, c, start, 3, 1);
                start += pace;
            }
            return keys;
        };
        QTest::newRow("a code 500 ms after quick typing into the note")
            << 7 << "note" << (quick("ok", t, 30) + scanner(caseCode(12), t + 530)) << "ok"
            << QStringList{caseCode(12)} << "";
        QTest::newRow("a code 150 ms after quick typing into the truck field")
            << 7 << "truck" << (quick("T2", t, 30) + scanner(caseCode(12), t + 180)) << "T2"
            << QStringList{caseCode(12)} << "";
        QTest::newRow("a code and Tab 400 ms after quick typing into the search field")
            << 7 << "search"
            << (quick("amp", t, 20) + scanner(caseCode(12), t + 440, 6, Qt::Key_Tab)) << "amp"
            << QStringList{caseCode(12)} << "";
        QTest::newRow("a code 200 ms after a person's word in the note")
            << 7 << "note" << (person("Dock", t) + scanner(caseCode(12), t + 550)) << "Dock"
            << QStringList{caseCode(12)} << "";
        QTest::newRow("an unknown code 500 ms after quick typing into the note")
            << 7 << "note" << (quick("ok", t, 30) + scanner("CS-9999", t + 530)) << "okCS-9999"
            << none << left.arg("CS-9999", "Note");
    }
    void scannerBurstsOutsideTheScanField()
    {
        QFETCH(int, manifest);
        QFETCH(QString, where);
        QFETCH(Strokes, keys);
        QFETCH(QString, text);
        QFETCH(QStringList, taken);
        QFETCH(QString, told);
        const CodeOf code = manifest == 2 ? shortCode : manifest == 3 ? threeCode : caseCode;
        ServerBench bench({1100, 800}, false, code);
        QTRY_VERIFY(bench.model()->ready());
        QLineEdit *field = where == QLatin1String("note")    ? bench.view->notesField()
                           : where == QLatin1String("truck") ? bench.view->truckField()
                           : where == QLatin1String("scan")  ? bench.view->scanField()
                                                             : bench.view->searchField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        deliver(field, keys);
        QTRY_COMPARE(field->text(), text);
        const auto takenNow = [&] {
            QStringList codes;
            for (const JSONValue &move : bench.moves())
                codes << code(int(move["item_pack_id"].integer().value_or(0)));
            return codes + bench.model()->waitingCodes();
        };
        if (!taken.isEmpty())
            QVERIFY(bench.transport().waitForHeld(1));
        const QStringList codes = takenNow();
        QCOMPARE(codes.size(), taken.size());
        for (qsizetype i = 0; i < codes.size(); ++i)
            QCOMPARE(codes.at(i).toLower(), taken.at(i).toLower());
        QLabel *status = bench.view->scanStatusLabel();
        QCOMPARE(status->text(), told);
        QCOMPARE(status->isVisible(), !told.isEmpty());
        QVERIFY(bench.model()->refusedCodes().isEmpty());
        bench.transport().releaseAll();
    }

    // Text from an input method (a dead key, Compose, an IME) ends the burst held: the keys
    // held go first, then the text, in the order typed, in every field of the screen's
    // window, and nothing waits for the keys the input method took.
    void inputMethodTextKeepsItsOrder_data()
    {
        QTest::addColumn<bool>("xCodes"); // the manifest's codes begin with "x", else "cs"
        QTest::addColumn<QString>("where");
        QTest::addColumn<Strokes>("keys");
        QTest::addColumn<QString>("text");
        const qint64 t = 6'000'000;
        const QString cesar = QStringLiteral("c\u00e9sar");
        const QString xesar = QStringLiteral("x\u00e9sar");
        for (const char *where : {"note", "truck", "search", "scan", "sidebar"}) {
            for (const int pace : {30, 40, 50, 60, 90})
                QTest::addRow("%s: c\u00e9sar, dead acute, %d ms", where, pace)
                    << false << where << withDeadKeys(cesar, t, pace) << cesar;
            QTest::addRow("%s: x\u00e9sar beside x codes, dead acute, 50 ms", where)
                << true << where << withDeadKeys(xesar, t, 50) << xesar;
            QTest::addRow("%s: c\u00e9sar, Compose, 40 ms", where)
                << false << where << withDeadKeys(cesar, t, 40, true) << cesar;
            Strokes ime;
            strike(ime, u'c', t, 3, 30);
            ime << composing(QStringLiteral("\u00b4"), t + 50)
                << composed(QStringLiteral("\u00e9"), t + 100);
            for (const QChar c : QStringLiteral("sar"))
                strike(ime, c, ime.constLast().at + 50, 3, 30);
            QTest::addRow("%s: an input method's composing text, then its commit", where)
                << false << where << ime << cesar;
        }
    }
    void inputMethodTextKeepsItsOrder()
    {
        QFETCH(bool, xCodes);
        QFETCH(QString, where);
        QFETCH(Strokes, keys);
        QFETCH(QString, text);
        ServerBench bench({1100, 800}, where == QLatin1String("sidebar"),
                          xCodes ? xCode : caseCode);
        QTRY_VERIFY(bench.model()->ready());
        QLineEdit *field = where == QLatin1String("note")      ? bench.view->notesField()
                           : where == QLatin1String("truck")   ? bench.view->truckField()
                           : where == QLatin1String("search")  ? bench.view->searchField()
                           : where == QLatin1String("sidebar") ? bench.sidebar
                                                               : bench.view->scanField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QSignalSpy told(bench.view->scanBurst(), &ScanBurst::unmatched);
        deliver(field, keys);
        // Outside the scan field no key is held past the text: it shows at once.
        if (where != QLatin1String("scan"))
            QCOMPARE(field->text(), text);
        QTRY_COMPARE(field->text(), text);
        QTest::qWait(ScanBurst::longestGapMs + 20);
        QCOMPARE(field->text(), text);
        QVERIFY(bench.moves().isEmpty() && bench.model()->waitingCodes().isEmpty());
        QCOMPARE(told.size(), 0);
    }

    // The window system read the keys the input method took, which never come as key
    // presses: the held key goes with the committed text at once, asking nothing of the
    // window system and waiting for none of them.
    void inputMethodKeysAreNotWaitedFor()
    {
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QLineEdit *note = bench.view->notesField();
        note->setFocus();
        QTRY_VERIFY(note->hasFocus());
        ScanBurst *burst = bench.view->scanBurst();
        int asked = 0;
        burst->setWindowSystem([&](QWidget *) {
            ++asked;
            return true;
        });
        const qint64 t = 7'000'000;
        dispatch({{QEvent::KeyPress, keyOf(u'c'), Qt::NoModifier, QStringLiteral("c"), t}});
        QCOMPARE(note->text(), QString());        // "c" may begin "cs-0112"
        burst->windowSystemKey(quint64(t + 50));  // the dead key
        burst->windowSystemKey(quint64(t + 100)); // the letter
        deliver(note, {composed(QStringLiteral("\u00e9"), t + 100)});
        QCOMPARE(note->text(), QStringLiteral("c\u00e9"));
        dispatch({{QEvent::KeyPress, keyOf(u's'), Qt::NoModifier, QStringLiteral("s"), t + 150}});
        QCOMPARE(note->text(), QStringLiteral("c\u00e9s"));
        QTest::qWait(ScanBurst::longestGapMs * 2);
        QCOMPARE(asked, 0);
        QCOMPARE(note->text(), QStringLiteral("c\u00e9s"));
    }

    // The line under the scan row and the message lines wrap whole in the smallest window
    // and the default one: the end says where the text went.
    void messageLinesWrapWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("980 x 660") << QSize(980, 660);
        QTest::newRow("1250 x 820") << QSize(1250, 820);
    }
    void messageLinesWrapWhole()
    {
        QFETCH(QSize, size);
        ServerBench bench(size, true);
        bench.sidebar->setFixedWidth(240);
        QTRY_VERIFY(bench.model()->ready());
        QLineEdit *note = bench.view->notesField();
        note->setFocus();
        QTRY_VERIFY(note->hasFocus());
        // A refusal in the error line above, long enough to need two lines there too.
        bench.transport().once(
            "POST", "gear/moves",
            ScriptedTransport::json(
                R"({"message":"Case 12 cannot be recorded now: the stage was closed by the )"
                R"(venue crew a moment ago. Ask them to open it again before you scan more."})",
                422));
        bench.scan(caseCode(12));
        QLabel *error = bench.view->errorLabel();
        QTRY_VERIFY(error->isVisible());
        const QString typed = QStringLiteral("Case 12 spare cable loom for the stage left rack");
        deliver(note, scanner(typed, 4'000'000));
        QLabel *status = bench.view->scanStatusLabel();
        QTRY_VERIFY(status->isVisible());
        QWidget *view = bench.view.get();
        const auto places = [&](QLabel *label) {
            return steady([&] {
                return std::tuple{label->size(), label->heightForWidth(label->width()),
                                  QRect(label->mapTo(view, QPoint()), label->size())};
            });
        };
        for (QLabel *label : {status, error}) {
            const auto [shown, needed, place] = places(label);
            QVERIFY2(shown.height() >= needed,
                     qPrintable(QStringLiteral("%1 < %2").arg(shown.height()).arg(needed)));
            QVERIFY(view->rect().contains(place));
            for (QWidget *parent = label->parentWidget(); parent != view;
                 parent = parent->parentWidget())
                QVERIFY(parent->rect().contains(QRect(label->mapTo(parent, QPoint()), shown)));
            const bool wraps =
                label->fontMetrics().horizontalAdvance(label->text()) > shown.width();
            QCOMPARE(needed > label->fontMetrics().lineSpacing() + 4, wraps);
        }
        QVERIFY(status->text().endsWith(QStringLiteral("it was left in the Note field.")));
        bench.transport().releaseAll();
    }

    // The header's event line is at most two lines, cut with a mark when the name goes on,
    // at every width the window takes; the whole name is its tooltip then.
    void eventLineIsTwoLinesAtMost_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("name");
        const QString longName = QStringLiteral(
            "Riverside Amphitheatre Summer Festival: Main Stage Headline Night with Special "
            "Guests, Full Orchestra and Encore");
        for (const QSize size : {QSize(980, 660), QSize(1250, 820), QSize(1600, 900)}) {
            QTest::addRow("%dx%d, %lld characters", size.width(), size.height(),
                          qlonglong(longName.size()))
                << size << longName;
            QTest::addRow("%dx%d, a short name", size.width(), size.height())
                << size << QStringLiteral("Riverside");
        }
    }
    void eventLineIsTwoLinesAtMost()
    {
        QFETCH(QSize, size);
        QFETCH(QString, name);
        ServerBench bench(size, true, caseCode, name);
        bench.sidebar->setFixedWidth(240);
        QTRY_VERIFY(bench.model()->ready());
        CappedLabel *line = bench.view->eventLine();
        QTRY_COMPARE(line->text(), name);
        const auto [lines, box] = steady([&] {
            return std::pair{line->shownLines(), line->size()};
        });
        QVERIFY(!lines.isEmpty() && lines.size() <= 2);
        const int spacing = line->fontMetrics().lineSpacing();
        QVERIFY(box.height() >= int(lines.size()) * spacing);
        for (const QString &shown : lines)
            QVERIFY(line->fontMetrics().horizontalAdvance(shown) <= box.width());
        const bool cut = lines.last().endsWith(u'\u2026');
        if (cut)
            QCOMPARE(line->toolTip(), name);
        else
            QCOMPARE(lines.join(QLatin1Char(' ')), name);
        // The smallest window cuts a long name; a short one is one line anywhere.
        if (name.size() > 100 && size.width() == 980)
            QVERIFY(cut && lines.size() == 2);
        if (name.size() < 20)
            QCOMPARE(lines.size(), 1);
        QCOMPARE(line->accessibleName(), name);
    }

    // A key that cannot begin a manifest code shows at once; one that can is held only until
    // the next key says it is typing, and the keys held go ahead of it.
    void aPersonsFirstKeyShowsAtOnce()
    {
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QLineEdit *note = bench.view->notesField();
        note->setFocus();
        QTRY_VERIFY(note->hasFocus());
        const auto press = [&](QChar c, qint64 at) {
            deliver(note, Strokes{{QEvent::KeyPress, keyOf(c), Qt::NoModifier, QString(c), at}});
        };
        press(u'b', 3'000'000);
        QCOMPARE(note->text(), QStringLiteral("b"));
        // "c" may begin "cs-0112": held until the next key, 95 ms later, shows it is typing.
        press(u'c', 3'010'000);
        QCOMPARE(note->text(), QStringLiteral("b"));
        press(u'a', 3'010'095);
        QCOMPARE(note->text(), QStringLiteral("bca"));
        // Quick keys that stop beginning a code go out with the key that ended it.
        press(u'c', 3'020'000);
        press(u's', 3'020'010);
        QCOMPARE(note->text(), QStringLiteral("bca"));
        press(u'x', 3'020'020);
        QCOMPARE(note->text(), QStringLiteral("bcacsx"));
        // Held keys with no key after them go once no scanner would leave such a gap.
        press(u'c', 3'030'000);
        QTRY_COMPARE(note->text(), QStringLiteral("bcacsxc"));
        QVERIFY(bench.model()->waitingCodes().isEmpty());
    }

    // Codes set aside when the screen goes for good are told, how many and for whom, in the
    // window's alert; a screen rebuilt in place hands them on without a word.
    void setAsideCodesAreTold_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("said"); // the alert ends so; empty: no alert
        // The code on its way is not counted as kept: its answer may still record it.
        const QString counted = QStringLiteral("2 scanned codes were not sent. ");
        const QString onItsWay = QStringLiteral(
            " 1 scanned code was on its way: it is sent again only if Tolvan does not confirm it.");
        QTest::newRow("leaving Gear")
            << "section"
            << counted +
                   "They are kept for this user and crew and will be sent when you open "
                   "Gear again." +
                   onItsWay;
        QTest::newRow("sign-out")
            << "sign-out"
            << counted +
                   "They are kept for this user and crew and will be sent after you sign "
                   "in again." +
                   onItsWay;
        QTest::newRow("crew switch")
            << "crew"
            << counted +
                   "They are kept for that crew and will be sent when you open Gear for "
                   "it again." +
                   onItsWay;
        // The screen is taken off as the switch begins, before the new crew (with or without
        // Gear) is known.
        QTest::newRow("crew switch, taken off while the crew loads")
            << "crew-loading"
            << counted +
                   "They are kept for that crew and will be sent when you open Gear for "
                   "it again." +
                   onItsWay;
        QTest::newRow("rebuilt by a refresh") << "refresh" << "";
    }
    void setAsideCodesAreTold()
    {
        QFETCH(QString, how);
        QFETCH(QString, said);
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        OploStore *store = bench.signedIn.store.get();
        store->setSection(OploSection::gear);
        for (int n : {1, 2, 3})
            bench.scan(caseCode(n));
        QVERIFY(bench.transport().waitForHeld(1));
        QCOMPARE(GearOperationsModel::codesNotSent(store), 3);
        if (how == QLatin1String("section")) {
            store->setSection(OploSection::overview);
        } else if (how == QLatin1String("sign-out")) {
            awaitSync(store->signOut());
        } else if (how == QLatin1String("crew")) {
            const QByteArray user = "{\"id\":7,\"name\":\"Robin\",\"current_team_id\":4}";
            bench.transport().on("POST", "switch-user-team", ScriptedTransport::json(user));
            bench.transport().on("GET", "user", ScriptedTransport::json(user));
            awaitSync(store->switchCrew(4));
            QTRY_COMPARE(store->currentTeamID(), std::optional<qint64>(4));
        }
        std::optional<QCoro::Task<>> switching;
        if (how == QLatin1String("crew-loading")) {
            const QByteArray user = "{\"id\":7,\"name\":\"Robin\",\"current_team_id\":4}";
            bench.transport().on("POST", "switch-user-team", ScriptedTransport::json(user).held());
            bench.transport().on("GET", "user", ScriptedTransport::json(user));
            switching.emplace(store->switchCrew(4));
            QVERIFY(bench.transport().waitForHeld(2));
            QVERIFY(store->crewLoading());
        }
        store->setAlert(std::nullopt);
        // The shell takes the screen off.
        bench.view->hide();
        QCOMPARE(bench.model()->waitingCodes(), QStringList());
        // Kept, and counted for the question asked before quitting.
        QCOMPARE(GearOperationsModel::codesNotSent(store), 3);
        if (said.isEmpty()) {
            QTest::qWait(20);
            QCOMPARE(store->alert(), std::nullopt);
        } else {
            QTRY_VERIFY2(store->alert().value_or(QString()).endsWith(said),
                         qPrintable(store->alert().value_or(QString())));
        }
        bench.view.reset();
        bench.transport().releaseAll();
        if (switching)
            awaitSync(std::move(*switching));
    }

    // Giving up waiting codes says what is known: a code whose move went out unanswered may be
    // recorded already, and is checked before it is scanned again; only codes never sent are
    // to be scanned again.
    void givingUpSaysWhatIsKnown_data()
    {
        QTest::addColumn<bool>("replyLost");
        QTest::addColumn<int>("codes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        const QString check = QStringLiteral(
            " was sent, but Tolvan\u2019s answer did not arrive: it may already be recorded. "
            "Check the recent movements list before you scan it again.");
        QTest::newRow("one sent, its reply lost")
            << true << 1 << "It" + check
            << "Sending paused: CS-0101 was not confirmed. Return retries it; Escape gives it up.";
        QTest::newRow("three, the first sent and its reply lost")
            << true << 3
            << "CS-0101" + check +
                   " The other 2 codes have not been sent; scan them again to record them."
            << "Sending paused: CS-0101 was not confirmed. Return retries it; Escape gives up "
               "all 3 waiting codes.";
        QTest::newRow("two never sent")
            << false << 3 << "They have not been sent to Tolvan. Scan them again to record them."
            << "";
    }
    void givingUpSaysWhatIsKnown()
    {
        QFETCH(bool, replyLost);
        QFETCH(int, codes);
        QFETCH(QString, message);
        QFETCH(QString, status);
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        if (replyLost)
            bench.transport().once("POST", "gear/moves", ScriptedTransport::json("{}", 503));
        for (int n = 1; n <= codes; ++n)
            bench.scan(caseCode(n));
        if (replyLost)
            QTRY_VERIFY(bench.model()->scansPaused());
        else
            QVERIFY(bench.transport().waitForHeld(1)); // the first on its way, two wait
        QCOMPARE(bench.view->scanStatusLabel()->text(), status);
        QLineEdit *scan = bench.view->scanField();
        scan->setFocus();
        QTRY_VERIFY(scan->hasFocus());
        QTest::keyClick(scan, Qt::Key_Escape);
        auto *box = qobject_cast<ConfirmationDialog *>(bench.view->openSheet());
        QVERIFY(box);
        QCOMPARE(box->message(), message);
        box->cancelButton()->click();
        bench.transport().releaseAll();
    }

    void scanningInPreview()
    {
        PreviewBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QCOMPARE(bench.view->pageName(), QStringLiteral("event"));
        QVERIFY(bench.model()->eventID() > 0);
        QCOMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("0 of 12 recorded"));
        QTRY_VERIFY(bench.view->scanField()->hasFocus());

        bench.type(bench.view->scanField(), QStringLiteral(" a1 "));
        QTRY_COMPARE(bench.model()->notice().value_or(QString()), QStringLiteral("Movement recorded."));
        QCOMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("1 of 12 recorded"));
        QCOMPARE(bench.view->scanField()->text(), QString());
        QTRY_VERIFY(bench.view->scanField()->hasFocus());

        // Equipment asks for a quantity; the scanner's next Return must not record it.
        bench.type(bench.view->scanField(), QStringLiteral("XLR"));
        auto *sheet = qobject_cast<GearSheet *>(bench.view->openSheet());
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Load In \u00b7 XLR cables"));
        auto *quantity = sheet->findChild<QSpinBox *>(QStringLiteral("quantity"));
        QVERIFY(quantity);
        QCOMPARE(quantity->maximum(), 8);
        QCOMPARE(quantity->suffix(), QStringLiteral(" of 8 remaining"));
        // A code of two characters is too short to tell a scanner from a person outside the
        // scan field: it types, but its Return confirms nothing.
        scanInto(quantity, QStringLiteral("A2"));
        QVERIFY(bench.view->openSheet());
        QVERIFY(bench.model()->waitingCodes().isEmpty());
        quantity->setValue(5);
        QPushButton *record = nullptr;
        for (auto *button : sheet->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Record Load In"))
                record = button;
        QVERIFY(record);
        QTest::mouseClick(record, Qt::LeftButton);
        QTRY_VERIFY(!bench.view->openSheet());
        QTRY_COMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("6 of 12 recorded"));
        QTRY_VERIFY(!bench.model()->busy());
        bench.type(bench.view->scanField(), QStringLiteral("A2"));
        QTRY_COMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("7 of 12 recorded"));
        QTRY_VERIFY(!bench.model()->busy());

        // Already recorded: the message names the stage and the code is listed as refused,
        // still listed after the next code is recorded.
        bench.type(bench.view->scanField(), QStringLiteral("A1"));
        QCOMPARE(bench.view->errorLabel()->text(), QStringLiteral("A1 is already recorded for Load In."));
        QCOMPARE(bench.view->scanField()->text(), QString());
        bench.type(bench.view->scanField(), QStringLiteral("A3"));
        QTRY_COMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("8 of 12 recorded"));
        QTRY_VERIFY(!bench.model()->busy());
        QCOMPARE(bench.view->refusedList()->count(), 1);
        QVERIFY(bench.view->refusedList()->item(0)->text().endsWith(
            QStringLiteral("A1 is already recorded for Load In.")));

        // Filter and search over the table.
        GearChecklistModel *rows = bench.view->checklist();
        QCOMPARE(rows->rowCount(), 5);
        emit bench.view->filterPicker()->picked(QStringLiteral("Remaining"));
        QCOMPARE(rows->rowCount(), 2); // A4 and the cables with 3 left
        emit bench.view->filterPicker()->picked(QStringLiteral("Recorded"));
        QCOMPARE(rows->rowCount(), 4);
        bench.view->searchField()->setText(QStringLiteral("cables"));
        QCOMPARE(rows->rowCount(), 1);
        bench.view->searchField()->setText(QStringLiteral("zzz"));
        QCOMPARE(rows->rowCount(), 0);
        QCOMPARE(bench.view->emptyTableLabel()->text(), QStringLiteral("No matching equipment."));
        QVERIFY(bench.view->confirmButton()->isEnabled());

        // Load out is a separate stage with its own rows.
        QTest::mouseClick(bench.view->stageCard(GearPhase::loadOut), Qt::LeftButton);
        QCOMPARE(bench.model()->phase(), GearPhase(GearPhase::loadOut));
        QCOMPARE(bench.view->stageTitle()->text(), QStringLiteral("Load Out"));
    }

    void scannerBurstWhileMovesAreHeld()
    {
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QTRY_VERIFY(bench.view->scanField()->hasFocus());
        QList<QPair<QString, QString>> returned;
        connect(bench.model(), &GearOperationsModel::codeReturned, bench.view.get(),
                [&](const QString &code) {
                    returned << qMakePair(code, bench.model()->error().value_or(QString()));
                });

        // 30 codes at scanner speed: one unknown, one recorded before, one scanned twice.
        QStringList codes;
        QList<int> expected;
        for (int n = 1; n <= 28; ++n) {
            if (n == 5)
                continue;
            codes << caseCode(n);
            expected << n;
        }
        codes.insert(8, QStringLiteral("ZZ-0001"));
        codes.insert(16, caseCode(5));
        codes.insert(24, caseCode(2).toLower());
        QCOMPARE(codes.size(), 30);
        for (const QString &code : codes)
            bench.scan(code);
        QVERIFY(bench.view->scanField()->isEnabled());
        QVERIFY(bench.view->scanField()->hasFocus());
        QCOMPARE(bench.view->scanField()->text(), QString());
        QVERIFY(bench.view->busySign()->isRunning());
        QCOMPARE(bench.view->waitingLabel()->text(), QStringLiteral("29 codes waiting"));

        for (int i = 0; i < expected.size(); ++i) {
            if (i == 9) {
                // This move fails: its code comes back, selected, and the others wait.
                bench.transport().once("POST", "gear/moves",
                                       ScriptedTransport::json("{\"message\":\"Try again\"}", 503));
                QTRY_VERIFY(bench.model()->scansPaused());
                QCOMPARE(bench.view->waitingLabel()->text(), QStringLiteral("20 codes waiting"));
                const QString code = caseCode(expected.at(i));
                QCOMPARE(bench.view->scanField()->selectedText(), code);
                QCOMPARE(bench.view->errorLabel()->text(), QStringLiteral("Try again"));
                QCOMPARE(bench.view->scanStatusLabel()->text(),
                         QStringLiteral("Sending paused: ") + code +
                             QStringLiteral(" was not confirmed. Return retries it; Escape gives up "
                                            "all 20 waiting codes."));
                // A code scanned meanwhile waits behind it; nothing is sent.
                const int before = bench.moves().size();
                bench.scan(caseCode(29));
                expected << 29;
                QTest::qWait(50);
                QCOMPARE(bench.moves().size(), before);
                QVERIFY(bench.model()->scansPaused());
                QCOMPARE(bench.view->waitingLabel()->text(), QStringLiteral("21 codes waiting"));
                QCOMPARE(bench.view->scanField()->selectedText(), code);
                QTest::keyClick(bench.view->scanField(), Qt::Key_Return); // retry
                QVERIFY(bench.transport().waitForHeld(1));
                const QList<JSONValue> moves = bench.moves();
                QCOMPARE(moves.last()["key"], moves.at(moves.size() - 2)["key"]);
            }
            QVERIFY2(bench.answer(expected.at(i)), qPrintable(QString::number(i)));
        }
        QTRY_VERIFY(!bench.model()->busy() && bench.model()->waitingCodes().isEmpty());

        QList<JSONValue> sent;
        for (const JSONValue &move : bench.moves())
            if (sent.isEmpty() || sent.last() != move)
                sent << move; // the retry is the same move with the same key
        QCOMPARE(sent.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(sent.at(i)["item_pack_id"], JSONValue(expected.at(i)));
        const QString unknown =
            QStringLiteral("No case or item on this event\u2019s manifest matches that code.");
        // Only the failure comes back to the field; refusals are set aside and listed.
        const QList<QPair<QString, QString>> wanted{
            {caseCode(expected.at(9)), QStringLiteral("Try again")}};
        QCOMPARE(returned, wanted);
        const QList<QPair<QString, QString>> refused{
            {caseCode(2).toLower(), QStringLiteral("Case 02 is already recorded for Load In.")},
            {caseCode(5), QStringLiteral("Case 05 is already recorded for Load In.")},
            {QStringLiteral("ZZ-0001"), unknown},
        };
        QList<QPair<QString, QString>> listed;
        for (const GearRefusal &refusal : bench.model()->refusedCodes())
            listed << qMakePair(refusal.code, refusal.message);
        QCOMPARE(listed, refused);
        // They stay in sight after the moves that followed them.
        QCOMPARE(bench.view->refusedList()->count(), 3);
        QVERIFY(bench.view->refusedList()->item(0)->text().startsWith(caseCode(2).toLower()));
        QVERIFY(bench.view->refusedList()->item(2)->text().endsWith(unknown));
        QCOMPARE(bench.view->refusedCountLabel()->text(), QStringLiteral("3 refused"));
        QCOMPARE(bench.view->scanStatusLabel()->text(), QString());
        QCOMPARE(bench.view->searchField()->text(), QString());
        QCOMPARE(bench.view->checklist()->rowCount(), 31);
        QCOMPARE(bench.view->waitingLabel()->text(), QString());
        QVERIFY(!bench.view->busySign()->isRunning());
        bench.view->clearRefusedButton()->click();
        QCOMPARE(bench.view->refusedList()->count(), 0);
        QCOMPARE(bench.view->refusedCountLabel()->text(), QString());
    }

    void refusalInTheMiddleOfTenCodes()
    {
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QList<int> cases{1, 2, 3, 4, 6, 7, 8, 9, 10, 11};
        for (int n : cases)
            bench.scan(caseCode(n));
        QCOMPARE(bench.view->waitingLabel()->text(), QStringLiteral("9 codes waiting"));
        const QString refusal = QStringLiteral("Case 04 is checked out to another tour.");
        for (int n : cases) {
            if (n == 4)
                continue; // answered at once by the refusal
            if (n == 3 && bench.transport().waitForHeld(1, 20000)) // the move after it is refused
                bench.transport().once(
                    "POST", "gear/moves",
                    ScriptedTransport::json(
                        QStringLiteral("{\"errors\":{\"moves\":[\"%1\"]}}").arg(refusal).toUtf8(),
                        422));
            QVERIFY2(bench.answer(n), qPrintable(QString::number(n)));
        }
        QTRY_VERIFY(!bench.model()->busy() && bench.model()->waitingCodes().isEmpty());
        QVERIFY(!bench.model()->scansPaused());

        QList<int> sent;
        for (const JSONValue &move : bench.moves())
            sent << int(move["item_pack_id"].integer().value_or(0));
        QCOMPARE(sent, cases);
        QCOMPARE(bench.model()->refusedCodes().size(), 1);
        QCOMPARE(bench.model()->refusedCodes().first().code, caseCode(4));
        QCOMPARE(bench.model()->refusedCodes().first().message, refusal);
        QCOMPARE(bench.view->refusedCountLabel()->text(), QStringLiteral("1 refused"));
        QVERIFY(bench.view->refusedList()->item(0)->text().endsWith(refusal));
        // Nothing waits on the refusal: stages and events can be chosen again.
        QVERIFY(bench.view->stageCard(GearPhase::loadOut)->isEnabled());
        QVERIFY(bench.view->changeEventButton()->isEnabled());
        // Choosing another stage starts its list afresh.
        bench.model()->selectPhase(GearPhase::loadOut);
        QCOMPARE(bench.view->refusedList()->count(), 0);
    }

    // Scanner keys 5 ms apart by their timestamps, half handed over, the rest read by the
    // window system while the GUI thread is busy for 200 ms: the held half waits for the
    // window system's answer, which comes behind the rest, and the code is recorded once.
    void burstBehindABusyGuiThreadIsOneScan_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("note field") << "note";
        QTest::newRow("scan field") << "scan";
    }
    void burstBehindABusyGuiThreadIsOneScan()
    {
        QFETCH(QString, field);
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QLineEdit *focused =
            field == QLatin1String("note") ? bench.view->notesField() : bench.view->scanField();
        focused->setFocus();
        QTRY_VERIFY(focused->hasFocus());

        // The window system: what it has read and not yet handed over, in order, its answers
        // to "what time is it" among them.
        ScanBurst *burst = bench.view->scanBurst();
        const Strokes keys = scanner(caseCode(12), 9'000'000, 5);
        const qint64 half = keys.size() / 2;
        QList<std::optional<Stroke>> queue;
        for (qint64 i = half; i < keys.size(); ++i)
            queue << keys.at(i);
        int asked = 0;
        burst->setWindowSystem([&](QWidget *) {
            ++asked;
            queue << std::nullopt;
            return true;
        });
        dispatch(keys.mid(0, half));
        for (const auto &key : queue)
            if (key && key->type == QEvent::KeyPress)
                burst->windowSystemKey(quint64(key->at));
        QThread::msleep(200);
        QTest::qWait(ScanBurst::longestGapMs);
        QCOMPARE(focused->text(), QString());
        QCOMPARE(asked, 1);
        for (const auto &key : std::exchange(queue, {})) {
            if (key)
                dispatch({*key});
            else
                burst->windowSystemTime(quint64(keys.last().at + ScanBurst::personGapMs));
        }
        QVERIFY(bench.answer(12));
        QTRY_VERIFY(!bench.model()->busy() && bench.model()->waitingCodes().isEmpty());
        QCOMPARE(bench.moves().size(), 1);
        QCOMPARE(bench.moves().first()["notes"], JSONValue(QString()));
        QCOMPARE(focused->text(), QString());
        QVERIFY(bench.model()->refusedCodes().isEmpty());
    }

    // Whichever request meets the expired session (a move, or the reload between two moves),
    // the alert says how many codes wait and where, and they go once the same user signs in
    // again, each once.
    void sessionEndKeepsTheWaitingCodesAndSaysHowMany_data()
    {
        QTest::addColumn<bool>("onTheReload");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QList<int>>("sentAfter");
        QTest::newRow("on a move")
            << false << "4 scanned codes were not sent. They are" << QList<int>{1, 2, 3, 4};
        QTest::newRow("on the reload between two moves")
            << true << "3 scanned codes were not sent. They are" << QList<int>{2, 3, 4};
    }
    void sessionEndKeepsTheWaitingCodesAndSaysHowMany()
    {
        QFETCH(bool, onTheReload);
        QFETCH(QString, said);
        QFETCH(QList<int>, sentAfter);
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        const auto expired = ScriptedTransport::json("{\"message\":\"x\"}", 401);
        if (onTheReload)
            bench.transport().once("GET", "gear", expired);
        else
            bench.transport().once("POST", "gear/moves", expired);
        for (int n : {1, 2, 3, 4})
            bench.scan(caseCode(n));
        if (onTheReload) {
            QVERIFY(bench.transport().waitForHeld(1));
            QVERIFY(bench.transport().release("POST", "gear/moves"));
        }
        OploStore *store = bench.signedIn.store.get();
        QTRY_VERIFY(!store->user());
        // Set aside from the event loop, once the store has ended the session.
        QTRY_VERIFY(!bench.model()->busy() && bench.model()->waitingCodes().isEmpty());
        // The session ended: the screen goes, the window's alert says it.
        QTRY_COMPARE(store->alert().value_or(QString()),
                     QStringLiteral("Your session has expired. Sign in to Tolvan again. ") + said +
                         QStringLiteral(" kept for this user and crew and will be sent after "
                                        "you sign in again."));
        QCOMPARE(bench.moves().size(), 1);

        bench.view.reset();
        signInAgain(bench.transport(), *store, 7);
        bench.view = std::make_unique<GearOperationsView>(store);
        bench.view->resize(1100, 800);
        bench.view->show();
        for (int n : sentAfter)
            QVERIFY2(bench.answer(n), qPrintable(QString::number(n)));
        QTRY_VERIFY(!bench.model()->busy() && bench.model()->waitingCodes().isEmpty());
        QCOMPARE(bench.moves().size(), 1 + sentAfter.size());
        QCOMPARE(bench.model()->error(), std::nullopt);
    }

    // A move the server confirmed after its screen was hidden is not sent again when the
    // screen shows: its parked code goes, whether the answer came before or after the show.
    void confirmedMoveIsNotSentAgain_data()
    {
        QTest::addColumn<bool>("answeredHidden");
        QTest::newRow("answered while hidden") << true;
        QTest::newRow("answered once shown again") << false;
    }
    void confirmedMoveIsNotSentAgain()
    {
        QFETCH(bool, answeredHidden);
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        bench.scan(caseCode(1));
        QVERIFY(bench.transport().waitForHeld(1));
        bench.view->hide();
        if (answeredHidden)
            QVERIFY(bench.answer(1));
        bench.view->show();
        if (!answeredHidden) {
            QTRY_VERIFY(bench.model()->waitingCodes() == QStringList{caseCode(1)});
            QVERIFY(bench.answer(1));
        }
        QTRY_VERIFY(!bench.model()->busy() && !bench.model()->loading() &&
                    bench.model()->waitingCodes().isEmpty());
        QTest::qWait(50);
        QCOMPARE(bench.moves().size(), 1);
        QVERIFY(bench.model()->refusedCodes().isEmpty());
        // Nothing stays parked for a later screen either.
        bench.view.reset();
        bench.view = std::make_unique<GearOperationsView>(bench.signedIn.store.get());
        bench.view->show();
        QTRY_VERIFY(bench.model()->ready());
        QTest::qWait(50);
        QCOMPARE(bench.moves().size(), 1);
    }

    void stageChangeWhileCodesWaitAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("send them first") << "Send Them First";
        QTest::newRow("give them up") << "Give Them Up";
        QTest::newRow("cancel") << "Cancel";
    }

    void stageChangeWhileCodesWaitAsksFirst()
    {
        QFETCH(QString, answer);
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        // The first send fails and pauses the queue with three codes behind it.
        bench.transport().once("POST", "gear/moves", ScriptedTransport::json("{}", 503));
        for (int n : {1, 2, 3, 4})
            bench.scan(caseCode(n));
        QTRY_VERIFY(bench.model()->scansPaused());
        QCOMPARE(bench.model()->waitingCodes().size(), 4);
        GearStageCard *loadOut = bench.view->stageCard(GearPhase::loadOut);
        QVERIFY(loadOut->isEnabled());
        QTest::mouseClick(loadOut, Qt::LeftButton);
        auto *box = qobject_cast<ConfirmationDialog *>(bench.view->openSheet());
        QVERIFY(box);
        QCOMPARE(box->title(), QStringLiteral("4 codes wait for Load In"));
        QCOMPARE(bench.model()->phase(), GearPhase(GearPhase::loadIn));
        QAbstractButton *pressed = nullptr;
        for (QAbstractButton *button : box->buttons())
            if (button->text() == answer)
                pressed = button;
        QVERIFY(pressed);
        pressed->click();

        if (answer == QLatin1String("Send Them First")) {
            // The failed code shown for its retry is on its way: one Return cannot send it again.
            QCOMPARE(bench.view->scanField()->text(), QString());
            // They go to load in, in order, then the stage changes.
            for (int n : {1, 2, 3, 4})
                QVERIFY2(bench.answer(n), qPrintable(QString::number(n)));
            QTRY_COMPARE(bench.model()->phase(), GearPhase(GearPhase::loadOut));
            QList<JSONValue> moves = bench.moves();
            QCOMPARE(moves.size(), 5); // the failed one and its retry
            QCOMPARE(moves.at(0)["key"], moves.at(1)["key"]);
            for (const JSONValue &move : moves)
                QCOMPARE(move["type"], JSONValue("load_in"));
        } else if (answer == QLatin1String("Give Them Up")) {
            QTRY_COMPARE(bench.model()->phase(), GearPhase(GearPhase::loadOut));
            QVERIFY(bench.model()->waitingCodes().isEmpty());
            QTest::qWait(50);
            QCOMPARE(bench.moves().size(), 1);
        } else {
            QCOMPARE(bench.model()->phase(), GearPhase(GearPhase::loadIn));
            QCOMPARE(bench.model()->waitingCodes().size(), 4);
            QVERIFY(bench.model()->scansPaused());
        }
        QTRY_VERIFY(!bench.model()->busy());
    }

    // Codes scanned after "Send Them First" was answered were scanned for the stage still
    // shown: they never go to the next one, and the user is asked about them.
    void codesScannedAfterTheAnswerAreAskedAbout()
    {
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        bench.transport().once("POST", "gear/moves", ScriptedTransport::json("{}", 503));
        bench.scan(caseCode(1));
        bench.scan(caseCode(2));
        QTRY_VERIFY(bench.model()->scansPaused());
        bench.view->choosePhase(GearPhase::loadOut);
        auto *box = qobject_cast<ConfirmationDialog *>(bench.view->openSheet());
        QVERIFY(box);
        buttonOf(box, QStringLiteral("Send Them First"))->click();
        QVERIFY(bench.transport().waitForHeld(1));
        bench.scan(caseCode(3));
        QVERIFY(bench.answer(1));
        QVERIFY(bench.answer(2));
        QTRY_VERIFY((box = qobject_cast<ConfirmationDialog *>(bench.view->openSheet())));
        QCOMPARE(box->title(), QStringLiteral("1 code waits for Load In"));
        QCOMPARE(bench.model()->phase(), GearPhase(GearPhase::loadIn));
        QTest::qWait(50);
        QCOMPARE(bench.moves().size(), 3); // the failed send, its retry and case 2
        buttonOf(box, QStringLiteral("Give Them Up"))->click();
        QTRY_COMPARE(bench.model()->phase(), GearPhase(GearPhase::loadOut));
        QVERIFY(bench.model()->waitingCodes().isEmpty());
        QTest::qWait(50);
        QCOMPARE(bench.moves().size(), 3);
    }

    // A case's move carries the truck and note the scan row held when it was scanned; the note
    // is emptied only while it still holds what was sent.
    void aScanCarriesTheNoteOfItsMoment()
    {
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QLineEdit *truck = bench.view->truckField();
        QLineEdit *notes = bench.view->notesField();
        auto typeInto = [](QLineEdit *field, const QString &text) {
            field->setText(text);
            emit field->textEdited(text);
        };
        typeInto(truck, QStringLiteral("T1"));
        typeInto(notes, QStringLiteral("first"));
        bench.scan(caseCode(1)); // on its way
        bench.scan(caseCode(2)); // waits, with "first"
        typeInto(truck, QStringLiteral("T2"));
        typeInto(notes, QStringLiteral("second"));
        QVERIFY(bench.answer(1));
        QTRY_VERIFY(bench.transport().waitForHeld(1));
        QCOMPARE(notes->text(), QStringLiteral("second"));
        bench.scan(caseCode(3)); // with "second"
        QVERIFY(bench.answer(2));
        QVERIFY(bench.answer(3));
        QTRY_VERIFY(!bench.model()->busy() && bench.model()->waitingCodes().isEmpty());
        const QList<JSONValue> moves = bench.moves();
        QCOMPARE(moves.size(), 3);
        const QStringList sent{moves.at(0)["truck"].stringValue() + '/' + moves.at(0)["notes"].stringValue(),
                               moves.at(1)["truck"].stringValue() + '/' + moves.at(1)["notes"].stringValue(),
                               moves.at(2)["truck"].stringValue() + '/' + moves.at(2)["notes"].stringValue()};
        QCOMPARE(sent, (QStringList{"T1/first", "T1/first", "T2/second"}));
        // What was sent last is what the field held: it is emptied; the truck stays.
        QCOMPARE(notes->text(), QString());
        QCOMPARE(truck->text(), QStringLiteral("T2"));
    }

    void refreshCarriesWaitingCodesToTheNewScreen()
    {
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        bench.view->truckField()->setText(QStringLiteral("T1"));
        emit bench.view->truckField()->textEdited(QStringLiteral("T1"));
        // Case 1 is on its way; 2, an unknown code and 3 wait.
        for (const QString &code : {caseCode(1), caseCode(2), QStringLiteral("ZZ-99"), caseCode(3)})
            bench.scan(code);
        QVERIFY(bench.transport().waitForHeld(1));
        QCOMPARE(bench.model()->waitingCodes().size(), 3);

        // A finished refresh builds the screen anew; the old one is hidden, then goes.
        auto old = std::move(bench.view);
        old->hide();
        bench.view = std::make_unique<GearOperationsView>(bench.signedIn.store.get());
        old.reset();
        // The old screen's move arrives after it has gone: it was recorded.
        bench.recorded << 1;
        bench.serve();
        bench.transport().release("POST", "gear/moves");
        bench.view->resize(1100, 800);
        bench.view->show();
        QTRY_VERIFY(bench.model()->ready());
        QCOMPARE(bench.model()->phase(), GearPhase(GearPhase::loadIn));
        // The truck is the old screen's own; each code carries the truck of its scan.
        QCOMPARE(bench.view->truckField()->text(), QString());
        // Case 1, found recorded by the new screen's load, is not sent again.
        QVERIFY(bench.answer(2));
        QVERIFY(bench.answer(3));
        QTRY_VERIFY(!bench.model()->busy() && bench.model()->waitingCodes().isEmpty());
        QList<int> sent;
        for (const JSONValue &move : bench.moves()) {
            sent << int(move["item_pack_id"].integer().value_or(0));
            QCOMPARE(move["truck"], JSONValue("T1"));
        }
        QCOMPARE(sent, (QList<int>{1, 2, 3}));
        QCOMPARE(bench.model()->refusedCodes().size(), 1);
        QCOMPARE(bench.model()->refusedCodes().first().code, QStringLiteral("ZZ-99"));
    }

    // The truck, the note and the refused codes live and die with their screen: the section
    // opened again starts with none of them.
    void aScreenTakesItsTruckNoteAndRefusalsAlong()
    {
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        bench.scan(QStringLiteral("ZZ-99"));
        QTRY_COMPARE(bench.view->refusedList()->count(), 1);
        for (QLineEdit *field : {bench.view->truckField(), bench.view->notesField()}) {
            field->setText(QStringLiteral("Truck Stale"));
            emit field->textEdited(field->text());
        }
        QCOMPARE(bench.model()->truck(), QStringLiteral("Truck Stale"));
        QCOMPARE(bench.model()->notes(), QStringLiteral("Truck Stale"));

        bench.view.reset();
        bench.view = std::make_unique<GearOperationsView>(bench.signedIn.store.get());
        bench.view->resize(1100, 800);
        bench.view->show();
        QTRY_VERIFY(bench.model()->ready());
        QCOMPARE(bench.view->truckField()->text(), QString());
        QCOMPARE(bench.view->notesField()->text(), QString());
        QCOMPARE(bench.view->refusedList()->count(), 0);
        QVERIFY(bench.model()->refusedCodes().isEmpty());
    }

    // Codes still waiting to be sent when the session or the crew changes are never sent
    // under another user or crew: they come back to the Gear screen of their own, the one on
    // its way with its key.
    void waitingCodesStayWithTheirUserAndCrew_data()
    {
        QTest::addColumn<bool>("switchCrew");
        QTest::newRow("another user signs in") << false;
        QTest::newRow("another crew") << true;
    }
    void waitingCodesStayWithTheirUserAndCrew()
    {
        QFETCH(bool, switchCrew);
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        // The move on its way gets no answer it could read.
        bench.transport().on("POST", "gear/moves", ScriptedTransport::json("{}", 503).held());
        bench.scan(caseCode(1)); // on its way, held
        bench.scan(caseCode(2)); // waits
        QVERIFY(bench.transport().waitForHeld(1));
        const JSONValue firstKey = bench.moves().first()["key"];

        OploStore *store = bench.signedIn.store.get();
        const auto screenFor = [&] {
            bench.view = std::make_unique<GearOperationsView>(store);
            bench.view->resize(1100, 800);
            bench.view->show();
        };
        const auto switchTo = [&](qint64 crew) {
            const QByteArray user =
                QStringLiteral("{\"id\":7,\"name\":\"Robin\",\"current_team_id\":%1}")
                    .arg(crew)
                    .toUtf8();
            bench.transport().on("POST", "switch-user-team", ScriptedTransport::json(user));
            bench.transport().on("GET", "user", ScriptedTransport::json(user));
            awaitSync(store->switchCrew(crew));
            QTRY_COMPARE(store->currentTeamID(), std::optional<qint64>(crew));
        };
        // The screen goes with the session or the crew.
        bench.view.reset();
        bench.transport().release("POST", "gear/moves");
        bench.transport().on("POST", "gear/moves", ScriptedTransport::json(obj({})).held());
        if (switchCrew) {
            switchTo(4);
        } else {
            awaitSync(store->signOut());
            signInAgain(bench.transport(), *store, 8);
        }
        screenFor();
        QTRY_VERIFY(bench.model()->ready());
        QTest::qWait(50);
        QVERIFY(bench.model()->waitingCodes().isEmpty());
        QCOMPARE(bench.moves().size(), 1);

        bench.view.reset();
        if (switchCrew)
            switchTo(3);
        else
            signInAgain(bench.transport(), *store, 7);
        screenFor();
        QTRY_VERIFY(bench.model()->ready());
        QVERIFY(bench.answer(1));
        QVERIFY(bench.answer(2));
        QTRY_VERIFY(!bench.model()->busy() && bench.model()->waitingCodes().isEmpty());
        const QList<JSONValue> moves = bench.moves();
        QCOMPARE(moves.size(), 3);
        // The move that may have arrived goes again with its key: recorded once.
        QCOMPARE(moves.at(1)["key"], firstKey);
        QCOMPARE(moves.at(2)["item_pack_id"], JSONValue(2));
        QCOMPARE(store->workspaceID(), QStringLiteral("7:3"));
    }

    void codeScannedIntoTheQuantitySheetWaits()
    {
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        bench.scan(QStringLiteral("XLR"));
        auto *sheet = qobject_cast<GearSheet *>(bench.view->openSheet());
        QVERIFY(sheet);
        auto *quantity = sheet->findChild<QSpinBox *>(QStringLiteral("quantity"));
        quantity->setFocus();
        scanInto(quantity, caseCode(12));
        QCOMPARE(quantity->value(), 1);
        QCOMPARE(bench.model()->waitingCodes(), QStringList{caseCode(12)});
        QCOMPARE(bench.view->waitingLabel()->text(), QStringLiteral("1 code waiting"));
        // A person's typing still reaches the sheet, only a moment later.
        QTest::keyClicks(quantity, QStringLiteral("3"));
        QTRY_COMPARE(quantity->value(), 3);

        for (auto *button : sheet->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Record Load In"))
                button->click();
        QVERIFY(bench.transport().waitForHeld(1));
        QCOMPARE(bench.moves().value(0)["item_id"], JSONValue(7));
        QCOMPARE(bench.moves().value(0)["quantity"], JSONValue(3));
        bench.transport().release("POST", "gear/moves");
        QVERIFY(bench.answer(12));
        QTRY_VERIFY(!bench.model()->busy() && bench.model()->waitingCodes().isEmpty());
        QCOMPARE(bench.moves().size(), 2);
        QTRY_COMPARE(bench.view->window()->focusWidget(), bench.view->scanField());
    }

    // The quantity sheet has no default action: Return, a person's or a scanner's, records
    // nothing; "Record" records once, with what the sheet shows.
    void quantitySheetReturn_data()
    {
        QTest::addColumn<Strokes>("keys");
        QTest::addColumn<int>("quantity"); // what the sheet shows afterwards, 0 for untouched
        QTest::addColumn<QStringList>("waiting");
        const qint64 t = 2'000'000;
        QTest::newRow("person's quantity and Return")
            << person(QStringLiteral("3"), t, 150) << 3 << QStringList();
        QTest::newRow("Return pressed twice")
            << (person(QStringLiteral("3"), t, 150) +
                Strokes{{QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", t + 500},
                        {QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r", t + 560}})
            << 3 << QStringList();
        QTest::newRow("scanned code") << scanner(caseCode(12), t) << 0 << QStringList{caseCode(12)};
        QTest::newRow("scanner burst too short for a code")
            << scanner(QStringLiteral("12"), t) << 0 << QStringList();
    }

    void quantitySheetReturn()
    {
        QFETCH(Strokes, keys);
        QFETCH(int, quantity);
        QFETCH(QStringList, waiting);
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QTableView *table = bench.view->table();
        table->setFocus();
        table->setCurrentIndex(bench.view->checklist()->index(30, 0)); // the XLR cables
        QTest::keyClick(table, Qt::Key_Return);
        QDialog *sheet = nullptr;
        QTRY_VERIFY((sheet = bench.view->openSheet()));
        auto *spin = sheet->findChild<QSpinBox *>(QStringLiteral("quantity"));
        QTRY_COMPARE(QApplication::focusWidget(), spin);
        QList<QLineEdit *> fields;
        for (QLineEdit *field : sheet->findChildren<QLineEdit *>())
            if (field->parentWidget() == sheet)
                fields << field;
        QCOMPARE(fields.size(), 2);
        fields.at(1)->setText(QStringLiteral("dented"));
        emit fields.at(1)->textEdited(QStringLiteral("dented"));

        dispatch(keys);
        QTest::qWait(ScanBurst::longestGapMs + 20);
        QCOMPARE(bench.view->openSheet(), sheet);
        QCOMPARE(bench.model()->waitingCodes(), waiting);
        QTest::qWait(50);
        QVERIFY(bench.moves().isEmpty());
        if (quantity == 0) {
            QCOMPARE(spin->value(), 1);
            return;
        }
        QCOMPARE(spin->value(), quantity);
        QPushButton *record = nullptr;
        for (QPushButton *button : sheet->findChildren<QPushButton *>())
            if (button->text().startsWith(QStringLiteral("Record ")))
                record = button;
        QVERIFY(record);
        record->click();
        record->click();
        QTRY_VERIFY(!bench.view->openSheet());
        QVERIFY(bench.transport().waitForHeld(1));
        QTest::qWait(50);
        const QList<JSONValue> moves = bench.moves();
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.first()["item_id"], JSONValue(7));
        QCOMPARE(moves.first()["quantity"], JSONValue(quantity));
        QCOMPARE(moves.first()["notes"], JSONValue("dented"));
        bench.recorded.clear();
        bench.transport().release("POST", "gear/moves");
        QTRY_VERIFY(!bench.model()->busy());
        QCOMPARE(bench.moves().size(), 1);
        // Back on the row the sheet was opened from.
        QTRY_COMPARE(bench.view->window()->focusWidget(), table);
        QCOMPARE(table->currentIndex().row(), 30);
    }

    // After each action the focus is back on the control it was started from.
    void focusComesBackToTheControlUsed_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("record a case from the checklist") << "record";
        QTest::newRow("Escape on the quantity sheet") << "escape";
        QTest::newRow("undo a record") << "undo";
        QTest::newRow("choose an event") << "event";
        QTest::newRow("confirm the stage") << "confirm";
    }

    void focusComesBackToTheControlUsed()
    {
        QFETCH(QString, action);
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QTRY_VERIFY(bench.view->scanField()->hasFocus());
        bench.transport().on("POST", "gear/checks", ScriptedTransport::json(obj({})).held());
        QTableView *table = bench.view->table();
        QWidget *used = table;
        int row = -1;
        auto openSheet = [&] {
            QDialog *sheet = nullptr;
            [&] { QTRY_VERIFY((sheet = bench.view->openSheet())); }();
            return sheet;
        };
        if (action == QLatin1String("record") || action == QLatin1String("escape") ||
            action == QLatin1String("undo")) {
            row = action == QLatin1String("record") ? 0 : action == QLatin1String("undo") ? 4 : 30;
            table->setFocus();
            table->setCurrentIndex(bench.view->checklist()->index(row, 0));
            if (action == QLatin1String("undo")) {
                QTest::keyClick(table, Qt::Key_Menu);
                QMenu *menu = nullptr;
                QTRY_VERIFY((menu = bench.view->findChild<QMenu *>(QStringLiteral("correctionMenu"))));
                QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Down); // "Undo Record…"
                QTest::keyClick(menu, Qt::Key_Return);
                auto *box = qobject_cast<ConfirmationDialog *>(openSheet());
                QVERIFY(box);
                buttonOf(box, QStringLiteral("Undo Record"))->click();
            } else {
                QTest::keyClick(table, Qt::Key_Return);
                if (action == QLatin1String("escape")) {
                    QDialog *sheet = openSheet();
                    QVERIFY(sheet);
                    QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    QTRY_VERIFY(!bench.view->openSheet());
                }
            }
        } else if (action == QLatin1String("event")) {
            used = bench.view->changeEventButton();
            used->setFocus();
            QTest::keyClick(used, Qt::Key_Space);
            auto *picker = qobject_cast<GearEventPicker *>(openSheet());
            QVERIFY(picker);
            emit picker->list()->clicked(picker->model()->index(0));
            QTRY_VERIFY(!bench.view->openSheet());
        } else {
            used = bench.view->confirmButton();
            used->setFocus();
            QTest::keyClick(used, Qt::Key_Space);
            auto *box = qobject_cast<ConfirmationDialog *>(openSheet());
            QVERIFY(box);
            buttonOf(box, QStringLiteral("Confirm Complete"))->click();
            QVERIFY(bench.transport().waitForHeld(1));
            bench.transport().release("POST", "gear/checks");
        }
        if (!bench.moves().isEmpty() || bench.transport().waitForHeld(1, 300))
            bench.transport().release("POST", "gear/moves");
        QTRY_VERIFY(!bench.model()->busy() && !bench.model()->loading());
        QTRY_COMPARE(bench.view->window()->focusWidget(), used);
        if (row >= 0)
            QCOMPARE(table->currentIndex().row(), row);
    }

    void checklistByKeyboard()
    {
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QTableView *table = bench.view->table();
        table->setFocus();
        QTRY_VERIFY(table->hasFocus());
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Up);
        QCOMPARE(table->currentIndex().row(), 0);
        QCOMPARE(table->currentIndex().column(), int(GearChecklistModel::actionColumn));
        QCOMPARE(table->currentIndex().data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Record"));

        // Return records the current row (Case 01).
        QTest::keyClick(table, Qt::Key_Return);
        QVERIFY(bench.answer(1));
        QTRY_VERIFY(!bench.model()->busy());

        // Case 05 is recorded: Shift+F10 opens its correction menu; the Menu key does too.
        table->setFocus();
        table->setCurrentIndex(bench.view->checklist()->index(4, 0));
        QCOMPARE(table->currentIndex().data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Correct Case 05"));
        QTest::keyClick(table, Qt::Key_Return); // nothing left to record: no move
        QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = bench.view->findChild<QMenu *>(QStringLiteral("correctionMenu"))));
        QCOMPARE(menu->accessibleName(), QStringLiteral("Correct Case 05"));
        QStringList items;
        for (QAction *action : menu->actions())
            items << action->text();
        QCOMPARE(items, (QStringList{QStringLiteral("Change Truck\u2026"),
                                     QStringLiteral("Undo Record\u2026")}));
        menu->close();
        QTRY_VERIFY(!bench.view->findChild<QMenu *>(QStringLiteral("correctionMenu")));
        QTest::keyClick(table, Qt::Key_Menu);
        QTRY_VERIFY((menu = bench.view->findChild<QMenu *>(QStringLiteral("correctionMenu"))));
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        ConfirmationDialog *undo = nullptr;
        QTRY_VERIFY((undo = qobject_cast<ConfirmationDialog *>(bench.view->openSheet())));
        QCOMPARE(undo->title(), QStringLiteral("Undo this Load In record?"));
        for (QAbstractButton *button : undo->buttons())
            if (button->text() == QStringLiteral("Undo Record"))
                button->click();
        QVERIFY(bench.transport().waitForHeld(1));
        QCOMPARE(bench.moves().last()["fix"], JSONValue("undo"));
        QCOMPARE(bench.moves().last()["item_pack_id"], JSONValue(5));
        bench.transport().release("POST", "gear/moves");
        QTRY_VERIFY(!bench.model()->busy());
        QVERIFY(bench.moves().size() == 2);
        QCOMPARE(bench.model()->error(), std::optional<QString>());
        QTRY_COMPARE(bench.view->window()->focusWidget(), table);
    }

    void disabledRecordIsPaintedDisabled()
    {
        ServerBench bench;
        QTRY_VERIFY(bench.model()->ready());
        GearChecklistModel *rows = bench.view->checklist();
        const QModelIndex cell = rows->index(0, GearChecklistModel::actionColumn);
        QPalette palette = bench.view->table()->palette();
        palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::red);
        palette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::red);
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::blue);
        auto paint = [&](bool enabled) {
            GearChecklistDelegate delegate;
            delegate.setActions(enabled, true, enabled);
            QImage image(90, 60, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.initFrom(bench.view->table());
            option.palette = palette;
            option.rect = image.rect();
            delegate.paint(&painter, option, cell);
            return image;
        };
        auto has = [](const QImage &image, QRgb colour) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) == colour)
                        return true;
            return false;
        };
        const QImage enabled = paint(true);
        const QImage disabled = paint(false);
        QVERIFY(has(enabled, qRgb(255, 0, 0)) && !has(enabled, qRgb(0, 0, 255)));
        QVERIFY(has(disabled, qRgb(0, 0, 255)) && !has(disabled, qRgb(255, 0, 0)));
    }

    void narrowChecklistKeepsMinimumsAndRecordInView()
    {
        ServerBench bench({560, 800});
        QTRY_VERIFY(bench.model()->ready());
        QTableView *table = bench.view->table();
        QHeaderView *header = table->horizontalHeader();
        QTRY_VERIFY(table->viewport()->width() < 570);
        QCOMPARE(header->sectionSize(GearChecklistModel::gearColumn), 160);
        QCOMPARE(header->sectionSize(GearChecklistModel::recordedByColumn), 100);
        const int record = header->sectionViewportPosition(GearChecklistModel::actionColumn);
        QVERIFY(record >= 0);
        QVERIFY(record + header->sectionSize(GearChecklistModel::actionColumn) <=
                table->viewport()->width());

        bench.view->resize(1400, 800);
        QTRY_VERIFY(table->viewport()->width() > 720);
        QCOMPARE(header->visualIndex(GearChecklistModel::actionColumn),
                 int(GearChecklistModel::actionColumn));
        QCOMPARE(header->sectionSize(GearChecklistModel::stageColumn), 130);
        QVERIFY(header->sectionSize(GearChecklistModel::gearColumn) > 220);
        QCOMPARE(header->length(), table->viewport()->width());
    }

    void previewByKeyboardAlone()
    {
        PreviewBench bench;
        QTRY_VERIFY(bench.model()->ready());
        QWidget *window = bench.view->window();
        auto focused = [&]() -> QWidget * {
            QWidget *top = bench.view->openSheet() ? bench.view->openSheet() : window;
            return top->focusWidget();
        };
        // A person types: keys reach their field once the scanner's gap has passed.
        auto type = [&](const QString &text) {
            for (const QChar c : text) {
                QTest::keyClicks(focused(), QString(c));
                QTest::qWait(ScanBurst::personGapMs + 20);
            }
        };
        auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(focused(), k, modifiers);
        };
        auto tabTo = [&](const QString &text) {
            for (int i = 0; i < 12; ++i) {
                auto *button = qobject_cast<QAbstractButton *>(focused());
                if (button && button->text() == text)
                    return true;
                key(Qt::Key_Tab);
            }
            return false;
        };
        QTRY_COMPARE(focused(), bench.view->scanField());

        // Scan a case.
        type(QStringLiteral("A1"));
        key(Qt::Key_Return);
        QTRY_COMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("1 of 12 recorded"));
        QTRY_VERIFY(!bench.model()->busy());

        // Equipment with a quantity.
        QTRY_COMPARE(focused(), bench.view->scanField());
        type(QStringLiteral("XLR"));
        key(Qt::Key_Return);
        QTRY_VERIFY(bench.view->openSheet());
        type(QStringLiteral("3"));
        QVERIFY(tabTo(QStringLiteral("Record Load In")));
        key(Qt::Key_Space);
        QTRY_COMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("4 of 12 recorded"));
        QTRY_VERIFY(!bench.model()->busy());

        // Change the truck of A1: Tab to the checklist, the row menu, the sheet.
        QTRY_COMPARE(focused(), bench.view->scanField());
        for (int i = 0; i < 20 && focused() != bench.view->table(); ++i)
            key(Qt::Key_Tab);
        QCOMPARE(focused(), bench.view->table());
        if (!bench.view->table()->currentIndex().isValid())
            key(Qt::Key_Down);
        QCOMPARE(bench.view->table()->currentIndex().row(), 0);
        QCOMPARE(bench.view->table()->currentIndex().data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Correct A1"));
        key(Qt::Key_Menu);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = bench.view->findChild<QMenu *>(QStringLiteral("correctionMenu"))));
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(bench.view->openSheet());
        QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("T9"));
        QVERIFY(tabTo(QStringLiteral("Save Truck")));
        key(Qt::Key_Space);
        QTRY_VERIFY(!bench.view->openSheet());
        QTRY_VERIFY(!bench.model()->busy());
        GearRow a1;
        for (const GearRow &row : bench.model()->rows())
            if (row.name() == QStringLiteral("A1"))
                a1 = row;
        QCOMPARE(a1.truck, QStringLiteral("T9"));

        // Undo it.
        for (int i = 0; i < 20 && focused() != bench.view->table(); ++i)
            key(Qt::Key_Tab);
        bench.view->table()->setCurrentIndex(bench.view->checklist()->index(0, 0));
        key(Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY((menu = bench.view->findChild<QMenu *>(QStringLiteral("correctionMenu"))));
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<ConfirmationDialog *>(bench.view->openSheet()));
        QVERIFY(tabTo(QStringLiteral("Undo Record")));
        key(Qt::Key_Space);
        // The sample's case A1 and its cables share the id 1, and the imitation's undo clears
        // that id from the stage for both.
        QTRY_COMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("0 of 12 recorded"));
    }

    void undoAndCompletionInPreview()
    {
        PreviewBench bench;
        QTRY_VERIFY(bench.model()->ready());
        bench.type(bench.view->scanField(), QStringLiteral("A3"));
        QTRY_COMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("1 of 12 recorded"));
        QTRY_VERIFY(!bench.model()->busy());

        GearRow a3;
        for (const GearRow &row : bench.model()->rows())
            if (row.name() == QStringLiteral("A3"))
                a3 = row;
        bench.view->askUndo(a3);
        auto *undo = qobject_cast<ConfirmationDialog *>(bench.view->openSheet());
        QVERIFY(undo);
        QCOMPARE(undo->title(), QStringLiteral("Undo this Load In record?"));
        QCOMPARE(undo->defaultButton(), undo->cancelButton());
        for (QAbstractButton *button : undo->buttons())
            if (button->text() == QStringLiteral("Undo Record"))
                button->click();
        QTRY_COMPARE(bench.cardCounts(GearPhase::loadIn), QStringLiteral("0 of 12 recorded"));
        QTRY_VERIFY(!bench.model()->busy());

        bench.view->askCompletion();
        auto *confirm = qobject_cast<ConfirmationDialog *>(bench.view->openSheet());
        QVERIFY(confirm);
        QCOMPARE(confirm->title(), QStringLiteral("Confirm Load In complete?"));
        QVERIFY(confirm->message().contains(QStringLiteral("0 of 12 recorded. 12 still missing.")));
        QVERIFY(confirm->message().endsWith(QStringLiteral("Crew managers will be notified.")));
        for (QAbstractButton *button : confirm->buttons())
            if (button->text() == QStringLiteral("Confirm Complete"))
                button->click();
        QTRY_COMPARE(bench.model()->notice().value_or(QString()),
                     QStringLiteral("Load In completion recorded."));
        QVERIFY(bench.view->stageCard(GearPhase::loadIn)->isDone());
        QCOMPARE(bench.view->stageCard(GearPhase::loadIn)->missingText(),
                 QStringLiteral("12 missing at confirmation"));

        // Truck stages: collapsing the group goes back to load in.
        bench.view->truckGroup()->setExpanded(true);
        QTest::mouseClick(bench.view->stageCard(GearPhase::truckLoad), Qt::LeftButton);
        QCOMPARE(bench.model()->phase(), GearPhase(GearPhase::truckLoad));
        bench.view->truckGroup()->setExpanded(false);
        QCOMPARE(bench.model()->phase(), GearPhase(GearPhase::loadIn));
    }

    void warehouseMoveInPreview()
    {
        PreviewBench bench;
        QTRY_VERIFY(bench.model()->ready());
        GearWarehouseView form(bench.store.get(), bench.model());
        QVERIFY(!form.recordButton()->isEnabled());
        form.recordPicker()->setCurrentIndex(2); // A2
        form.movePicker()->setCurrentIndex(2);   // load out from the warehouse
        form.correctionPicker()->setCurrentIndex(1);
        emit form.correctionPicker()->activated(1); // "Change truck"
        QCOMPARE(form.move()->value("fix"), JSONValue("truck"));
        // Switching to equipment drops the truck correction and resets the record.
        form.kindPicker()->setCurrentIndex(1);
        QCOMPARE(form.recordPicker()->currentIndex(), 0);
        QVERIFY(form.quantityBox()->isEnabled());
        form.recordPicker()->setCurrentIndex(1);
        QVERIFY(!form.move()->contains("fix"));
        QVERIFY(!form.move()->contains("tour_id"));
        QVERIFY(!form.move()->contains("event_id"));

        form.kindPicker()->setCurrentIndex(0);
        form.recordPicker()->setCurrentIndex(2);
        form.movePicker()->setCurrentIndex(0); // check out: a correction never applies
        QVERIFY(form.correctionPicker()->isHidden());
        QVERIFY(!form.move()->contains("fix"));
        QVERIFY(form.recordButton()->isEnabled());
        QTest::mouseClick(form.recordButton(), Qt::LeftButton);
        QTRY_COMPARE(bench.model()->notice().value_or(QString()), QStringLiteral("Movement recorded."));
        const JSONValue newest = bench.model()->snapshot().value()["recent"].arrayValue().value(0);
        QCOMPARE(newest["type"], JSONValue("check_out"));
        QVERIFY(newest["event"].isNull());
    }

    // The loading box is laid centred over the whole column, header included.
    void loadingBoxIsCentredOverTheColumn_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("980 x 660 window") << QSize(980 - 232, 660);
        QTest::newRow("1250 x 820 window") << QSize(1250 - 232, 820);
    }
    void loadingBoxIsCentredOverTheColumn()
    {
        QFETCH(QSize, size);
        PreviewBench bench(size);
        QWidget *overlay = bench.view->loadingOverlay();
        QVERIFY(overlay->isVisible());
        const QPoint offCentre = overlay->geometry().center() - bench.view->rect().center();
        QVERIFY2(offCentre.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
        // It hides nothing of the "Choose an event" panel shown under it.
        EmptyState *panel = nullptr;
        for (EmptyState *page : bench.view->findChildren<EmptyState *>())
            if (page->isVisible() && page->title() == QStringLiteral("Choose an event"))
                panel = page;
        QVERIFY(panel);
        const QRect content = panel->childrenRect();
        const QRect shown(panel->mapTo(bench.view.get(), content.topLeft()), content.size());
        QVERIFY(!overlay->geometry().intersects(shown));
        QVERIFY(bench.view->rect().contains(shown));
    }

    void compactBelow650()
    {
        PreviewBench tall({900, 650});
        QTRY_VERIFY(tall.model()->ready());
        QVERIFY(!tall.view->isCompact());
        QVERIFY(tall.view->stagePrompt()->isVisible());
        PreviewBench low({900, 649});
        QTRY_VERIFY(low.model()->ready());
        QVERIFY(low.view->isCompact());
        QVERIFY(!low.view->stagePrompt()->isVisible());
        // Between the scan row and the search row only the column's spacing, while no code
        // waits or was refused (the row's status box stands a few points taller than a field).
        for (PreviewBench *bench : {&tall, &low}) {
            QWidget *view = bench->view.get();
            QLineEdit *scan = bench->view->scanField();
            const int below = scan->mapTo(view, QPoint(0, scan->height())).y();
            const int search = bench->view->searchField()->mapTo(view, QPoint()).y();
            const int spacing = bench->view->isCompact() ? 10 : 16;
            QVERIFY2(search - below >= spacing && search - below <= spacing + 8,
                     qPrintable(QString::number(search - below)));
        }
    }

    void eventPicker()
    {
        const QList<TolvanRecord> events{
            TolvanRecord({{"id", 1}, {"name", "Riverside"}, {"type", "event"},
                          {"event_start", "2025-03-04 20:00:00"}, {"city", "Oslo"},
                          {"location", "Hall"}, {"timezone", "UTC"}}),
            TolvanRecord({{"id", 2}, {"name", "Harbour"}, {"type", "travel"},
                          {"event_start", "2025-03-05"}, {"city", ""},
                          {"address_address", "Pier 4"}, {"timezone", "UTC"}}),
            TolvanRecord({{"id", 3}, {"name", "Depot"}, {"type", "event"},
                          {"event_start", "2025-03-06"}, {"address_address", "Bergen"},
                          {"timezone", "UTC"}}),
        };
        QCOMPARE(GearEventPicker::detail(events.at(0)),
                 QStringLiteral("Show \u00b7 ") +
                     TourDate::display(events.at(0).start(), QTimeZone::utc(), "EEE, d MMM yyyy") +
                     QStringLiteral(" \u00b7 Oslo \u00b7 Hall"));
        QVERIFY(!GearEventPicker::detail(events.at(1)).contains("Pier"));
        QVERIFY(!GearEventPicker::detail(events.at(1)).endsWith(QStringLiteral(" \u00b7 ")));

        QList<qint64> chosen;
        GearEventPicker picker(events, 2, [&](qint64 id) { chosen << id; }, nullptr);
        QAbstractItemModelTester tester(picker.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(picker.model()->data(picker.model()->index(1), GearEventListModel::SelectedRole).toBool());
        picker.searchField()->setText(QStringLiteral("bergen"));
        QCOMPARE(picker.model()->rowCount(), 1);
        picker.searchField()->setText(QStringLiteral("oslo"));
        QCOMPARE(picker.model()->rowCount(), 1);
        picker.searchField()->setText(QStringLiteral("nowhere"));
        QCOMPARE(picker.model()->rowCount(), 0);
        QVERIFY(!picker.emptyLabel()->isHidden());
        picker.searchField()->clear();
        emit picker.list()->clicked(picker.model()->index(1));
        QCOMPARE(chosen, (QList<qint64>{2}));

        // Rows that fit show no sideways bar over them, at any width the sheet takes.
        for (const int width : {420, 640}) {
            picker.resize(width, 480);
            picker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            QTest::qWait(20);
            QVERIFY(!picker.list()->horizontalScrollBar()->isVisible());
            QCOMPARE(picker.list()->horizontalScrollBar()->maximum(), 0);
            QCOMPARE(picker.list()->visualRect(picker.model()->index(1)).width(),
                     picker.list()->viewport()->width());
        }
    }

    void modelsUnderTheTester()
    {
        PreviewBench bench;
        QTRY_VERIFY(bench.model()->ready());
        GearChecklistModel checklist;
        QAbstractItemModelTester tester(&checklist, QAbstractItemModelTester::FailureReportingMode::QtTest);
        checklist.setRows(bench.model()->rows());
        checklist.setFilter(QStringLiteral("Recorded"));
        checklist.setSearch(QStringLiteral("rf"));
        checklist.setFilter(QStringLiteral("All"));
        QCOMPARE(checklist.rowCount(), 1);

        GearRecentModel recent;
        QAbstractItemModelTester recentTester(&recent, QAbstractItemModelTester::FailureReportingMode::QtTest);
        recent.setMovements(JSONValue(JSONValue::Array{
                                JSONValue(JSONValue::Object{{"name", "A1"}, {"type", "check_in"},
                                                            {"by", "Ana"}, {"at", "2025-03-04T18:05:00Z"},
                                                            {"truck", "T1"}, {"notes", "dented"}}),
                                JSONValue("skipped")}),
                            QTimeZone(3600));
        QCOMPARE(recent.rowCount(), 1);
        const QModelIndex first = recent.index(0);
        QCOMPARE(first.data().toString(), QStringLiteral("A1 \u00b7 Check In"));
        QCOMPARE(first.data(GearRecentModel::SecondaryRole).toString(),
                 QStringLiteral("Ana \u00b7 ") +
                     TourDate::display(QDateTime(QDate(2025, 3, 4), QTime(19, 5), QTimeZone(3600)),
                                       QTimeZone(3600), "MMM d, HH:mm") +
                     QStringLiteral(" \u00b7 Warehouse \u00b7 T1"));
        QCOMPARE(first.data(GearRecentModel::NotesRole).toString(), QStringLiteral("dented"));
    }
};

QObject *makeGearViewsTest()
{
    return new GearViewsTest;
}

#include "test_GearViews.moc"
