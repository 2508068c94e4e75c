/*
 * Qt Test cases for the day-sheet screen, driven through its widgets, its model and a scripted
 * transport. Each case builds a Screen: a signed-in store, a DaySheetView, and a scripted GET
 * reply for the day's path. Construction waits until the deferred frame work, the model's settle
 * and the per-pass block building are done. startEditing then scripts the workflow POST reply,
 * ticks the editing switch and clears the request log, so later counts start at zero. Held replies
 * (held, waitForHeld, releaseAll) let a case type or click while a request is still in flight,
 * then check focus, texts and the requests logged.
 */
#include "DaySheetFixture.h"

#include "ui/LaterFrames.h"
#include "ui/PlainLabel.h"
#include "ui/PlainTextView.h"
#include "ui/BoundCheckBox.h"
#include "ui/ConfirmationDialog.h"
#include "planning/views/DaySheetBlockView.h"
#include "planning/views/DaySheetEditorTools.h"
#include "planning/views/DaySheetLineEditor.h"
#include "planning/views/DaySheetPressNote.h"
#include "planning/views/DaySheetSectionEditor.h"
#include "planning/views/DaySheetView.h"
#include "ui/EmptyState.h"
#include "ui/SaveDownload.h"
#include "ui/SectionHeader.h"
#include "support/Fixtures.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QPointer>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using namespace DaySheetFixture;

namespace {

// JSON written with single quotes, to keep the test's literals readable.
JSONValue quoted(const QByteArray &text)
{
    // Every single quote becomes a double quote before decoding, so a literal such as
    // "['41','Catering','']" decodes to a three-text array. A real apostrophe in the text would
    // turn into a quote too. The copy into a fresh QByteArray is needed because replace works in
    // place and the argument is a const reference.
    return JSONValue::decode(QByteArray(text).replace('\'', '"'));
}

// One block whose ids recur through the suite: event "41", a call with id 101 at 08:00, and hotel
// 7. They reappear as the keys 'block:41', 'times:41', 'line:101' and 'hotel:7', and as the 101 in
// the check-in path.
JSONValue block()
{
    // The headline "Show day" is the block title that readsTheDay expects, and the one call fills
    // the single daySheetLine that several edit cases start from.
    return obj({
        {"headline", "Show day"},
        // The event id arrives as a text: the add-call row sends it back unchanged.
        {"event", obj({{"id", "41"}, {"name", "Harbour Hall"}})},
        {"venue", "Harbour Hall"},
        {"schedule",
         JSONValue::Array{obj({{"id", 101}, {"time", "08:00"}, {"name", "Lobby call"}})}},
        {"hotels", JSONValue::Array{obj({{"id", 7}, {"name", "Fjordside"}})}},
    });
}

JSONValue editorReply(const JSONValue::Array &sections)
{
    return obj({
        {"state", obj({
                      {"draft", obj({{"lines", JSONValue::Array{obj({{"text", "Bus"}})}},
                                     {"notes", "Rain"}})},
                      {"fixes", JSONValue::Array{obj({{"original", "a"}}), obj({{"original", "b"}}),
                                                 obj({{"original", "c"}})}},
                  })},
        {"data", obj({
                     {"data", obj({{"title", "Show day"},
                                   {"notes", "Dock B"},
                                   {"sections", JSONValue(sections)},
                                   {"hidden", JSONValue::Array{"block:41"}}})},
                     {"raw", obj({{"blocks", JSONValue::Array{block()}}})},
                     {"ai", 1},
                 })},
    });
}

// The section order matters to the cases: index 0 is id 1 ("Guest list") and index 1 is id 2
// ("Wi-Fi"). The "section title" row clicks the second save button and expects
// [2,'title','Wi-Fi'].
const JSONValue::Array twoSections{
    obj({{"id", 1}, {"title", "Guest list"}, {"body", "Closes 17:00"}}),
    obj({{"id", 2}, {"title", "Wi-Fi"}, {"body", "HarbourCrew"}})};

// Members are initialised in declaration order. The view is built from the store inside s, and
// path is read from the view's model, so s, view and path must stay in this order.
struct Screen {
    SignedInStore s;
    DaySheetView view;
    QString path;

    // The default day is reader({}), an empty day. The GET route is scripted after the view exists
    // but before show(), which is still in time because the read only goes out after the first
    // frame.
    explicit Screen(const JSONValue &day = reader({}), const StoreSetup &setup = StoreSetup{})
        : s(setup), view(s.store.get()), path(view.model()->dayPath())
    {
        // Registered with on, so every later load of the same path gets this same reply unless a
        // case scripts the path again.
        s.transport->on("GET", path, ScriptedTransport::json(day));
        // A fixed size gives the layout and scrolling checks the same geometry every run. Cases
        // that need a page taller than the viewport resize to 700 afterwards.
        view.resize(1100, 900);
        view.show();
        // The day is read once the screen's first frame is out (LaterFrames).
        QVERIFY(QTest::qWaitFor([this] { return !LaterFrames::pending(&view); }, 5000));
        // settle waits for the model's outstanding work; the QVERIFY inside a constructor only
        // returns early from the constructor, so a failure here surfaces as later checks failing.
        QVERIFY(settle(*view.model()));
        built();
    }

    // Blocks past the first are built in the passes after a reply (LaterFrames); a day of
    // many blocks takes a while on a machine busy with other suites.
    void built()
    {
        // Twenty seconds, four times the first wait, because a day of many blocks needs one pass
        // per block after the first.
        QVERIFY(QTest::qWaitFor([this] { return !LaterFrames::pending(&view); }, 20000));
    }

    // The default reply is editorReply(twoSections); cases pass their own reply to change blocks,
    // calls or sections before editing starts.
    void startEditing(const JSONValue &reply = editorReply(twoSections))
    {
        // Scripted with on, so each later workflow POST gets this same reply until a case scripts
        // another.
        s.transport->on("POST", workflowPath, ScriptedTransport::json(reply));
        view.findChild<QCheckBox *>(QStringLiteral("editDaySheet"))->setChecked(true);
        // The workflow reply must land before the model settles, or settle could return before any
        // editor state exists.
        QTRY_VERIFY(view.model()->workflow()->loaded());
        QVERIFY(settle(*view.model()));
        built();
        // Clearing the log here is why each case's first action counts as POST number 1
        // (editingActions, resetAsksFirst, emptyDayCallRow).
        s.transport->clearRequests();
    }

    // Collects children of the given name that are not hidden by their own flag, have a parent,
    // and sit in the view's own window. Widgets parented into another top-level window drop out.
    // isHidden looks only at the widget's own flag, so a child of a hidden parent can still be
    // listed. An empty name matches every child of the type, which
    // blocksPutAheadKeepTheFieldTypedIn uses to count all block views.
    template <typename T> QList<T *> visible(const QString &name)
    {
        QList<T *> out;
        for (T *w : view.findChildren<T *>(name)) {
            if (!w->isHidden() && w->parentWidget() && w->window() == &view)
                out << w;
        }
        return out;
    }
};

} // namespace

// The slots run in declaration order, and each builds its own Screen so no case sees another's
// transport script or model.
class DaySheetViewTest : public QObject {
    Q_OBJECT
private slots:
    void readsTheDay()
    {
        // The label drives both header lines, and the notes go to the read-only notes view rather
        // than the editor.
        Screen screen(reader({
            {"label", "Bergen"},
            {"notes", "Trucks first"},
            {"blocks", JSONValue::Array{block()}},
        }));
        auto *header = screen.view.findChild<SectionHeader *>();
        QCOMPARE(header->title(), QStringLiteral("Bergen"));
        // The subtitle is expected to repeat the label as well.
        QCOMPARE(header->subtitle(), QStringLiteral("Bergen"));
        QCOMPARE(screen.view.findChild<PlainTextView *>(QStringLiteral("dayNotes"))->text(),
                 QStringLiteral("Trucks first"));
        QVERIFY(screen.view.findChild<EmptyState *>()->isHidden());
        QCOMPARE(screen.visible<QLabel>(QStringLiteral("blockTitle")).first()->text(),
                 QStringLiteral("Show day"));
        // A call without a description keeps the description's line, empty.
        auto *description =
            screen.visible<PlainTextView>(QStringLiteral("lineDescription")).value(0);
        QVERIFY(description);
        QCOMPARE(description->text(), QString());
        // The empty description keeps at least one text line's height, so the row does not
        // collapse.
        QVERIFY(description->height() >= description->fontMetrics().height());
        // The owner sees the editing switch and the share link.
        QVERIFY(!screen.view.findChild<QCheckBox *>(QStringLiteral("editDaySheet"))->isHidden());
        QVERIFY(
            !screen.view.findChild<QPushButton *>(QStringLiteral("shareLinkButton"))->isHidden());
    }

    // Long notes are read in the page, which scrolls: laid out whole (no scroll bar of their
    // own), copied whole by Select All, and read whole to a screen reader.
    void longNotesAreLaidOutInThePage()
    {
        // Eighty numbered lines, so the laid-out height can be checked against 80 line spacings.
        QStringList lines;
        for (int i = 1; i <= 80; ++i)
            lines << QStringLiteral("Note %1: trucks to dock B").arg(i);
        const QString notes = lines.join(u'\n');
        Screen screen(reader({{"label", "Bergen"}, {"notes", notes}}));
        auto *view = screen.view.findChild<PlainTextView *>(QStringLiteral("dayNotes"));
        QVERIFY(view && view->isVisible());
        // Retried because the height grows only once the page layout has run; at least 80 spacings
        // means no line is cut off.
        QTRY_VERIFY(view->height() >= 80 * view->fontMetrics().lineSpacing());
        QVERIFY(!view->scrolls());
        // A scroll-bar maximum of 0 means the text view has nothing to scroll on its own.
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        QVERIFY(!view->verticalScrollBar()->isVisible());
        view->setFocus();
        QTest::keySequence(view, QKeySequence::SelectAll);
        QTest::keySequence(view, QKeySequence::Copy);
        // Select All and Copy go through the view's own key handling, and the clipboard must hold
        // all 80 lines joined by newlines.
        QCOMPARE(QGuiApplication::clipboard()->text(), notes);
        QAccessibleTextInterface *text =
            QAccessible::queryAccessibleInterface(view)->textInterface();
        QVERIFY(text);
        // The accessible text, split on newlines, must give back the same 80 lines, so a screen
        // reader gets the whole text too.
        QCOMPARE(text->text(0, text->characterCount()).split(u'\n'), lines);
    }

