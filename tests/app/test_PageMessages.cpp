/*
 * Qt tests that build each app page, make it show its message lines (errors, notices, server
 * words, busy signs) and check where they sit in the page's vertical box column. The data-driven
 * test builds one page per row, through workflowPage, boxPage, stripPage or inline code, into a
 * MessagePage that carries the owned view, the lines widget, the expected spacing, a show callback
 * and an optional settled check. It then shows the window, waits for settled before calling show,
 * climbs from the lines to the box layout that holds them, and compares gaps and left edges. The
 * second test drives the per diem page through a scripted transport, holding a save reply until
 * the page is laid out, so a late message must still get its room. init and cleanup give each test
 * a fresh preview fixture.
 */
#include "AppFixture.h"

#include "gear/views/GearOperationsView.h"
#include "mastertour/views/MasterTourView.h"
#include "planning/DaySheetModel.h"
#include "planning/views/DaySheetView.h"
#include "settings/views/CrewSettingsView.h"
#include "money/views/ExpensesView.h"
#include "money/views/PaySheetView.h"
#include "money/views/PerDiemEditorView.h"
#include "people/CrewMessages.h"
#include "people/views/CrewMessageEditor.h"
#include "people/views/MemberDetailsView.h"
#include "settings/views/AccountView.h"
#include "store/WorkflowModel.h"
#include "ui/BusySpinner.h"
#include "ui/LaterFrames.h"
#include "ui/PlainText.h"
#include "ui/SectionHeader.h"
#include "ui/WorkflowPanel.h"
#include "ui/WorkflowStatus.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The layout of `root`'s tree that holds `widget` as one of its own items.
QBoxLayout *columnOf(QLayout *root, QWidget *widget)
{
    // A widget without a layout gives a null root, and the recursion below also ends here on
    // widget items, whose layout() is null.
    if (!root)
        return nullptr;
    // Only a box layout that holds the widget as a direct item counts, since indexOf is -1 for
    // widgets nested deeper.
    if (auto *box = qobject_cast<QBoxLayout *>(root); box && box->indexOf(widget) >= 0)
        return box;
    // Searches nested layouts depth first and returns the innermost one that lists the widget.
    for (int i = 0; i < root->count(); ++i)
        if (QBoxLayout *found = columnOf(root->itemAt(i)->layout(), widget))
            return found;
    return nullptr;
}

// The widget's rectangle in the page's coordinates; mapTo needs page to be an ancestor of widget.
QRect placeIn(const QWidget *widget, const QWidget *page)
{
    return {widget->mapTo(page, QPoint()), widget->size()};
}

// A page built for the test and the lines under its header: the widget placed in the page's
// column and the message lines in it, in their order.
struct MessagePage {
    // Owns the page, so the page is deleted when the MessagePage goes out of scope.
    std::unique_ptr<QWidget> view;
    QWidget *lines = nullptr;
    // Shows the page's messages of one kind.
    std::function<void(const QString &kind)> show;
    // Expected spacing of the column in pixels, which is also the gap checked between lines.
    int spacing = 0;
    // Whether the page's own first load is over (it would replace the messages shown).
    std::function<bool()> settled;
    // Applied to the view before it is shown.
    QSize size{900, 700};
};

// Looks only at the view's direct children, not at deeper descendants.
WorkflowModel *modelOf(QWidget *view)
{
    return view->findChild<WorkflowModel *>(QString(), Qt::FindDirectChildrenOnly);
}

// A page whose lines are a workflow's status: an error, or an error with the server's words.
MessagePage workflowPage(QWidget *view, WorkflowModel *model, int spacing)
{
    MessagePage page;
    page.view.reset(view);
    // The first WorkflowStatus found anywhere under the view.
    page.lines = view->findChild<WorkflowStatus *>();
    page.spacing = spacing;
    // Every kind sets the error; "error and said" also sets the workflow's "said" value, so a
    // second line shows.
    page.show = [model](const QString &kind) {
        model->setError(QStringLiteral("Tolvan could not save this change."));
        if (kind == QLatin1String("error and said"))
            model->set(QStringLiteral("said"), JSONValue(QStringLiteral("Saved three lines.")));
    };
    return page;
}

