/*
 * Checks the pay sheet: the static key, editability and label helpers of PaySheetModel against
 * data-driven rows, then a shown PaySheetView whose scripted transport answers each POST to the
 * pay-sheet workflow path. Each widget test builds a Shown fixture, which scripts the reply, shows
 * the view and waits until the model reports loaded, so the tests count the load as the first POST
 * and a button's request as the second. Grid tests reach the model and table through the view,
 * type through the table's line-edit editor, walk cells with Tab and Backtab, and compare the
 * state and request bodies that result. Layout tests compare column widths, scroll bars and
 * grabbed viewport images.
 */
#include "MoneyTestUtil.h"
#include "support/Steady.h"
#include "money/PaySheetModel.h"
#include "money/views/PaySheetView.h"
#include "store/WorkflowModel.h"
#include "ui/BoundComboBox.h"
#include "ui/EmptyState.h"
#include "workflow/SignedInStore.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace {
// The single endpoint for both loading and actions; transport scripts and request counts are keyed
// on it.
const QString payPath = QStringLiteral("oplo/workflows/pay-sheet");

// Two people, one with the word id 'x9'; three dates entries, where the text 'skip' is no object
// and yields no column; squares make 12-305 editable (false still counts) and 12-306 read-only
// (null); the '0-305' cell belongs to the word-id person, since cellKey turns non-integer ids into
// 0.
JSONValue sampleReply()
{
    return json(R"({'state': {'tour': 7, 'typed': {'12-305': 120}},
      'data': {
        'choices': [{'id': 305, 'name': 'Show', 'event': {'name': 'Oslo'}}, {'id': 306, 'name': 'Off'}],
        'pickedIds': [305],
        'dates': [{'id': 305, 'name': 'Oslo', 'event_start': '2025-10-03 20:00:00'}, 'skip',
                  {'id': 306, 'name': 'Off', 'event_start': '2025-10-04 00:00:00'}],
        'rows': [{'id': 12, 'name': 'Robin', 'currency': 'EUR'}, {'id': 'x9', 'name': 'Sam'}],
        'squares': {'12-305': false, '12-306': null},
        'cells': {'12-306': {'amount': '300.00'}, '0-305': {'amount': 12.5}},
        'across': {'12': '420.00', 'x9': '12.50'},
        'total': {'EUR': '432.50'}}})");
}

// Members are built in declaration order, so s and its store exist before view is constructed from
// s.store.get().
struct Shown {
    SignedInStore s;
    PaySheetView view;
    explicit Shown(const JSONValue &reply, StoreSetup setup = {})
        : s(setup), view(s.store.get())
    {
        s.transport->on("POST", payPath, ScriptedTransport::json(reply));
        // The same fixed size is used by every fixture-built view, so layout-dependent checks see
        // the same geometry.
        view.resize(1100, 700);
        view.show();
        // Spins the event loop until the first reply has been applied, failing the test on
        // timeout.
        QTRY_VERIFY(view.model()->loaded());
    }
};
} // namespace

