/*
 * Tests the tour calendar: the 42-day grid a month is laid out on, the index that files events
 * under the date written in their start, and the view's day list, keyboard and mouse navigation,
 * faded days of other months, side-pane contrast and the calendar-feed link. Most tests build a
 * SignedInStore with a few events, put a TourCalendarView over it and read the result back through
 * the view's accessors, the grid's geometry, a screen grab or the store. Feed requests go through
 * the store's scripted transport, one reply queued per click. The class registers itself at the
 * end, so the runner in main picks it up.
 */
#include "PlanningTests.h"

#include "planning/views/TourCalendarView.h"
#include "ui/TextColors.h"
#include "workflow/SignedInStore.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QListView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

using PlanningTests::obj;

namespace {
// Builds an event record named "Show <id>" with the given zone, Europe/Berlin by default.
JSONValue eventAt(int id, const JSONValue &start,
                  const QString &zone = QStringLiteral("Europe/Berlin"))
{
    JSONValue::Object fields{{"id", id},
                             {"name", QStringLiteral("Show %1").arg(id)},
                             {"type", "event"},
                             {"timezone", zone}};
    // A null start leaves the key out entirely, while an empty string is kept, so events 2 and 3
    // of the written-date test cover both cases.
    if (!start.isNull())
        fields.insert(QStringLiteral("event_start"), start);
    return obj(fields);
}

// The rows the side panel lists (none while the list is hidden).
int listedRows(TourCalendarView &view)
{
    // isVisibleTo asks about the list relative to the view, so the count also works in tests that
    // never show the window.
    return view.dayList()->isVisibleTo(&view) ? view.dayEvents()->rowCount() : 0;
}
// Shows the calendar on `day`'s month with `day` chosen and the keys on its grid.
void showWithFocusOn(TourCalendarView &view, const QDate &day)
{
    // Large enough that the grid fits without scrolling before a test narrows it.
    view.resize(1200, 800);
    view.show();
    const QDate now = QDate::currentDate();
    // The move takes a count of months from today's month: with today in January 2026 and a day in
    // May 2031 it is 5 * 12 + 4 = 64.
    view.move((day.year() - now.year()) * 12 + (day.month() - now.month()));
    view.select(day);
    // Key clicks in the callers go to the grid, so it must hold focus.
    view.grid()->setFocus();
}
} // namespace

class CalendarTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a day inside a month, the week's first weekday (1 Monday to 7 Sunday) and the
    // cell the grid must start on.
    void days_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("firstWeekday");
        QTest::addColumn<QDate>("firstCell");
        // 1 March 2025 is a Saturday; 1 June 2025 a Sunday; 1 Feb 2026 a Sunday; 1 Feb 2021 a
        // Monday (a 28-day month filling exactly four rows).
        QTest::newRow("mid-week start") << QDate(2025, 3, 17) << 1 << QDate(2025, 2, 24);
        // June 2025 starts on a Sunday, the last day of a Monday week, so the grid starts six days
        // earlier, on 26 May.
        QTest::newRow("Sunday under Monday weeks") << QDate(2025, 6, 30) << 1 << QDate(2025, 5, 26);
        QTest::newRow("starts on first weekday") << QDate(2026, 2, 10) << 7 << QDate(2026, 2, 1);
        QTest::newRow("short February") << QDate(2021, 2, 28) << 1 << QDate(2021, 2, 1);
        QTest::newRow("Saturday weeks") << QDate(2025, 3, 1) << 6 << QDate(2025, 3, 1);
    }
    void days()
    {
        QFETCH(QDate, month);
        QFETCH(int, firstWeekday);
        QFETCH(QDate, firstCell);
        // The grid is always six weeks, whatever the month, so a short month is padded with days
        // of the next.
        const QList<QDate> days = TourCalendar::days(month, Qt::DayOfWeek(firstWeekday));
        QCOMPARE(days.size(), 42);
        QCOMPARE(days.first(), firstCell);
        // The first cell is on the requested weekday, and the loop then proves the 42 days are
        // consecutive.
        QCOMPARE(days.first().dayOfWeek(), firstWeekday);
        for (int i = 1; i < days.size(); ++i)
            QCOMPARE(days.at(i), days.at(i - 1).addDays(1));
        const QDate first(month.year(), month.month(), 1);
        QVERIFY(days.contains(first));
        // The month's last day, e.g. 1 March 2021 minus one day gives 28 February.
        QVERIFY(days.contains(first.addMonths(1).addDays(-1)));
    }

    void eventsAreListedOnTheirWrittenDate()
    {
        // Six ways a start can be written: a late evening in a far western zone, missing, empty, a
        // bare ISO date, a day-first date and a number.
        const CalendarIndex index({
            TolvanRecord(eventAt(1, "2025-03-14 23:30:00", "Pacific/Pago_Pago").objectValue()),
            TolvanRecord(eventAt(2, JSONValue()).objectValue()),
            TolvanRecord(eventAt(3, "").objectValue()),
            TolvanRecord(eventAt(4, "2025-03-14").objectValue()),
            TolvanRecord(eventAt(5, "14/03/2025 10:00").objectValue()),
            TolvanRecord(eventAt(6, 20250314).objectValue()),
        });
        QList<qint64> ids;
        for (const TolvanRecord &record : index.events(QDate(2025, 3, 14)))
            ids << record.id();
        // Only event 1 and event 4 are listed on 14 March. Event 1 stays there although 23:30 in
        // Pago Pago is already 15 March in most zones, the test zone set in main included. Event 4
        // is there with no time at all.
        QCOMPARE(ids, (QList<qint64>{1, 4}));
        QVERIFY(index.events(QDate(2025, 3, 15)).isEmpty());
        // Neither neighbouring day picks up event 1 through a zone shift.
        QVERIFY(index.events(QDate(2025, 3, 13)).isEmpty());
    }

    void cellShowsThreeNamesPanelListsAll()
    {
        SignedInStore::Setup setup;
        for (int i = 1; i <= 5; ++i)
            setup.events << eventAt(i, QStringLiteral("2031-05-09 0%1:00:00").arg(i));
        SignedInStore signedIn(setup);
        TourCalendarView view(signedIn.store.get());
        // The tester checks the day list model stays consistent through the store change below.
        QAbstractItemModelTester tester(view.dayEvents(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(view.events(QDate(2031, 5, 9)).size(), 5);
        view.select(QDate(2031, 5, 9));
        QCOMPARE(listedRows(view), 5);
        QCOMPARE(view.dayEvents()->index(4, 0).data().toString(), QStringLiteral("Show 5"));
        QVERIFY(!view.findChild<QLabel *>(QStringLiteral("noEvents"))->isVisibleTo(&view));
        // A cell's names are the first three by start time.
        QCOMPARE(CalendarIndex(signedIn.store->events()).names(QDate(2031, 5, 9), 3),
                 (QStringList{"Show 1", "Show 2", "Show 3"}));

        // The index follows the store.
        signedIn.store->setEvents({});
        QVERIFY(view.events(QDate(2031, 5, 9)).isEmpty());
        QCOMPARE(listedRows(view), 0);
        // With no events for the chosen day the list hides and the "noEvents" label takes its
        // place.
        QVERIFY(view.findChild<QLabel *>(QStringLiteral("noEvents"))->isVisibleTo(&view));
    }

    // Every day cell keeps room for its number and three names at any window height: a month
    // taller than the screen scrolls, and a day walked to by the keys comes into sight.
    void cellsKeepThreeNamesAndTheMonthScrolls_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("scrolls");
        // 470 px is too short for six rows of at least 78 px each, so the month must scroll; 780
        // px fits them.
        QTest::newRow("short") << QSize(760, 470) << true;
        QTest::newRow("tall") << QSize(1000, 780) << false;
    }
    void cellsKeepThreeNamesAndTheMonthScrolls()
    {
        QFETCH(QSize, size);
        QFETCH(bool, scrolls);
        SignedInStore::Setup setup;
        for (int i = 1; i <= 5; ++i)
            setup.events << eventAt(i, QStringLiteral("2031-05-09 0%1:00:00").arg(i));
        SignedInStore signedIn(setup);
        TourCalendarView view(signedIn.store.get());
        showWithFocusOn(view, QDate(2031, 5, 9));
        view.resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The window system may apply the resize later, so the size is polled.
        QTRY_COMPARE(view.size(), size);
        TourCalendarGrid *grid = view.grid();
        const int busy = int(grid->days().indexOf(QDate(2031, 5, 9)));
        QVERIFY(busy >= 0);
        // Five events on the day, but the cell shows three names.
        QTRY_COMPARE(grid->namesShown(busy), 3);
        for (int i = 0; i < 42; ++i)
            QVERIFY2(grid->cellRect(i).height() >= 78, qPrintable(QString::number(i)));
        QScrollBar *bar = view.monthScroll()->verticalScrollBar();
        // The scroll bar has a range only when the month is taller than the visible area.
        QCOMPARE(bar->maximum() > 0, scrolls);
        QCOMPARE(bar->value(), 0);

        // To the month's last day by keys, in the grid's fifth week: it is in sight.
        QTest::keyClick(grid, Qt::Key_End);
        // End goes to the month's last day, which lies in the fifth row or later (index 28 or
        // more).
        QCOMPARE(view.selected(), QDate(2031, 5, 31));
        const int last = int(grid->days().indexOf(view.selected()));
        QVERIFY(last >= 28);
        const QRect cell = grid->cellRect(last);
        // The cell's rectangle in the scroll area's viewport coordinates; the whole cell must lie
        // inside the viewport, not just part of it.
        const QRect shown(grid->mapTo(view.monthScroll()->viewport(), cell.topLeft()), cell.size());
        QVERIFY2(view.monthScroll()->viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("cell at %1, scrolled to %2").arg(shown.y()).arg(bar->value())));
    }

    void navigationKeepsSelection()
    {
        SignedInStore::Setup setup;
        setup.events << eventAt(9, "2031-06-02 20:00:00");
        SignedInStore signedIn(setup);
        TourCalendarView view(signedIn.store.get());
        view.resize(1200, 800);
        view.show();
        const QDate now = QDate::currentDate();
        // Counts months from today's month to May 2031, as showWithFocusOn does.
        view.move((2031 - now.year()) * 12 + (5 - now.month()));
        QCOMPARE(view.month().month(), 5);
        view.select(QDate(2031, 5, 20));
        view.move(1);
        // A month forward and back again leaves the chosen day where it was.
        view.move(-1);
        QCOMPARE(view.month().month(), 5);
        QCOMPARE(view.selected(), QDate(2031, 5, 20));

        // A faded cell of the next month selects its day and keeps the month.
        const int cell = int(view.days().indexOf(QDate(2031, 6, 2)));
        QVERIFY(cell >= 0);
        // A click on a trailing cell of June chooses that day without turning the grid to June.
        QTest::mouseClick(view.grid(), Qt::LeftButton, {}, view.grid()->cellRect(cell).center());
        QCOMPARE(view.selected(), QDate(2031, 6, 2));
        QCOMPARE(view.month().month(), 5);

        // Its event opens in Events.
        QCOMPARE(listedRows(view), 1);
        QListView *list = view.dayList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(view.dayEvents()->index(0, 0)).center());
        // Clicking the listed row focuses event 9 in the store and switches it to the events
        // section.
        QCOMPARE(signedIn.store->focusedEventID(), std::optional<qint64>(9));
        QCOMPARE(signedIn.store->section(), OploSection(OploSection::events));

        view.findChild<QPushButton *>(QStringLiteral("today"))->click();
        const QDate today = QDate::currentDate();
        QCOMPARE(view.selected(), today);
        // month() compares equal to today itself, so it carries the chosen day and not only the
        // month.
        QCOMPARE(view.month(), today);
    }

    void arrowsTakeTheMonthAlong_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QDate>("to");
        // Left and Right step one day; Up and Down step a week (7 days), so 28 May down is 4 June.
        QTest::newRow("right past the month's end")
            << QDate(2031, 5, 31) << int(Qt::Key_Right) << QDate(2031, 6, 1);
        QTest::newRow("left before the 1st")
            << QDate(2031, 5, 1) << int(Qt::Key_Left) << QDate(2031, 4, 30);
        QTest::newRow("down into next month")
            << QDate(2031, 5, 28) << int(Qt::Key_Down) << QDate(2031, 6, 4);
        // Up from 3 January crosses the year as well as the month.
        QTest::newRow("up into last year")
            << QDate(2031, 1, 3) << int(Qt::Key_Up) << QDate(2030, 12, 27);
        QTest::newRow("within the month")
            << QDate(2031, 5, 10) << int(Qt::Key_Down) << QDate(2031, 5, 17);
    }
    void arrowsTakeTheMonthAlong()
    {
        QFETCH(QDate, from);
        QFETCH(int, key);
        QFETCH(QDate, to);
        SignedInStore signedIn;
        TourCalendarView view(signedIn.store.get());
        showWithFocusOn(view, from);
        QTest::keyClick(view.grid(), Qt::Key(key));
        QCOMPARE(view.selected(), to);
        QCOMPARE(view.month().year(), to.year());
        QCOMPARE(view.month().month(), to.month());
        QVERIFY(view.grid()->days().contains(to));
        // And back again.
        const int back = key == Qt::Key_Right  ? Qt::Key_Left
                         : key == Qt::Key_Left ? Qt::Key_Right
                         : key == Qt::Key_Down ? Qt::Key_Up
                                               : Qt::Key_Down;
        QTest::keyClick(view.grid(), Qt::Key(back));
        QCOMPARE(view.selected(), from);
        // Stepping back returns both the chosen day and the month.
        QCOMPARE(view.month().month(), from.month());
    }

    // Home and End go to the month's first and last day; Page Up and Page Down turn the month
    // as its buttons do (the chosen day stays); Return and Space press the chosen day.
    void gridKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QDate>("selected");
        QTest::addColumn<int>("month");
        const QDate from(2031, 5, 14);
        QTest::newRow("Home") << int(Qt::Key_Home) << QDate(2031, 5, 1) << 5;
        QTest::newRow("End") << int(Qt::Key_End) << QDate(2031, 5, 31) << 5;
        // The Page keys turn the month while the chosen day stays 14 May.
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << from << 6;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << from << 4;
        QTest::newRow("Return") << int(Qt::Key_Return) << from << 5;
        QTest::newRow("Space") << int(Qt::Key_Space) << from << 5;
    }
    void gridKeys()
    {
        QFETCH(int, key);
        QFETCH(QDate, selected);
        QFETCH(int, month);
        SignedInStore signedIn;
        TourCalendarView view(signedIn.store.get());
        const QDate from(2031, 5, 14);
        showWithFocusOn(view, from);
        QSignalSpy pressed(view.grid(), &TourCalendarGrid::dayPressed);
        // The event is sent directly so its accepted flag can be read afterwards.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view.grid(), &press);
        // The grid accepts every key in the table, so none reaches a parent widget.
        QVERIFY(press.isAccepted());
        QCOMPARE(view.selected(), selected);
        QCOMPARE(view.month().month(), month);
        const bool presses = key == Qt::Key_Return || key == Qt::Key_Space;
        // Only Return and Space emit dayPressed, once, carrying the chosen day.
        QCOMPARE(pressed.size(), presses ? 1 : 0);
        if (presses)
            QCOMPARE(pressed.first().first().toDate(), from);
    }

    // A day of the months around is its cell drawn at 40 % opacity, the day's number and its
    // events' names with it, in light and dark palettes.
    void daysOutsideTheMonthAreFaint_data()
    {
        QTest::addColumn<QPalette>("base");
        // The style's standard palette stands for light; the dark one is built by hand.
        QTest::newRow("light") << QApplication::style()->standardPalette();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(45, 45, 45));
        dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::Text, QColor(240, 240, 240));
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        QTest::newRow("dark") << dark;
    }
    void daysOutsideTheMonthAreFaint()
    {
        QFETCH(QPalette, base);
        TourCalendarGrid grid;
        // The grid is drawn in the program palette derived from each base.
        grid.setPalette(TextColors::programPalette(base));
        grid.resize(700, 600);
        // From Sunday 27 April: three days of April, then May 2031. The same event on an April
        // day and on a May day with a number of as many digits.
        QList<QDate> days;
        for (int i = 0; i < 42; ++i)
            days << QDate(2031, 4, 27).addDays(i);
        JSONValue::Object fields{{"name", "Load In"}, {"timezone", "Europe/Berlin"}};
        // Same name on both events and two-digit day numbers (28 and 18), so both cells hold about
        // as much ink.
        fields.insert(QStringLiteral("id"), 1);
        fields.insert(QStringLiteral("event_start"), QStringLiteral("2031-04-28 10:00:00"));
        const TolvanRecord outsideEvent(fields);
        fields.insert(QStringLiteral("id"), 2);
        fields.insert(QStringLiteral("event_start"), QStringLiteral("2031-05-18 10:00:00"));
        const TolvanRecord insideEvent(fields);
        const CalendarIndex index({outsideEvent, insideEvent});
        // Month 5 is the one drawn at full strength; April days fall outside it.
        grid.setContent(days, 5, &index, QDate(2031, 5, 14), QDate(2031, 1, 1));
        const QImage shot = grid.grab().toImage();
        const QColor window = grid.palette().color(QPalette::Window);
        // How far the cell's ink in `band` (top and bottom from the cell's top) reaches from
        // the page, at its strongest pixel.
        const auto reach = [&](int i, int top, int bottom) {
            const QRect cell = grid.cellRect(i);
            int best = 0;
            for (int y = cell.top() + top; y < cell.top() + bottom; ++y)
                for (int x = cell.left() + 4; x < cell.right() - 4; ++x) {
                    const QColor pixel = shot.pixelColor(x, y);
                    best = std::max({best, std::abs(pixel.red() - window.red()),
                                     std::abs(pixel.green() - window.green()),
                                     std::abs(pixel.blue() - window.blue())});
                }
            return best;
        };
        const int outside = int(days.indexOf(QDate(2031, 4, 28)));
        const int inside = int(days.indexOf(QDate(2031, 5, 18)));
        for (const auto &[what, top, bottom] :
             {std::tuple{"number", 4, 28}, std::tuple{"name", 30, 60}}) {
            // Faint ink over full ink, e.g. 80 over 200 gives 0.4, which falls within the 0.33 to
            // 0.47 range allowed.
            const double share = double(reach(outside, top, bottom)) / reach(inside, top, bottom);
            QVERIFY2(share > 0.33 && share < 0.47,
                     qPrintable(QStringLiteral("%1 at %2").arg(QLatin1String(what)).arg(share)));
        }
    }

    // The side pane's second lines (place, kind and time) read on what is really behind them:
    // the list paints no page of its own, so that is the pane's window colour.
    void dayListSecondLinesRead_data() { daysOutsideTheMonthAreFaint_data(); }
    // The same light and dark palettes as the faint-days test.
    void dayListSecondLinesRead()
    {
        QFETCH(QPalette, base);
        SignedInStore::Setup setup;
        // No name: every stroke right of the date badge belongs to the second lines.
        setup.events << obj({{"id", 1},
                             {"name", ""},
                             {"type", "event"},
                             {"location", "Hall Illinois, Lillehammer"},
                             {"timezone", "Europe/Berlin"},
                             {"event_start", "2031-05-09 11:00:00"}});
        SignedInStore signedIn(setup);
        TourCalendarView view(signedIn.store.get());
        view.setPalette(TextColors::programPalette(base));
        showWithFocusOn(view, QDate(2031, 5, 9));
        // The grab needs a painted window, so exposure is awaited first.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(listedRows(view), 1);
        QListView *list = view.dayList();
        const QRect row = list->visualRect(view.dayEvents()->index(0, 0));
        QVERIFY(!row.isEmpty());
        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint origin = list->viewport()->mapTo(&view, row.topLeft());
        // A pixel 3 px below the row's top and midway across it is taken as the colour behind the
        // text.
        const QColor behind = shot.pixelColor(origin + QPoint(row.width() / 2, 3));
        // Past the badge (10 px padding, 48 px badge, 18 px gap), to the row's inner edge.
        const QRect texts(origin + QPoint(10 + 48 + 9, 1),
                          origin + QPoint(row.width() - 11, row.height() - 2));
        // Contrast ratios start at 1:1, the value for identical colours.
        double best = 1;
        for (int y = texts.top(); y <= texts.bottom(); ++y)
            for (int x = texts.left(); x <= texts.right(); ++x)
                best = std::max(best, TextColors::contrast(shot.pixelColor(x, y), behind));
        QVERIFY2(best >= TextColors::minimumContrast,
                 qPrintable(QStringLiteral("%1:1 on %2").arg(best, 0, 'f', 2).arg(behind.name())));
    }

    void keyboardOpensAnEvent()
    {
        SignedInStore::Setup setup;
        // Two events on one day, at 10:00 and 12:00, so row 0 is event 3 and row 1 is event 4.
        setup.events << eventAt(3, "2031-05-09 10:00:00") << eventAt(4, "2031-05-09 12:00:00");
        SignedInStore signedIn(setup);
        TourCalendarView view(signedIn.store.get());
        view.resize(1200, 800);
        view.show();
        view.select(QDate(2031, 5, 9));
        QListView *list = view.dayList();
        list->setFocus();
        list->setCurrentIndex(view.dayEvents()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Down);
        // Down moves to event 4 and Return opens it, the same as a click does.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(signedIn.store->focusedEventID(), std::optional<qint64>(4));
        QCOMPARE(signedIn.store->section(), OploSection(OploSection::events));
    }

    void subscriptionLink()
    {
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        TourCalendarView view(signedIn.store.get());
        auto *link = view.findChild<QLabel *>(QStringLiteral("feedLink"));
        auto *button = view.findChild<QPushButton *>(QStringLiteral("calendarSubscription"));

        // Queues one reply for the next GET to calendar-feed.
        transport.once("GET", "calendar-feed",
                       ScriptedTransport::json(obj({{"url", "webcal://x.test/crew.ics"}})));
        button->click();
        // The fetch finishes asynchronously, so the test polls until the view holds a feed.
        QVERIFY(QTest::qWaitFor([&] { return view.feed().has_value(); }));
        QCOMPARE(link->text(), QStringLiteral("webcal://x.test/crew.ics"));
        QVERIFY(link->isVisibleTo(&view));
        // The request carries the X-Tolvan-Team header with value 3.
        QCOMPARE(transport.last().header("X-Tolvan-Team"), QByteArray("3"));

        // A failure keeps the link and goes to the store's alert.
        transport.once("GET", "calendar-feed",
                       ScriptedTransport::json("{\"message\":\"Feeds are off.\"}", 422));
        button->click();
        QVERIFY(QTest::qWaitFor([&] { return signedIn.store->alert().has_value(); }));
        QCOMPARE(*signedIn.store->alert(), QStringLiteral("Feeds are off."));
        // After the failure the earlier link stays.
        QCOMPARE(view.feed(), std::optional<QString>(QStringLiteral("webcal://x.test/crew.ics")));

        // A reply without a link hides it.
        transport.once("GET", "calendar-feed", ScriptedTransport::json(obj({{"other", 1}})));
        button->click();
        // A reply with no "url" key clears the feed and hides the label.
        QVERIFY(QTest::qWaitFor([&] { return !view.feed().has_value(); }));
        QVERIFY(!link->isVisibleTo(&view));
    }

    void previewShowsSampleEvents()
    {
        // A preview store with its sample workspace, built without a scripted transport.
        auto store = PlanningTests::previewStore();
        TourCalendarView view(store.get());
        const TolvanRecord first = store->events().first();
        // The date is the first ten characters of the start, read as an ISO date.
        const QDate day = QDate::fromString(first.text("event_start").left(10), Qt::ISODate);
        QCOMPARE(view.events(day).size(), 1);
        // In preview the feed request needs no queued reply to produce a link.
        view.findChild<QPushButton *>(QStringLiteral("calendarSubscription"))->click();
        QVERIFY(QTest::qWaitFor([&] { return view.feed().has_value(); }));
    }
};

// Registers the class so main's loop runs it, or runs it alone when "CalendarTest" is given as the
// first argument.
PLANNING_TEST(CalendarTest);

#include "test_Calendar.moc"
