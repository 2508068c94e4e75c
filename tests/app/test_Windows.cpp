// Every window, sheet and dialog the program opens lies wholly on the screen it opens on: on
// the smallest screen (980 x 660) each shrinks to it with its buttons in view and the focus
// never on a control out of sight; on a large one (1440 x 900) each keeps its own size.

#include "AppFixture.h"
#include "LayoutReach.h"

#include "app/MainWindow.h"
#include "app/QuickHelp.h"
#include "app/RootView.h"
#include "app/SettingsWindow.h"
#include "app/Sidebar.h"
#include "forms/views/ChoiceSheets.h"
#include "gear/views/GearEventPicker.h"
#include "gear/views/GearSheet.h"
#include "money/views/ExpensesView.h"
#include "money/views/PerDiemEditorView.h"
#include "money/views/SignatureSheet.h"
#include "planning/views/DaySheetLineEditor.h"
#include "planning/views/TourCalendarView.h"
#include "records/views/ResourceWorkspaceView.h"
#include "settings/views/CrewSettingsView.h"
#include "ui/ConfirmationDialog.h"
#include "ui/LaterFrames.h"
#include "ui/ScreenFit.h"
#include "ui/ShellStyle.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Run under a window manager (scripts/with-window-manager), on its one 980 x 660 screen: the
// windows are framed there, and fitted again once their frame is known.
bool framed()
{
    return QGuiApplication::platformName() == u"xcb";
}

// Waits until `window` is shown and, under a window manager, framed: the frame comes a moment
// after the window shows, in the window manager's own time, and is read from the window
// system's side (the widget's frame geometry takes it only with the next move or resize the
// window system reports). Until the fit has seen the frame it fits to a guessed one, which
// lowers limits but gives nothing back.
bool shownFramed(QWidget *window)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    return !framed() ||
           QTest::qWaitFor([window] { return !window->windowHandle()->frameMargins().isNull(); });
}

QScreen *screenNamed(const QString &name)
{
    if (framed()) {
        // The window manager's screen, or its heads, named by their sizes.
        for (QScreen *screen : QGuiApplication::screens())
            if (name ==
                QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height()))
                return screen;
        return nullptr;
    }
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// A window opened for the test, and whatever it needs alive.
struct Opened {
    std::unique_ptr<AppFixture> fixture; // a store of its own, where the window needs one
    QPointer<QWidget> window;
    std::unique_ptr<QWidget> owned; // a window made here, not by the program
};

// What opens one window: it gets the preview store and the main window, already shown on the
// screen under test.
using Opener = std::function<Opened(OploStore *store, MainWindow *main)>;

// The top-level window the program showed last, other than `main`.
QWidget *shownWindow(const QWidget *main)
{
    QWidget *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget != main && widget->isVisible() && widget->isWindow() &&
            (widget->windowType() == Qt::Dialog || widget->windowType() == Qt::Window ||
             widget->windowType() == Qt::Sheet))
            found = widget;
    return found;
}

Opened fromProgram(MainWindow *main)
{
    Opened opened;
    if (QTest::qWaitFor([main] { return shownWindow(main) != nullptr; }, 3000))
        opened.window = shownWindow(main);
    return opened;
}

Opened own(QWidget *window)
{
    Opened opened;
    opened.owned.reset(window);
    opened.window = window;
    window->show();
    return opened;
}

// Opens `section` and hands its workspace to `act` once its first load has settled (nothing is
// done when it never shows: the window looked for then never opens).
template <typename View, typename Act>
void inWorkspace(OploStore *store, MainWindow *main, OploSection section, Act act)
{
    store->setSection(section);
    View *view = nullptr;
    if (!QTest::qWaitFor([&] { return (view = main->findChild<View *>()) != nullptr; }, 5000) ||
        !QTest::qWaitFor([&] { return !LaterFrames::pending(view); }, 5000))
        return;
    QTest::qWait(100);
    act(view);
}

ResourceEditing editing(OploStore *store, const QString &resource,
                        std::optional<TolvanRecord> record = std::nullopt)
{
    return ResourceEditing(*store->catalog().resource(resource), std::move(record));
}

