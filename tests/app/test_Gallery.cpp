#include "AppFixture.h"
#include "LayoutReach.h"
#include "app/DetailPane.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SectionRouter.h"
#include "app/Sidebar.h"
#include "support/Steady.h"
#include "ui/LaterFrames.h"
#include "ui/SectionHeader.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Sections whose workspace has not been built yet: their pane may still be empty. Each
// workspace takes its sections out of this list when it lands.
const QSet<OploSection::Case> &sectionsStillEmpty()
{
    static const QSet<OploSection::Case> sections{
    };
    return sections;
}

bool insideHeader(const QWidget *widget, const QWidget *root)
{
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget())
        if (qobject_cast<const SectionHeader *>(w))
            return true;
    return false;
}

// Something a user can see below the page header: a visible widget of its own size.
bool showsContent(const QWidget *content)
{
    if (!content || !content->isVisible())
        return false;
    for (const QWidget *child : content->findChildren<QWidget *>()) {
        if (child->isVisible() && !insideHeader(child, content) && child->width() > 4 &&
            child->height() > 4 && !qobject_cast<const SectionHeader *>(child))
            return true;
    }
    return false;
}

// Waits until the widgets of `content` stand still, laid out.
void standStill(QWidget *content)
{
    steady([content] {
        QList<QRect> places;
        for (const QWidget *widget : content->findChildren<QWidget *>())
            if (widget->isVisible())
                places << QRect(widget->mapTo(content, QPoint()), widget->size());
        return places;
    });
}

// Opens `section` and waits until its workspace's first loads have answered and the page
// settled, even on a busy machine.
void openSection(AppFixture &fixture, MainWindow &window, OploSection section)
{
    fixture.store->setSection(section);
    DetailPane *pane = window.content()->detailPane();
    QTRY_VERIFY(pane->destination() && pane->destination()->section() == section);
    QTRY_VERIFY(!fixture.store->isLoading());
    // What the screen puts off to later frames (its first load) has run, and it stands still.
    QWidget *content = pane->destination()->content();
    QTRY_VERIFY_WITH_TIMEOUT((showsContent(content) || sectionsStillEmpty().contains(section)) &&
                                 !LaterFrames::pending(content),
                             10000);
    standStill(content);
}

QString describe(const QWidget *widget)
{
    QString text;
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    else if (const auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text.left(40),
             widget->objectName());
}

// Inside a scroll area's viewport, where the bars reach what is clipped.
bool scrolled(const QWidget *widget)
{
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
        if (area && area->viewport() == w)
            return true;
    }
    return false;
}

// Shows the first row of every list that has rows and nothing chosen: the detail of a record,
// a sheet or a message is what a user looks at next.
void chooseFirstRows(QWidget *content)
{
    for (QAbstractItemView *view : content->findChildren<QAbstractItemView *>()) {
        if (view->isVisible() && view->model() && view->model()->rowCount() > 0 &&
            !view->currentIndex().isValid() &&
            view->selectionMode() != QAbstractItemView::NoSelection)
            view->setCurrentIndex(view->model()->index(0, 0));
    }
    standStill(content);
}

bool insideItemView(const QWidget *widget)
{
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(w))
            return true;
    return false;
}

QRect inWindow(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint()), widget->size());
}

// Whether `layout` holds `widget`, directly or in a layout inside it.
bool holds(const QLayout *layout, const QWidget *widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && holds(item->layout(), widget)))
            return true;
    }
    return false;
}

// The spacing of the innermost column (a vertical box) that holds `widget`, or -1.
int columnSpacing(const QLayout *layout, const QWidget *widget)
{
    if (!layout)
        return -1;
    for (int i = 0; i < layout->count(); ++i)
        if (const QLayout *inner = layout->itemAt(i)->layout())
            if (const int spacing = columnSpacing(inner, widget); spacing >= 0)
                return spacing;
    const auto *box = qobject_cast<const QBoxLayout *>(layout);
    return box && box->direction() == QBoxLayout::TopToBottom && holds(layout, widget)
               ? layout->spacing()
               : -1;
}