// QtTest runs the private slots in declaration order; each _data slot feeds its rows to the slot
// of the same name.
class PaySheetTest : public QObject {
    Q_OBJECT
private slots:
    // A cell key joins the row id and the date id with a dash; ids that are missing, fractional or
    // words become 0 there, while rowKey keeps the id's text, empty when missing. E.g. id 12.5
    // gives cell "0-1" but row key "12.5"; text '12' behaves as the number 12.
    void cellKeys_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("rowKey");
        QTest::newRow("numbers") << "{'id': 12}" << "{'id': 305}" << "12-305" << "12";
        QTest::newRow("text ids") << "{'id': '12'}" << "{'id': '305'}" << "12-305" << "12";
        QTest::newRow("missing row id") << "{}" << "{'id': 305}" << "0-305" << "";
        QTest::newRow("missing date id") << "{'id': 12}" << "{}" << "12-0" << "12";
        QTest::newRow("fraction") << "{'id': 12.5}" << "{'id': 1}" << "0-1" << "12.5";
        QTest::newRow("word id") << "{'id': 'x9'}" << "{'id': 1}" << "0-1" << "x9";
    }
    void cellKeys()
    {
        QFETCH(QString, row);
        QFETCH(QString, date);
        QFETCH(QString, key);
        QFETCH(QString, rowKey);
        // json() parses the single-quoted literals used throughout as JSON.
        const JSONValue r = json(row.toUtf8().constData());
        QCOMPARE(PaySheetModel::cellKey(r, json(date.toUtf8().constData())), key);
        QCOMPARE(PaySheetModel::rowKey(r), rowKey);
    }

    // Editable means the key is present in squares with any non-null value: false, 0 and '' all
    // count; null, an absent key or squares that isn't an object make the cell read-only.
    void editableRule_data()
    {
        QTest::addColumn<QString>("squares");
        QTest::addColumn<bool>("editable");
        QTest::newRow("true") << "{'1-2': true}" << true;
        QTest::newRow("false") << "{'1-2': false}" << true;
        QTest::newRow("zero") << "{'1-2': 0}" << true;
        QTest::newRow("empty text") << "{'1-2': ''}" << true;
        QTest::newRow("null") << "{'1-2': null}" << false;
        QTest::newRow("missing") << "{'1-3': true}" << false;
        QTest::newRow("not an object") << "[true]" << false;
    }
    void editableRule()
    {
        QFETCH(QString, squares);
        QFETCH(bool, editable);
        JSONValue data(JSONValue::Object{});
        data.put(QStringLiteral("squares"), json(squares.toUtf8().constData()));
        // data holds squares alone, so only squares[key] decides the result.
        QCOMPARE(PaySheetModel::isEditable(data, QStringLiteral("1-2")), editable);
    }

    // Picked ids are [305, 1]: a picked choice shows a check mark and its event's name instead of
    // its own; unpicked choices show their own name, or a dash without one; the text id '305' does
    // not match the number 305.
    void choiceLabels_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("label");
        QTest::newRow("picked event") << "{'id': 305, 'name': 'A', 'event': {'name': 'Oslo'}}"
                                      << "✓ Oslo";
        QTest::newRow("own name") << "{'id': 306, 'name': 'Off'}" << "Off";
        QTest::newRow("event without name") << "{'id': 306, 'name': 'Off', 'event': {}}" << "Off";
        QTest::newRow("no name") << "{'id': 307}" << "—";
        QTest::newRow("picked by text id") << "{'id': '305', 'name': 'T'}" << "T";
    }
    void choiceLabels()
    {
        QFETCH(QString, choice);
        QFETCH(QString, label);
        QCOMPARE(PaySheetModel::choiceLabel(json(choice.toUtf8().constData()), json("[305, 1]")),
                 label);
    }

    void gridShowsTheServersTextsAndEditsTheState()
    {
        Shown shown(sampleReply());
        PaySheetModel *grid = shown.view.gridModel();
        // The tester checks the model's consistency on every signal while the test runs and
        // reports through QtTest.
        QAbstractItemModelTester tester(grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->columnCount(), 4); // person, two dates (the text element skipped), total
        // The header shows the date's name; its subtitle is the date part of event_start.
        QCOMPARE(grid->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Oslo"));
        QCOMPARE(grid->headerData(1, Qt::Horizontal, PaySheetModel::SubtitleRole).toString(),
                 QStringLiteral("2025-10-03"));
        // The person column's subtitle is the row's currency.
        QCOMPARE(grid->index(0, 0).data(PaySheetModel::SubtitleRole).toString(),
                 QStringLiteral("EUR"));
        // 12-305 is typed (a number from the server shows as its text); 12-306 is read-only.
        QVERIFY(grid->flags(grid->index(0, 1)) & Qt::ItemIsEditable);
        QCOMPARE(grid->index(0, 1).data().toString(), QStringLiteral("120"));
        QVERIFY(!(grid->flags(grid->index(0, 2)) & Qt::ItemIsEditable));
        QCOMPARE(grid->index(0, 2).data().toString(), QStringLiteral("300.00"));
        // Read-only cells refuse setData, so the server's 300.00 stays.
        QVERIFY(!grid->setData(grid->index(0, 2), QStringLiteral("1")));
        // The word id: cells under "0-", total under the word itself.
        QCOMPARE(grid->index(1, 1).data().toString(), QStringLiteral("12.5"));
        // Key 0-306 has no entry in cells, so the dash placeholder shows.
        QCOMPARE(grid->index(1, 2).data().toString(), QStringLiteral("—"));
        // Totals are looked up in across by rowKey, so 'x9' finds 12.50 even though its cells sit
        // under "0-".
        QCOMPARE(grid->index(1, 3).data().toString(), QStringLiteral("12.50"));
        QCOMPARE(grid->index(0, 3).data().toString(), QStringLiteral("420.00"));

        // Typing into a cell through the table's editor writes a JSON string at once.
        QTableView *table = shown.view.grid();
        // The current index is set first so the opened editor belongs to that cell; edit() creates
        // the QLineEdit as a child of the table.
        table->setCurrentIndex(grid->index(0, 1));
        table->edit(grid->index(0, 1));
        auto *editor = table->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("350"));
        // Kept as the string "350", not a number, and written before the editor closes.
        QCOMPARE(shown.view.model()->state().at(QStringLiteral("typed.12-305")),
                 JSONValue(QStringLiteral("350")));
        // The next request carries it.
        named(shown.view, QStringLiteral("savePay"))->click();
        // Two POSTs: the load and the save.
        QTRY_COMPARE(shown.s.transport->count("POST", payPath), 2);
        const JSONValue body = shown.s.transport->last().json();
        QCOMPARE(body.at(QStringLiteral("action")), JSONValue(QStringLiteral("save")));
        QCOMPARE(body.at(QStringLiteral("state.typed.12-305")), JSONValue(QStringLiteral("350")));
    }

    // Tab walks the grid's editable cells and leaves it after the last; Shift+Tab walks back
    // over the same cells.
    void gridWalksBackCellByCell()
    {
        JSONValue reply = sampleReply();
        // All four date cells become editable (false and 0 count), so the expected walk covers
        // both rows.
        reply.put(QStringLiteral("data.squares"),
                  json("{'12-305': false, '12-306': true, '0-305': true, '0-306': 0}"));
        Shown shown(reply);
        // Focus changes and key clicks only take effect once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&shown.view));
        QTableView *table = shown.view.grid();
        table->setFocus(Qt::TabFocusReason);
        // Points hold (column, row) so the lists compare directly with the expected literal.
        const auto cell = [table] {
            return QPoint(table->currentIndex().column(), table->currentIndex().row());
        };
        QList<QPoint> forward{cell()};
        // The 40-step cap stops the loop if Tab never leaves the grid; the check after it fails in
        // that case.
        for (int step = 0; step < 40 && QApplication::focusWidget() == table; ++step) {
            QTest::keyClick(table, Qt::Key_Tab);
            if (QApplication::focusWidget() == table)
                forward << cell();
        }
        QVERIFY(QApplication::focusWidget() != table);
        // Backtab from whatever widget follows the grid must bring focus back into the grid, at
        // its last cell.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), table);
        QList<QPoint> backward{cell()};
        for (int step = 0; step < 40 && QApplication::focusWidget() == table; ++step) {
            QTest::keyClick(table, Qt::Key_Backtab);
            if (QApplication::focusWidget() == table)
                backward << cell();
        }
        // Reversed, the backward walk must match the forward one cell for cell.
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(backward, forward);
        // The editable cells alone, from the first to the last.
        QCOMPARE(forward, (QList<QPoint>{{1, 0}, {2, 0}, {1, 1}, {2, 1}}));
    }

    // Tab out of an open cell keeps what was typed, opens the next editable cell and says
    // nothing on the console; Tab out of the last one leaves the grid.
    void tabOutOfAnOpenCellKeepsTheTextQuietly()
    {
        JSONValue reply = sampleReply();
        // Only 12-305 and 0-305 are editable, i.e. column 1 in both rows.
        reply.put(QStringLiteral("data.squares"), json("{'12-305': false, '0-305': true}"));
        Shown shown(reply);
        QVERIFY(QTest::qWaitForWindowActive(&shown.view));
        // Any warning but the offscreen platform's note on size hints, which a late layout
        // pass on a loaded machine may print.
        QTest::failOnWarning(QRegularExpression(
            QStringLiteral("^(?!This plugin does not support propagateSizeHints)")));
        QTableView *table = shown.view.grid();
        PaySheetModel *grid = shown.view.gridModel();
        table->setFocus(Qt::TabFocusReason);
        // Tab focus lands on the first editable cell.
        QCOMPARE(table->currentIndex(), grid->index(0, 1));
        // A key press on the table opens the editor with that 7 already in it, so the second 7
        // makes "77".
        QTest::keyClick(table, Qt::Key_7);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && table->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_7);
        // Tab commits "77" to the state, then moves to and opens the next editable cell.
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(shown.view.model()->state().at(QStringLiteral("typed.12-305")),
                 JSONValue(QStringLiteral("77")));
        QCOMPARE(table->currentIndex(), grid->index(1, 1));
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && table->isAncestorOf(editor));
        QTest::keyClicks(editor, QStringLiteral("5"));
        QTest::keyClick(editor, Qt::Key_Tab);
        // Tab from the last editable cell moves focus out of both the editor and the table.
        QVERIFY(!table->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(QApplication::focusWidget() != table);
        QCOMPARE(shown.view.model()->state().at(QStringLiteral("typed.0-305")),
                 JSONValue(QStringLiteral("5")));
        // Whatever the view had left to close, closed quietly.
        QTest::qWait(100);
    }

    // A cell walked to and a cell clicked leave no fill behind once the focus leaves the
    // grid: the grid marks its current cell only while it has the focus. A click on a typed
    // cell opens it.
    void leavingTheGridLeavesNoCellFilled()
    {
        Shown shown(sampleReply());
        QVERIFY(QTest::qWaitForWindowActive(&shown.view));
        QTableView *table = shown.view.grid();
        PaySheetModel *grid = shown.view.gridModel();
        // The name column is not editable, so a click only makes the cell current.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(grid->index(1, 0)).center());
        QCOMPARE(table->currentIndex(), grid->index(1, 0));
        QVERIFY(!table->findChild<QLineEdit *>());
        // 12-305 is editable in the sample, so this click opens an editor that takes focus.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(grid->index(0, 1)).center());
        QTRY_VERIFY(table->findChild<QLineEdit *>() && table->findChild<QLineEdit *>()->hasFocus());
        // Escape closes the editor without committing and returns focus to the table.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(QApplication::focusWidget(), table);
        QTest::keyClick(table, Qt::Key_Down);
        table->clearFocus();
        QTRY_VERIFY(!table->hasFocus());
        // Either no selection model exists or it holds nothing.
        QVERIFY(!table->selectionModel() || !table->selectionModel()->hasSelection());
        // Counts pixels exactly equal to the palette's highlight colour; any highlighted cell
        // would add to the count.
        const QImage shot = table->viewport()->grab().toImage();
        const QColor accent = table->palette().color(QPalette::Highlight);
        int filled = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                filled += QColor(shot.pixel(x, y)) == accent;
        QCOMPARE(filled, 0);
    }

    // Cells walked to by Tab, and left by Tab, look as they did before: the grid selects
    // nothing, so no cell stays filled once the focus has gone.
    void cellsWalkedByKeyboardLookAsBefore()
    {
        JSONValue reply = sampleReply();
        reply.put(QStringLiteral("data.squares"),
                  json("{'12-305': false, '12-306': true, '0-305': true, '0-306': 0}"));
        Shown shown(reply);
        QVERIFY(QTest::qWaitForWindowActive(&shown.view));
        QTableView *table = shown.view.grid();
        // Focus starts on the 'everybody' widget so Tab reaches the grid the way a user would.
        QWidget *before = shown.view.findChild<QWidget *>(QStringLiteral("everybody"));
        before->setFocus(Qt::TabFocusReason);
        // Taken once the grid stands still: on a busy machine its rows may still be placed.
        const QImage untouched = steady([&] { return table->viewport()->grab().toImage(); });
        // Tabs until focus reaches the table or an editor inside it; the next check requires the
        // table itself.
        for (int step = 0; step < 40 && !table->isAncestorOf(QApplication::focusWidget()) &&
                           QApplication::focusWidget() != table;
             ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), table);
        int walked = 0;
        for (; walked < 40 && QApplication::focusWidget() == table; ++walked)
            QTest::keyClick(table, Qt::Key_Tab);
        // At least two presses means Tab moved inside the grid before leaving it.
        QVERIFY(walked > 1);
        QVERIFY(!table->hasFocus());
        // The viewport must match the untouched image pixel for pixel.
        QCOMPARE(table->viewport()->grab().toImage(), untouched);
        QVERIFY(!table->selectionModel()->hasSelection());
    }

    void tourPickerReadsTheStateAsText()
    {
        StoreSetup setup;
        // The sample state's tour 7 selects Autumn; the combo holds one entry besides the two
        // tours, at index 0.
        setup.tours = {json("{'id': 3, 'name': 'Spring'}"), json("{'id': 7, 'name': 'Autumn'}")};
        Shown shown(sampleReply(), setup);
        auto *picker = shown.view.findChild<BoundComboBox *>(QStringLiteral("tourPicker"));
        QCOMPARE(picker->count(), 3);
        QCOMPARE(picker->currentText(), QStringLiteral("Autumn"));
        // Emitting activated as a user pick would; index 0 stores an empty string as the tour.
        picker->activated(0);
        QCOMPARE(shown.view.model()->state().at(QStringLiteral("tour")), JSONValue(QString()));
    }

    void buttonsSendTheirActions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("args");
        // applyFilters sends no action key at all, only empty args.
        QTest::newRow("apply") << "applyFilters" << "" << "[]";
        QTest::newRow("all dates") << "allDates" << "pickAll" << "[true]";
        QTest::newRow("shows") << "showsOnly" << "pickShows" << "[]";
        QTest::newRow("fill") << "fillDayRates" << "fillDayRates" << "[]";
        QTest::newRow("discard") << "discard" << "discard" << "[]";
        QTest::newRow("check") << "markChecked" << "check" << "[]";
    }
    void buttonsSendTheirActions()
    {
        QFETCH(QString, button);
        QFETCH(QString, action);
        QFETCH(QString, args);
        Shown shown(sampleReply());
        named(shown.view, button)->click();
        QTRY_COMPARE(shown.s.transport->count("POST", payPath), 2);
        const JSONValue body = shown.s.transport->last().json();
        // The action key is present only when the row names one.
        QCOMPARE(body.contains(QStringLiteral("action")), !action.isEmpty());
        if (!action.isEmpty())
            QCOMPARE(body[QStringLiteral("action")], JSONValue(action));
        QCOMPARE(body[QStringLiteral("args")], json(args.toUtf8().constData()));
    }

    void dateMenuTogglesTheChoicesId()
    {
        Shown shown(sampleReply());
        const QList<QAction *> items = shown.view.datesMenu()->actions();
        // One entry per choice; the picked one is labelled as choiceLabel does, with a check mark
        // and the event's name.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0)->text(), QStringLiteral("✓ Oslo"));
        items.at(1)->trigger();
        QTRY_COMPARE(shown.s.transport->count("POST", payPath), 2);
        const JSONValue body = shown.s.transport->last().json();
        QCOMPARE(body[QStringLiteral("action")], JSONValue(QStringLiteral("toggleDate")));
        // The args carry the toggled choice's id.
        QCOMPARE(body[QStringLiteral("args")], json("[306]"));
    }

    // One grid: the dates and, last, Total, side by side with no column over another; a bar
    // shows only in a direction with something beyond the edge.
    void dateColumnsStayEqualWhenTheDatesChange()
    {
        SignedInStore s;
        // Scripted for one request only: with no dates the grid has just the person column and
        // Total, so column 1 is Total.
        s.transport->once("POST", payPath,
                          ScriptedTransport::json(json("{'state': {}, 'data': {'dates': []}}")));
        PaySheetView view(s.store.get());
        view.resize(1100, 700);
        view.show();
        QTRY_VERIFY(view.model()->loaded());
        QCOMPARE(view.findChildren<QTableView *>().size(), 1);
        QTableView *table = view.grid();
        const int totalWidth = table->columnWidth(1); // Total, while there are no dates
        QVERIFY(totalWidth > 0);

        // The next reply is queued before the click that requests it.
        s.transport->once("POST", payPath, ScriptedTransport::json(sampleReply()));
        named(view, QStringLiteral("allDates"))->click();
        QTRY_COMPARE(view.gridModel()->columnCount(), 4);
        // The two date columns share one width wider than Total, and Total keeps the width it had
        // alone.
        QCOMPARE(table->columnWidth(1), table->columnWidth(2));
        QVERIFY(table->columnWidth(1) > totalWidth);
        QCOMPARE(table->columnWidth(3), totalWidth);
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        QVERIFY(!table->verticalScrollBar()->isVisible());

        // Dates wider than the window scroll sideways, Total with them at the far end.
        JSONValue many = sampleReply();
        // Twelve dates with ids 400 to 411 give 14 columns: person, twelve dates, Total.
        JSONValue::Array dates;
        for (int id = 400; id < 412; ++id)
            dates.append(JSONValue(JSONValue::Object{
                {QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("Show")}}));
        many.put(QStringLiteral("data.dates"), JSONValue(dates));
        s.transport->once("POST", payPath, ScriptedTransport::json(many));
        named(view, QStringLiteral("allDates"))->click();
        QTRY_COMPARE(view.gridModel()->columnCount(), 14);
        QTRY_VERIFY(table->horizontalScrollBar()->isVisible());
        QVERIFY(!table->verticalScrollBar()->isVisible());
        QCOMPARE(view.findChildren<QTableView *>().size(), 1);
        // Every column is shown and starts exactly where the previous one ends, so none overlaps
        // or leaves a gap.
        for (int column = 0; column < 14; ++column) {
            QVERIFY(!table->isColumnHidden(column));
            if (column > 0)
                QCOMPARE(table->columnViewportPosition(column),
                         table->columnViewportPosition(column - 1) +
                             table->columnWidth(column - 1));
        }
        QCOMPARE(table->columnWidth(13), totalWidth);
        // Scrolled fully right, Total's right edge meets the viewport's right edge.
        table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
        QCOMPARE(table->columnViewportPosition(13) + table->columnWidth(13),
                 table->viewport()->width());
        // The dates menu button keeps its whole title.
        auto *choose = named(view, QStringLiteral("chooseDates"));
        // The button is at least as wide as its size hint, so its title is not cut.
        QVERIFY(choose->width() >= choose->sizeHint().width());
    }

    void saveAndEmptyNoticeFollowBusy()
    {
        SignedInStore s;
        s.transport->once("POST", payPath,
                          ScriptedTransport::json(json("{'state': {}, 'data': {'dates': []}}")));
        PaySheetView view(s.store.get());
        view.show();
        QTRY_VERIFY(view.model()->loaded());
        // With no dates the empty notice asks the user to choose some.
        QVERIFY(view.emptyNotice()->isVisibleTo(&view));
        QCOMPARE(view.emptyNotice()->title(), QStringLiteral("Choose dates"));

        // held() keeps this reply back until releaseAll, so the view stays busy meanwhile.
        s.transport->once("POST", payPath,
                          ScriptedTransport::json(json("{'state': {}, 'data': {'dates': []}}")).held());
        named(view, QStringLiteral("fillDayRates"))->click();
        // Waits until the fillDayRates request is actually being held.
        QVERIFY(s.transport->waitForHeld(1));
        auto *save = named(view, QStringLiteral("savePay"));
        // While busy, save is disabled, discard stays enabled and the empty notice hides.
        QVERIFY(!save->isEnabled());
        QVERIFY(named(view, QStringLiteral("discard"))->isEnabled());
        QVERIFY(!view.emptyNotice()->isVisibleTo(&view));
        // A press while busy sends nothing.
        named(view, QStringLiteral("discard"))->click();
        s.transport->releaseAll();
        QTRY_VERIFY(save->isEnabled());
        // Still two POSTs, the load and fillDayRates: the discard press while busy sent nothing.
        QCOMPARE(s.transport->count("POST", payPath), 2);
        // The released reply again has no dates, so the notice returns.
        QVERIFY(view.emptyNotice()->isVisibleTo(&view));
    }
};

// Returns a new heap-allocated test object; the caller takes ownership, since nothing here deletes
// it.
QObject *makePaySheetTest()
{
    return new PaySheetTest;
}

#include "test_PaySheet.moc"
