#include "../app/AppFixture.h"

#include "app/DetailPane.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SectionRouter.h"
#include "app/Sidebar.h"
#include "app/SignInView.h"
#include "catalog/ResourceCatalog.h"
#include "forms/views/FormFieldRow.h"
#include "forms/views/RecordEditor.h"
#include "mastertour/views/MasterTourView.h"
#include "forms/views/ResourceFormView.h"
#include "planning/views/TourCalendarView.h"
#include "planning/views/TourMapView.h"
#include "money/views/SignatureSheet.h"
#include "records/RecordFilterModel.h"
#include "records/views/ResourceWorkspaceView.h"
#include "ui/ConfirmationDialog.h"
#include "ui/FocusRing.h"
#include "ui/LaterFrames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace {

struct Window {
    std::unique_ptr<AppFixture> fixture = AppFixture::preview();
    MainWindow window{fixture->store.get()};

    bool open()
    {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (window.content()->screen() != ContentView::Screen::workspace &&
               waited.elapsed() < 5000)
            QTest::qWait(20);
        return window.content()->screen() == ContentView::Screen::workspace;
    }

    SidebarView *sidebar() const { return window.content()->sidebar(); }
    DetailPane *pane() const { return window.content()->detailPane(); }
    QWidget *screen() const
    {
        return pane()->destination() ? pane()->destination()->content() : nullptr;
    }

    // Opens `section` and waits until its screen is built and its first loads answered.
    bool go(OploSection section)
    {
        fixture->store->setSection(section);
        QElapsedTimer waited;
        waited.start();
        // Built, its loads answered, and what it puts off until it shows (a load in preview)
        // done: on a busy machine that may take far longer than usual.
        const auto settled = [&] {
            return pane()->destination() && pane()->destination()->section() == section &&
                   !fixture->store->isLoading() && !LaterFrames::anyPending();
        };
        while (!settled() && waited.elapsed() < 5000)
            QTest::qWait(20);
        QCoreApplication::processEvents();
        return pane()->destination() && pane()->destination()->section() == section;
    }
};

QString path(const QWidget *widget)
{
    QStringList steps;
    for (const QWidget *up = widget; up; up = up->parentWidget())
        steps.prepend(QString::fromLatin1(up->metaObject()->className()) + u'#' + up->objectName());
    return steps.join(QStringLiteral(" > "));
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

bool inside(const QWidget *widget, const QWidget *root)
{
    return widget && root && (widget == root || root->isAncestorOf(widget));
}

QString describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += u'#' + widget->objectName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text += QStringLiteral(" \"") + button->text() + u'"';
    if (!widget->accessibleName().isEmpty())
        text += QStringLiteral(" [") + widget->accessibleName() + u']';
    return text;
}

// Where a control stands on its page: inside the outermost scroll area's page when it is in
// one (scrolling to it moves it in the window), else in the window.
struct Place {
    const QWidget *page = nullptr;
    QRect rect;
};

Place placeOf(const QWidget *widget)
{
    const QWidget *page = widget->window();
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (const auto *area = qobject_cast<const QScrollArea *>(up); area && area->widget())
            page = area->widget();
    return {page, QRect(widget->mapTo(page, QPoint(0, 0)), widget->size())};
}

QString stepKey(const QWidget *widget)
{
    return QString::number(reinterpret_cast<quintptr>(widget));
}

QString describeAll(const QList<const QWidget *> &widgets)
{
    QStringList names;
    for (const QWidget *widget : widgets)
        names << describe(widget);
    return names.join(QStringLiteral(", "));
}

// The windows on show besides menus and tooltips.
QList<QWidget *> shownWindows()
{
    QList<QWidget *> windows;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && !qobject_cast<QMenu *>(top) && top->windowType() != Qt::ToolTip &&
            top->windowType() != Qt::Popup)
            windows << top;
    return windows;
}

// The next control of `screen` that opens a sheet or dialog and is not yet in `tried`: a
// button titled with "…", or a "…" item of a button's menu (marked on the button).
QWidget *nextOpener(QWidget *screen, const QStringList &tried)
{
    const auto opens = [](const QString &text) { return text.endsWith(u'…'); };
    if (!screen)
        return nullptr;
    for (QAbstractButton *button : screen->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || !button->isEnabled() || !(button->focusPolicy() & Qt::TabFocus))
            continue;
        button->setProperty("testMenuItem", QVariant());
        if (auto *tool = qobject_cast<QToolButton *>(button); tool && tool->menu()) {
            for (QAction *action : tool->menu()->actions()) {
                if (!action->isEnabled() || !action->isVisible() || action->isSeparator() ||
                    !opens(action->text()))
                    continue;
                button->setProperty("testMenuItem", QVariant::fromValue(action));
                if (!tried.contains(describe(button) + action->text()))
                    return button;
            }
            button->setProperty("testMenuItem", QVariant());
            continue;
        }
        if (opens(button->text()) && !tried.contains(describe(button)))
            return button;
    }
    return nullptr;
}

// The calendar section's month, holding the focus.
TourCalendarGrid *focusedMonth(Window &w)
{
    if (!w.open() || !w.go(OploSection::calendar))
        return nullptr;
    auto *grid = w.screen()->findChild<TourCalendarGrid *>();
    if (!grid)
        return nullptr;
    grid->setFocus(Qt::TabFocusReason);
    return QTest::qWaitFor([grid] { return focused() == grid; }, 5000) ? grid : nullptr;
}

// Whether the focus mark changes the pixels in `pixels` of `shot` (the window as it is): the
// step before may leave the same picture there when the page scrolled by one row.
bool markShows(QWidget *window, const QRect &pixels, const QImage &shot)
{
    QWidget *ring = window->findChild<QWidget *>(QStringLiteral("focusRing"));
    if (!ring || !ring->isVisible())
        return false;
    ring->hide();
    const QImage bare = window->grab().toImage();
    ring->show();
    return bare.copy(pixels) != shot.copy(pixels);
}

