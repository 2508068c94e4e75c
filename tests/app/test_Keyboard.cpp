#include "AppFixture.h"

#include "app/DetailPane.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SectionRouter.h"
#include "app/Sidebar.h"
#include "ui/FocusRing.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTreeView>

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
        while ((!pane()->destination() || pane()->destination()->section() != section ||
                fixture->store->isLoading()) &&
               waited.elapsed() < 5000)
            QTest::qWait(20);
        QTest::qWait(150);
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
        QVERIFY2(focused() == list, qPrintable(describe(focused()) + u' ' + focused()->parentWidget()->metaObject()->className()));
    }

    // Every section walked by Tab from the sidebar's list round to the sidebar again: the
    // focus never falls out of the lap, never stays on one place, shows on every control it
    // reaches and goes in reading order.
    void walkEverySection()
    {
        Window w;
        QVERIFY(w.open());
        QStringList faults;
        for (const OploSection section : OploSection::allCases()) {
            QVERIFY(w.go(section));
            QTreeView *list = w.sidebar()->toolList();
            list->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(list, Qt::Key_Tab); // on to the sidebar's buttons
            QTest::keyClick(focused(), Qt::Key_Backtab);
            QCOMPARE(focused(), static_cast<QWidget *>(list));
            const QString name = section.title();
            QSet<QString> seen;
            QWidget *previous = list;
            Place previousPlace;
            QRect previousArea;
            QImage previousShot;
            bool inScreen = false;
            bool lapEnded = false;
            int stay = 0;
            for (int step = 0; step < 400; ++step) {
                QWidget *from = focused();
                if (!from) {
                    faults << name + QStringLiteral(": no focus after ") + describe(previous);
                    break;
                }
                QTest::keyClick(from, Qt::Key_Tab);
                QTest::qWait(1);
                QCoreApplication::processEvents();
                QWidget *now = focused();
                if (!now) {
                    faults << name + QStringLiteral(": the focus fell out after ") + describe(from);
                    break;
                }
                const QImage shot = w.window.grab().toImage();
                // The control just left must look different once the focus is gone.
                if (!previousShot.isNull() && inScreen && inside(from, w.pane())) {
                    const QRect area = previousArea.adjusted(-4, -4, 4, 4) &
                                       QRect(QPoint(0, 0), shot.size() / shot.devicePixelRatio());
                    if (previousShot.copy(area) == shot.copy(area))
                        faults << name + QStringLiteral(": no focus mark on ") + describe(from);
                }
                if (inside(now, w.sidebar())) {
                    lapEnded = inScreen || now == list;
                    if (lapEnded)
                        break;
                } else if (inside(now, w.pane())) {
                    inScreen = true;
                    // A control may take a few Tabs itself (a date's parts, a label's links,
                    // a grid's cells, the map's pins), but once left it is not met again.
                    const QString key = stepKey(now);
                    if ((now != from && seen.contains(key)) || ++stay > 80) {
                        faults << name + QStringLiteral(": trapped at ") + describe(now);
                        break;
                    }
                    if (now != from)
                        stay = 0;
                    seen.insert(key);
                    const Place place = placeOf(now);
                    const QRect was = previousPlace.rect;
                    // Upwards only into a column to the right: above and in the same column,
                    // or above and to the left, is back against the reading order.
                    if (inside(from, w.pane()) && place.page == previousPlace.page &&
                        place.rect.bottom() < was.top() && place.rect.left() < was.right())
                        faults << name + QStringLiteral(": ") + describe(now) +
                                      QStringLiteral(" after ") + describe(from) +
                                      QStringLiteral(" (above it)");
                    previousPlace = place;
                    previousArea = QRect(now->mapTo(&w.window, QPoint(0, 0)), now->size());
                }
                previous = now;
                previousShot = shot;
            }
            if (!lapEnded)
                faults << name + QStringLiteral(": the lap never came back to the sidebar");
            if (!inScreen)
                faults << name + QStringLiteral(": Tab never reached the screen");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QObject *makeKeyboardTest()
{
    return new KeyboardTest;
}

#include "test_Keyboard.moc"