// A page whose lines are its failure, its notice and its busy sign.
MessagePage boxPage(QWidget *view, int spacing)
{
    MessagePage page;
    page.view.reset(view);
    // The lines are the child named "pageMessages".
    page.lines = view->findChild<QWidget *>(QStringLiteral("pageMessages"));
    page.spacing = spacing;
    // Captures the lines pointer found at build time rather than searching again on each call.
    page.show = [lines = page.lines](const QString &kind) {
        const QList<QWidget *> rows = lines->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *row : rows) {
            if (auto *label = qobject_cast<QLabel *>(row)) {
                PlainText::set(label, QStringLiteral("Tolvan could not save this change."));
                // With "error" only the first row stays visible; with "error, notice and busy
                // sign" every label is shown and the spinner runs.
                label->setVisible(kind != QLatin1String("error") || row == rows.first());
            } else if (auto *busy = qobject_cast<BusySpinner *>(row)) {
                busy->setRunning(kind != QLatin1String("error"));
            }
        }
    };
    return page;
}

// A page whose lines are a strip of an error row and a notice row.
MessagePage stripPage(QWidget *view, QWidget *strip, int spacing)
{
    MessagePage page;
    page.view.reset(view);
    page.lines = strip;
    page.spacing = spacing;
    page.show = [strip](const QString &kind) {
        const QList<QWidget *> rows = strip->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *row : rows) {
            // The first row is always shown; other rows only for kinds other than "error".
            const bool shown = row == rows.first() || kind != QLatin1String("error");
            QList<QLabel *> labels{qobject_cast<QLabel *>(row)};
            // A row that is itself a label is used alone; otherwise every label under it gets the
            // text.
            if (!labels.first())
                labels = row->findChildren<QLabel *>();
            for (QLabel *label : labels)
                if (label->pixmap().isNull())
                    PlainText::set(label, QStringLiteral("Tolvan could not save this change."));
            row->setVisible(shown);
        }
    };
    return page;
}

} // namespace