// One lap by Tab (or Shift+Tab) through a part of a window, from the control that has the
// focus until the focus comes home (back to where it started, or into `home`). Faults: the
// focus lost or out of the window, a control met twice in the lap (a trap), a step that
// changes no pixel in or around the control reached (no focus mark), and a step against the
// reading order.
struct Lap {
    QWidget *window;
    std::function<bool(const QWidget *)> inPart;
    std::function<bool(const QWidget *)> home; // empty: the lap ends back at its start
    QList<const QWidget *> order;

    void walk(bool forward, const QString &name, QStringList &faults)
    {
        QWidget *start = focused();
        QSet<QString> seen;
        QWidget *previous = start;
        Place previousPlace;
        QImage previousShot = window->grab().toImage();
        bool inScreen = false;
        bool ended = false;
        int stay = 0;
        for (int step = 0; step < 400; ++step) {
            QWidget *from = focused();
            if (!from) {
                faults << name + QStringLiteral(": no focus after ") + describe(previous);
                return;
            }
            QTest::keyClick(from, forward ? Qt::Key_Tab : Qt::Key_Backtab);
            QTest::qWait(1);
            QCoreApplication::processEvents();
            QWidget *now = focused();
            if (!now || now->window() != window) {
                faults << name + QStringLiteral(": the focus fell out after ") + describe(from);
                return;
            }
            const QImage shot = window->grab().toImage();
            const auto areaOf = [&](const QWidget *widget) {
                const QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
                return rect.adjusted(-4, -4, 4, 4) &
                       QRect(QPoint(0, 0), shot.size() / shot.devicePixelRatio());
            };
            if (now != from && inPart(now)) {
                const QRect area = areaOf(now);
                const qreal ratio = shot.devicePixelRatio();
                const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
                if (previousShot.copy(pixels) == shot.copy(pixels) &&
                    !markShows(window, pixels, shot))
                    faults << name + QStringLiteral(": no focus mark on ") + describe(now);
            }
            // A sheet's lap ends back at its start, or at the first control it reached when
            // its start takes no Tab (a message box's text).
            const bool round = now == start || (!order.isEmpty() && now == order.first());
            if (home ? home(now) && (inScreen || now == start) : round && step > 0) {
                ended = true;
                break;
            }
            if (inPart(now)) {
                inScreen = true;
                // A control may take a few Tabs itself (a grid's cells, the map's pins), but
                // once left it is not met again.
                const QString key = stepKey(now);
                if ((now != from && seen.contains(key)) || ++stay > 80) {
                    faults << name + QStringLiteral(": trapped at ") + describe(now);
                    return;
                }
                if (now != from) {
                    stay = 0;
                    order << now;
                }
                seen.insert(key);
                const Place place = placeOf(now);
                // Upwards only into a column to the right: above and in the same column, or
                // above and to the left, is back against the reading order (the other way
                // round for Shift+Tab).
                if (inPart(from) && now != from && place.page == previousPlace.page) {
                    const QRect later = forward ? place.rect : previousPlace.rect;
                    const QRect earlier = forward ? previousPlace.rect : place.rect;
                    if (later.bottom() < earlier.top() && later.left() < earlier.right())
                        faults << name + QStringLiteral(": ") + describe(now) +
                                      QStringLiteral(" after ") + describe(from) +
                                      (forward ? QStringLiteral(" (above it)")
                                               : QStringLiteral(" (below it)"));
                }
                previousPlace = place;
            }
            previous = now;
            previousShot = shot;
        }
        if (!ended)
            faults << name + QStringLiteral(": the lap never came round");
        if (!inScreen && home)
            faults << name + QStringLiteral(": Tab never reached the screen");
    }
};

} // namespace