TolvanRecord firstRecord(OploStore *store)
{
    return store->events().isEmpty() ? TolvanRecord(JSONValue::Object{{"id", 1}})
                                     : store->events().first();
}

bool scrolled(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
        if (area && area->viewport() == w)
            return true;
    }
    return false;
}

QString describe(const QWidget *widget)
{
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()),
             button ? button->text() : QString(), widget->objectName());
}

// A window off its screen's available area, a button out of reach, or a button of its
// button row (outside any scrolled body) not wholly in view.
QStringList placeFaults(const QWidget *window)
{
    QStringList faults;
    const QRect area = ScreenFit::area(window);
    if (!area.contains(window->frameGeometry()))
        faults << QStringLiteral("window at %1,%2 %3 x %4 beyond the screen's %5 x %6")
                      .arg(window->frameGeometry().x())
                      .arg(window->frameGeometry().y())
                      .arg(window->frameGeometry().width())
                      .arg(window->frameGeometry().height())
                      .arg(area.width())
                      .arg(area.height());
    // A window held smaller than its layout needs squeezes or cuts what does not scroll.
    if (const QLayout *layout = window->layout()) {
        const QSize needed = layout->totalMinimumSize();
        if (needed.width() > window->width() || needed.height() > window->height())
            faults << QStringLiteral("content needs %1 x %2 in %3 x %4")
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(window->width())
                          .arg(window->height());
    }
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || button->window() != window || button->width() <= 0)
            continue;
        if (!reachable(button, window))
            faults << QStringLiteral("out of reach: ") + describe(button);
        else if (!scrolled(button, window) && button->visibleRegion() != QRegion(button->rect()))
            faults << QStringLiteral("not wholly in view: ") + describe(button);
    }
    return faults;
}

// Whether some of `widget` shows through every ancestor up to its window.
bool inSight(const QWidget *widget)
{
    QRect sight(QPoint(), widget->size());
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        sight.translate(w->pos());
        sight &= QRect(QPoint(), w->parentWidget()->size());
    }
    return !sight.isEmpty();
}

// Walks the window by Tab: the control with the focus is always in sight.
QStringList focusFaults(QWidget *window)
{
    QStringList faults;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QTest::qWait(80); // the reading order is read a moment after a window is built
    for (int press = 0; press < 60; ++press) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus->window() != window)
            break;
        QTest::keyClick(focus, Qt::Key_Tab);
        QTest::qWait(0);
        focus = QApplication::focusWidget();
        if (!focus || focus->window() != window)
            break;
        QApplication::processEvents();
        if (!inSight(focus))
            faults << QStringLiteral("focus out of sight: ") + describe(focus);
    }
    faults.removeDuplicates();
    return faults;
}

} // namespace

Q_DECLARE_METATYPE(Opener)

class WindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (framed())
            QVERIFY2(screenNamed(QStringLiteral("980x660")), "a 980 x 660 screen");
        else
            QVERIFY2(screenNamed(QStringLiteral("980x660")) &&
                         screenNamed(QStringLiteral("1440x900")),
                     "the offscreen screens of tests/app/screens.json");
    }

    void everyWindowLiesOnItsScreen_data()
    {
        QTest::addColumn<Opener>("opener");
        QTest::addColumn<QSize>("ownSize"); // kept where the screen holds it; empty: any

        const QList<std::tuple<const char *, Opener, QSize>> windows{
            {"main window",
             [](OploStore *, MainWindow *main) {
                 Opened opened;
                 opened.window = main;
                 return opened;
             },
             QSize(1250, 820)},
            {"create event form",
             [](OploStore *store, MainWindow *main) {
                 store->setResourceEditing(editing(store, QStringLiteral("events")));
                 return fromProgram(main);
             },
             QSize(660, 700)},
            {"create tour form",
             [](OploStore *store, MainWindow *main) {
                 store->setResourceEditing(editing(store, QStringLiteral("tours")));
                 return fromProgram(main);
             },
             QSize(660, 700)},
            {"edit event form",
             [](OploStore *store, MainWindow *main) {
                 store->setResourceEditing(
                     editing(store, QStringLiteral("events"), firstRecord(store)));
                 return fromProgram(main);
             },
             QSize(660, 700)},
            {"event editor",
             [](OploStore *store, MainWindow *main) {
                 EditorRequest request;
                 request.kind = EditorRequest::Kind::event;
                 return own(ContentView::makeRecordEditor(store, request, main));
             },
             QSize(590, 700)},
            {"tour editor",
             [](OploStore *store, MainWindow *main) {
                 EditorRequest request;
                 request.kind = EditorRequest::Kind::tour;
                 return own(ContentView::makeRecordEditor(store, request, main));
             },
             QSize(590, 430)},
            {"quick help",
             [](OploStore *store, MainWindow *main) {
                 store->setShowingHelp(true);
                 return fromProgram(main);
             },
             QSize(650, 570)},
            {"shift schedule",
             [](OploStore *store, MainWindow *main) {
                 inWorkspace<ResourceWorkspaceView>(
                     store, main, OploSection::events, [](ResourceWorkspaceView *view) {
                         view->list()->setCurrentIndex(view->list()->model()->index(0, 0));
                         QTest::qWait(50);
                         view->setOperation(QStringLiteral("schedule-shift"));
                     });
                 return fromProgram(main);
             },
             QSize(800, 670)},
            {"new per diem sheet",
             [](OploStore *store, MainWindow *main) {
                 inWorkspace<PerDiemWorkspaceView>(store, main, OploSection::perDiem,
                                                   [](auto *view) { view->openNewSheet(); });
                 return fromProgram(main);
             },
             QSize(940, 740)},
            {"settings",
             [](OploStore *, MainWindow *main) {
                 main->showSettings();
                 return fromProgram(main);
             },
             QSize(900, 720)},
            {"settings, signed out",
             [](OploStore *, MainWindow *main) {
                 auto signedOut = AppFixture::signedOut();
                 Opened opened = own(new SettingsWindow(signedOut->store.get(), main));
                 opened.fixture = std::move(signedOut);
                 return opened;
             },
             QSize(480, 350)},
            {"record choice",
             [](OploStore *store, MainWindow *main) {
                 return own(new RecordChoiceSheet(
                     QStringLiteral("Tour"), store->events(), QStringLiteral("events"),
                     std::nullopt, true, [](auto) {}, main));
             },
             QSize(600, 470)},
            {"time zone choice",
             [](OploStore *, MainWindow *main) {
                 return own(new TimeZoneChoiceSheet(
                     QStringLiteral("Europe/Oslo"), [](auto) {}, main));
             },
             QSize(520, 440)},
            {"gear event picker",
             [](OploStore *store, MainWindow *main) {
                 return own(new GearEventPicker(
                     store->events(), 0, [](auto) {}, main));
             },
             QSize(660, 500)},
            {"gear manifest",
             [](OploStore *, MainWindow *main) {
                 return own(new GearSheet(QStringLiteral("Manifest"), QSize(840, 560), main));
             },
             QSize(840, 560)},
            {"signature",
             [](OploStore *, MainWindow *main) {
                 return own(
                     new SignatureSheet(TolvanRecord(JSONValue::Object{
                                            {"id", 4}, {"name", "Robin"}, {"amount", "120.00"}}),
                                        main));
             },
             QSize()},
            {"day sheet line",
             [](OploStore *, MainWindow *main) {
                 return own(new DaySheetLineEditor(
                     TolvanRecord(JSONValue::Object{{"id", 2}, {"time", "19:00"}}),
                     [](const QString &, const QString &) {}, main));
             },
             QSize()},
            {"crew deletion",
             [](OploStore *store, MainWindow *main) {
                 inWorkspace<CrewSettingsView>(store, main, OploSection::crewSettings,
                                               [](auto *view) { view->openDeletionSheet(); });
                 return fromProgram(main);
             },
             QSize()},
            {"record payment",
             [](OploStore *, MainWindow *main) {
                 static QString paidOn, how, note;
                 return own(new RecordPaymentSheet(
                     TolvanRecord(JSONValue::Object{{"id", 9}, {"amount", "80.00"}}), &paidOn, &how,
                     &note, main));
             },
             QSize()},
            {"confirmation",
             [](OploStore *, MainWindow *main) {
                 auto *box =
                     new ConfirmationDialog(QStringLiteral("Confirm Load In complete?"), main);
                 box->setMessage(QStringLiteral("Every case is counted. ").repeated(200));
                 box->addAction(QStringLiteral("Confirm Complete"),
                                ConfirmationDialog::Style::Prominent);
                 return own(box);
             },
             QSize()},
            {"file chooser",
             [](OploStore *, MainWindow *main) {
                 auto *chooser = new QFileDialog(main);
                 chooser->setOption(QFileDialog::DontUseNativeDialog);
                 chooser->resize(1200, 900);
                 return own(chooser);
             },
             QSize()},
        };
        for (const auto &[name, opener, size] : windows) {
            QTest::addRow("%s, 980x660", name) << opener << QSize();
            QTest::addRow("%s, 1440x900", name) << opener << size;
        }
    }

    void everyWindowLiesOnItsScreen()
    {
        QFETCH(Opener, opener);
        QFETCH(QSize, ownSize);
        const bool small = QByteArray(QTest::currentDataTag()).endsWith("980x660");
        QScreen *screen =
            screenNamed(small ? QStringLiteral("980x660") : QStringLiteral("1440x900"));
        if (!screen && framed())
            QSKIP("one screen under the window manager");

        auto fixture = AppFixture::preview();
        MainWindow main(fixture->store.get());
        main.move(screen->availableGeometry().topLeft());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QTRY_COMPARE(main.content()->screen(), ContentView::Screen::workspace);
        QCOMPARE(ScreenFit::area(&main), screen->availableGeometry());

        Opened opened = opener(fixture->store.get(), &main);
        QVERIFY(opened.window);
        QWidget *window = opened.window;
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::qWait(50);
        QCOMPARE(ScreenFit::area(window), screen->availableGeometry());

        // Pictures for a look by eye, under the build tree.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/windows");
        QDir().mkpath(folder);
        window->grab().save(folder + QLatin1Char('/') +
                            QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"));

        QStringList faults = placeFaults(window);
        if (ownSize.isValid() && window->size() != ownSize)
            faults << QStringLiteral("%1 x %2, not its own %3 x %4")
                          .arg(window->width())
                          .arg(window->height())
                          .arg(ownSize.width())
                          .arg(ownSize.height());
        if (small)
            faults << focusFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        if (window != &main)
            window->close();
    }

    // At the smallest window a screen with panes of its own shares the detail pane's width
    // without squeezing the sidebar or the record list: the calendar's chosen day keeps room
    // for its events' names, and a tour's Gear tab shows its manifest, with no sideways
    // scrolling, beside a record list as wide as the Details tab leaves it.
    void panesKeepTheirWidthsAtTheSmallestWindow_data()
    {
        QTest::addColumn<QString>("screenName");
        QTest::newRow("calendar") << QStringLiteral("calendar");
        QTest::newRow("tour gear tab") << QStringLiteral("tour gear");
    }
    void panesKeepTheirWidthsAtTheSmallestWindow()
    {
        QFETCH(QString, screenName);
        QScreen *screen = screenNamed(QStringLiteral("980x660"));
        QVERIFY(screen);
        auto fixture = AppFixture::preview();
        OploStore *store = fixture->store.get();
        MainWindow main(store);
        main.move(screen->availableGeometry().topLeft());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QTRY_COMPARE(main.content()->screen(), ContentView::Screen::workspace);
        QWidget *sidebar = main.content()->sidebar();

        QStringList faults;
        if (screenName == u"calendar") {
            const int sidebarWidth = sidebar->width();
            store->setSection(OploSection::calendar);
            TourCalendarView *calendar = nullptr;
            QTRY_VERIFY((calendar = main.findChild<TourCalendarView *>()) != nullptr);
            QVERIFY(!store->events().isEmpty());
            const TolvanRecord &first = store->events().first();
            calendar->select(first.start().toTimeZone(first.timezone()).date());
            QListView *events = calendar->dayList();
            QTRY_VERIFY(events->isVisible() && calendar->dayEvents()->rowCount() > 0);
            QTest::qWait(100);
            if (sidebar->width() != sidebarWidth)
                faults
                    << QStringLiteral("sidebar %1, was %2").arg(sidebar->width()).arg(sidebarWidth);
            if (events->parentWidget()->width() < 280)
                faults << QStringLiteral("the chosen day's pane %1 wide")
                              .arg(events->parentWidget()->width());
            // The row's name beside its date badge (48 + 18) inside its padding (10), wrapped
            // into two lines at most.
            const QString name = first.text(QStringLiteral("name"));
            QTextLayout lines(name, ShellStyle::headline());
            lines.beginLayout();
            int count = 0;
            for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
                line.setLineWidth(events->viewport()->width() - 2 * 10 - 48 - 18);
                ++count;
            }
            lines.endLayout();
            if (count > 2)
                faults << QStringLiteral("\"%1\" takes %2 lines").arg(name).arg(count);
        } else {
            ResourceWorkspaceView *view = nullptr;
            store->setSection(OploSection::tours);
            QTRY_VERIFY((view = main.findChild<ResourceWorkspaceView *>()) &&
                        view->list()->model()->rowCount() > 0);
            view->list()->setCurrentIndex(view->list()->model()->index(0, 0));
            QTRY_VERIFY(view->findChild<QWidget *>(QStringLiteral("detailsTab")));
            QTest::qWait(100);
            const int sidebarWidth = sidebar->width();
            const int listWidth = view->list()->width();
            view->setTab(QStringLiteral("gear"));
            QListView *manifest = nullptr;
            QTRY_VERIFY(
                (manifest = view->findChild<QListView *>(QStringLiteral("manifestLines"))) &&
                manifest->isVisible() && manifest->model()->rowCount() > 0);
            QTest::qWait(100);
            if (sidebar->width() != sidebarWidth)
                faults
                    << QStringLiteral("sidebar %1, was %2").arg(sidebar->width()).arg(sidebarWidth);
            if (view->list()->width() != listWidth)
                faults << QStringLiteral("record list %1, was %2")
                              .arg(view->list()->width())
                              .arg(listWidth);
            if (view->list()->horizontalScrollBar()->isVisible())
                faults << QStringLiteral("the record list scrolls sideways");
            auto *page = view->findChild<QAbstractScrollArea *>(QStringLiteral("tourGearPage"));
            if (page && page->horizontalScrollBar()->isVisible())
                faults << QStringLiteral("the manifest's page scrolls sideways (%1 in %2)")
                              .arg(page->viewport()->width())
                              .arg(qobject_cast<QScrollArea *>(page)
                                       ->widget()
                                       ->minimumSizeHint()
                                       .width());
            const int row = manifest->sizeHintForRow(0);
            if (manifest->viewport()->height() < 2 * row)
                faults << QStringLiteral("the manifest %1 tall, a row %2")
                              .arg(manifest->viewport()->height())
                              .arg(row);
        }
        // Under a window manager the frame comes after the window shows, and the fit follows it.
        QTRY_VERIFY2(placeFaults(&main).isEmpty(),
                     qPrintable(placeFaults(&main).join(QLatin1Char('\n'))));
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/windows");
        QDir().mkpath(folder);
        main.grab().save(folder + QStringLiteral("/panes, ") +
                         QString::fromLatin1(QTest::currentDataTag()) +
                         QStringLiteral(", 980x660.png"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A window fitted to the small screen and then taken to the large one has its own limits
    // again: the main window takes its own size, a sheet's minimum is its own.
    void limitsReturnOnALargerScreen()
    {
        QScreen *small = screenNamed(QStringLiteral("980x660"));
        QScreen *large = screenNamed(QStringLiteral("1440x900"));
        if (!large)
            QSKIP("one screen under the window manager");

        auto fixture = AppFixture::preview();
        MainWindow main(fixture->store.get());
        main.move(small->availableGeometry().topLeft());
        main.show();
        QVERIFY(shownFramed(&main));
        QDialog sheet(&main);
        sheet.setMinimumSize(800, 700);
        sheet.resize(800, 700);
        sheet.show();
        QVERIFY(shownFramed(&sheet));
        QTRY_VERIFY(small->availableGeometry().contains(main.frameGeometry()));
        QTRY_VERIFY(small->availableGeometry().contains(sheet.frameGeometry()));
        QCOMPARE_LT(sheet.minimumHeight(), 700);

        for (QWidget *window : {static_cast<QWidget *>(&main), static_cast<QWidget *>(&sheet)}) {
            window->move(large->availableGeometry().topLeft());
            QTRY_COMPARE(window->screen(), large);
        }
        main.resize(1250, 820);
        QTRY_COMPARE(main.size(), QSize(1250, 820));
        // Moved, a window's frame can read as unknown until the window system has answered
        // the move, and nothing is given back on a guessed frame: its limits come back with
        // that answer.
        QTRY_COMPARE(main.minimumSize(), QSize(980, 660));
        QTRY_COMPARE(sheet.minimumSize(), QSize(800, 700));

        // And back: the small screen bounds them again.
        main.move(small->availableGeometry().topLeft());
        QTRY_COMPARE(main.screen(), small);
        QTRY_VERIFY(main.width() <= small->availableGeometry().width() &&
                    main.height() <= small->availableGeometry().height());
    }

    // What the fit lowered on the small screen comes back on the large one, and only that: a
    // window sized to its minimum takes that size again, a minimum its layout set follows the
    // content that grew meanwhile, a minimum the window set after the fit stays its own.
    void loweredLimitsComeBack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("own minimum and size") << QStringLiteral("own");
        QTest::newRow("layout's minimum, content grown") << QStringLiteral("layout");
        QTest::newRow("minimum set while small") << QStringLiteral("set while small");
    }
    void loweredLimitsComeBack()
    {
        QFETCH(QString, kind);
        QScreen *small = screenNamed(QStringLiteral("980x660"));
        QScreen *large = screenNamed(QStringLiteral("1440x900"));
        if (!large)
            QSKIP("one screen under the window manager");

        QDialog sheet;
        auto *layout = new QVBoxLayout(&sheet);
        auto *content = new QWidget(&sheet);
        layout->addWidget(content);
        if (kind == u"layout") {
            content->setMinimumSize(1122, 300);
        } else {
            sheet.setMinimumSize(800, 700);
            sheet.resize(800, 700);
        }
        sheet.move(small->availableGeometry().topLeft());
        sheet.show();
        QVERIFY(shownFramed(&sheet));
        QTRY_VERIFY(small->availableGeometry().contains(sheet.frameGeometry()));
        if (kind == u"layout") {
            QCOMPARE_LT(sheet.minimumWidth(), 1122);
            content->setMinimumWidth(1300);
        } else {
            QCOMPARE_LT(sheet.minimumHeight(), 700);
            if (kind == u"set while small")
                sheet.setMinimumHeight(400);
        }
        QTest::qWait(0);

        sheet.move(large->availableGeometry().topLeft());
        QTRY_COMPARE(sheet.screen(), large);
        if (kind == u"own") {
            QTRY_COMPARE(sheet.minimumSize(), QSize(800, 700)); // with the move's answer
            QTRY_COMPARE(sheet.size(), QSize(800, 700));
        } else if (kind == u"layout") {
            QTRY_COMPARE(sheet.minimumWidth(), 1300 + layout->contentsMargins().left() +
                                                   layout->contentsMargins().right());
            // Still the layout's: content that shrinks takes the minimum with it.
            content->setMinimumWidth(900);
            QTRY_COMPARE(sheet.minimumWidth(), 900 + layout->contentsMargins().left() +
                                                   layout->contentsMargins().right());
        } else {
            QTRY_COMPARE(sheet.minimumSize(), QSize(800, 400));
        }
    }

    // A sheet first shown on the small screen, in whatever order it is made, shown and taken
    // away, has its whole size on the large one: its width unbounded by the small screen's, a
    // minimum of its own back.
    void sheetsFirstShownSmallGrowOnALargerScreen_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("own minimum, resized before showing") << QStringLiteral("resized");
        QTest::newRow("own minimum, not resized") << QStringLiteral("unsized");
        QTest::newRow("own minimum, over the main window") << QStringLiteral("owned");
        QTest::newRow("own minimum, hidden while taken") << QStringLiteral("hidden");
        QTest::newRow("own minimum, owned, placed on the small screen") << QStringLiteral("placed");
        QTest::newRow("own minimum, modal") << QStringLiteral("modal");
        QTest::newRow("no minimum, resized on the large screen") << QStringLiteral("free");
    }
    void sheetsFirstShownSmallGrowOnALargerScreen()
    {
        QFETCH(QString, order);
        QScreen *small = screenNamed(QStringLiteral("980x660"));
        QScreen *large = screenNamed(QStringLiteral("1440x900"));
        if (!large)
            QSKIP("one screen under the window manager");

        auto fixture = AppFixture::preview();
        MainWindow main(fixture->store.get());
        main.move((order == u"placed" ? large : small)->availableGeometry().topLeft());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const bool owned = order == u"owned" || order == u"placed" || order == u"modal";
        QDialog sheet(owned ? &main : nullptr);
        new QVBoxLayout(&sheet);
        if (order != u"free")
            sheet.setMinimumSize(800, 700);
        if (order == u"resized")
            sheet.resize(800, 700);
        if (order != u"owned" && order != u"modal")
            sheet.move(small->availableGeometry().topLeft());
        if (order == u"modal")
            sheet.open();
        else
            sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTRY_VERIFY(small->availableGeometry().contains(sheet.frameGeometry()));
        QTest::qWait(0);

        if (order == u"hidden")
            sheet.hide();
        sheet.move(large->availableGeometry().topLeft());
        if (order == u"hidden")
            sheet.show();
        QTRY_COMPARE(sheet.screen(), large);
        if (order == u"free") {
            sheet.resize(1200, 700);
            QTRY_COMPARE(sheet.size(), QSize(1200, 700));
        } else {
            QTRY_COMPARE(sheet.minimumSize(), QSize(800, 700));
            QTRY_COMPARE(sheet.size().expandedTo(QSize(800, 700)), sheet.size());
        }
    }

    // A sheet opened over a window on the large screen is bounded by that screen, not by the
    // one it counted as on before it showed (the primary, perhaps the small one): it keeps the
    // size it asks for, whichever way it asks.
    void aSheetOverTheLargeScreenKeepsItsSize_data()
    {
        QTest::addColumn<QString>("asks");
        QTest::newRow("resized") << QStringLiteral("resized");
        QTest::newRow("own minimum") << QStringLiteral("minimum");
        QTest::newRow("layout's minimum") << QStringLiteral("layout");
    }
    void aSheetOverTheLargeScreenKeepsItsSize()
    {
        QFETCH(QString, asks);
        QScreen *large = screenNamed(QStringLiteral("1440x900"));
        if (!large)
            QSKIP("one screen under the window manager");
        auto fixture = AppFixture::preview();
        MainWindow main(fixture->store.get());
        main.move(large->availableGeometry().topLeft() + QPoint(20, 20));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QTRY_COMPARE(main.screen(), large);
        QDialog sheet(&main);
        auto *layout = new QVBoxLayout(&sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *content = new QWidget(&sheet);
        layout->addWidget(content);
        if (asks == u"layout")
            content->setMinimumSize(1200, 700);
        else if (asks == u"minimum")
            sheet.setMinimumSize(1200, 700);
        sheet.resize(1200, 700);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTRY_COMPARE(sheet.size(), QSize(1200, 700));
        QTRY_VERIFY(large->availableGeometry().contains(sheet.frameGeometry()));
    }

    // A window fitted to the small screen takes its own size again when taken back to the
    // large one, its layout's minimum too, whatever older geometry the window system reports
    // for the move.
    void aWindowTakenBackTakesItsOwnSize_data()
    {
        QTest::addColumn<bool>("layoutMinimum");
        QTest::newRow("layout's minimum") << true;
        QTest::newRow("no minimum") << false;
    }
    void aWindowTakenBackTakesItsOwnSize()
    {
        QFETCH(bool, layoutMinimum);
        QScreen *small = screenNamed(QStringLiteral("980x660"));
        QScreen *large = screenNamed(QStringLiteral("1440x900"));
        if (!large)
            QSKIP("one screen under the window manager");
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *content = new QWidget(&window);
        if (layoutMinimum)
            content->setMinimumSize(1122, 300);
        layout->addWidget(content);
        window.resize(1300, 850);
        window.move(large->availableGeometry().topLeft() + QPoint(40, 20));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.size(), QSize(1300, 850));
        for (int round = 0; round < 2; ++round) {
            window.move(small->availableGeometry().topLeft());
            QTRY_COMPARE(window.screen(), small);
            QTRY_VERIFY(small->availableGeometry().contains(window.frameGeometry()));
            window.move(large->availableGeometry().topLeft() + QPoint(40, 20));
            QTRY_COMPARE(window.screen(), large);
            QTRY_COMPARE(window.size(), QSize(1300, 850));
        }
    }

    // A window whose layout asks for more width than its screen has is fitted once per change,
    // never in answer to the window system's resize: it settles, framed or not, and wherever
    // the window system puts it (on a head of a wider desktop, it may straddle two).
    void aWindowWiderThanItsScreenSettles_data()
    {
        QTest::addColumn<bool>("across");
        QTest::newRow("on the small screen") << false;
        // Its centre on the small screen at its own width, on the large one once fitted.
        QTest::newRow("across both screens") << true;
    }
    void aWindowWiderThanItsScreenSettles()
    {
        QFETCH(bool, across);
        QScreen *small = screenNamed(QStringLiteral("980x660"));
        QScreen *large = screenNamed(QStringLiteral("1440x900"));
        QVERIFY(small);
        if (across && (!large || large->geometry().right() + 1 != small->geometry().left()))
            QSKIP("no large screen left of the small one");
        QDialog sheet;
        auto *layout = new QVBoxLayout(&sheet);
        auto *content = new QWidget(&sheet);
        content->setMinimumSize(1122, 300);
        layout->addWidget(content);
        sheet.move(across ? small->geometry().topLeft() + QPoint(-540, 20)
                          : small->availableGeometry().topLeft() + QPoint(20, 20));
        int resizes = 0;
        struct Counter : QObject {
            int *count;
            explicit Counter(int *c) : count(c) {}
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Resize)
                    ++*count;
                return false;
            }
        } counter(&resizes);
        sheet.installEventFilter(&counter);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::qWait(1500);
        const int settled = resizes;
        QTest::qWait(1500);
        QCOMPARE(resizes, settled);
        QVERIFY2(resizes <= 8, qPrintable(QString::number(resizes)));
    }

    // A change of the screen's available area fits the windows on it as a change of screen
    // does.
    void windowsFollowTheirScreensArea()
    {
        QScreen *small = screenNamed(QStringLiteral("980x660"));
        QVERIFY(small);
        QDialog sheet;
        sheet.setMinimumSize(700, 500);
        sheet.resize(700, 500);
        sheet.move(small->availableGeometry().topLeft());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTRY_COMPARE(sheet.screen(), small);
        const QRect whole = small->availableGeometry();
        const QRect narrower(whole.topLeft(), QSize(600, 450));
        Q_EMIT small->availableGeometryChanged(narrower);
        QTRY_VERIFY(sheet.width() <= 600 && sheet.height() <= 450);
        Q_EMIT small->availableGeometryChanged(whole);
        QTRY_COMPARE(sheet.size(), QSize(700, 500));
        QCOMPARE(sheet.minimumSize(), QSize(700, 500));
    }
};

QObject *makeWindowsTest()
{
    return new WindowsTest;
}

#include "test_Windows.moc"