// Every page's messages are items of its column: the first one column spacing under the
// header's row, each next one spacing under the one before, all at the column's leading edge
// (none indented for a busy sign), and what follows one spacing under the last.
class PageMessagesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { m_fixture = AppFixture::preview(); }
    void cleanup() { m_fixture.reset(); }

    // Each page gets only the kinds its builder tells apart, so each row is a page name paired
    // with one of those kinds.
    void messagesAreItemsOfTheColumn_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("kind");
        for (const char *page :
             {"pay sheet", "per diem", "member", "workflow panel", "crew message"})
            for (const char *kind : {"error", "error and said"})
                QTest::addRow("%s, %s", page, kind)
                    << QString::fromUtf8(page) << QString::fromUtf8(kind);
        for (const char *page : {"account", "master tour"})
            for (const char *kind : {"error", "error, notice and busy sign"})
                QTest::addRow("%s, %s", page, kind)
                    << QString::fromUtf8(page) << QString::fromUtf8(kind);
        QTest::addRow("crew settings, error")
            << QStringLiteral("crew settings") << QStringLiteral("error");
        for (const char *kind : {"error", "error and notice"})
            QTest::addRow("gear, %s", kind) << QStringLiteral("gear") << QString::fromUtf8(kind);
        for (const char *kind : {"error", "error and said"})
            QTest::addRow("day sheet, %s", kind)
                << QStringLiteral("day sheet") << QString::fromUtf8(kind);
        QTest::addRow("expenses, error") << QStringLiteral("expenses") << QStringLiteral("error");
        QTest::addRow("my pay, error") << QStringLiteral("my pay") << QStringLiteral("error");
    }
    void messagesAreItemsOfTheColumn()
    {
        QFETCH(QString, page);
        QFETCH(QString, kind);
        OploStore *store = m_fixture->store.get();
        MessagePage built;
        // Held at function scope so the CrewMessages handed to the editor lives past the if branch
        // that creates it.
        std::unique_ptr<CrewMessages> messages;
        if (page == QLatin1String("pay sheet")) {
            auto *view = new PaySheetView(store);
            built = workflowPage(view, modelOf(view), 18);
        } else if (page == QLatin1String("per diem")) {
            auto *view = new PerDiemEditorView(store, std::nullopt);
            built = workflowPage(view, view->model(), 20);
        } else if (page == QLatin1String("member")) {
            auto *view = new MemberDetailsView(store, 1);
            built = workflowPage(view, view->findChild<WorkflowModel *>(), 22);
        } else if (page == QLatin1String("workflow panel")) {
            auto *view = new WorkflowPanel(store, QStringLiteral("ai-keys"),
                                           QStringLiteral("AI Assistant Keys"));
            built = workflowPage(view, view->findChild<WorkflowModel *>(), 22);
        } else if (page == QLatin1String("crew message")) {
            messages = std::make_unique<CrewMessages>(store);
            auto *view = new CrewMessageEditor(messages.get());
            built = workflowPage(view, view->model(), 18);
        } else if (page == QLatin1String("account")) {
            built = boxPage(new AccountView(store), 22);
        } else if (page == QLatin1String("master tour")) {
            built = boxPage(new MasterTourView(store), 22);
        } else if (page == QLatin1String("crew settings")) {
            auto *view = new CrewSettingsView(store);
            built = stripPage(
                view, view->findChild<QWidget *>(QStringLiteral("crewError"))->parentWidget(), 22);
        } else if (page == QLatin1String("gear")) {
            auto *view = new GearOperationsView(store);
            built = stripPage(view, view->findChild<QWidget *>(QStringLiteral("gearMessages")), 16);
            // The gear page's first load would replace the shown messages, so show waits until its
            // model is ready.
            built.settled = [view] { return view->model()->ready(); };
        } else if (page == QLatin1String("day sheet")) {
            // The page's own error, then the workflow's status, both before the header.
            auto *view = new DaySheetView(store);
            built = workflowPage(view, view->model()->workflow(), 24);
            // The day sheet counts as settled only when no later frames are pending, its model is
            // idle and it has a day.
            built.settled = [view] {
                return !LaterFrames::pending(view) && !view->model()->busy() &&
                       !view->model()->day().isNull();
            };
            // The workflow's show is copied before being replaced, so the wrapper can set the
            // page's own error first and then call it.
            const auto showStatus = built.show;
            built.show = [view, showStatus](const QString &kind) {
                view->model()->setError(QStringLiteral("Tolvan could not read the day."));
                showStatus(kind);
            };
        } else {
            // Every other page name reaches here; for these pages it is "expenses" or "my pay".
            const bool expenses = page == QLatin1String("expenses");
            QWidget *view = expenses ? static_cast<QWidget *>(new ExpensesView(store))
                                     : static_cast<QWidget *>(new MyPayView(store));
            auto *error = view->findChild<QLabel *>(expenses ? QStringLiteral("expensesError")
                                                             : QStringLiteral("payError"));
            built.view.reset(view);
            built.lines = error;
            built.spacing = expenses ? 18 : 24;
            // The kind is ignored, since these pages have a single error label.
            built.show = [error](const QString &) {
                PlainText::set(error, QStringLiteral("Tolvan could not load the claims."));
                error->show();
            };
        }
        QVERIFY(built.lines);
        QWidget *view = built.view.get();
        view->resize(built.size);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        // Only the gear and day sheet pages set settled.
        if (built.settled)
            QTRY_VERIFY(built.settled());
        built.show(kind);

        // The item of the column: the lines, or a fence around them.
        QWidget *item = built.lines;
        QBoxLayout *column = nullptr;
        // Climbs parents until one whose layout tree holds the widget directly; item then ends as
        // the lines or the fence that wraps them.
        while (item && !(column = columnOf(item->parentWidget()->layout(), item)))
            item = item->parentWidget();
        QVERIFY(column);
        // The holder's coordinates are the frame used for every placeIn below.
        QWidget *holder = item->parentWidget();
        QCOMPARE(column->spacing(), built.spacing);
        const int at = column->indexOf(item);
        // The index must be above zero, so there is a header row above the lines.
        QVERIFY(at > 0);
        QTRY_VERIFY(item->isVisible() && item->height() > 0);
        // Gives pending layout passes time to finish before geometries are read.
        QTest::qWait(20);

        const QRect above = column->itemAt(at - 1)->geometry();
        const QRect lines = item->geometry();
        // QRect::bottom is top + height - 1, so the gap is top - bottom - 1; a header at top 0
        // with height 30 ends at 29, and lines at 48 give 48 - 29 - 1 = 18.
        QCOMPARE(lines.top() - above.bottom() - 1, built.spacing);
        // contentsRect leaves out the layout's margins, so its left is the column's leading edge.
        const QRect columnArea = column->contentsRect();
        QCOMPARE(lines.left(), columnArea.left());
        // Each shown line of the lines stands at their left, one spacing under the one before.
        // The stack the lines are items of: through a fence or a container of one.
        const auto shownIn = [](QWidget *widget) {
            QList<QWidget *> shown;
            for (QWidget *line : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (!line->isHidden())
                    shown << line;
            return shown;
        };
        QWidget *stack = item;
        QList<QWidget *> shown = shownIn(stack);
        // Steps down through a single shown child that has a vertical box layout or is a
        // WorkflowStatus, reaching the stack that holds the separate lines.
        while (shown.size() == 1 && (qobject_cast<QVBoxLayout *>(shown.first()->layout()) ||
                                     qobject_cast<WorkflowStatus *>(shown.first()))) {
            stack = shown.first();
            shown = shownIn(stack);
        }
        // With no shown children, or no box layout to stack them, the item itself is the one line
        // checked.
        if (shown.isEmpty() || !qobject_cast<QBoxLayout *>(stack->layout()))
            shown = {item}; // a label on its own
        // Sorted by y because the order of children need not match their order on screen.
        std::sort(shown.begin(), shown.end(),
                  [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        QCOMPARE(placeIn(shown.first(), holder).top(), lines.top());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QRect place = placeIn(shown.at(i), holder);
            QVERIFY2(place.left() == lines.left(),
                     qPrintable(QStringLiteral("line %1 at x %2, the column at %3")
                                    .arg(i)
                                    .arg(place.left())
                                    .arg(lines.left())));
            if (i > 0)
                QCOMPARE(place.top() - placeIn(shown.at(i - 1), holder).bottom() - 1,
                         built.spacing);
        }
        // Kinds other than "error" show at least two lines, so the gap between lines is checked at
        // least once.
        if (kind != QLatin1String("error"))
            QVERIFY(shown.size() >= 2);
        // What follows stands one spacing under the last line.
        for (int next = at + 1; next < column->count(); ++next) {
            QLayoutItem *item = column->itemAt(next);
            if (item->isEmpty() || item->spacerItem())
                continue;
            QCOMPARE(item->geometry().top() - lines.bottom() - 1, built.spacing);
            break;
        }
    }

    // A message that comes after a request, on a page laid out long before, gets its room
    // at once: the per diem sheet's refusal and its success, one line each, stand one
    // spacing under the header row and one over the name row, covering nothing.
    void messageAfterARequestGetsItsRoom_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << 422 << QStringLiteral("{\"message\":\"Give the sheet a name.\"}")
                                 << QStringLiteral("Give the sheet a name.");
        QTest::newRow("saved") << 200
                               << QStringLiteral("{\"state\":{\"form\":{\"name\":\"Oslo\"},"
                                                 "\"said\":\"Sheet saved.\"},\"data\":{}}")
                               << QStringLiteral("Sheet saved.");
    }
    void messageAfterARequestGetsItsRoom()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        // A signed-in fixture of its own, separate from the preview fixture made by init.
        auto fixture = AppFixture::signedIn();
        const QString path = QStringLiteral("oplo/workflows/per-diem");
        // Answers every POST to the path with a form named "Oslo", which serves the page's first
        // load.
        fixture->transport->on(
            "POST", path,
            ScriptedTransport::json(QByteArray("{\"state\":{\"form\":{\"name\":\"Oslo\"}},"
                                               "\"data\":{}}")));
        PerDiemEditorView view(fixture->store.get(), std::nullopt);
        view.resize(980, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.model()->loaded() && !view.model()->busy());
        auto *fence = view.findChild<WorkflowStatus *>()->parentWidget();
        QBoxLayout *column = columnOf(fence->parentWidget()->layout(), fence);
        QVERIFY(column);
        const int at = column->indexOf(fence);
        QLayoutItem *next = column->itemAt(at + 1);
        // Waits until the row after the fence has been placed, so the page is fully laid out
        // before the request.
        QTRY_VERIFY(next->geometry().top() > 0);

        // The next POST is held by the transport until releaseAll, so its reply arrives on a page
        // laid out long before.
        fixture->transport->once("POST", path,
                                 ScriptedTransport::json(reply.toUtf8(), status).held());
        QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("saveSheet")),
                          Qt::LeftButton);
        QVERIFY(fixture->transport->waitForHeld(1));
        fixture->transport->releaseAll();
        QTRY_VERIFY(!view.model()->busy());
        auto *status_ = view.findChild<WorkflowStatus *>();
        QTRY_COMPARE(status_->shownTexts(), QStringList{shown});
        // In its room: one spacing under the header row, one over the name row.
        QTRY_COMPARE(fence->geometry().top() - column->itemAt(at - 1)->geometry().bottom() - 1,
                     20);
        QTRY_COMPARE(next->geometry().top() - fence->geometry().bottom() - 1, 20);
        const QRect lines = fence->geometry();
        // Accepts the fence if its height covers either the status's height for the fence's width
        // or its size hint.
        QVERIFY(lines.height() >= status_->heightForWidth(lines.width()) ||
                lines.height() >= status_->sizeHint().height());
    }

private:
    std::unique_ptr<AppFixture> m_fixture;
};

// Returns a new test object on each call.
QObject *makePageMessagesTest()
{
    return new PageMessagesTest;
}

#include "test_PageMessages.moc"