// The empty band under each page header: from the header's last line down to the first
// thing shown below it (a text, a control, a list, a panel), over 24 px, or over the spacing
// its page sets between all its parts where that is wider (the home overview's 28).
QStringList emptyBands(const QWidget *window)
{
    QStringList faults;
    for (const SectionHeader *header : window->findChildren<SectionHeader *>()) {
        if (!header->isVisible() || header->visibleRegion().isEmpty())
            continue;
        const QRect head = inWindow(header->subtitleLabel(), window);
        int next = -1;
        for (const QWidget *widget : window->findChildren<QWidget *>()) {
            if (!widget->isVisible() || widget->visibleRegion().isEmpty() ||
                widget->metaObject() == &QWidget::staticMetaObject ||
                header->isAncestorOf(widget) || widget->isAncestorOf(header))
                continue;
            if (const auto *label = qobject_cast<const QLabel *>(widget);
                label && label->text().isEmpty() && label->pixmap().isNull())
                continue; // a line keeping its room
            const QRect rect = inWindow(widget, window);
            if (rect.top() <= head.bottom() || rect.right() < head.left() ||
                rect.left() > head.right())
                continue;
            if (next < 0 || rect.top() < next)
                next = rect.top();
        }
        const int band = next - head.bottom() - 1;
        const int allowed = std::max(24, columnSpacing(header->parentWidget()->layout(), header));
        if (next >= 0 && band > allowed)
            faults << QStringLiteral("empty band of %1 px under the header \"%2\"")
                          .arg(band)
                          .arg(header->title());
    }
    return faults;
}

// A grid whose columns a user cannot all bring into sight: one beyond the grid's edge without
// a sideways bar to reach it.
QStringList gridsOutOfReach(const QWidget *window)
{
    QStringList faults;
    for (const QTableView *grid : window->findChildren<QTableView *>()) {
        if (!grid->isVisible() || !grid->model() || grid->visibleRegion().isEmpty())
            continue;
        const bool sideways = grid->horizontalScrollBar()->isVisible() &&
                              !grid->horizontalScrollBar()->visibleRegion().isEmpty();
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            if (grid->isColumnHidden(column))
                continue;
            const int right = grid->columnViewportPosition(column) + grid->columnWidth(column);
            if (right > grid->viewport()->width() + 1 && !sideways)
                faults << QStringLiteral("grid column out of reach: %1 column %2")
                              .arg(describe(grid))
                              .arg(column);
        }
    }
    return faults;
}

// The least width that shows a button's whole title: the style's padding around the title's
// text and icon, without the style's floor for any titled button (80), which a button may go
// under when its title is short.
int titleWidth(const QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QSize wide(400, button->fontMetrics().height());
    const int padding =
        button->style()->sizeFromContents(QStyle::CT_PushButton, &option, wide, button).width() -
        wide.width();
    int content = int(std::ceil(QFontMetricsF(button->font()).horizontalAdvance(button->text())));
    if (!button->icon().isNull())
        content += button->iconSize().width() + 4;
    return std::min(button->minimumSizeHint().width(), content + padding);
}

// A field holding a number (amounts, rates, days, dates) narrower than its text: a digit cut
// off reads as another number.
QStringList cutNumbers(const QWidget *window)
{
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9][0-9 .,:/-]*$"));
    QStringList faults;
    for (const QLineEdit *field : window->findChildren<QLineEdit *>()) {
        if (!field->isVisible() || insideItemView(field) || !number.match(field->text()).hasMatch())
            continue;
        const QMargins margins = field->textMargins();
        const int room = field->contentsRect().width() - margins.left() - margins.right() - 4;
        const int needed = field->fontMetrics().horizontalAdvance(field->text());
        if (needed > room)
            faults << QStringLiteral("number cut in its field: %1 \"%2\" %3 > %4")
                          .arg(describe(field), field->text())
                          .arg(needed)
                          .arg(room);
    }
    return faults;
}