// The keyboard alone, through the whole program in preview.
class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    // Acting in a screen leaves the focus in the screen: a Home event row opens Events, a
    // menu jump, a refresh.
    void focusStaysInTheScreen_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Space on a Home event row") << QStringLiteral("homeRow");
        QTest::newRow("View all events") << QStringLiteral("viewAll");
        QTest::newRow("Workspace menu jump") << QStringLiteral("menu");
        QTest::newRow("Refresh") << QStringLiteral("refresh");
    }
    void focusStaysInTheScreen()
    {
        QFETCH(QString, action);
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.go(OploSection::overview));
        QWidget *start = nullptr;
        if (action == u"homeRow") {
            const auto rows = w.screen()->findChildren<QAbstractButton *>();
            for (QAbstractButton *row : rows)
                if (row->objectName().startsWith(QStringLiteral("event:")) && !start)
                    start = row;
        } else if (action == u"viewAll") {
            start = w.screen()->findChild<QPushButton *>(QStringLiteral("viewAllEvents"));
        } else {
            start = w.screen()->findChild<QPushButton *>(QStringLiteral("viewAllEvents"));
        }
        QVERIFY(start);
        start->setFocus(Qt::TabFocusReason);
        QCOMPARE(focused(), start);
        if (action == u"homeRow")
            QTest::keyClick(start, Qt::Key_Space);
        else if (action == u"viewAll")
            QTest::keyClick(start, Qt::Key_Return);
        else if (action == u"menu")
            w.window.sectionAction(OploSection::tours)->trigger();
        else
            w.window.refreshAction()->trigger();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 1500) {
            QTest::qWait(50);
            QVERIFY2(!inside(focused(), w.sidebar()), qPrintable(describe(focused())));
        }
        QVERIFY2(inside(focused(), w.screen()), qPrintable(describe(focused())));
        QVERIFY(focused() != w.sidebar()->searchField());
    }

    // Choosing a section with the arrows keeps the focus in the sidebar, even for a screen
    // that wants it (the gear screen's scan field).
    void sidebarKeepsTheFocus()
    {
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.go(OploSection::overview));
        QTreeView *list = w.sidebar()->toolList();
        list->setFocus(Qt::OtherFocusReason);
        const OploSection gear = OploSection::gear;
        for (int step = 0; step < 20 && w.fixture->store->section() != gear; ++step) {
            QTest::keyClick(list, Qt::Key_Down);
            QTest::qWait(30);
        }
        QCOMPARE(w.fixture->store->section(), gear);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 1500) {
            QTest::qWait(50);
            QVERIFY2(focused() == list, qPrintable(path(focused())));
        }
        const OploSection before = w.fixture->store->section();
        QTest::keyClick(list, Qt::Key_Down);
        QTRY_VERIFY(w.fixture->store->section() != before);
        QTest::qWait(200);
        QVERIFY2(focused() == list,
                 qPrintable(describe(focused()) + u' ' +
                            focused()->parentWidget()->metaObject()->className()));
    }

    // An event opened from the Calendar or the Map by keyboard: in Events the focus is on its
    // row, where one more Return opens nothing new.
    void openingAnEventFocusesItsRow_data()
    {
        QTest::addColumn<bool>("fromMap");
        QTest::newRow("Calendar") << false;
        QTest::newRow("Map") << true;
    }
    void openingAnEventFocusesItsRow()
    {
        QFETCH(bool, fromMap);
        Window w;
        QVERIFY(w.open());
        qint64 opened = 0;
        if (fromMap) {
            QVERIFY(w.go(OploSection::map));
            auto *canvas = w.screen()->findChild<TourMapCanvas *>();
            QVERIFY(canvas);
            // The pins come after the map opens: a Tab before them rings nothing.
            QTRY_VERIFY(!canvas->pins().isEmpty());
            canvas->setFocus(Qt::TabFocusReason);
            if (canvas->focusedPin() < 0)
                QTest::keyClick(canvas, Qt::Key_Tab);
            QVERIFY(canvas->focusedPin() >= 0);
            opened = canvas->pins().at(canvas->focusedPin()).id;
            QTest::keyClick(canvas, Qt::Key_Return);
        } else {
            QVERIFY(w.go(OploSection::calendar));
            auto *calendar = qobject_cast<TourCalendarView *>(w.screen());
            if (!calendar)
                calendar = w.screen()->findChild<TourCalendarView *>();
            QVERIFY(calendar);
            QDate day;
            for (const TolvanRecord &event : w.fixture->store->events())
                if (!day.isValid())
                    day = QDate::fromString(event.text(QStringLiteral("event_start")).left(10),
                                            QStringLiteral("yyyy-MM-dd"));
            QVERIFY(day.isValid());
            calendar->select(day);
            opened = calendar->events(day).first().id();
            QListView *list = calendar->dayList();
            list->setFocus(Qt::TabFocusReason);
            list->setCurrentIndex(list->model()->index(0, 0));
            QTest::keyClick(list, Qt::Key_Return);
        }
        QTRY_COMPARE(w.fixture->store->section(), OploSection(OploSection::events));
        const auto onRow = [&] {
            auto *list = qobject_cast<QListView *>(focused());
            auto *rows = list ? qobject_cast<RecordFilterModel *>(list->model()) : nullptr;
            return rows && list->currentIndex().isValid() &&
                   rows->idAt(list->currentIndex().row()) == opened;
        };
        QVERIFY2(QTest::qWaitFor(onRow, 5000), qPrintable(describe(focused())));
        QTest::qWait(300);
        QVERIFY2(onRow(), qPrintable(describe(focused())));
    }

    // Tab through an event's details goes down the page as it reads: the fields, the "More
    // details" group, then the record's tools under it.
    void tabInAnEventsDetailsFollowsTheScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("980 x 660") << QSize(980, 660) << false;
        QTest::newRow("1440 x 900") << QSize(1440, 900) << false;
        QTest::newRow("after a refresh") << QSize(980, 660) << true;
    }
    void tabInAnEventsDetailsFollowsTheScreen()
    {
        QFETCH(QSize, size);
        Window w;
        w.window.resize(size);
        QVERIFY(w.open());
        QVERIFY(w.go(OploSection::events));
        auto *list = w.screen()->findChild<QListView *>(QStringLiteral("records"));
        QVERIFY(list && list->model()->rowCount() > 0);
        QWidget *more = nullptr;
        QWidget *save = nullptr;
        // The chosen record's details, once they show "More details" and the location's tool.
        const auto found = [&] {
            auto *details = w.screen()->findChild<QWidget *>(QStringLiteral("moreDetails"));
            more = details ? details->findChild<QToolButton *>() : nullptr;
            save = nullptr;
            for (auto *button :
                 w.screen()->findChildren<QPushButton *>(QStringLiteral("recordAction")))
                if (button->text() == u"Save Location as Venue" && button->isVisible())
                    save = button;
            return more && save && !LaterFrames::anyPending();
        };
        auto *workspace = qobject_cast<ResourceWorkspaceView *>(w.screen());
        if (!workspace)
            workspace = w.screen()->findChild<ResourceWorkspaceView *>();
        auto *rows = qobject_cast<RecordFilterModel *>(list->model());
        QVERIFY(workspace && rows);
        for (int row = 0; row < list->model()->rowCount() && !(more && save); ++row) {
            list->setCurrentIndex(list->model()->index(row, 0));
            list->selectionModel()->select(list->currentIndex(),
                                           QItemSelectionModel::ClearAndSelect);
            // This record's details, read and built; the last record's gone.
            QTRY_VERIFY(workspace->model()->selection() == rows->idAt(row) &&
                        workspace->model()->detailReady() && !LaterFrames::anyPending());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            found();
        }
        QVERIFY(more && save);
        QFETCH(bool, refreshed);
        if (refreshed) {
            QTest::mouseClick(more, Qt::LeftButton);
            w.window.refreshAction()->trigger();
            QTRY_VERIFY(!w.fixture->store->isLoading());
            QTRY_VERIFY(found());
        }
        auto *page =
            w.screen()->findChild<QWidget *>(QStringLiteral("recordDetails"))->parentWidget();
        // The page's scroll area is a stop too (arrows scroll it): before what it holds.
        auto *area = w.screen()->findChild<QScrollArea *>(QStringLiteral("detailsTab"));
        QVERIFY(area && area->isAncestorOf(page));
        const auto top = [&](QWidget *reached) {
            return reached == area ? -1 : reached->mapTo(page, QPoint(0, 0)).y();
        };
        QWidget *edit = w.screen()->findChild<QPushButton *>(QStringLiteral("edit"));
        QVERIFY(edit);
        edit->setFocus(Qt::TabFocusReason);
        QList<QWidget *> reached;
        for (int step = 0; step < 40 && !reached.contains(save); ++step) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            if (inside(focused(), area))
                reached << focused();
        }
        QVERIFY2(reached.contains(more) && reached.contains(save), qPrintable(describe(focused())));
        for (int i = 1; i < reached.size(); ++i)
            QVERIFY2(top(reached.at(i)) >= top(reached.at(i - 1)),
                     qPrintable(describe(reached.at(i - 1)) + QStringLiteral(" before ") +
                                describe(reached.at(i))));
    }

    // Tab reads the month as it stands: Previous, Next and Today, then the grid; reaching the
    // grid with the chosen day in sight scrolls nothing.
    void tabReadsTheMonthInOrder()
    {
        Window w;
        w.window.resize(980, 660);
        TourCalendarGrid *grid = focusedMonth(w);
        QVERIFY(grid);
        auto *month = w.screen()->findChild<QScrollArea *>(QStringLiteral("monthScroll"));
        QVERIFY(month);
        QStringList reached;
        QWidget *from = grid;
        for (int step = 0; step < 4; ++step) {
            QTest::keyClick(from, Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY(QTest::qWaitFor([from] { return focused() != from; }, 2000));
            from = focused();
            reached.prepend(describe(from));
        }
        QCOMPARE(reached.mid(1),
                 QStringList({QStringLiteral("QPushButton#chevron.left \"\" [Previous month]"),
                              QStringLiteral("QPushButton#chevron.right \"\" [Next month]"),
                              QStringLiteral("QPushButton#today \"Today\"")}));
        // Forward again into the grid, the chosen day in sight: the weeks stay.
        const int scrolled = month->verticalScrollBar()->value();
        const qsizetype chosen = grid->days().indexOf(QDate::currentDate());
        QVERIFY(chosen >= 0);
        const QRect day = grid->cellRect(int(chosen)).translated(grid->pos());
        QVERIFY(month->viewport()->rect().contains(day));
        auto *today = w.screen()->findChild<QPushButton *>(QStringLiteral("today"));
        today->setFocus(Qt::TabFocusReason);
        QVERIFY(QTest::qWaitFor([today] { return focused() == today; }, 2000));
        QTest::keyClick(today, Qt::Key_Tab);
        QVERIFY(QTest::qWaitFor([grid] { return focused() == grid; }, 2000));
        QTest::qWait(20);
        QCOMPARE(month->verticalScrollBar()->value(), scrolled);
    }

    // Return on the month's chosen day presses it, as Space and a click do.
    void returnPressesACalendarDay_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void returnPressesACalendarDay()
    {
        QFETCH(int, key);
        Window w;
        TourCalendarGrid *grid = focusedMonth(w);
        QVERIFY(grid);
        QSignalSpy pressed(grid, &TourCalendarGrid::dayPressed);
        QTest::keyClick(grid, Qt::Key(key));
        QCOMPARE(pressed.size(), 1);
    }

    // The keyboard's mark stands around the chosen day and follows the arrows, not around
    // the whole month.
    void theMarkStandsAroundTheChosenDay()
    {
        Window w;
        TourCalendarGrid *grid = focusedMonth(w);
        QVERIFY(grid);
        for (const int key : {int(Qt::Key_Right), int(Qt::Key_Down)}) {
            QTest::keyClick(grid, Qt::Key(key));
            QTRY_COMPARE(FocusRing::markedWidget(), static_cast<QWidget *>(grid));
            QWidget *ring = w.window.findChild<QWidget *>(QStringLiteral("focusRing"));
            QVERIFY(ring);
            TourCalendarView *view = nullptr;
            for (QWidget *up = grid; up && !view; up = up->parentWidget())
                view = qobject_cast<TourCalendarView *>(up);
            QVERIFY(view);
            const qsizetype chosen = grid->days().indexOf(view->selected());
            QVERIFY(chosen >= 0);
            const QRect day(grid->mapTo(&w.window, grid->cellRect(int(chosen)).topLeft()),
                            grid->cellRect(int(chosen)).size());
            QTRY_COMPARE(ring->geometry(), day);
        }
    }

    // A sheet opened from the keyboard opens on its first field, with the mark around it:
    // a tour's day-sheet design (not its Close button) and a collection's signature (not its
    // buttons, the canvas taking no keys).
    void sheetsOpenOnTheirFirstField_data()
    {
        QTest::addColumn<QString>("sheetName");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("returnFirst");
        QTest::newRow("Day-Sheet Design")
            << QStringLiteral("design") << QStringLiteral("printTemplate") << false;
        // The pointer last, then Return on the button: the first key is one the key rules
        // take for themselves.
        QTest::newRow("Day-Sheet Design, Return first")
            << QStringLiteral("design") << QStringLiteral("printTemplate") << true;
        QTest::newRow("signature")
            << QStringLiteral("signature") << QStringLiteral("signatureMethod") << false;
        // A record form whose first field is a picker opens on the picker, not on its save.
        QTest::newRow("Create Task") << QStringLiteral("create") << QString() << false;
    }
    void sheetsOpenOnTheirFirstField()
    {
        QFETCH(QString, sheetName);
        QFETCH(QString, field);
        QFETCH(bool, returnFirst);
        Window w;
        QVERIFY(w.open());
        std::unique_ptr<QDialog> ownSheet;
        if (sheetName == u"design") {
            QVERIFY(w.go(OploSection::tours));
            auto *view = w.screen()->findChild<ResourceWorkspaceView *>();
            if (!view)
                view = qobject_cast<ResourceWorkspaceView *>(w.screen());
            QVERIFY(view);
            QTRY_VERIFY(view->list()->model()->rowCount() > 0);
            view->list()->setFocus(Qt::TabFocusReason);
            view->list()->setCurrentIndex(view->list()->model()->index(0, 0));
            QPushButton *design = nullptr;
            QTRY_VERIFY([&] {
                for (QPushButton *button : view->actionButtons())
                    if (button->text() == u"Day-Sheet Design…" && button->isVisible())
                        design = button;
                return design != nullptr;
            }());
            design->setFocus(Qt::TabFocusReason);
            if (returnFirst) {
                for (const QEvent::Type type :
                     {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent click(type, QPointF(1, 1), view->mapToGlobal(QPointF(1, 1)),
                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(view, &click);
                }
                QTRY_VERIFY(!FocusRing::markedWidget());
            } else {
                QTest::keyClick(design, Qt::Key_End); // working by keys
                QTRY_COMPARE(FocusRing::markedWidget(), static_cast<QWidget *>(design));
            }
            QTest::keyClick(design, Qt::Key_Return);
        } else if (sheetName == u"create") {
            QVERIFY(w.go(OploSection::tasks));
            auto *create = w.screen()->findChild<QPushButton *>(QStringLiteral("create"));
            QVERIFY(create);
            create->setFocus(Qt::TabFocusReason);
            QTest::keyClick(create, Qt::Key_End); // working by keys
            QTest::keyClick(create, Qt::Key_Return);
        } else {
            QTest::keyClick(w.sidebar()->searchField(), Qt::Key_End); // working by keys
            ownSheet = std::make_unique<SignatureSheet>(
                TolvanRecord(JSONValue::Object{{"id", 4}, {"name", "Robin"}, {"amount", "120.00"}}),
                &w.window);
            ownSheet->open();
        }
        QWidget *first = nullptr;
        QTRY_VERIFY([&] {
            for (QWidget *top : shownWindows()) {
                if (top == &w.window)
                    continue;
                if (!field.isEmpty())
                    first = top->findChild<QWidget *>(field);
                else if (auto *form = qobject_cast<ResourceFormView *>(top))
                    first = form->findChild<FormFieldRow *>()->editor();
            }
            return first != nullptr;
        }());
        if (auto *form = qobject_cast<ResourceFormView *>(first->window()))
            QVERIFY(qobject_cast<QPushButton *>(first) && first != form->saveButton());
        QVERIFY(QTest::qWaitForWindowActive(first->window()));
        QTRY_COMPARE(focused(), first);
        QTRY_COMPARE(FocusRing::markedWidget(), first);
        first->window()->close();
    }

    // The gear screen's "Tour Manifest…" sheet gives the focus back to the button whose menu
    // opened it, not to the scan field.
    void manifestSheetGivesTheFocusBack()
    {
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.go(OploSection::gear));
        QToolButton *actions = nullptr;
        for (auto *button : w.screen()->findChildren<QToolButton *>())
            if (button->accessibleName() == u"More gear actions")
                actions = button;
        QVERIFY(actions && actions->menu());
        QAction *manifest = nullptr;
        for (QAction *action : actions->menu()->actions())
            if (action->text() == u"Tour Manifest\u2026")
                manifest = action;
        QVERIFY(manifest);
        QTRY_VERIFY(manifest->isEnabled());
        actions->setFocus(Qt::TabFocusReason);
        const QList<QWidget *> before = shownWindows();
        manifest->trigger();
        QWidget *sheet = nullptr;
        QTRY_VERIFY([&] {
            for (QWidget *window : shownWindows())
                if (!before.contains(window))
                    sheet = window;
            return sheet != nullptr;
        }());
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QTRY_VERIFY2(inside(focused(), sheet), qPrintable(describe(focused())));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->isVisible());
        QApplication::setActiveWindow(&w.window);
        QTRY_COMPARE(focused(), static_cast<QWidget *>(actions));
        QTest::qWait(300); // and it stays there
        QCOMPARE(focused(), static_cast<QWidget *>(actions));
    }

    // Every text field of the gear screen and of a record list has a name of its own, not
    // only a placeholder that a screen reader loses once something is typed.
    void fieldsHaveNames_data()
    {
        QTest::addColumn<OploSection>("section");
        QTest::newRow("Gear") << OploSection(OploSection::gear);
        QTest::newRow("Tags") << OploSection(OploSection::tags);
        QTest::newRow("Events") << OploSection(OploSection::events);
    }
    void fieldsHaveNames()
    {
        QFETCH(OploSection, section);
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.go(section));
        const auto shownFields = [&] {
            QList<QLineEdit *> shown;
            for (QLineEdit *field : w.screen()->findChildren<QLineEdit *>())
                if (field->isVisible() && !field->placeholderText().isEmpty())
                    shown << field;
            return shown;
        };
        // A screen that loads once it shows (the gear screen) shows its fields after the load.
        QTRY_VERIFY(!shownFields().isEmpty());
        for (QLineEdit *field : shownFields())
            QVERIFY2(!field->accessibleName().isEmpty(), qPrintable(field->placeholderText()));
    }

    // The fields whose placeholder or caption alone named them have accessible names of their
    // own, told apart where a screen has two.
    void fieldsNameThemselves_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::newRow("sign-in email") << QStringLiteral("email") << QStringLiteral("Email");
        QTest::newRow("sign-in password")
            << QStringLiteral("password") << QStringLiteral("Password");
        QTest::newRow("sign-in code")
            << QStringLiteral("code") << QStringLiteral("Authentication code, if enabled");
        QTest::newRow("tool search")
            << QStringLiteral("toolSearch") << QStringLiteral("Find a tool\u2026");
        QTest::newRow("Master Tour key") << QStringLiteral("apiKey") << QStringLiteral("API key");
        QTest::newRow("Master Tour secret")
            << QStringLiteral("apiSecret") << QStringLiteral("API secret");
    }
    void fieldsNameThemselves()
    {
        QFETCH(QString, field);
        QFETCH(QString, name);
        auto fixture = AppFixture::preview();
        SignInView signIn(fixture->store.get());
        MasterTourView masterTour(fixture->store.get());
        SidebarView sidebar(fixture->store.get());
        const QHash<QString, QWidget *> fields{
            {QStringLiteral("email"), signIn.emailField()},
            {QStringLiteral("password"), signIn.passwordField()},
            {QStringLiteral("code"), signIn.codeField()},
            {QStringLiteral("toolSearch"), sidebar.searchField()},
            {QStringLiteral("apiKey"), masterTour.apiKeyField()},
            {QStringLiteral("apiSecret"), masterTour.secretField()},
        };
        QCOMPARE(fields.value(field)->accessibleName(), name);
    }

    // The sidebar's arrows go from tool to tool over the group headers, both ways.
    void sidebarArrowsSkipGroupHeaders()
    {
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.go(OploSection::overview));
        QTreeView *list = w.sidebar()->toolList();
        list->setFocus(Qt::OtherFocusReason);
        QSet<QModelIndex> groups;
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
            for (int step = 0; step < 16; ++step) {
                QTest::keyClick(list, key);
                QVERIFY2(list->currentIndex().parent().isValid(),
                         qPrintable(list->currentIndex().data().toString()));
                groups.insert(list->currentIndex().parent());
            }
        }
        QVERIFY(groups.size() > 1); // the walk crossed a header
    }

    // Escape from a menu of the bar closes it with one press, the focus back where it was.
    void escapeLeavesTheMenuBar()
    {
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.go(OploSection::overview));
        QWidget *start = w.screen()->findChild<QPushButton *>(QStringLiteral("viewAllEvents"));
        QVERIFY(start);
        start->setFocus(Qt::TabFocusReason);
        QTest::keyClick(start, Qt::Key_W, Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_VERIFY(!w.window.menuBar()->activeAction());
        QTRY_COMPARE(w.window.focusWidget(), start);
    }

    // Every section walked by Tab and by Shift+Tab from the sidebar's list round to the
    // sidebar again: the focus never falls out of the lap, never stays on one place, shows on
    // every control it reaches and goes in reading order, the same way both ways round.
    void walkEverySection()
    {
        Window w;
        QVERIFY(w.open());
        QStringList faults;
        for (const OploSection section : OploSection::allCases()) {
            QVERIFY(w.go(section));
            const QString name = section.title();
            QList<const QWidget *> laps[2];
            for (const bool forward : {true, false}) {
                QTreeView *list = w.sidebar()->toolList();
                list->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(list, Qt::Key_Tab); // on to the sidebar's buttons
                QTest::keyClick(focused(), Qt::Key_Backtab);
                QCOMPARE(focused(), static_cast<QWidget *>(list));
                Lap lap{&w.window, [&w](const QWidget *widget) { return inside(widget, w.pane()); },
                        [&w](const QWidget *widget) { return inside(widget, w.sidebar()); },
                        {}};
                lap.walk(forward, forward ? name : name + QStringLiteral(" (Shift+Tab)"), faults);
                laps[forward ? 0 : 1] = lap.order;
            }
            std::reverse(laps[1].begin(), laps[1].end());
            if (laps[0] != laps[1])
                faults << name + QStringLiteral(": Shift+Tab goes another way than Tab (") +
                              describeAll(laps[0]) + QStringLiteral(" / ") + describeAll(laps[1]) +
                              u')';
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Every sheet and dialog that a button of a section opens ("…"), and the record's delete
    // sheet: walked both ways round, with the focus mark on every control, closed by Escape,
    // and the focus back on the button that opened it.
    void walkEverySheet()
    {
        Window w;
        QVERIFY(w.open());
        QStringList faults;
        const int sheets = forEverySheet(w, faults, [&](QWidget *sheet, const QString &name) {
            for (const bool forward : {true, false}) {
                Lap lap{sheet, [sheet](const QWidget *widget) { return inside(widget, sheet); },
                        {}, {}};
                lap.walk(forward, forward ? name : name + QStringLiteral(" (Shift+Tab)"), faults);
            }
        });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY2(sheets >= 4, qPrintable(QString::number(sheets)));
    }

    // Return typed in any field of any sheet sends nothing and leaves the sheet open: only the
    // record form's and the quick editor's save answer Return (and the sign-in screen's button,
    // tested with the screen).
    void returnInAFieldSendsNothing()
    {
        Window w;
        QVERIFY(w.open());
        QStringList sent;
        connect(w.fixture->store.get(), &OploStore::previewWrote, this,
                [&sent](const QString &method, const QString &path) {
                    sent << method + u' ' + path;
                });
        QStringList faults;
        const int sheets = forEverySheet(w, faults, [&](QWidget *sheet, const QString &name) {
            if (qobject_cast<ResourceFormView *>(sheet) || qobject_cast<RecordEditor *>(sheet))
                return;
            // A confirmation's Cancel is its default: Return there only takes it away.
            bool cancelled = false;
            if (auto *confirmation = qobject_cast<ConfirmationDialog *>(sheet))
                connect(confirmation->cancelButton(), &QPushButton::clicked, sheet,
                        [&cancelled] { cancelled = true; });
            const QPointer<QWidget> alive = sheet;
            for (const QPointer<QWidget> &field : fieldsOf(sheet)) {
                if (!field || !field->isVisible() || !field->isEnabled())
                    continue;
                sent.clear();
                field->setFocus(Qt::TabFocusReason);
                if (!QTest::qWaitFor([field] { return focused() == field; }, 2000)) {
                    faults << name + QStringLiteral(": ") + describe(field) +
                                  QStringLiteral(" takes no focus");
                    continue;
                }
                QTest::keyClick(field, Qt::Key_Return);
                QTest::qWait(30); // a task started by the key has run its first step
                if (!sent.isEmpty())
                    faults << name + QStringLiteral(": Return in ") + describe(field) +
                                  QStringLiteral(" sent ") + sent.join(QStringLiteral(", "));
                if (!alive || !alive->isVisible()) {
                    if (!cancelled)
                        faults << name + QStringLiteral(": Return in ") + describe(field) +
                                      QStringLiteral(" closed the sheet");
                    return;
                }
            }
        }, true);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY2(sheets >= 4, qPrintable(QString::number(sheets)));
    }

    // Return in an add field of the day sheet with nothing typed adds no call; with a call
    // typed it adds it, as its button does.
    void returnInAnEmptyAddFieldSendsNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void returnInAnEmptyAddFieldSendsNothing()
    {
        QFETCH(int, key);
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.go(OploSection::daySheet));
        auto *editing = w.screen()->findChild<QAbstractButton *>(QStringLiteral("editDaySheet"));
        QVERIFY(editing);
        editing->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editing, Qt::Key_Space);
        const auto addFields = [&w] {
            QList<QLineEdit *> fields;
            for (QLineEdit *field : w.screen()->findChildren<QLineEdit *>())
                if (field->isVisible() && field->accessibleName().startsWith(u"Add a call"))
                    fields << field;
            return fields;
        };
        // The editor's first load answered and its blocks built.
        QVERIFY(QTest::qWaitFor([&] { return !addFields().isEmpty(); }, 5000));
        QTest::qWait(300);
        QVERIFY(QTest::qWaitFor(
            [&] { return !addFields().isEmpty() && !LaterFrames::anyPending(); }, 5000));
        QStringList sent;
        QObject listening;
        connect(w.fixture->store.get(), &OploStore::previewWrote, &listening,
                [&sent](const QString &method, const QString &path) {
                    sent << method + u' ' + path;
                });
        QStringList faults;
        const QList<QLineEdit *> fields = addFields();
        for (QLineEdit *field : fields) {
            for (const QString &typed : {QString(), QStringLiteral("   ")}) {
                field->setFocus(Qt::TabFocusReason);
                QVERIFY(QTest::qWaitFor([field] { return focused() == field; }, 2000));
                field->selectAll();
                QTest::keyClick(field, Qt::Key_Delete);
                QTest::keyClicks(field, typed);
                QTest::keyClick(field, Qt::Key(key));
                QTest::qWait(30);
                if (!sent.isEmpty())
                    faults << describe(field) + QStringLiteral(" with \"") + typed +
                                  QStringLiteral("\" sent ") + sent.join(QStringLiteral(", "));
                sent.clear();
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY(!addFields().isEmpty());
        QLineEdit *field = addFields().constFirst();
        field->setFocus(Qt::TabFocusReason);
        QVERIFY(QTest::qWaitFor([field] { return focused() == field; }, 2000));
        QTest::keyClicks(field, QStringLiteral("08:00 Lobby call"));
        QTest::keyClick(field, Qt::Key(key));
        QVERIFY(QTest::qWaitFor([&sent] { return !sent.isEmpty(); }, 2000));
    }

    // The two sheets that name Return as their default action: it presses their save from a
    // field, and no other button of theirs.
    void returnPressesTheNamedSave_data()
    {
        QTest::addColumn<QString>("sheetName");
        QTest::newRow("record form") << QStringLiteral("form");
        QTest::newRow("quick editor") << QStringLiteral("editor");
    }
    void returnPressesTheNamedSave()
    {
        QFETCH(QString, sheetName);
        auto fixture = AppFixture::preview();
        std::unique_ptr<QDialog> sheet;
        QPushButton *save = nullptr;
        if (sheetName == u"form") {
            auto *form = new ResourceFormView(
                fixture->store.get(),
                ResourceEditing(*ResourceCatalog::bundled().resource(QStringLiteral("tours"))));
            sheet.reset(form);
            save = form->saveButton();
        } else {
            EditorRequest request;
            request.kind = EditorRequest::Kind::event;
            auto *editor = new RecordEditor(fixture->store.get(), request);
            sheet.reset(editor);
            save = editor->saveButton();
        }
        sheet->show();
        QVERIFY(QTest::qWaitForWindowActive(sheet.get()));
        // Both open in their name field.
        QTRY_VERIFY(qobject_cast<QLineEdit *>(focused()));
        auto *field = static_cast<QLineEdit *>(focused());
        QTest::keyClicks(field, QStringLiteral("Gig"));
        QTRY_VERIFY(save->isEnabled());
        for (QPushButton *button : sheet->findChildren<QPushButton *>())
            QVERIFY2(button == save || !button->isDefault(), qPrintable(describe(button)));
        QSignalSpy pressed(save, &QPushButton::clicked);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(pressed.size(), 1);
    }

private:
    // Every sheet and dialog that a button of a section opens ("…"), opened from the keyboard,
    // active and holding its focus, given to `visit` with its name; then closed by Escape,
    // with the focus back on the button that opened it. Returns how many were opened.
    // With `withRecord`, a record list's first row is made current first, so the record's own
    // actions ("Day-Sheet Design…") are there to open too.
    int forEverySheet(Window &w, QStringList &faults,
                      const std::function<void(QWidget *, const QString &)> &visit,
                      bool withRecord = false)
    {
        // A file chooser is the platform's, and it waits in a loop of its own: put away.
        QTimer chooserCloser;
        chooserCloser.setInterval(100);
        connect(&chooserCloser, &QTimer::timeout, this, [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *chooser = qobject_cast<QFileDialog *>(top);
                    chooser && chooser->isVisible())
                    chooser->reject();
        });
        chooserCloser.start();
        int sheets = 0;
        for (const OploSection section : OploSection::allCases()) {
            if (!w.go(section)) {
                faults << section.title() + QStringLiteral(": never opened");
                continue;
            }
            const QString name = section.title();
            const auto showRecord = [&] {
                if (!withRecord)
                    return;
                auto *view = qobject_cast<ResourceWorkspaceView *>(w.screen());
                if (!view)
                    view = w.screen()->findChild<ResourceWorkspaceView *>();
                if (view && view->list()->model()->rowCount() > 0 &&
                    !view->list()->currentIndex().isValid()) {
                    view->list()->setCurrentIndex(view->list()->model()->index(0, 0));
                    QTest::qWait(100); // the record's detail and its actions
                }
            };
            if (withRecord)
                QTest::qWait(500); // actions enabled by a later load (the gear screen's menu)
            showRecord();
            QStringList tried;
            for (int attempt = 0; attempt < 40; ++attempt) {
                QPointer<QWidget> opener = nextOpener(w.screen(), tried);
                if (!opener)
                    break;
                QAction *menuItem = opener->property("testMenuItem").value<QAction *>();
                const QString key = describe(opener) + (menuItem ? menuItem->text() : QString());
                tried << key;
                const QList<QWidget *> before = shownWindows();
                opener->setFocus(Qt::TabFocusReason);
                if (menuItem)
                    menuItem->trigger();
                else
                    QTest::keyClick(opener, Qt::Key_Return);
                QWidget *sheet = nullptr;
                QElapsedTimer waited;
                waited.start();
                while (!sheet && waited.elapsed() < 2000) {
                    QTest::qWait(30);
                    for (QWidget *window : shownWindows())
                        if (!before.contains(window))
                            sheet = window;
                }
                // Active for the window system first, then for the application, which
                // gives the sheet its focus: keys sent before that go to the window behind.
                if (sheet &&
                    !(QTest::qWaitForWindowActive(sheet) &&
                      QTest::qWaitFor([sheet] { return inside(focused(), sheet); }, 2000))) {
                    faults << name + QStringLiteral(" › ") + key +
                                  QStringLiteral(": the sheet never took the focus");
                    sheet->close();
                    continue;
                }
                if (!sheet) {
                    // Not a sheet (a request, a link): the section may have moved on.
                    if (!w.pane()->destination() || w.pane()->destination()->section() != section)
                        w.go(section);
                    showRecord();
                    continue;
                }
                ++sheets;
                const QString sheetName = name + QStringLiteral(" › ") + key;
                QPointer<QWidget> open = sheet;
                visit(sheet, sheetName);
                if (open && open->isVisible()) {
                    QTest::keyClick(focused() ? focused() : sheet, Qt::Key_Escape);
                    if (!QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 2000)) {
                        faults << sheetName + QStringLiteral(": Escape does not close it");
                        open->close();
                    }
                }
                // The window's own focus: what it gives the focus to as it is activated again.
                const bool cameBack = QTest::qWaitFor(
                    [&] {
                        return !opener || !opener->isVisible() ||
                               opener->window()->focusWidget() == opener;
                    },
                    2000);
                if (!cameBack)
                    faults << sheetName + QStringLiteral(": the focus came back to ") +
                                  describe(opener->window()->focusWidget());
                if (!w.pane()->destination() || w.pane()->destination()->section() != section)
                    w.go(section);
                showRecord();
            }
        }
        return sheets;
    }

    // The fields of `sheet` that take typing: text fields, spin and date fields, choices and
    // text areas (a spin box's or a choice's own line edit counts as its owner).
    static QList<QPointer<QWidget>> fieldsOf(QWidget *sheet)
    {
        QList<QPointer<QWidget>> fields;
        for (QWidget *widget : sheet->findChildren<QWidget *>()) {
            if (widget->window() != sheet || !(widget->focusPolicy() & Qt::TabFocus))
                continue;
            const bool owned = qobject_cast<QLineEdit *>(widget) && widget->parentWidget() &&
                               (qobject_cast<QAbstractSpinBox *>(widget->parentWidget()) ||
                                qobject_cast<QComboBox *>(widget->parentWidget()));
            if (owned)
                continue;
            if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
                qobject_cast<QComboBox *>(widget) || qobject_cast<QPlainTextEdit *>(widget) ||
                qobject_cast<QTextEdit *>(widget))
                fields << widget;
        }
        return fields;
    }
};

QObject *makeKeyboardTest()
{
    return new KeyboardTest;
}

#include "test_Keyboard.moc"