    void emptyDayAndCrewMember()
    {
        // memberSetup gives a store whose user is not the owner; the empty day shows the default
        // header title.
        Screen screen(reader({}), memberSetup(QStringLiteral("crewmember")));
        QCOMPARE(screen.view.findChild<SectionHeader *>()->title(), QStringLiteral("Day sheet"));
        QVERIFY(!screen.view.findChild<EmptyState *>()->isHidden());
        QVERIFY(screen.view.findChild<QCheckBox *>(QStringLiteral("editDaySheet"))->isHidden());
        QVERIFY(
            screen.view.findChild<QPushButton *>(QStringLiteral("shareLinkButton"))->isHidden());
        // Export stays open to a crew member while the editing switch and the share link are
        // hidden.
        QVERIFY(!screen.view.findChild<QPushButton *>(QStringLiteral("exportPDF"))->isHidden());
    }

    // A day of several blocks shows the first with the reply and one more in each pass after;
    // a reply while they are built (reordered, one gone, one new) ends in its own order.
    void manyBlocksBuildInPasses()
    {
        // Builds a reader reply of blocks titled "Day N" with numeric event ids; the ids are what
        // a later reply matches blocks by.
        const auto day = [](const QList<int> &ids) {
            JSONValue::Array blocks;
            for (const int id : ids)
                blocks.append(obj({{"headline", QStringLiteral("Day %1").arg(id)},
                                   {"event", obj({{"id", id}})}}));
            return reader({{"blocks", blocks}});
        };
        // Sorted by y position in the view, because findChildren returns creation order, not
        // on-screen order.
        const auto titles = [](Screen &screen) {
            QList<QLabel *> shown = screen.visible<QLabel>(QStringLiteral("blockTitle"));
            std::ranges::sort(shown, {}, [&screen](QLabel *label) {
                return label->mapTo(&screen.view, QPoint()).y();
            });
            QStringList texts;
            for (QLabel *label : shown)
                texts << label->text();
            return texts;
        };
        Screen screen;
        DaySheetModel *model = screen.view.model();
        // Starts at -1, so the first dayChanged alone records how many block titles existed when
        // the reply landed.
        qsizetype builtWithReply = -1;
        // The view is the context object, so the connection ends when the view does.
        connect(model, &DaySheetModel::dayChanged, &screen.view, [&] {
            if (builtWithReply < 0)
                builtWithReply =
                    screen.view.findChildren<QLabel *>(QStringLiteral("blockTitle")).size();
        });
        screen.s.transport->on("GET", screen.path, ScriptedTransport::json(day({1, 2, 3, 4})));
        model->startLoad();
        QTRY_VERIFY(builtWithReply >= 0);
        // Only the first of the four blocks is built with the reply itself.
        QCOMPARE(builtWithReply, 1);
        // The remaining three are still queued for later passes when the count is taken.
        QVERIFY(LaterFrames::pending(&screen.view));

        // Sent while blocks of {1,2,3,4} are still being built: 4 and 2 stay, 1 and 3 go, and 5 is
        // new. The screen must end as 4, 2, 5, not in build order.
        screen.s.transport->on("GET", screen.path, ScriptedTransport::json(day({4, 2, 5})));
        model->startLoad();
        QVERIFY(settle(*model));
        screen.built();
        QTRY_COMPARE(titles(screen), QStringList({QStringLiteral("Day 4"), QStringLiteral("Day 2"),
                                                  QStringLiteral("Day 5")}));
    }