// What a user cannot see whole in the window: a page wider than its viewport, a strip (of tabs)
// cut by its own sideways bar, a grid column out of reach, a number cut in its field, an empty band
// under a page header, a button out of reach or narrower than its title, a label cut without
// "…".
QStringList layoutFaults(const QWidget *window)
{
    QStringList faults;
    for (const QScrollArea *area : window->findChildren<QScrollArea *>()) {
        if (!area->isVisible() || !area->widget())
            continue;
        if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
            // A strip may scroll sideways, with its bar under what it holds, never over it.
            if (area->widget()->minimumSizeHint().height() > area->viewport()->height())
                faults << QStringLiteral("strip cut by its own bar: %1").arg(describe(area));
            continue;
        }
        if (area->horizontalScrollBar()->isVisible() ||
            area->widget()->width() > area->viewport()->width())
            faults << QStringLiteral("page wider than its viewport: %1 %2 > %3")
                          .arg(describe(area))
                          .arg(area->widget()->width())
                          .arg(area->viewport()->width());
    }
    faults << gridsOutOfReach(window) << cutNumbers(window) << emptyBands(window);
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0 ||
            insideItemView(widget))
            continue;
        const auto *button = qobject_cast<const QAbstractButton *>(widget);
        const auto *label = qobject_cast<const QLabel *>(widget);
        if (!button && !label)
            continue;
        if (!reachable(widget, window))
            faults << QStringLiteral("out of sight: %1").arg(describe(widget));
        else if (!scrolled(widget) && widget->visibleRegion() != QRegion(widget->rect()))
            faults << QStringLiteral("covered or clipped: %1").arg(describe(widget));
        else if (button && !button->text().isEmpty() &&
                 button->width() < titleWidth(button))
            faults << QStringLiteral("button narrower than its title: %1 %2 < %3")
                          .arg(describe(widget))
                          .arg(button->width())
                          .arg(titleWidth(button));
        else if (label && !label->text().isEmpty() && label->pixmap().isNull() &&
                 label->textFormat() != Qt::RichText) {
            const QMargins margins = label->contentsMargins();
            const int room = label->width() - margins.left() - margins.right() -
                             2 * std::max(label->indent(), 0) - 2 * label->margin();
            bool cut = false;
            if (label->wordWrap())
                cut = label->heightForWidth(label->width()) > label->height() + 1;
            else
                for (const QString &line : label->text().split(QLatin1Char('\n')))
                    cut = cut || label->fontMetrics().horizontalAdvance(line) > room + 1;
            if (cut && !label->text().endsWith(QChar(0x2026)))
                faults << QStringLiteral("label cut without an ellipsis: %1").arg(describe(widget));
        }
    }
    return faults;
}

} // namespace

// One picture of the main window per section, in preview at the default size, kept under
// the build tree as sections/<title>.png for a look by eye.
class GalleryTest : public QObject {
    Q_OBJECT
private slots:
    void everySection()
    {
        auto fixture = AppFixture::preview();
        MainWindow window(fixture->store.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.content()->screen(), ContentView::Screen::workspace);

        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/sections");
        QVERIFY(QDir().mkpath(folder));
        int saved = 0;
        QStringList empty;
        for (const OploSection section : OploSection::allCases()) {
            openSection(*fixture, window, section);
            DetailPane *pane = window.content()->detailPane();
            const QImage shot = window.grab().toImage();
            QVERIFY(shot.save(folder + QLatin1Char('/') + section.title() + QStringLiteral(".png")));
            ++saved;
            if (!sectionsStillEmpty().contains(section) &&
                !showsContent(pane->destination()->content()))
                empty << section.title();
        }
        QCOMPARE(saved, OploSection::count);
        QVERIFY2(empty.isEmpty(), qPrintable(QStringLiteral("empty pane: ") + empty.join(", ")));
        qInfo("gallery: %s", qPrintable(folder));
    }