    // A reply puts new blocks ahead of the one being typed in: the blocks built stay, the new
    // ones come a pass at a time, and the field keeps its widget, cursor, focus and place in
    // the viewport.
    void blocksPutAheadKeepTheFieldTypedIn()
    {
        // Builds a workflow reply whose blocks each carry four calls, with ids id*10+i. Block 7,
        // for example, gets calls 70 to 73, all at 08:00.
        const auto replyWith = [](const QList<int> &ids) {
            JSONValue::Array blocks;
            for (const int id : ids) {
                JSONValue::Array calls;
                for (int i = 0; i < 4; ++i)
                    calls.append(obj({{"id", id * 10 + i},
                                      {"time", "08:00"},
                                      {"name", QStringLiteral("Call %1").arg(i)}}));
                blocks.append(
                    obj({{"headline", QStringLiteral("Day %1").arg(id)},
                         {"event", obj({{"id", id}, {"name", QStringLiteral("E%1").arg(id)}})},
                         {"schedule", calls}}));
            }
            JSONValue reply = editorReply({});
            // put with a dotted path replaces only data.raw.blocks in editorReply and leaves the
            // rest of its shape alone.
            reply.put(QStringLiteral("data.raw.blocks"), JSONValue(blocks));
            return reply;
        };
        Screen screen;
        // Shorter than the Screen's 900, so eight blocks of four calls overflow the viewport and
        // the area must scroll.
        screen.view.resize(1100, 700);
        screen.startEditing(replyWith({1, 2, 3, 4, 5, 6, 7, 8}));
        QLineEdit *field = nullptr;
        // Picks the add field of the block with event 7, seventh of eight, so it sits low enough
        // on the page to need scrolling.
        for (auto *block : screen.view.findChildren<DaySheetBlockView *>())
            if (block->block()[QStringLiteral("event")][QStringLiteral("id")].integer() == 7)
                field = block->findChild<QLineEdit *>(QStringLiteral("newLine"));
        QVERIFY(field);
        // QPointer turns null if the field is deleted, so it later proves the same widget survived
        // the reply.
        const QPointer<QLineEdit> kept(field);
        QScrollArea *area = nullptr;
        // Walks up the parents to the nearest QScrollArea, the one that scrolls the field.
        for (QWidget *up = field->parentWidget(); up && !area; up = up->parentWidget())
            area = qobject_cast<QScrollArea *>(up);
        field->setFocus();
        // Comma expression: each retry scrolls the field into view again, then checks that the bar
        // has moved off 0. It passes only once the page is laid out tall enough to scroll.
        QTRY_VERIFY((area->ensureWidgetVisible(field), area->verticalScrollBar()->value() > 0));
        // A short pause so any pending scroll or layout settles before the reference position is
        // taken.
        QTest::qWait(50);
        const auto place = [&] { return field->mapTo(area->viewport(), QPoint()).y(); };
        const int before = place();

        screen.s.transport->on(
            "POST", workflowPath,
            ScriptedTransport::json(replyWith({11, 12, 13, 1, 2, 3, 4, 5, 6, 7, 8})).held());
        // copyLast only triggers a POST that gets the held reply; its own effect is not checked
        // here.
        screen.view.findChild<QAbstractButton *>(QStringLiteral("copyLast"))->click();
        QVERIFY(screen.s.transport->waitForHeld(1));
        // "Cater" is typed while the reply is held and "ing" after it is released. The field must
        // end with "Catering" and the cursor at 8.
        QTest::keyClicks(field, QStringLiteral("Cater"));
        screen.s.transport->releaseAll();
        QTest::keyClicks(field, QStringLiteral("ing"));
        QVERIFY(settle(*screen.view.model()));
        screen.built();
        QTest::qWait(50);

        QVERIFY(kept);
        // An empty name matches every DaySheetBlockView: 3 new plus 8 kept.
        QCOMPARE(screen.visible<DaySheetBlockView>(QString()).size(), 11);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->text(), QStringLiteral("Catering"));
        QCOMPARE(field->cursorPosition(), 8);
        // The same y in the viewport means the scroll offset grew by the height of the blocks
        // inserted above.
        QCOMPARE(place(), before);
    }

    // A reply removes the call (or the block) whose button has the focus: the focus stays out
    // of every other call, the status says so, and Space and Return press nothing.
    void aRowRemovedWhileFocusedTakesNoKeys_data()
    {
        // "call" removes only the focused call; "block" removes the whole block holding it.
        QTest::addColumn<bool>("wholeBlock");
        QTest::newRow("call") << false;
        QTest::newRow("block") << true;
    }
    void aRowRemovedWhileFocusedTakesNoKeys()
    {
        QFETCH(bool, wholeBlock);
        // Each inner list becomes a block whose event id is its first call id: {101,102,103} is
        // block 101 with three calls, and {201,202} is block 201.
        const auto replyWith = [](const QList<QList<int>> &days) {
            JSONValue::Array blocks;
            for (const QList<int> &ids : days) {
                JSONValue::Array calls;
                for (const int id : ids)
                    calls.append(obj({{"id", id},
                                      {"time", "08:00"},
                                      {"name", QStringLiteral("Call %1").arg(id)}}));
                blocks.append(obj(
                    {{"event", obj({{"id", ids.first()}, {"name", "E"}})}, {"schedule", calls}}));
            }
            JSONValue reply = editorReply({});
            reply.put(QStringLiteral("data.raw.blocks"), JSONValue(blocks));
            return reply;
        };
        Screen screen;
        // 3 plus 2 calls, so 5 visible line rows.
        screen.startEditing(replyWith({{101, 102, 103}, {201, 202}}));
        const auto lineRows = [&] {
            QList<QWidget *> rows;
            for (QWidget *row : screen.view.findChildren<QWidget *>(QStringLiteral("daySheetLine")))
                if (row->isVisibleTo(&screen.view))
                    rows << row;
            return rows;
        };
        QCOMPARE(lineRows().size(), 5);
        // 102 is the call dropped in the "call" row; 202 sits in block 201, which is dropped in
        // the "block" row.
        const int focusedCall = wholeBlock ? 202 : 102;
        QAbstractButton *toggle = nullptr;
        for (QWidget *row : lineRows())
            if (row->findChild<QLabel *>(QStringLiteral("lineName"))->text() ==
                QStringLiteral("Call %1").arg(focusedCall))
                toggle = row->findChild<QAbstractButton *>(QStringLiteral("toggleLine"));
        QVERIFY(toggle);
        // Focus sits on the hide/show toggle of the call that the coming reply removes.
        toggle->setFocus();

        // The "block" reply keeps only block 101; the "call" reply keeps both blocks but drops
        // 102.
        screen.s.transport->on("POST", workflowPath,
                               ScriptedTransport::json(wholeBlock
                                                           ? replyWith({{101, 102, 103}})
                                                           : replyWith({{101, 103}, {201, 202}}))
                                   .held());
        screen.view.findChild<QAbstractButton *>(QStringLiteral("copyLast"))->click();
        QVERIFY(screen.s.transport->waitForHeld(1));
        screen.s.transport->releaseAll();
        QVERIFY(settle(*screen.view.model()));
        screen.built();
        // 3 rows when block 201 is gone, 4 when only call 102 is gone.
        QTRY_COMPARE(lineRows().size(), wholeBlock ? 3 : 4);

        // The focus is read again before each key, because Space may already have moved it. It
        // must sit outside every remaining row before either key is pressed.
        for (const auto key : {Qt::Key_Space, Qt::Key_Return}) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            for (QWidget *row : lineRows())
                QVERIFY(!row->isAncestorOf(focus));
            QTest::keyClick(focus, key);
        }
        QTest::qWait(20);
        // The only POST is the copyLast that carried the reply; a toggle pressed by Space or
        // Return would make a second.
        QCOMPARE(screen.s.transport->count("POST", workflowPath), 1);
        QVERIFY(
            screen.view.model()->workflow()->notices().contains(DaySheetBlockView::wentNotice()));
    }

    // Rows are laid out by position: odd elements, missing and repeated ids keep their place,
    // and a line without an id checks in under 0, never under text from the payload.
    void oddPayloadKeepsItsShape()
    {
        // Two hundred nested arrays around a text, used as a block's notes to test deep nesting.
        JSONValue nested = JSONValue("deep");
        for (int i = 0; i < 200; ++i)
            nested = JSONValue(JSONValue::Array{nested});
        // The event id holds path separators, two calls share id 3, one call has no id, and the
        // schedule ends with a bare number.
        const JSONValue odd = obj({
            {"event", obj({{"id", "7/../../users"}})},
            {"schedule",
             JSONValue::Array{obj({{"id", 3}, {"name", "A"}}), obj({{"id", 3}, {"name", "B"}}),
                              obj({{"name", "C"}}), JSONValue(5)}},
            {"notes", nested},
        });
        // The first block is a bare text, not an object, yet still counts as a block.
        Screen screen(reader({{"blocks", JSONValue::Array{JSONValue("text"), odd}}}));
        const auto titles = screen.visible<QLabel>(QStringLiteral("blockTitle"));
        QCOMPARE(titles.size(), 2);
        // The test expects "Tour day" as the title shown for the bare-text block.
        QCOMPARE(titles.first()->text(), QStringLiteral("Tour day"));
        QStringList names;
        for (QLabel *name : screen.visible<QLabel>(QStringLiteral("lineName")))
            names << name->text();
        // A, B and C keep their payload order despite the repeated id; the bare 5 shows no named
        // line.
        QCOMPARE(names,
                 QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));

        // The call without an id must check in under 0, not under any text taken from the event
        // id.
        screen.s.transport->on("POST", QStringLiteral("schedules/0/check-in"),
                               ScriptedTransport::json(obj({})));
        // The third visible check-in button is expected to belong to C, the call without an id.
        screen.visible<QPushButton>(QStringLiteral("checkInButton")).at(2)->click();
        QTRY_COMPARE(screen.s.transport->count("POST", QStringLiteral("schedules/0/check-in")), 1);
        QVERIFY(settle(*screen.view.model()));
    }

    // The press sends the method for the state shown, reloads, and the reload clears the
    // share link made before.
    void checkInSendsAndReloads_data()
    {
        // me false (not checked in) sends POST to check in; me 1 (checked in) sends DELETE to
        // undo.
        QTest::addColumn<JSONValue>("me");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("out") << JSONValue(false) << QByteArray("POST");
        QTest::newRow("in") << JSONValue(1) << QByteArray("DELETE");
    }
    void checkInSendsAndReloads()
    {
        QFETCH(JSONValue, me);
        QFETCH(QByteArray, method);
        JSONValue day = block();
        // The dotted path with a 0 index puts check_in into the first call of the schedule.
        day.put(QStringLiteral("schedule.0.check_in"), obj({{"me", me}}));
        JSONValue reply = reader({{"blocks", JSONValue::Array{day}}});
        // The same reply, with its url, serves the day's GET and the share POST, so the share box
        // has an address to show.
        reply.put(QStringLiteral("url"), JSONValue("https://tolvan.test/s/abc"));
        Screen screen(reply);
        const QString checkIn = QStringLiteral("schedules/101/check-in");
        screen.s.transport->on(method, checkIn, ScriptedTransport::json(obj({})));
        screen.s.transport->on("POST", screen.path + QStringLiteral("/share"),
                               ScriptedTransport::json(reply));

        // The share link is made first, so the reload after the check-in can be seen to clear it.
        screen.view.findChild<QPushButton *>(QStringLiteral("shareLinkButton"))->click();
        QTRY_COMPARE(screen.view.findChild<PlainLabel *>(QStringLiteral("shareLink"))->source(),
                     QStringLiteral("https://tolvan.test/s/abc"));
        QVERIFY(!screen.view.findChild<QGroupBox *>(QStringLiteral("shareBox"))->isHidden());

        // Clears the share POST from the log, so only the check-in and what follows it remain.
        screen.s.transport->clearRequests();
        screen.visible<QPushButton>(QStringLiteral("checkInButton")).first()->click();
        QVERIFY(settle(*screen.view.model()));
        // A write first checks that the crew is still the active one.
        QTRY_COMPARE(screen.s.transport->log().filter(QStringLiteral("check-in")).size(), 1);
        QVERIFY(settle(*screen.view.model()));
        QStringList log = screen.s.transport->log();
        // The user reads are dropped, so the log is compared only on the check-in and the reload.
        log.removeAll(QStringLiteral("GET user"));
        // Exactly two requests: the check-in with the method of its row, then a GET of the day, in
        // that order.
        QCOMPARE(log, QStringList({QString::fromLatin1(method) + u' ' + checkIn,
                                   QStringLiteral("GET ") + screen.path}));
        QVERIFY(screen.view.findChild<QGroupBox *>(QStringLiteral("shareBox"))->isHidden());
    }

    // The reader column, top to bottom: the failure, the workflow's status, the share link,
    // then the header, each clear of the next.
    void messagesAndShareLinkComeOverTheHeader()
    {
        Screen screen(reader({{"blocks", JSONValue::Array{block()}}}));
        JSONValue reply = editorReply(twoSections);
        // Sets the workflow's status text, so the workflowSaid line is shown in the column.
        reply.put(QStringLiteral("state.said"), JSONValue("Day sheet ready."));
        screen.startEditing(reply);
        screen.s.transport->on(
            "POST", screen.path + QStringLiteral("/share"),
            ScriptedTransport::json(obj({{"url", "https://tolvan.test/s/abc"}})));
        screen.view.findChild<QPushButton *>(QStringLiteral("shareLinkButton"))->click();
        auto *share = screen.view.findChild<QGroupBox *>(QStringLiteral("shareBox"));
        QTRY_VERIFY(!share->isHidden());
        // A 500 on the PDF route, so the export puts a failure into daySheetError.
        screen.s.transport->on("GET", screen.path + QStringLiteral("/pdf"),
                               ScriptedTransport::status(500));
        screen.view.findChild<QPushButton *>(QStringLiteral("exportPDF"))->click();
        auto *error = screen.view.findChild<QLabel *>(QStringLiteral("daySheetError"));
        QTRY_VERIFY(error->isVisible() && !error->text().isEmpty());
        QVERIFY(settle(*screen.view.model()));
        // A short wait so the column relayouts after the error appears before the positions are
        // taken.
        QTest::qWait(20);
        auto *said = screen.view.findChild<QWidget *>(QStringLiteral("workflowSaid"));
        QVERIFY(said && said->isVisible());
        // Top to bottom: failure, status, share box, header. Each bottom edge must be at or above
        // the next top edge; QVERIFY2 reports the index of the first pair that overlaps.
        const QList<QWidget *> column{error, said, share, screen.view.findChild<SectionHeader *>()};
        for (qsizetype i = 1; i < column.size(); ++i) {
            const int above =
                column[i - 1]->mapTo(&screen.view, QPoint(0, column[i - 1]->height())).y();
            QVERIFY2(above <= column[i]->mapTo(&screen.view, QPoint()).y(),
                     qPrintable(QString::number(i)));
        }
    }

    // A check-in reply changes one call: that call and its neighbours keep their widgets.
    void checkInUpdatesTheCallInPlace()
    {
        // Two calls: 101's check-in state follows me, and 102 always stays unchecked, as the
        // neighbour that must not be rebuilt.
        const auto dayWith = [](const JSONValue &me) {
            JSONValue day = block();
            day.put(QStringLiteral("schedule"),
                    JSONValue(JSONValue::Array{obj({{"id", 101},
                                                    {"time", "08:00"},
                                                    {"name", "Lobby call"},
                                                    {"check_in", obj({{"me", me}})}}),
                                               obj({{"id", 102},
                                                    {"time", "09:00"},
                                                    {"name", "Soundcheck"},
                                                    {"check_in", obj({{"me", false}})}})}));
            return reader({{"blocks", JSONValue::Array{day}}});
        };
        Screen screen(dayWith(false));
        QList<QWidget *> calls = screen.visible<QWidget>(QStringLiteral("daySheetLine"));
        QCOMPARE(calls.size(), 2);
        // QPointers to the neighbour row and the block group box turn null if the reply rebuilds
        // them.
        const QPointer<QWidget> other = calls.at(1);
        auto *otherName = other->findChild<QLabel *>(QStringLiteral("lineName"));
        const QPointer<QWidget> block =
            screen.visible<QGroupBox>(QStringLiteral("daySheetBlock")).first();
        auto *button = calls.at(0)->findChild<QPushButton *>(QStringLiteral("checkInButton"));
        // The expected text uses a typographic apostrophe, so a plain one would not match.
        QCOMPARE(button->text(), QStringLiteral("I’m Here"));

        screen.s.transport->on("POST", QStringLiteral("schedules/101/check-in"),
                               ScriptedTransport::json(obj({})));
        // The reload after the check-in returns call 101 checked in, which turns the button into
        // "Undo Check-In".
        screen.s.transport->on("GET", screen.path, ScriptedTransport::json(dayWith(true)));
        button->setFocus();
        button->click();
        QTRY_COMPARE(button->text(), QStringLiteral("Undo Check-In"));
        QVERIFY(settle(*screen.view.model()));
        // A zero wait lets events and deferred deletions run, so a replaced widget would be gone
        // before the QPointers are checked.
        QTest::qWait(0);
        QVERIFY(other && block);
        // Even the neighbour's name label must be the same object, not a rebuilt child.
        QCOMPARE(other->findChild<QLabel *>(QStringLiteral("lineName")), otherName);
        // Same widgets in the same order; the button keeps its focus as well.
        QCOMPARE(screen.visible<QWidget>(QStringLiteral("daySheetLine")),
                 (QList<QWidget *>{calls.at(0), other.data()}));
        QVERIFY(button->hasFocus());
    }

    // Calls added one after another by keys alone (time, Tab, name, Return): after each Add
    // the focus waits in the add row's time field for the next call. The reply for the first,
    // held while the second is typed, neither moves the focus nor touches the typed texts, and
    // no key of the second call lands on a button of the first.
    void callsAddedInARowByKeys()
    {
        Screen screen;
        screen.startEditing();
        QVERIFY(QTest::qWaitForWindowActive(&screen.view));
        // A workflow reply whose one block has the Lobby call plus the given calls; each reply
        // carries the full list of calls.
        const auto withCalls = [](const JSONValue::Array &extra) {
            JSONValue::Array schedule{
                obj({{"id", 101}, {"time", "08:00"}, {"name", "Lobby call"}})};
            schedule.append(extra);
            JSONValue day = block();
            day.put(QStringLiteral("schedule"), JSONValue(schedule));
            JSONValue reply = editorReply(twoSections);
            reply.put(QStringLiteral("data.raw.blocks"), JSONValue(JSONValue::Array{day}));
            return reply;
        };
        const JSONValue catering = obj({{"id", 102}, {"time", "09:00"}, {"name", "Catering"}});
        const JSONValue lineCheck = obj({{"id", 103}, {"time", "10:30"}, {"name", "Line check"}});
        auto *time = screen.view.findChild<QLineEdit *>(QStringLiteral("newTime"));
        auto *name = screen.view.findChild<QLineEdit *>(QStringLiteral("newLine"));
        // Keys go wherever the focus is, as a user's do.
        const auto type = [](const QString &text) {
            QTest::keyClicks(QApplication::focusWidget(), text);
        };
        const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        // The nth workflow POST's args, or a null JSONValue if fewer POSTs have gone out.
        const auto addArgs = [&screen](int nth) {
            const auto posts = screen.s.transport->requests("POST", workflowPath);
            return nth < posts.size() ? posts.at(nth).json()[QStringLiteral("args")] : JSONValue();
        };

        // once answers only the next workflow POST, which is held.
        screen.s.transport->once("POST", workflowPath,
                                 ScriptedTransport::json(withCalls({catering})).held());
        time->setFocus(Qt::TabFocusReason);
        type(QStringLiteral("09:00"));
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), name);
        type(QStringLiteral("Catering"));
        press(Qt::Key_Return);
        QVERIFY(screen.s.transport->waitForHeld(1));
        // Args go as the event id text "41", the name, then the time.
        QCOMPARE(addArgs(0), JSONValue(JSONValue::Array{"41", "Catering", "09:00"}));
        // Focus returns to the cleared time field at once, while the reply is still held.
        QCOMPARE(QApplication::focusWidget(), time);
        QCOMPARE(time->text(), QString());
        QCOMPARE(name->text(), QString());

        // The second call is typed while the first is still on its way.
        type(QStringLiteral("10:30"));
        press(Qt::Key_Tab);
        type(QStringLiteral("Line check"));
        // Released while "Line check" sits unsent in the name field.
        screen.s.transport->releaseAll();
        QTRY_COMPARE(screen.visible<QWidget>(QStringLiteral("daySheetLine")).size(), 2);
        QVERIFY(settle(*screen.view.model()));
        // The reply must leave focus in the name field and keep both typed texts.
        QCOMPARE(QApplication::focusWidget(), name);
        QCOMPARE(time->text(), QStringLiteral("10:30"));
        QCOMPARE(name->text(), QStringLiteral("Line check"));

        // The second call's reply lists both new calls, so the block ends with three lines.
        screen.s.transport->on("POST", workflowPath,
                               ScriptedTransport::json(withCalls({catering, lineCheck})));
        press(Qt::Key_Return);
        QTRY_COMPARE(screen.visible<QWidget>(QStringLiteral("daySheetLine")).size(), 3);
        QVERIFY(settle(*screen.view.model()));
        QCOMPARE(addArgs(1), JSONValue(JSONValue::Array{"41", "Line check", "10:30"}));
        // Two POSTs in all: no key of the second call re-sent the first.
        QCOMPARE(screen.s.transport->count("POST", workflowPath), 2);
        QCOMPARE(QApplication::focusWidget(), time);
        QCOMPARE(name->text(), QString());
    }

    // Three calls typed by keys while the server takes its time over each: every Return takes
    // its call at once (the fields empty, the focus back in the time field) and the calls go
    // one after another in the order typed, none running into the next.
    void callsTypedWhileOneIsAddedAllGo()
    {
        Screen screen;
        screen.startEditing();
        QVERIFY(QTest::qWaitForWindowActive(&screen.view));
        // Every workflow POST is held, so each call waits for the test to release the one before
        // it.
        screen.s.transport->on("POST", workflowPath,
                               ScriptedTransport::json(editorReply(twoSections)).held());
        auto *time = screen.view.findChild<QLineEdit *>(QStringLiteral("newTime"));
        auto *name = screen.view.findChild<QLineEdit *>(QStringLiteral("newLine"));
        const auto typeCall = [&](const QString &at, const QString &text) {
            QTest::keyClicks(QApplication::focusWidget(), at);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        };
        time->setFocus(Qt::TabFocusReason);
        typeCall(QStringLiteral("06:30"), QStringLiteral("Stage build"));
        QVERIFY(screen.s.transport->waitForHeld(1));
        typeCall(QStringLiteral("07:00"), QStringLiteral("Rig lights"));
        typeCall(QStringLiteral("08:00"), QStringLiteral("Soundcheck"));
        // Two calls queued behind the one in flight.
        QCOMPARE(screen.view.model()->waitingCalls(), 2);
        QCOMPARE(QApplication::focusWidget(), time);
        QCOMPARE(time->text(), QString());
        QCOMPARE(name->text(), QString());

        // Each loop waits for one held request, checks the POST count has grown by exactly one,
        // then releases it. No call is sent before the previous one is answered.
        for (int sent = 1; sent <= 3; ++sent) {
            QVERIFY(screen.s.transport->waitForHeld(1));
            QCOMPARE(screen.s.transport->count("POST", workflowPath), sent);
            screen.s.transport->releaseAll();
        }
        QVERIFY(settle(*screen.view.model()));
        const auto posts = screen.s.transport->requests("POST", workflowPath);
        QCOMPARE(posts.size(), 3);
        // The three calls go in the order typed, each with its own time and text.
        QCOMPARE(posts.at(0).json()[QStringLiteral("args")],
                 quoted("['41','Stage build','06:30']"));
        QCOMPARE(posts.at(1).json()[QStringLiteral("args")], quoted("['41','Rig lights','07:00']"));
        QCOMPARE(posts.at(2).json()[QStringLiteral("args")], quoted("['41','Soundcheck','08:00']"));
    }

    // A call refused while the next one is being typed never touches the fields: what the
    // user types stays exactly as typed, and the refused call stays a line of its block with
    // the server's reason until dismissed. A call taken while another goes shows at once as a
    // line of its block, waiting, with its time and text.
    void aRefusedCallIsALineOfItsBlockNeverTheFields()
    {
        Screen screen;
        screen.startEditing();
        QVERIFY(QTest::qWaitForWindowActive(&screen.view));
        auto *time = screen.view.findChild<QLineEdit *>(QStringLiteral("newTime"));
        auto *name = screen.view.findChild<QLineEdit *>(QStringLiteral("newLine"));
        // The block shown (a load builds it anew).
        const auto shownBlock = [&screen] {
            return screen.visible<DaySheetBlockView>(QStringLiteral("daySheetBlock")).value(0);
        };
        const auto typeCall = [&](const QString &at, const QString &text) {
            QTest::keyClicks(QApplication::focusWidget(), at);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        };
        // One "time text: state" string per visible kept-call row of the shown block; empty when
        // no block is shown.
        const auto lineStates = [&shownBlock] {
            QStringList states;
            DaySheetBlockView *blockView = shownBlock();
            if (!blockView)
                return states;
            for (auto *row : blockView->findChildren<QWidget *>(QStringLiteral("keptCall")))
                if (!row->isHidden())
                    states << row->findChild<QLabel *>(QStringLiteral("keptCallTime"))->text() +
                                  QLatin1Char(' ') +
                                  row->findChild<QLabel *>(QStringLiteral("keptCallText"))->text() +
                                  QStringLiteral(": ") +
                                  row->findChild<QLabel *>(QStringLiteral("keptCallState"))->text();
            return states;
        };
        screen.s.transport->once(
            "POST", workflowPath,
            ScriptedTransport::json("{\"message\":\"The call needs a time.\"}", 422).held());
        time->setFocus(Qt::TabFocusReason);
        typeCall(QStringLiteral("07:00"), QStringLiteral("Rig lights"));
        QVERIFY(screen.s.transport->waitForHeld(1));
        typeCall(QStringLiteral("07:30"), QStringLiteral("Sound check"));
        // Both calls show as waiting lines of the block while the first is held.
        QTRY_COMPARE(lineStates(),
                     QStringList({QStringLiteral("07:00 Rig lights: Waiting to be sent"),
                                  QStringLiteral("07:30 Sound check: Waiting to be sent")}));
        // "08:0" goes into the time field before the refusal arrives, and "0" after. Ending with
        // "08:00" shows the refusal did not touch the field.
        QTest::keyClicks(time, QStringLiteral("08:0"));
        screen.s.transport->releaseAll();
        // Only the refused call remains, now with the server's reason; "Sound check" was sent and
        // left the list.
        QTRY_COMPARE(lineStates(), QStringList{QStringLiteral(
                                       "07:00 Rig lights: Not added: The call needs a time.")});
        QVERIFY(settle(*screen.view.model()));
        QTest::keyClicks(time, QStringLiteral("0"));
        QCOMPARE(time->text(), QStringLiteral("08:00"));
        QCOMPARE(name->text(), QString());
        QCOMPARE(QApplication::focusWidget(), time);
        const auto posts = screen.s.transport->requests("POST", workflowPath);
        // The refused call plus Sound check; the refusal did not send anything again.
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts.at(1).json()[QStringLiteral("args")],
                 quoted("['41','Sound check','07:30']"));

        // Loads keep it; dismissing it is the user's.
        awaitSync(screen.view.model()->load());
        screen.built();
        QTRY_COMPARE(lineStates().size(), 1);
        // The dismiss button is looked up in the rebuilt block, since the load replaced the old
        // one.
        auto *dismiss = shownBlock()->findChild<QPushButton *>(QStringLiteral("dismissCall"));
        QVERIFY(dismiss && dismiss->isVisible());
        dismiss->click();
        QTRY_COMPARE(lineStates(), QStringList());
    }

    // The first item of the page stands at the column's margin when nothing is said above
    // it; while editing, the status keeps its line's room so a busy sign moves nothing.
    void theFirstItemStandsAtTheMargin()
    {
        Screen screen(reader({{"label", "Bergen"}, {"blocks", JSONValue::Array{block()}}}));
        auto *header = screen.view.findChild<SectionHeader *>();
        auto *area = screen.view.findChild<QScrollArea *>();
        const auto top = [&] {
            // Flushes pending layout requests so the header's position is current before it is
            // read.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return header->mapTo(area->widget(), QPoint()).y();
        };
        // 30 is the column's top margin when nothing is said above the header.
        QTRY_COMPARE(top(), 30);
        screen.startEditing();
        const int editing = top();
        // More than 30 plus 24, so room is kept for the status line while editing; the actual
        // value is printed on failure.
        QVERIFY2(editing > 30 + 24, qPrintable(QString::number(editing)));
        screen.s.transport->once("POST", workflowPath,
                                 ScriptedTransport::json(editorReply(twoSections)).held());
        // act is called directly on the model; the reply is held, so the busy state lasts while
        // top() is compared.
        QVERIFY(screen.view.model()->act(QStringLiteral("copyLast"), {}));
        QVERIFY(screen.s.transport->waitForHeld(1));
        // The header must not move when the busy state begins, nor when it ends after the release.
        QCOMPARE(top(), editing);
        screen.s.transport->releaseAll();
        QVERIFY(settle(*screen.view.model()));
        QCOMPARE(top(), editing);
    }

    // The note that says a press was not sent goes once a press is sent.
    void aSentPressTakesTheNotSentNoteAway()
    {
        Screen screen;
        screen.startEditing();
        QVERIFY(QTest::qWaitForWindowActive(&screen.view));
        auto *saveNotes = screen.view.findChild<QPushButton *>(QStringLiteral("saveNotes"));
        auto *saveTitle = screen.view.findChild<QPushButton *>(QStringLiteral("saveTitle"));
        screen.s.transport->once("POST", workflowPath,
                                 ScriptedTransport::json(editorReply(twoSections)).held());
        // Save Notes is sent and held; Save Title during it is not sent and shows its note.
        QTest::mouseClick(saveNotes, Qt::LeftButton);
        QVERIFY(screen.s.transport->waitForHeld(1));
        QTest::mouseClick(saveTitle, Qt::LeftButton);
        QVERIFY(DaySheetPressNote::shown(saveTitle));
        screen.s.transport->releaseAll();
        QVERIFY(settle(*screen.view.model()));
        // The note stays through the held reply's release; only a press that is sent removes it.
        QVERIFY(DaySheetPressNote::shown(saveTitle));
        QTest::mouseClick(saveTitle, Qt::LeftButton);
        QVERIFY(!DaySheetPressNote::shown(saveTitle));
        QVERIFY(settle(*screen.view.model()));
    }

    // Any other press during a step stays enabled and sends nothing, and says so under the
    // press; a press that goes later is sent as usual.
    void aPressDuringAStepSaysItWasNotSent()
    {
        Screen screen;
        screen.startEditing();
        QVERIFY(QTest::qWaitForWindowActive(&screen.view));
        screen.s.transport->once("POST", workflowPath,
                                 ScriptedTransport::json(editorReply(twoSections)).held());
        auto *saveNotes = screen.view.findChild<QPushButton *>(QStringLiteral("saveNotes"));
        auto *saveTitle = screen.view.findChild<QPushButton *>(QStringLiteral("saveTitle"));
        QTest::mouseClick(saveNotes, Qt::LeftButton);
        QVERIFY(screen.s.transport->waitForHeld(1));
        // The other press stays enabled during the step, so a click reaches it and shows the note.
        QVERIFY(saveTitle->isEnabled());
        QTest::mouseClick(saveTitle, Qt::LeftButton);
        QLabel *note = DaySheetPressNote::shown(saveTitle);
        QVERIFY(note);
        QCOMPARE(note->text(), DaySheetModel::notSentText());
        // Under the press, where the user looks.
        const QPoint button = saveTitle->mapTo(note->parentWidget(), QPoint());
        // The note's top lies between the button's bottom edge and 10 pixels below it, in the
        // note's parent's coordinates.
        QVERIFY(note->y() >= button.y() + saveTitle->height());
        QVERIFY(note->y() <= button.y() + saveTitle->height() + 10);
        screen.s.transport->releaseAll();
        QVERIFY(settle(*screen.view.model()));
        // Still one POST after release: the Save Title press was dropped, not queued.
        QCOMPARE(screen.s.transport->count("POST", workflowPath), 1);
        QCOMPARE(screen.s.transport->requests("POST", workflowPath)
                     .first()
                     .json()[QStringLiteral("action")]
                     .stringValue(),
                 QStringLiteral("setNotes"));

        // The call sheet stays open with its texts when its save cannot go.
        screen.s.transport->once("POST", workflowPath,
                                 ScriptedTransport::json(editorReply(twoSections)).held());
        QTest::mouseClick(saveNotes, Qt::LeftButton);
        QVERIFY(screen.s.transport->waitForHeld(1));
        // Opens the line editor for the first call of block(), id 101, while a notes save is held.
        screen.view.editLine(TolvanRecord(block()[QStringLiteral("schedule")].records().first()));
        QTRY_VERIFY(screen.view.lineEditor() && screen.view.lineEditor()->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(screen.view.lineEditor()));
        QPushButton *saveCall = screen.view.lineEditor()->saveButton();
        // Save in the line editor is pressed while the step runs, so it shows the note and leaves
        // the editor open.
        QTest::mouseClick(saveCall, Qt::LeftButton);
        QVERIFY(DaySheetPressNote::shown(saveCall));
        QVERIFY(screen.view.lineEditor() && screen.view.lineEditor()->isVisible());
        screen.s.transport->releaseAll();
        QVERIFY(settle(*screen.view.model()));
        // Closed here so the dialog does not outlive the case.
        screen.view.lineEditor()->close();
    }

    // On a long day, the add-call row at the foot of the list stays in sight as the new call
    // comes in above it: the page neither jumps to the top nor leaves the row below the fold.
    void addedCallOnALongDayStaysInSight_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Return in the field") << false;
        QTest::newRow("Add pressed") << true;
    }
    void addedCallOnALongDayStaysInSight()
    {
        QFETCH(bool, byButton);
        // Two hundred calls make the add-call row sit far below the fold.
        JSONValue::Array calls;
        for (int i = 0; i < 200; ++i)
            calls.append(obj(
                {{"id", 1000 + i}, {"time", "08:00"}, {"name", QStringLiteral("Call %1").arg(i)}}));
        const auto replyWith = [&](const JSONValue::Array &schedule) {
            JSONValue day = block();
            day.put(QStringLiteral("schedule"), JSONValue(schedule));
            JSONValue reply = editorReply({});
            reply.put(QStringLiteral("data.raw.blocks"), JSONValue(JSONValue::Array{day}));
            return reply;
        };
        Screen screen;
        screen.view.resize(1100, 700);
        // The page is 700 high, and 200 lines are waited for before anything is measured.
        screen.startEditing(replyWith(calls));
        QTRY_COMPARE(screen.visible<QWidget>(QStringLiteral("daySheetLine")).size(), 200);
        QLineEdit *field = screen.visible<QLineEdit>(QStringLiteral("newLine")).value(0);
        QVERIFY(field);
        QScrollArea *area = nullptr;
        for (QWidget *up = field->parentWidget(); up && !area; up = up->parentWidget())
            area = qobject_cast<QScrollArea *>(up);
        QVERIFY(area);
        field->setFocus();
        // Once the long page is laid out, down to the add-call row at its foot.
        QTRY_VERIFY((area->ensureWidgetVisible(field), area->verticalScrollBar()->value() > 0));

        // The added call comes back with an empty time and id 5000, appended after the 200.
        calls.append(obj({{"id", 5000}, {"time", ""}, {"name", "Catering"}}));
        screen.s.transport->on("POST", workflowPath, ScriptedTransport::json(replyWith(calls)));
        QTest::keyClicks(field, QStringLiteral("Catering"));
        if (byButton)
            QTest::mouseClick(screen.view.findChild<QPushButton *>(QStringLiteral("addCall")),
                              Qt::LeftButton);
        else
            QTest::keyClick(field, Qt::Key_Return);
        // 201 rows once the reply lands, whichever way the call was sent.
        QTRY_COMPARE(screen.visible<QWidget>(QStringLiteral("daySheetLine")).size(), 201);
        QVERIFY(settle(*screen.view.model()));
        // A pause so any scroll adjustment after the new row settles before the check.
        QTest::qWait(100);
        QWidget *row = screen.visible<QWidget>(QStringLiteral("addCallRow")).value(0);
        QVERIFY(row);
        // The add-call row's rectangle, in viewport coordinates, must lie wholly inside the
        // viewport; the message prints its y and the scroll value.
        const QRect shown(row->mapTo(area->viewport(), QPoint()), row->size());
        QVERIFY2(area->viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("add-call row at %1, scrolled to %2")
                                .arg(shown.y())
                                .arg(area->verticalScrollBar()->value())));
        // After an add, the focus waits in the time field, ready for the next call.
        QCOMPARE(QApplication::focusWidget(),
                 screen.view.findChild<QLineEdit *>(QStringLiteral("newTime")));
    }

    void exportWritesThePDF()
    {
        Screen screen;
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("day.pdf"));
        // A chooser that records the name proposed and always returns the fixed path, so no dialog
        // opens.
        struct Fixed : SavePathChooser {
            QString path;
            QString proposed;
            std::optional<QString> chooseSavePath(QWidget *, const QString &name) override
            {
                proposed = name;
                return path;
            }
        };
        auto chooser = std::make_shared<Fixed>();
        chooser->path = target;
        // setChooser is global; it is put back to nullptr once the file exists.
        SaveDownload::setChooser(chooser);
        screen.s.transport->on(
            "GET", screen.path + QStringLiteral("/pdf"),
            ScriptedTransport::status(200, "%PDF-1.7")
                .withHeader("Content-Type", "application/pdf")
                .withHeader("Content-Disposition", "attachment; filename=\"../day-sheet.pdf\""));
        screen.view.findChild<QPushButton *>(QStringLiteral("exportPDF"))->click();
        QTRY_VERIFY(QFile::exists(target));
        SaveDownload::setChooser(nullptr);
        QCOMPARE(chooser->proposed, QStringLiteral("day-sheet.pdf"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The saved file holds exactly the bytes of the reply body.
        QCOMPARE(file.readAll(), QByteArray("%PDF-1.7"));
    }

    // The sample day of preview mode reads, edits its title and refuses the PDF in place.
    void previewSampleDay()
    {
        // A preview store with an in-memory vault; restore loads the sample day before the view is
        // built.
        Fixtures::useSourceResources();
        OploStore::Options options;
        options.preview = true;
        options.vault = std::make_shared<InMemoryVault>();
        OploStore store(std::move(options));
        awaitSync(store.restore());
        DaySheetView view(&store);
        view.resize(1000, 800);
        view.show();
        // The sample day has lines, so the empty state stays hidden.
        QTRY_VERIFY(!view.findChildren<QLabel *>(QStringLiteral("lineName")).isEmpty());
        QVERIFY(view.findChild<EmptyState *>()->isHidden());

        view.findChild<QCheckBox *>(QStringLiteral("editDaySheet"))->setChecked(true);
        auto *title = view.findChild<QLineEdit *>(QStringLiteral("dayTitle"));
        QTRY_VERIFY(!title->text().isEmpty());
        QVERIFY(settle(*view.model()));
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Rest day"));
        // Return in the title saves nothing: only the button does.
        QSignalSpy wrote(&store, &OploStore::previewWrote);
        QTest::keyClick(title, Qt::Key_Return);
        QTest::qWait(50);
        // Return in the title field writes nothing in preview; no previewWrote signal within 50
        // ms.
        QCOMPARE(wrote.count(), 0);
        view.findChild<QPushButton *>(QStringLiteral("saveTitle"))->click();
        QTRY_VERIFY(wrote.count() >= 1);
        QTRY_COMPARE(view.findChild<SectionHeader *>()->title(), QStringLiteral("Rest day"));
        QVERIFY(settle(*view.model()));
        // The saved notice says the change stayed in preview.
        QCOMPARE(store.savedNotice(), std::optional<QString>(QStringLiteral("Updated in preview")));

        view.findChild<QPushButton *>(QStringLiteral("exportPDF"))->click();
        // In preview, export fails in place with this text in the error label, not a download.
        QTRY_COMPARE(view.findChild<QLabel *>(QStringLiteral("daySheetError"))->text(),
                     QStringLiteral("Sign in to export your real Tolvan records."));
        QVERIFY(settle(*view.model()));
    }

    // Every control of editing mode sends its action with its arguments.
    void editingActions_data()
    {
        // Each row names a button (objectName), which of the same-named buttons to click, an
        // optional field and the text to type into it, and the action and args (in quoted form)
        // the POST must carry.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("args");
        const auto row = [](const char *name, const char *button, int index, const char *field,
                            const char *typed, const char *action, const char *args) {
            QTest::newRow(name) << QString::fromUtf8(button) << index << QString::fromUtf8(field)
                                << QString::fromUtf8(typed) << QString::fromUtf8(action)
                                << QByteArray(args);
        };
        row("save title", "saveTitle", 0, "dayTitle", "Day off", "setTitle", "['Day off']");
        row("save notes", "saveNotes", 0, "dayNotesEditor", "Rain", "setNotes", "['Rain']");
        row("copy previous", "copyLast", 0, "", "", "copyLast", "[]");
        row("add section", "addSection", 0, "", "", "addSection", "[]");
        // block: and line: toggles send text keys, while removeLine sends the numeric id 101.
        row("block hide", "toggleBlock", 0, "", "", "toggle", "['block:41']");
        row("line hide", "toggleLine", 0, "", "", "toggle", "['line:101']");
        row("line remove", "removeLine", 0, "", "", "removeLine", "[101]");
        // The block's add row sends the event id as text, the typed name, and an empty time, since
        // no time was typed.
        row("block call", "addCall", 0, "newLine", "Catering", "addLine", "['41','Catering','']");
        row("times switch", "visibility:times:41", 0, "", "", "toggle", "['times:41']");
        row("hotel switch", "visibility:hotel:7", 0, "", "", "toggle", "['hotel:7']");
        row("coming switch", "visibility:coming", 0, "", "", "toggle", "['coming']");
        // paste sends null as its argument; the text itself goes in state.pasted, checked below.
        row("paste", "importLines", 0, "pastedText", "08:00\tLobby", "paste", "[null]");
        // Index 1 is the second section, id 2; its title save sends the title it already has.
        row("section title", "saveSectionTitle", 1, "", "", "saveSection", "[2,'title','Wi-Fi']");
        row("section text", "saveSectionText", 0, "", "", "saveSection",
            "[1,'body','Closes 17:00']");
        row("section remove", "removeSection", 0, "", "", "removeSection", "[1]");
        row("draft", "draftWithAi", 0, "", "", "draftWithAi", "[]");
        row("proofread", "proofread", 0, "", "", "proofread", "[]");
        row("take draft", "takeDraft", 0, "", "", "takeDraft", "[true]");
        row("leave draft", "leaveDraft", 0, "", "", "leaveDraft", "[]");
        // Index 2 is the third fix; takeFix sends that index, and the take-all and leave-all rows
        // send null.
        row("third fix", "takeFix", 2, "", "", "takeFix", "[2]");
        row("skip fix", "leaveFix", 0, "", "", "leaveFix", "[0]");
        row("all fixes", "takeAllFixes", 0, "", "", "takeFix", "[null]");
        row("no fixes", "leaveAllFixes", 0, "", "", "leaveFix", "[null]");
    }
    void editingActions()
    {
        QFETCH(QString, button);
        QFETCH(int, index);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(QByteArray, args);
        Screen screen;
        screen.startEditing();
        // A QLineEdit gets select-all and then typed keys, so the text replaces what was there;
        // any other named field is taken as a QPlainTextEdit and set directly.
        if (!field.isEmpty()) {
            if (auto *line = screen.view.findChild<QLineEdit *>(field)) {
                line->selectAll();
                QTest::keyClicks(line, typed);
            } else {
                screen.view.findChild<QPlainTextEdit *>(field)->setPlainText(typed);
            }
        }
        QList<QAbstractButton *> buttons = screen.view.findChildren<QAbstractButton *>(button);
        // Fails with the button's name if fewer same-named buttons exist than the index needs.
        QVERIFY2(buttons.size() > index, qPrintable(button));
        buttons[index]->click();
        QTRY_COMPARE(screen.s.transport->count("POST", workflowPath), 1);
        const JSONValue body = screen.s.transport->requests("POST", workflowPath).first().json();
        QCOMPARE(body[QStringLiteral("action")].stringValue(), action);
        QCOMPARE(body[QStringLiteral("args")], quoted(args));
        // Every action carries the day's key as context.date.
        QCOMPARE(body.at(QStringLiteral("context.date")).stringValue(),
                 screen.view.model()->dayKey());
        if (action == QStringLiteral("paste"))
            QCOMPARE(body.at(QStringLiteral("state.pasted")).stringValue(), typed);
        QVERIFY(settle(*screen.view.model()));
    }

    // Calls pasted while another action is held back stay in the box through its reply and
    // are what "Import Lines" sends.
    void pastedTextSurvivesAReply()
    {
        Screen screen;
        screen.startEditing();
        screen.s.transport->on("POST", workflowPath,
                               ScriptedTransport::json(editorReply(twoSections)).held());
        // The first copyLast button only triggers a held POST, so the paste is typed while a reply
        // is pending.
        screen.view.findChildren<QAbstractButton *>(QStringLiteral("copyLast")).first()->click();
        QVERIFY(screen.s.transport->waitForHeld(1));
        auto *paste = screen.view.findChild<QPlainTextEdit *>(QStringLiteral("pastedText"));
        paste->setFocus();
        QTest::keyClicks(paste, QStringLiteral("08:00 Lobby"));
        screen.s.transport->releaseAll();
        QVERIFY(settle(*screen.view.model()));
        // The reply, which carries no pasted text, must not wipe what was typed in the box.
        QCOMPARE(paste->toPlainText(), QStringLiteral("08:00 Lobby"));

        screen.s.transport->on("POST", workflowPath,
                               ScriptedTransport::json(editorReply(twoSections)));
        screen.view.findChildren<QAbstractButton *>(QStringLiteral("importLines")).first()->click();
        QTRY_COMPARE(screen.s.transport->count("POST", workflowPath), 2);
        const JSONValue body = screen.s.transport->requests("POST", workflowPath).last().json();
        // Import Lines sends the box's text as state.pasted.
        QCOMPARE(body.at(QStringLiteral("state.pasted")).stringValue(),
                 QStringLiteral("08:00 Lobby"));
        QVERIFY(settle(*screen.view.model()));
    }

    // While an action is held back the user types into the title or the notes: the typed box
    // keeps its text through the reply (and the reader's reload), the other takes the reply's,
    // and the next save of the typed one sends what was typed.
    void titleAndNotesTypedDuringAHeldActionSurvive_data()
    {
        QTest::addColumn<QString>("typed"); // the box typed into: "title" or "notes"
        QTest::newRow("title") << "title";
        QTest::newRow("notes") << "notes";
    }
    void titleAndNotesTypedDuringAHeldActionSurvive()
    {
        QFETCH(QString, typed);
        Screen screen;
        screen.startEditing();
        auto *title = screen.view.findChild<QLineEdit *>(QStringLiteral("dayTitle"));
        auto *notes = screen.view.findChild<QPlainTextEdit *>(QStringLiteral("dayNotesEditor"));
        QCOMPARE(title->text(), QStringLiteral("Show day"));

        JSONValue reply = editorReply(twoSections);
        // The reply moves both the title and the notes, so each box can be checked against what
        // the server sent.
        reply.put(QStringLiteral("data.data.title"), JSONValue("Show day (moved)"));
        reply.put(QStringLiteral("data.data.notes"), JSONValue("Dock C"));
        screen.s.transport->on("POST", workflowPath, ScriptedTransport::json(reply).held());
        screen.view.findChild<QAbstractButton *>(QStringLiteral("saveTitle"))->click();
        QVERIFY(screen.s.transport->waitForHeld(1));
        // The title is cast so both branches of the conditional have type QWidget *.
        QWidget *box = typed == QStringLiteral("title") ? static_cast<QWidget *>(title) : notes;
        box->setFocus();
        // Ctrl+End is expected to leave the cursor at the end in either box, so ", gate 4" is
        // appended.
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(box, QStringLiteral(", gate 4"));
        screen.s.transport->releaseAll();
        QVERIFY(settle(*screen.view.model()));
        QTest::qWait(10);

        const bool titleTyped = typed == QStringLiteral("title");
        // The box typed into keeps its text plus the suffix; the other takes the reply's value.
        QCOMPARE(title->text(), titleTyped ? QStringLiteral("Show day, gate 4")
                                           : QStringLiteral("Show day (moved)"));
        QCOMPARE(notes->toPlainText(),
                 titleTyped ? QStringLiteral("Dock C") : QStringLiteral("Dock B, gate 4"));
        screen.s.transport->on("POST", workflowPath, ScriptedTransport::json(reply));
        screen.view
            .findChild<QAbstractButton *>(titleTyped ? QStringLiteral("saveTitle")
                                                     : QStringLiteral("saveNotes"))
            ->click();
        QTRY_COMPARE(screen.s.transport->count("POST", workflowPath), 2);
        // The later save of the typed box sends the typed text, not the reply's.
        QCOMPARE(screen.s.transport->requests("POST", workflowPath).last().json()["args"],
                 JSONValue(JSONValue::Array{titleTyped ? "Show day, gate 4" : "Dock B, gate 4"}));
        QVERIFY(settle(*screen.view.model()));
    }

    // While its import runs the paste box cannot be changed, so no line goes twice: it shows
    // what was sent until the reply says what is left.
    void pasteBoxWaitsForItsImport()
    {
        Screen screen;
        screen.startEditing();
        auto *paste = screen.view.findChild<QPlainTextEdit *>(QStringLiteral("pastedText"));
        paste->setFocus();
        QTest::keyClicks(paste, QStringLiteral("08:00 Lobby"));
        screen.s.transport->on("POST", workflowPath,
                               ScriptedTransport::json(editorReply(twoSections)).held());
        screen.view.findChild<QAbstractButton *>(QStringLiteral("importLines"))->click();
        QVERIFY(screen.s.transport->waitForHeld(1));
        // The request carries the box's text as it was at the click.
        QCOMPARE(screen.s.transport->requests("POST", workflowPath)
                     .last()
                     .json()
                     .at(QStringLiteral("state.pasted")),
                 JSONValue("08:00 Lobby"));
        // Read-only while the import runs, so Return and more typing change nothing.
        QVERIFY(paste->isReadOnly());
        paste->setFocus();
        QTest::keyClick(paste, Qt::Key_Return);
        QTest::keyClicks(paste, QStringLiteral("09:00 Bus"));
        QCOMPARE(paste->toPlainText(), QStringLiteral("08:00 Lobby"));
        screen.s.transport->releaseAll();
        QVERIFY(settle(*screen.view.model()));
        // The reply has no pasted text, so the box empties and becomes editable again.
        QCOMPARE(paste->toPlainText(), QString());
        QVERIFY(!paste->isReadOnly());
        QTest::keyClicks(paste, QStringLiteral("09:00 Bus"));
        // Typing after the reply feeds the workflow's "pasted" text once more.
        QCOMPARE(screen.view.model()->workflow()->text(QStringLiteral("pasted")),
                 QStringLiteral("09:00 Bus"));
    }

    // An import that ends inside its click (answered at once in preview, or failed before it
    // waited: no session) leaves the paste box editable.
    void pasteBoxIsEditableWhenItsImportEndsAtOnce_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::newRow("answered at once") << true;
        QTest::newRow("failed before it waited") << false;
    }
    void pasteBoxIsEditableWhenItsImportEndsAtOnce()
    {
        // The preview store is built in both rows but shown only in the preview row; the Screen is
        // built in both.
        QFETCH(bool, preview);
        Fixtures::useSourceResources();
        OploStore::Options options;
        options.preview = true;
        options.vault = std::make_shared<InMemoryVault>();
        OploStore previewStore(std::move(options));
        Screen screen;
        std::unique_ptr<DaySheetView> previewView;
        DaySheetView *view = &screen.view;
        if (preview) {
            awaitSync(previewStore.restore());
            previewView = std::make_unique<DaySheetView>(&previewStore);
            view = previewView.get();
            view->resize(1000, 800);
            view->show();
            view->findChild<QCheckBox *>(QStringLiteral("editDaySheet"))->setChecked(true);
        } else {
            screen.startEditing();
            // Signing out after editing starts makes the import fail before any request waits.
            awaitSync(screen.s.store->signOut());
        }
        QTRY_VERIFY(view->model()->workflow()->loaded());
        QVERIFY(settle(*view->model()));
        auto *paste = view->findChild<QPlainTextEdit *>(QStringLiteral("pastedText"));
        paste->setFocus();
        QTest::keyClicks(paste, QStringLiteral("08:00 Lobby"));
        view->findChild<QAbstractButton *>(QStringLiteral("importLines"))->click();
        // Right after the click returns the workflow is not busy, so nothing keeps the box
        // read-only.
        QVERIFY(!view->model()->workflow()->busy());
        QVERIFY(!paste->isReadOnly());
        QVERIFY(settle(*view->model()));
        QTest::keyClicks(paste, QStringLiteral("!"));
        QVERIFY(paste->toPlainText().endsWith(QLatin1Char('!')));
    }

    // Notes typed and not saved survive "Save Title", and a title typed and not saved
    // survives "Save Notes": each action takes from the reply only the text it saved, and the
    // other text where the user has not changed it.
    void unsavedTextSurvivesTheOtherSave_data()
    {
        QTest::addColumn<QString>("typed"); // the box typed into and not saved
        QTest::newRow("notes, then Save Title") << "notes";
        QTest::newRow("title, then Save Notes") << "title";
    }
    void unsavedTextSurvivesTheOtherSave()
    {
        QFETCH(QString, typed);
        const bool notesTyped = typed == QStringLiteral("notes");
        Screen screen;
        screen.startEditing();
        auto *title = screen.view.findChild<QLineEdit *>(QStringLiteral("dayTitle"));
        auto *notes = screen.view.findChild<QPlainTextEdit *>(QStringLiteral("dayNotesEditor"));
        QWidget *box = notesTyped ? static_cast<QWidget *>(notes) : title;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        // Typed and not saved, then the other box's save is clicked.
        QTest::keyClicks(box, QStringLiteral(", gate 4"));

        JSONValue reply = editorReply(twoSections);
        reply.put(QStringLiteral("data.data.title"), JSONValue("Show day (moved)"));
        reply.put(QStringLiteral("data.data.notes"), JSONValue("Dock C"));
        // The reply moves both texts, yet only the saved one may take its value.
        screen.s.transport->on("POST", workflowPath, ScriptedTransport::json(reply));
        screen.view
            .findChild<QAbstractButton *>(notesTyped ? QStringLiteral("saveTitle")
                                                     : QStringLiteral("saveNotes"))
            ->click();
        QTRY_COMPARE(screen.s.transport->count("POST", workflowPath), 1);
        QVERIFY(settle(*screen.view.model()));
        QTest::qWait(10);

        // The untyped box takes the reply; the typed one keeps "gate 4".
        QCOMPARE(notes->toPlainText(),
                 notesTyped ? QStringLiteral("Dock B, gate 4") : QStringLiteral("Dock C"));
        QCOMPARE(title->text(), notesTyped ? QStringLiteral("Show day (moved)")
                                           : QStringLiteral("Show day, gate 4"));
        // A later action that saves nothing keeps the typed text too; its own save sends it.
        screen.view.findChild<QAbstractButton *>(QStringLiteral("addSection"))->click();
        QTRY_COMPARE(screen.s.transport->count("POST", workflowPath), 2);
        QVERIFY(settle(*screen.view.model()));
        QCOMPARE(notesTyped ? notes->toPlainText() : title->text(),
                 notesTyped ? QStringLiteral("Dock B, gate 4")
                            : QStringLiteral("Show day, gate 4"));
        screen.view
            .findChild<QAbstractButton *>(notesTyped ? QStringLiteral("saveNotes")
                                                     : QStringLiteral("saveTitle"))
            ->click();
        QTRY_COMPARE(screen.s.transport->count("POST", workflowPath), 3);
        // The third POST, the typed box's own save, sends what was typed.
        QCOMPARE(screen.s.transport->requests("POST", workflowPath).last().json()["args"],
                 JSONValue(JSONValue::Array{notesTyped ? "Dock B, gate 4" : "Show day, gate 4"}));
        QVERIFY(settle(*screen.view.model()));
        // Once its own save is answered, the box takes the reply's value.
        QCOMPARE(notesTyped ? notes->toPlainText() : title->text(),
                 notesTyped ? QStringLiteral("Dock C") : QStringLiteral("Show day (moved)"));
    }

    void visibilityFollowsHiddenKeys()
    {
        Screen screen;
        screen.startEditing();
        // 'block:41' is in editorReply's hidden list, so its switch is unchecked; 'times:41' is
        // not, so it is checked.
        QVERIFY(!screen.view.findChild<QCheckBox *>(QStringLiteral("visibility:block:41"))
                     ->isChecked());
        QVERIFY(
            screen.view.findChild<QCheckBox *>(QStringLiteral("visibility:times:41"))->isChecked());
        // The hotel switch is labelled with the hotel's name rather than its key.
        QCOMPARE(screen.view.findChild<QCheckBox *>(QStringLiteral("visibility:hotel:7"))->text(),
                 QStringLiteral("Fjordside"));
    }

    // A draft line's title shows whole, wrapped in its box rather than cut.
    void draftLineShowsWhole()
    {
        // The text holds no apostrophe, since quoted would turn it into a double quote.
        const QString text = QStringLiteral("Load-in through the rear dock, crew of six, forklift "
                                            "booked until 22:00 with the venue");
        JSONValue reply = editorReply(twoSections);
        // Rebuilds the reply by hand: a draft of one timed line plus notes in state, and the data
        // of editorReply encoded unchanged.
        reply =
            quoted("{'state':{'draft':{'lines':[{'time':'19:30','text':'" + text.toUtf8() +
                   "'}],'notes':'Rain'}},'data':" + reply[QStringLiteral("data")].encode() + "}");
        Screen screen;
        screen.startEditing(reply);
        auto *panel = screen.view.findChild<QWidget *>(QStringLiteral("draftPanel"));
        QVERIFY(panel);
        auto *line = panel->findChild<BoundCheckBox *>();
        QVERIFY(line);
        const QString title = QStringLiteral("19:30 · ") + text;
        // 94 characters: "19:30" (5), " · " (3) and the 86-character text.
        QCOMPARE(title.size(), 94);
        QCOMPARE(line->title(), title);
        QCOMPARE(line->text(), title);
        QVERIFY(line->toolTip().isEmpty());
        // Laid out as tall as its wrapped title once the panel settles.
        QTRY_VERIFY(line->width() > 0 && line->height() >= line->heightForWidth(line->width()));
    }

    void rewordingOffersTheRecordsFields()
    {
        Screen screen;
        screen.startEditing();
        auto *record = screen.view.findChild<QComboBox *>(QStringLiteral("wordKey"));
        auto *words = screen.view.findChild<QComboBox *>(QStringLiteral("wordField"));
        auto *save = screen.view.findChild<QPushButton *>(QStringLiteral("saveWording"));
        // Save stays disabled until a record is picked.
        QVERIFY(!save->isEnabled());
        const int hotel = record->findData(QStringLiteral("hotel:7"));
        QVERIFY(hotel > 0);
        record->setCurrentIndex(hotel);
        // setCurrentIndex does not emit activated, which fires only on user choice, so the signal
        // is emitted by hand.
        emit record->activated(hotel);
        // The hotel record offers four fields, with "name" picked first.
        QCOMPARE(words->count(), 4);
        QCOMPARE(words->currentData().toString(), QStringLiteral("name"));
        QVERIFY(save->isEnabled());
        save->click();
        QTRY_COMPARE(screen.s.transport->count("POST", workflowPath), 1);
        QCOMPARE(screen.s.transport->requests("POST", workflowPath)
                     .first()
                     .json()[QStringLiteral("args")],
                 quoted("['hotel:7','name','',null]"));
        QVERIFY(settle(*screen.view.model()));

        // Back to index 0, the entry without a record: save is disabled again, while the model
        // still remembers "name".
        record->setCurrentIndex(0);
        emit record->activated(0);
        QVERIFY(!save->isEnabled());
        QCOMPARE(screen.view.model()->wordField(), QStringLiteral("name"));
    }

    // Editors keep the text typed for their own section, whatever the next reply reorders.
    void sectionEditorsFollowTheirIds()
    {
        Screen screen;
        screen.startEditing();
        auto *tools = screen.view.findChild<DaySheetEditorTools *>();
        // Index 1 edits section id 2, and its title is changed without saving.
        DaySheetSectionEditor *wifi = tools->sectionEditors().at(1);
        QCOMPARE(wifi->sectionID(), JSONValue(2));
        wifi->titleField()->setText(QStringLiteral("Wi-Fi and power"));

        // The reply adds section 3 at the front and swaps 1 and 2, so Wi-Fi stays at index 1 while
        // Guest list moves to 2.
        const JSONValue::Array reordered{obj({{"id", 3}, {"title", "Parking"}}), twoSections[1],
                                         twoSections[0]};
        screen.s.transport->on("POST", workflowPath,
                               ScriptedTransport::json(editorReply(reordered)));
        screen.view.findChild<QPushButton *>(QStringLiteral("addSection"))->click();
        QVERIFY(settle(*screen.view.model()));
        QTRY_COMPARE(tools->sectionEditors().size(), 3);
        // The editor at index 1 is the same object as before, matched by id, not rebuilt.
        QCOMPARE(tools->sectionEditors().at(1), wifi);
        // The new Parking section takes index 0 with the reply's title.
        QCOMPARE(tools->sectionEditors().at(0)->titleField()->text(), QStringLiteral("Parking"));

        screen.s.transport->clearRequests();
        wifi->findChild<QPushButton *>(QStringLiteral("saveSectionTitle"))->click();
        QTRY_COMPARE(screen.s.transport->count("POST", workflowPath), 1);
        QCOMPARE(screen.s.transport->requests("POST", workflowPath)
                     .first()
                     .json()[QStringLiteral("args")],
                 quoted("[2,'title','Wi-Fi and power']"));
        QVERIFY(settle(*screen.view.model()));
    }

    void callEditorSavesAndCloses()
    {
        Screen screen;
        screen.startEditing();
        // The first editLine button opens the editor for call 101.
        screen.view.findChild<QPushButton *>(QStringLiteral("editLine"))->click();
        DaySheetLineEditor *editor = screen.view.lineEditor();
        QVERIFY(editor);
        QCOMPARE(editor->timeField()->text(), QStringLiteral("08:00"));
        editor->textField()->setText(QStringLiteral("Lobby call: bus at 08:15"));
        editor->saveButton()->click();
        // The editor closes on save, and the POST follows.
        QTRY_VERIFY(!screen.view.lineEditor());
        QTRY_COMPARE(screen.s.transport->count("POST", workflowPath), 1);
        QCOMPARE(screen.s.transport->requests("POST", workflowPath)
                     .first()
                     .json()[QStringLiteral("args")],
                 quoted("[101,'08:00','Lobby call: bus at 08:15']"));
        QVERIFY(settle(*screen.view.model()));
    }

    void resetAsksFirst()
    {
        Screen screen;
        screen.startEditing();
        screen.view.findChild<QPushButton *>(QStringLiteral("resetEdits"))->click();
        ConfirmationDialog *dialog = screen.view.resetDialog();
        QVERIFY(dialog);
        QCOMPARE(
            dialog->title(),
            QStringLiteral("Reset the wording, visibility, notes, and sections for this day?"));
        // Rejecting closes the dialog and sends nothing.
        dialog->reject();
        QTRY_VERIFY(!screen.view.resetDialog());
        QTest::qWait(10);
        QCOMPARE(screen.s.transport->count("POST", workflowPath), 0);

        screen.view.findChild<QPushButton *>(QStringLiteral("resetEdits"))->click();
        dialog = screen.view.resetDialog();
        QAbstractButton *reset = nullptr;
        // The confirm button is found by its text among the dialog's buttons.
        for (QAbstractButton *b : dialog->buttons())
            if (b->text() == QStringLiteral("Reset Day-Sheet Edits"))
                reset = b;
        QVERIFY(reset);
        reset->click();
        QTRY_COMPARE(screen.s.transport->count("POST", workflowPath), 1);
        QCOMPARE(screen.s.transport->requests("POST", workflowPath)
                     .first()
                     .json()[QStringLiteral("action")],
                 JSONValue("resetEdits"));
        QVERIFY(settle(*screen.view.model()));
    }

    // Editing a day with no blocks offers the panel's call row; an empty call is still sent.
    void emptyDayCallRow()
    {
        Screen screen;
        // A reply with empty data: no blocks, so the panel's own call row is shown instead of a
        // block's.
        screen.startEditing(obj({{"data", obj({})}}));
        auto *add = screen.view.findChild<QPushButton *>(QStringLiteral("panelAddCall"));
        QVERIFY(add->isVisibleTo(&screen.view));
        QVERIFY(!screen.view.findChild<EmptyState *>()->isHidden());
        add->click();
        QTRY_COMPARE(screen.s.transport->count("POST", workflowPath), 1);
        QCOMPARE(screen.s.transport->requests("POST", workflowPath)
                     .first()
                     .json()[QStringLiteral("args")],
                 quoted("[null,'',null]"));
        QVERIFY(settle(*screen.view.model()));
    }

    // Return in an add field sends the call typed there, and nothing while the field holds
    // nothing (spaces only count as nothing): the panel's row of a day without blocks, and a
    // block's row.
    void returnInAnAddField_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sent");
        // Three rows for each place: nothing, spaces only, and a typed call; only the typed one
        // sends.
        for (const bool panel : {true, false}) {
            const char *where = panel ? "panel" : "block";
            QTest::addRow("%s, empty", where) << panel << QString() << 0;
            QTest::addRow("%s, spaces", where) << panel << QStringLiteral("   ") << 0;
            QTest::addRow("%s, typed", where) << panel << QStringLiteral("08:00 Lobby") << 1;
        }
    }
    void returnInAnAddField()
    {
        QFETCH(bool, panel);
        QFETCH(QString, typed);
        QFETCH(int, sent);
        Screen screen;
        // The panel's add field exists only on a day without blocks, so that row edits an empty
        // day.
        if (panel)
            screen.startEditing(obj({{"data", obj({})}}));
        else
            screen.startEditing();
        QLineEdit *field = screen
                               .visible<QLineEdit>(panel ? QStringLiteral("panelNewLine")
                                                         : QStringLiteral("newLine"))
                               .value(0);
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        // A short wait gives any POST time to be logged before the count is compared.
        QTest::qWait(30);
        QCOMPARE(screen.s.transport->count("POST", workflowPath), sent);
        QVERIFY(settle(*screen.view.model()));
    }
};

// Returns a fresh instance with no parent, for whatever runs the suite.
QObject *makeDaySheetViewTest()
{
    return new DaySheetViewTest;
}

#include "test_DaySheetView.moc"