    // At the smallest window every section shows whole: no page scrolls sideways, every
    // button can be reached and shows its whole title, and a label cut short says so with "…".
    // The pictures go to sections-980x660/.
    void everySectionWholeAtTheSmallestWindow()
    {
        auto fixture = AppFixture::preview();
        MainWindow window(fixture->store.get());
        window.resize(window.minimumSize());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(980, 660));
        QTRY_COMPARE(window.content()->screen(), ContentView::Screen::workspace);

        const QString folder =
            QCoreApplication::applicationDirPath() + QStringLiteral("/sections-980x660");
        QVERIFY(QDir().mkpath(folder));
        QStringList faults;
        for (const OploSection section : OploSection::allCases()) {
            openSection(*fixture, window, section);
            QCOMPARE(window.size(), QSize(980, 660)); // nothing widened the window
            QVERIFY(window.grab().toImage().save(folder + QLatin1Char('/') + section.title() +
                                                 QStringLiteral(".png")));
            for (const QString &fault : layoutFaults(&window))
                faults << section.title() + QStringLiteral(": ") + fault;
            // And with the first row of each list opened.
            chooseFirstRows(window.content()->detailPane()->destination()->content());
            QCOMPARE(window.size(), QSize(980, 660));
            QVERIFY(window.grab().toImage().save(folder + QLatin1Char('/') + section.title() +
                                                 QStringLiteral(" - first row.png")));
            for (const QString &fault : layoutFaults(&window))
                faults << section.title() + QStringLiteral(", first row: ") + fault;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The pay sheet at the smallest window: one grid scrolling both ways with Total its last
    // column, every cell of it shown by the grid itself (nothing laid over one), and the
    // sidebar as wide as on any other section.
    void paySheetIsOneGridAtTheSmallestWindow()
    {
        auto fixture = AppFixture::preview();
        MainWindow window(fixture->store.get());
        window.resize(window.minimumSize());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.content()->screen(), ContentView::Screen::workspace);
        openSection(*fixture, window, OploSection::events);
        const int sidebarWidth = window.content()->sidebar()->width();
        openSection(*fixture, window, OploSection::paySheet);
        QCOMPARE(window.content()->sidebar()->width(), sidebarWidth);

        QWidget *content = window.content()->detailPane()->destination()->content();
        const QList<QTableView *> grids = content->findChildren<QTableView *>();
        QCOMPARE(grids.size(), 1);
        QTableView *grid = grids.first();
        const QAbstractItemModel *model = grid->model();
        QVERIFY(model->rowCount() > 0 && model->columnCount() > 2);
        const int total = model->columnCount() - 1;
        QCOMPARE(model->headerData(total, Qt::Horizontal).toString(), QStringLiteral("Total"));
        QVERIFY(gridsOutOfReach(&window).isEmpty());
        for (int column = 0; column <= total; ++column) {
            grid->scrollTo(model->index(0, column));
            QCoreApplication::processEvents();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QRect cell = grid->visualRect(model->index(row, column));
                QVERIFY(grid->viewport()->rect().contains(cell));
                const QPoint centre = grid->viewport()->mapTo(&window, cell.center());
                QVERIFY2(window.childAt(centre) == grid->viewport(),
                         qPrintable(QStringLiteral("cell %1,%2 covered by %3")
                                        .arg(row)
                                        .arg(column)
                                        .arg(describe(window.childAt(centre)))));
            }
        }
        // Bars only in a direction with something to scroll.
        QCOMPARE(grid->verticalScrollBar()->isVisible(),
                 grid->verticalScrollBar()->maximum() > 0);
        QCOMPARE(grid->horizontalScrollBar()->isVisible(),
                 grid->horizontalScrollBar()->maximum() > 0);
    }
};

QObject *makeGalleryTest()
{
    return new GalleryTest;
}

#include "test_Gallery.moc"
