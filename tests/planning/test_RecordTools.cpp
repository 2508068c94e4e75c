/*
 * Tests the record tools of the planning views: the tour gear manifest, the running order, the
 * day-sheet design and the schedule shift. Each slot builds a signed-in store and scripts its
 * transport with standing replies (on), single-use replies (once), held replies or error bodies.
 * It then builds a view bound to a record and drives it until a loaded, saved or finished signal
 * arrives, or until awaitSync returns from load, save or preview. Finally it checks the view's
 * state, its PlanningLinesModel lines and the requests the transport recorded. Preview-store slots
 * run the same tools on sample data and expect no write to reach the network.
 */
#include "PlanningTests.h"

#include "api/FileTransfers.h"
#include "core/Async.h"
#include "planning/views/DaySheetLineEditor.h"
#include "planning/views/PlanningLinesView.h"
#include "planning/views/RunningOrderView.h"
#include "planning/views/ScheduleShiftView.h"
#include "planning/views/TourGearView.h"
#include "planning/views/TourPreferencesView.h"
#include "ui/ShellStyle.h"
#include "workflow/SignedInStore.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

using PlanningTests::obj;
using PlanningTests::waitFor;

namespace {
// Version 2 capabilities that deny update on tours and on set-lists. Slots install this through
// setCapabilities or Setup::capabilities to check that forms hide, row buttons vanish and moves
// send nothing.
const JSONValue readOnlyCapabilities =
    obj({{"version", 2},
         {"resources",
          obj({{"tours", obj({{"update", false}})}, {"set-lists", obj({{"update", false}})}})}});

// Turns a brace list of JSON values into a JSONValue::Array, so obj({...}) literals can nest
// arrays such as "lines" or "schedule_ids".
JSONValue::Array array(std::initializer_list<JSONValue> values)
{
    return JSONValue::Array(values);
}

// The tools' lists are expected to be backed by PlanningLinesModel; with any other model the cast
// yields null and the callers' line() or lines() reads would crash.
PlanningLinesModel *linesOf(QListView *list)
{
    return qobject_cast<PlanningLinesModel *>(list->model());
}

// Reads the "items" array of a request's JSON body as strings. A reorder body
// {"items":["note:5","note:7","note:9"]} gives those three strings in order.
QStringList itemsOf(const ScriptedTransport::Request &request)
{
    QStringList items;
    for (const JSONValue &item : request.json()["items"].elements())
        items << item.stringValue();
    return items;
}

// Set list 42 with the notes Hello (5), Break (9) and Bye (7); every reorder reply is held.
void scriptThreeLines(ScriptedTransport &transport)
{
    // One page, returned in store order Hello 5, Break 9, Bye 7, so rows 0 to 2 hold those ids
    // until a move is saved.
    transport.on("GET", "set-lists/42/lines",
                 ScriptedTransport::json(SignedInStore::page({
                     obj({{"id", 5}, {"kind", "note"}, {"title", "Hello"}}),
                     obj({{"id", 9}, {"kind", "note"}, {"title", "Break"}}),
                     obj({{"id", 7}, {"kind", "note"}, {"title", "Bye"}}),
                 })));
    // A standing route, so each reorder in a slot gets its own held reply; slots call waitForHeld
    // before releaseAll to know the POST went out.
    transport.on("POST", "oplo/set-lists/42/reorder",
                 ScriptedTransport::json(obj({{"ok", true}})).held());
}

// What a user can type Return into: the fields, pickers, boxes and lists under `root`.
QList<QWidget *> fieldsOf(QWidget *root)
{
    // Collects every descendant under root, not only direct children, so widgets nested in group
    // boxes or layouts are reached too.
    QList<QWidget *> fields;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        // A line edit whose parent is a spin box or combo box is that box's own editor, so it is
        // skipped and the box itself is tried once instead.
        const bool inner = qobject_cast<QAbstractSpinBox *>(widget->parentWidget()) ||
                           qobject_cast<QComboBox *>(widget->parentWidget());
        if ((qobject_cast<QLineEdit *>(widget) && !inner) ||
            qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QComboBox *>(widget) ||
            qobject_cast<QCheckBox *>(widget) || qobject_cast<QAbstractItemView *>(widget))
            fields << widget;
    }
    return fields;
}

// Lists each non-GET request as "METHOD path", such as "POST events/4/schedules/shift"; an empty
// list means nothing was written.
QStringList writesOf(const ScriptedTransport &transport)
{
    QStringList writes;
    for (const ScriptedTransport::Request &request : transport.requests())
        if (request.method != "GET")
            writes << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    return writes;
}

// Tour 5's manifest: `lines`, pack 3 "Drum case" and item 4 named `itemName`.
void serveManifest(ScriptedTransport &transport, const JSONValue &lines, const QString &itemName)
{
    // The manifest is served under "lines", and each of the two lists is one page holding one
    // record, so pack 3 and item 4 resolve to names.
    transport.on("GET", "tours/5/gear", ScriptedTransport::json(obj({{"lines", lines}})));
    transport.on("GET", "item-packs",
                 ScriptedTransport::json(
                     SignedInStore::page({obj({{"id", 3}, {"name", "Drum case"}})})));
    transport.on("GET", "items", ScriptedTransport::json(SignedInStore::page(
                                     {obj({{"id", 4}, {"name", itemName}})})));
}

// A FileChooser whose choosePath returns whatever path the slot set; leaving it empty acts as a
// cancelled panel, which chooseLogo treats as clearing the logo.
class ScriptedChooser : public FileChooser {
public:
    std::optional<QString> path;
    std::optional<QString> choosePath() override { return path; }
};
} // namespace

// Qt Test runs the slots in declaration order; each slot makes its own store, transport and views,
// so none depends on an earlier one.
class RecordToolsTest : public QObject {
    Q_OBJECT
private slots:
    // --- Tour gear manifest ---------------------------------------------------------------

    void gearTitlesAndLines()
    {
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        // Four lines cover the title rules: pack 3 is named in item-packs, pack 9 is absent from
        // it, item "4" comes as text and matches a record with no name, and item 8 is absent.
        transport.on("GET", "tours/5/gear",
                     ScriptedTransport::json(
                         obj({{"lines", array({
                                            obj({{"id", 1},
                                                 {"pack_id", 3},
                                                 {"quantity", 1},
                                                 {"truck", "A"},
                                                 {"notes", "Left"}}),
                                            obj({{"id", 2}, {"pack_id", 9}}),
                                            obj({{"id", 3},
                                                 {"pack_id", JSONValue()},
                                                 {"item_id", "4"},
                                                 {"quantity", 2},
                                                 {"truck", ""}}),
                                            obj({{"id", 4}, {"item_id", 8}, {"quantity", 6}}),
                                        })}})));
        transport.on("GET", "item-packs",
                     ScriptedTransport::json(
                         SignedInStore::page({obj({{"id", 3}, {"name", "Drum case"}})})));
        transport.on("GET", "items",
                     ScriptedTransport::json(SignedInStore::page({obj({{"id", 4}})})));

        // The view is bound to tour 5, so its manifest read goes to tours/5/gear.
        TourGearView view(signedIn.store.get(), TolvanRecord(obj({{"id", 5}}).objectValue()));
        // The tester checks the list model's row and index consistency through each reset the load
        // makes.
        QAbstractItemModelTester tester(view.list()->model());
        QSignalSpy loaded(&view, &TourGearView::loaded);
        view.show();
        QVERIFY(waitFor(loaded));
        QCOMPARE(view.lines().size(), 4);
        const QList<PlanningLine> &rows = linesOf(view.list())->lines();
        QCOMPARE(rows.at(0).title, QStringLiteral("Drum case"));
        // An unmatched pack falls back to "Case #id" and an unmatched item to "Item #id", while a
        // matched record without a name gives an empty title.
        QCOMPARE(rows.at(1).title, QStringLiteral("Case #9"));
        QCOMPARE(rows.at(2).title, QString()); // a match without a name
        QCOMPARE(rows.at(3).title, QStringLiteral("Item #8"));
        QCOMPARE(rows.at(0).detail, QStringLiteral("1 · A"));
        QCOMPARE(rows.at(1).detail, QStringLiteral("1 · No truck"));
        QCOMPARE(rows.at(2).detail, QStringLiteral("2 · "));
        QCOMPARE(rows.at(0).buttons.size(), 2);
        QVERIFY(view.form()->isVisible());
        // The manifest read carries the X-Tolvan-Team header that the default signed-in setup
        // produces.
        QCOMPARE(transport.requests("GET", "tours/5/gear").first().header("X-Tolvan-Team"),
                 QByteArray("3"));
    }

    // A line without notes keeps the notes' line, so every line of the manifest is as tall as
    // one with notes; a long title wraps onto more lines instead of being cut to one.
    void gearLinesKeepTheNotesLine()
    {
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        serveManifest(transport,
                      array({obj({{"id", 1}, {"pack_id", 3}, {"notes", "Left"}}),
                             obj({{"id", 2}, {"pack_id", 3}}), obj({{"id", 3}, {"item_id", 4}})}),
                      QStringLiteral("Front of house console case ").repeated(8));
        TourGearView view(signedIn.store.get(), TolvanRecord(obj({{"id", 5}}).objectValue()));
        QSignalSpy loaded(&view, &TourGearView::loaded);
        view.resize(700, 600);
        view.show();
        QVERIFY(waitFor(loaded));
        QListView *list = view.list();
        const auto height = [list](int row) {
            return list->visualRect(list->model()->index(row, 0)).height();
        };
        // QTRY_VERIFY polls until the list has laid out row 0 with a real height.
        QTRY_VERIFY(height(0) > 0);
        QCOMPARE(height(1), height(0));
        QVERIFY2(height(2) > height(0), qPrintable(QString::number(height(2))));
    }

    // A wrapping title is measured at the width its row is painted at, so the rows tile: each
    // starts where the one before ends, whatever width the list opens at or is given since.
    void gearRowsTileAtEveryWidth_data()
    {
        // The list is shown at one width and then resized to another, so row heights must be
        // measured again after a width change and not only at first layout.
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("resized");
        QTest::newRow("980 window's pane") << 700 << 700;
        QTest::newRow("narrowed") << 1200 << 700;
        QTest::newRow("widened") << 700 << 1200;
        QTest::newRow("narrower than a row") << 700 << 260;
    }
    void gearRowsTileAtEveryWidth()
    {
        QFETCH(int, opened);
        QFETCH(int, resized);
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        // Rows 0 and 2 are item 4, whose name is cut to 160 characters so that it wraps at every
        // tested width; row 1 is pack 3, "Drum case", one line.
        serveManifest(
            transport,
            array({obj({{"id", 1}, {"item_id", 4}}), obj({{"id", 2}, {"pack_id", 3}}),
                   obj({{"id", 3}, {"item_id", 4}})}),
            QStringLiteral("Front of house console case with spare stage boxes ").repeated(4).left(160));
        TourGearView view(signedIn.store.get(), TolvanRecord(obj({{"id", 5}}).objectValue()));
        QSignalSpy loaded(&view, &TourGearView::loaded);
        view.resize(opened, 900);
        view.show();
        QVERIFY(waitFor(loaded));
        QListView *list = view.list();
        const auto rect = [list](int row) { return list->visualRect(list->model()->index(row, 0)); };
        QTRY_VERIFY(rect(0).height() > 0);
        // The resize comes after the first layout, so the check below covers heights measured
        // again at the new width.
        view.resize(resized, 900);
        // QRect::bottom() is top plus height minus one, so bottom()+1 == next top() means no gap
        // and no overlap. Row 0 must also fill the viewport less the spacing on both sides.
        const auto tiles = [&] {
            for (int row = 0; row + 1 < 3; ++row)
                if (rect(row).bottom() + 1 != rect(row + 1).top())
                    return false;
            return rect(0).width() >= list->viewport()->width() - 2 * list->spacing();
        };
        // On failure the message prints the first two rows' bounds and the viewport width, which
        // shows whether rows overlap or leave a gap.
        QTRY_VERIFY2(tiles(), qPrintable(QStringLiteral("rows %1-%2, %3-%4 at %5")
                                             .arg(rect(0).top())
                                             .arg(rect(0).bottom())
                                             .arg(rect(1).top())
                                             .arg(rect(1).bottom())
                                             .arg(list->viewport()->width())));
        // The title takes more than one line at these widths, and the short one one line.
        QCOMPARE_GT(rect(0).height(), rect(1).height());
        // Rows 0 and 2 carry the same long title, so they must wrap to the same height.
        QCOMPARE(rect(2).height(), rect(0).height());
    }

    void gearSaveBody_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("idKey");
        QTest::addColumn<int>("sentQuantity");
        // A pack line sends item_pack_id with quantity 1 whatever was typed; an item line sends
        // item_id with the typed 7.
        QTest::newRow("case always one") << "pack"
                                         << "item_pack_id" << 1;
        QTest::newRow("equipment counts") << "item"
                                          << "item_id" << 7;
    }
    void gearSaveBody()
    {
        QFETCH(QString, kind);
        QFETCH(QString, idKey);
        QFETCH(int, sentQuantity);
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        // The manifest and both lists are empty, and the POST replies with an empty object, which
        // counts as a success.
        transport.on("GET", "tours/5/gear", ScriptedTransport::json(obj({{"lines", array({})}})));
        transport.on("GET", "item-packs", ScriptedTransport::json(SignedInStore::page({})));
        transport.on("GET", "items", ScriptedTransport::json(SignedInStore::page({})));
        transport.on("POST", "tours/5/gear", ScriptedTransport::json(obj({})));
        TourGearView view(signedIn.store.get(), TolvanRecord(obj({{"id", 5}}).objectValue()));

        view.setKind(kind);
        // With no record selected, Save is off; selecting 12 alone is enough to enable it.
        QVERIFY(!view.saveButton()->isEnabled());
        view.setSelected(12);
        view.setQuantity(7);
        view.setTruck(QStringLiteral("B"));
        QVERIFY(view.saveButton()->isEnabled());
        QSignalSpy saved(&view, &TourGearView::saved);
        view.saveButton()->click();
        QVERIFY(waitFor(saved));
        // The saved signal's first argument is true on success.
        QCOMPARE(saved.first().first().toBool(), true);
        const JSONValue body = transport.requests("POST", "tours/5/gear").first().json();
        // Notes were never typed, so they go out as an empty string and not as a missing key.
        QCOMPARE(body,
                 obj({{idKey, 12}, {"quantity", sentQuantity}, {"truck", "B"}, {"notes", ""}}));
        // Saved: the record is cleared, the rest stays, the manifest is read again.
        QCOMPARE(view.selected(), 0);
        QCOMPARE(view.truck(), QStringLiteral("B"));
        // The view was never loaded before the save, so the one manifest read counted here is the
        // refresh that follows a successful save.
        QCOMPARE(transport.count("GET", "tours/5/gear"), 1);
    }

    void gearEditOfOtherKindKeepsRecord()
    {
        SignedInStore signedIn;
        TourGearView view(signedIn.store.get(), TolvanRecord(obj({{"id", 5}}).objectValue()));
        // A new view starts on the pack kind.
        QCOMPARE(view.kind(), QStringLiteral("pack"));
        // This line has a null pack_id and item_id 4, so editing switches the kind to item. That
        // switch must keep the record, quantity and truck, unlike a user's setKind below.
        view.edit(TolvanRecord(obj({{"id", 3},
                                    {"pack_id", JSONValue()},
                                    {"item_id", 4},
                                    {"quantity", 2},
                                    {"truck", "C"}})
                                   .objectValue()));
        QCOMPARE(view.kind(), QStringLiteral("item"));
        QCOMPARE(view.selected(), 4);
        QCOMPARE(view.quantity(), 2);
        QCOMPARE(view.truck(), QStringLiteral("C"));
        QVERIFY(view.saveButton()->isEnabled());
        QCOMPARE(view.kindPicker()->currentData().toString(), QStringLiteral("item"));
        // The user's own change of type does clear the record.
        view.setKind(QStringLiteral("pack"));
        QCOMPARE(view.selected(), 0);
        QVERIFY(!view.saveButton()->isEnabled());
    }

    void gearFailuresKeepWhatWasLoaded()
    {
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        // once replies serve a single request each. The manifest reply is held, so the two list
        // reads can be seen leaving while it is pending.
        transport.once(
            "GET", "tours/5/gear",
            ScriptedTransport::json(obj({{"lines", array({obj({{"id", 1}, {"pack_id", 3}})})}}))
                .held());
        transport.once("GET", "item-packs",
                       ScriptedTransport::json(
                           SignedInStore::page({obj({{"id", 3}, {"name", "Drum case"}})})));
        transport.once("GET", "items", ScriptedTransport::json(SignedInStore::page({})));
        TourGearView view(signedIn.store.get(), TolvanRecord(obj({{"id", 5}}).objectValue()));
        QSignalSpy loaded(&view, &TourGearView::loaded);
        // The two lists are asked for while the manifest is still on its way.
        Async::launch(&view, view.load());
        QVERIFY(transport.waitForHeld(1));
        // Both list reads go out while the manifest is still held, so the three reads run at the
        // same time and not one after another.
        QVERIFY(QTest::qWaitFor([&] {
            return transport.count("GET", "item-packs") == 1 &&
                   transport.count("GET", "items") == 1;
        }));
        transport.releaseAll();
        QVERIFY(waitFor(loaded));
        QCOMPARE(view.packs().size(), 1);

        // The manifest read fails: lines and lists stay.
        transport.once("GET", "tours/5/gear",
                       ScriptedTransport::json("{\"message\":\"Gone.\"}", 404));
        // awaitSync runs load through to its end before the checks.
        awaitSync(view.load());
        QCOMPARE(view.lines().size(), 1);
        QCOMPARE(view.error(), std::optional<QString>(QStringLiteral("Gone.")));

        // A list read fails: the new lines land, both lists stay, the message replaces.
        transport.once("GET", "tours/5/gear", ScriptedTransport::json(obj({{"lines", array({})}})));
        transport.once("GET", "item-packs", ScriptedTransport::json(SignedInStore::page({})));
        transport.once("GET", "items", ScriptedTransport::json("{\"message\":\"No items.\"}", 500));
        awaitSync(view.load());
        QCOMPARE(view.lines().size(), 0);
        QCOMPARE(view.packs().size(), 1);
        QCOMPARE(view.error(), std::optional<QString>(QStringLiteral("No items.")));

        // A later success leaves the message.
        transport.once("GET", "tours/5/gear", ScriptedTransport::json(obj({{"lines", array({})}})));
        transport.once("GET", "item-packs", ScriptedTransport::json(SignedInStore::page({})));
        transport.once("GET", "items", ScriptedTransport::json(SignedInStore::page({})));
        awaitSync(view.load());
        QCOMPARE(view.error(), std::optional<QString>(QStringLiteral("No items.")));
        QCOMPARE(view.packs().size(), 0);
    }

    void gearRemovalAndPermissions()
    {
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        // One item line, id 21, whose DELETE route is tours/5/gear/21.
        transport.on(
            "GET", "tours/5/gear",
            ScriptedTransport::json(obj({{"lines", array({obj({{"id", 21}, {"item_id", 4}})})}})));
        transport.on("GET", "item-packs", ScriptedTransport::json(SignedInStore::page({})));
        transport.on("GET", "items", ScriptedTransport::json(SignedInStore::page({})));
        transport.on("DELETE", "tours/5/gear/21", ScriptedTransport::json(obj({})));
        TourGearView view(signedIn.store.get(), TolvanRecord(obj({{"id", 5}}).objectValue()));
        view.resize(800, 600);
        QSignalSpy loaded(&view, &TourGearView::loaded);
        view.show();
        QVERIFY(waitFor(loaded));

        // "Remove…" asks first; cancelling sends nothing.
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {},
                          PlanningLinesDelegate::buttonRect(view.list(), 0, 1).center());
        // removal() holds the id waiting for confirmation; cancelling drops it without a request.
        QCOMPARE(view.removal(), std::optional<qint64>(21));
        view.cancelRemoval();
        QCOMPARE(transport.count("DELETE", "tours/5/gear/21"), 0);
        // askRemoval puts the view in the same state as the button press.
        view.askRemoval(view.lines().first());
        QSignalSpy removed(&view, &TourGearView::removed);
        view.confirmRemoval();
        // Confirming clears the pending id at once, before the DELETE reply arrives.
        QVERIFY(!view.removal());
        QVERIFY(waitFor(removed));
        QCOMPARE(transport.count("DELETE", "tours/5/gear/21"), 1);

        // Capabilities changed after the load hide the form and strip the row buttons without
        // reloading the manifest.
        signedIn.store->setCapabilities(readOnlyCapabilities);
        QVERIFY(!view.form()->isVisible());
        QVERIFY(linesOf(view.list())->lines().first().buttons.isEmpty());
    }

    void gearRowsByKeyboard()
    {
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        transport.on(
            "GET", "tours/5/gear",
            ScriptedTransport::json(obj(
                {{"lines",
                  array({obj({{"id", 21}, {"item_id", 4}, {"quantity", 3}, {"truck", "B"}})})}})));
        transport.on("GET", "item-packs", ScriptedTransport::json(SignedInStore::page({})));
        transport.on("GET", "items", ScriptedTransport::json(SignedInStore::page({})));
        TourGearView view(signedIn.store.get(), TolvanRecord(obj({{"id", 5}}).objectValue()));
        view.resize(800, 600);
        QSignalSpy loaded(&view, &TourGearView::loaded);
        view.show();
        QVERIFY(waitFor(loaded));
        QListView *list = view.list();
        // Down with no current row in the list makes row 0 current.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 0);

        // Return presses "Edit"; Shift+F10 lists both buttons; "Remove…" asks first.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(view.kind(), QStringLiteral("item"));
        QCOMPARE(view.quantity(), 3);
        // Shift+F10 opens a QMenu child of the list with one action per row button; QTRY waits for
        // it to be created.
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = list->findChild<QMenu *>()));
        QStringList items;
        for (QAction *action : menu->actions())
            items << action->text();
        QCOMPARE(items, (QStringList{QStringLiteral("Edit"), QStringLiteral("Remove…")}));
        // The second action is "Remove…", which only asks; cancelRemoval leaves nothing pending.
        menu->actions().at(1)->trigger();
        QCOMPARE(view.removal(), std::optional<qint64>(21));
        view.cancelRemoval();
    }

    void disabledRowButtonsArePaintedDisabled()
    {
        PlanningLinesModel model;
        PlanningLine line;
        line.title = QStringLiteral("Line");
        // Both row buttons are built for the delegate to paint disabled, and the second is the
        // destructive one whose red the last check rules out.
        line.buttons = {{QStringLiteral("Edit"), {}, false, false},
                        {QStringLiteral("Remove"), {}, false, true}};
        model.setLines({line});
        PlanningLinesDelegate delegate;
        QPalette palette;
        // Active and Inactive ButtonText are green and Disabled is blue, so exact pixel counts
        // show which colour group the button text was painted with; anti-aliased edge pixels blend
        // and match neither.
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::ButtonText, Qt::green);
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::blue);
        QImage image(400, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.palette = palette;
        option.rect = image.rect();
        // The row itself is enabled, so only the buttons' own state can send them to the Disabled
        // group.
        option.state = QStyle::State_Enabled;
        option.font = QApplication::font();
        delegate.paint(&painter, option, model.index(0));
        painter.end();
        int blue = 0, green = 0, red = 0;
        // The error colour ShellStyle derives from this palette, compared pixel for pixel like the
        // other two.
        const QRgb error = ShellStyle::errorColor(palette).rgb();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                blue += image.pixel(x, y) == qRgb(0, 0, 255);
                green += image.pixel(x, y) == qRgb(0, 255, 0);
                red += image.pixel(x, y) == error;
            }
        QVERIFY(blue > 0);
        QCOMPARE(green, 0);
        QCOMPARE(red, 0); // a disabled destructive button is not painted in red either
    }

    void gearInPreview()
    {
        // The preview store holds sample data and answers without the scripted transport.
        auto store = PlanningTests::previewStore();
        TourGearView view(store.get(), store->tours().first());
        QSignalSpy loaded(&view, &TourGearView::loaded);
        view.show();
        QVERIFY(waitFor(loaded));
        QCOMPARE(view.lines().size(), 2);
        // Preview items resolve to names, so no title falls back to "Case #id".
        QVERIFY(!linesOf(view.list())->lines().first().title.startsWith(QStringLiteral("Case #")));
        QSignalSpy exported(&view, &TourGearView::exported);
        // Exporting in preview refuses with a sign-in message and emits exported with that error
        // set.
        view.findChild<QPushButton *>(QStringLiteral("exportPDF"))->click();
        QVERIFY(waitFor(exported));
        QCOMPARE(view.error(), std::optional<QString>(
                                   QStringLiteral("Sign in to export your real Tolvan records.")));
    }

    // --- Running order --------------------------------------------------------------------

    void reorderSendsWholeOrderOneAtATime()
    {
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        scriptThreeLines(transport);
        RunningOrderView view(signedIn.store.get(), TolvanRecord(obj({{"id", 42}}).objectValue()));
        QAbstractItemModelTester tester(view.list()->model());
        view.resize(700, 500);
        QSignalSpy loaded(&view, &RunningOrderView::loaded);
        view.show();
        QVERIFY(waitFor(loaded));
        const auto *model = linesOf(view.list());
        // Numbers are one-based text. A note line gets the symbol "text.alignleft".
        QCOMPARE(model->line(0).number, QStringLiteral("1"));
        QCOMPARE(model->line(0).symbol, QStringLiteral("text.alignleft"));
        // Up on the first row and Down on the last row are disabled.
        QVERIFY(!model->line(0).buttons.at(0).enabled);
        QVERIFY(!model->line(2).buttons.at(1).enabled);

        // Up on the third row, through the row's own arrow.
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {},
                          PlanningLinesDelegate::buttonRect(view.list(), 2, 0).center());
        QVERIFY(transport.waitForHeld(1));
        QVERIFY(view.isReordering());
        // The body carries the whole order after the move, as kind:id items, and not just the
        // moved line.
        QCOMPARE(itemsOf(transport.last()), (QStringList{"note:5", "note:7", "note:9"}));
        // The view's own lines keep the old order until the server accepts it.
        QCOMPARE(view.lines().at(2).id(), 7); // not yet saved
        // Row 1's Up is normally enabled, so seeing it off shows that the move buttons are
        // disabled while a reorder is pending.
        QVERIFY(!linesOf(view.list())->line(1).buttons.at(0).enabled);

        // A second press while the first is on its way sends nothing.
        view.move(1, -1);
        QCOMPARE(transport.count("POST", "oplo/set-lists/42/reorder"), 1);

        QSignalSpy finished(&view, &RunningOrderView::reorderFinished);
        transport.releaseAll();
        QVERIFY(waitFor(finished));
        // Once released, the sent order is adopted and the rows renumber: Break is now third.
        QCOMPARE(view.lines().at(1).id(), 7);
        QCOMPARE(view.lines().at(2).id(), 9);
        QCOMPARE(linesOf(view.list())->line(2).title, QStringLiteral("Break"));
        QCOMPARE(linesOf(view.list())->line(2).number, QStringLiteral("3"));

        // Out of range (the list changed between paint and press) sends nothing.
        view.move(2, 1);
        view.move(7, -1);
        QCOMPARE(transport.count("POST", "oplo/set-lists/42/reorder"), 1);
    }

    void keyboardMovesFollowTheLine()
    {
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        scriptThreeLines(transport);
        RunningOrderView view(signedIn.store.get(), TolvanRecord(obj({{"id", 42}}).objectValue()));
        QSignalSpy loaded(&view, &RunningOrderView::loaded);
        view.show();
        QVERIFY(waitFor(loaded));
        // The window is made active so that key clicks reach the list that has focus.
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.list()->setFocus();
        view.list()->setCurrentIndex(view.list()->model()->index(0, 0));

        // Alt+Down twice on "Hello", the second press made while the first move is saved.
        QSignalSpy finished(&view, &RunningOrderView::reorderFinished);
        QTest::keyClick(view.list(), Qt::Key_Down, Qt::AltModifier);
        QVERIFY(transport.waitForHeld(1));
        QTest::keyClick(view.list(), Qt::Key_Down, Qt::AltModifier);
        // The second press is not sent at once; after the first move finishes it goes out as a
        // second POST.
        QCOMPARE(transport.count("POST", "oplo/set-lists/42/reorder"), 1);
        transport.releaseAll();
        QVERIFY(waitFor(finished));
        // The current row follows the moved line, so Hello at row 1 is moved again: [9, 7, 5] puts
        // it last.
        QCOMPARE(view.list()->currentIndex().row(), 1);
        QVERIFY(transport.waitForHeld(1));
        QCOMPARE(itemsOf(transport.last()), (QStringList{"note:9", "note:7", "note:5"}));
        transport.releaseAll();
        // waitFor with a count of 2 waits for the second reorderFinished.
        QVERIFY(waitFor(finished, 2));
        QCOMPARE(view.lines().at(2).id(), 5);
        QCOMPARE(view.list()->currentIndex().row(), 2);

        // And back up the same way.
        QTest::keyClick(view.list(), Qt::Key_Up, Qt::AltModifier);
        QVERIFY(transport.waitForHeld(1));
        transport.releaseAll();
        QVERIFY(waitFor(finished, 3));
        QCOMPARE(view.lines().at(1).id(), 5);
        QCOMPARE(view.list()->currentIndex().row(), 1);
    }

    void reorderFailureKeepsOrder()
    {
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        transport.on("GET", "set-lists/42/lines",
                     ScriptedTransport::json(
                         SignedInStore::page({obj({{"id", 3}, {"kind", 7}}), obj({{"id", 4}})})));
        transport.on("POST", "oplo/set-lists/42/reorder",
                     ScriptedTransport::json("{\"message\":\"Locked.\"}", 422));
        RunningOrderView view(signedIn.store.get(), TolvanRecord(obj({{"id", 42}}).objectValue()));
        awaitSync(view.load());
        // reorderItem joins kind and id with a colon: the numeric kind gives "7:3" and a missing
        // kind leaves an empty prefix, ":4".
        QCOMPARE(RunningOrderView::reorderItem(view.lines().at(0)), QStringLiteral("7:3"));
        QCOMPARE(RunningOrderView::reorderItem(view.lines().at(1)), QStringLiteral(":4"));
        // A line with no kind gets the "music.note" symbol.
        QCOMPARE(linesOf(view.list())->line(1).symbol, QStringLiteral("music.note"));
        QSignalSpy finished(&view, &RunningOrderView::reorderFinished);
        view.move(0, 1);
        QVERIFY(waitFor(finished));
        // The refused move keeps the loaded order and shows the server's message.
        QCOMPARE(view.lines().at(0).id(), 3);
        QCOMPARE(view.error(), std::optional<QString>(QStringLiteral("Locked.")));
        // A later successful load leaves the message.
        awaitSync(view.load());
        QCOMPARE(view.error(), std::optional<QString>(QStringLiteral("Locked.")));
    }

    void reorderNeedsPermission()
    {
        SignedInStore::Setup setup;
        // The capabilities are read-only from the start, so the lines are built with no buttons at
        // all.
        setup.capabilities = readOnlyCapabilities;
        SignedInStore signedIn(setup);
        signedIn.transport->on(
            "GET", "set-lists/42/lines",
            ScriptedTransport::json(SignedInStore::page({obj({{"id", 1}}), obj({{"id", 2}})})));
        RunningOrderView view(signedIn.store.get(), TolvanRecord(obj({{"id", 42}}).objectValue()));
        awaitSync(view.load());
        QVERIFY(linesOf(view.list())->line(0).buttons.isEmpty());
        // move is also refused in code, not only hidden, so no POST goes out.
        view.move(0, 1);
        QCOMPARE(signedIn.transport->count("POST", "oplo/set-lists/42/reorder"), 0);
    }

    void runningOrderInPreview()
    {
        auto store = PlanningTests::previewStore();
        // Preview moves complete locally: move(1, 1) swaps rows 1 and 2 without a request and
        // without an error.
        RunningOrderView view(store.get(), TolvanRecord(obj({{"id", 1}}).objectValue()));
        awaitSync(view.load());
        QCOMPARE(view.lines().size(), 4);
        QSignalSpy finished(&view, &RunningOrderView::reorderFinished);
        view.move(1, 1);
        QVERIFY(waitFor(finished));
        QVERIFY(!view.error());
        QCOMPARE(view.lines().at(2).id(), 12);
    }

    // --- Day-sheet design -----------------------------------------------------------------

    void designSavesJSONOrMultipart()
    {
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        // The load reply has no "settings", so values stay null and every field reads empty.
        transport.on("GET", "oplo/tours/5/day-sheet", ScriptedTransport::json(obj({{"other", 1}})));
        // PUT and POST reply with different settings, which shows which reply the view adopted.
        transport.on("PUT", "oplo/tours/5/day-sheet",
                     ScriptedTransport::json(obj({{"settings", obj({{"color", "#000"}})}})));
        transport.on("POST", "oplo/tours/5/day-sheet",
                     ScriptedTransport::json(obj({{"settings", obj({{"color", "#111"}})}})));
        TourPreferencesView view(signedIn.store.get(),
                                 TolvanRecord(obj({{"id", 5}, {"name", "Spring"}}).objectValue()));
        awaitSync(view.load());
        QVERIFY(view.values().isNull());
        QCOMPARE(view.text(QStringLiteral("color")), QString());
        // Typing one field makes values an object holding only that key, taken as typed without
        // any colour check.
        view.setText(QStringLiteral("color"), QStringLiteral("no hash"));
        QCOMPARE(view.values(), obj({{"color", "no hash"}}));

        awaitSync(view.save());
        QCOMPARE(transport.last().method, QByteArray("PUT"));
        // A save without a logo goes as JSON with remove_logo false added.
        QCOMPARE(transport.last().json(), obj({{"color", "no hash"}, {"remove_logo", false}}));
        QCOMPARE(signedIn.store->savedNotice(),
                 std::optional<QString>(QStringLiteral("Day-sheet design saved.")));
        // After saving, the fields are refilled from the reply's settings, so color reads "#000"
        // and not what was typed.
        QCOMPARE(view.text(QStringLiteral("color")), QStringLiteral("#000"));

        // With a logo: a POST form carrying "_method" PUT, the fields and the file.
        QTemporaryDir dir;
        const QString logoPath = dir.filePath(QStringLiteral("logo.png"));
        QFile file(logoPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PNGDATA");
        file.close();
        auto chooser = std::make_shared<ScriptedChooser>();
        chooser->path = logoPath;
        // setFileChooser replaces the file panel, so chooseLogo takes the scripted path.
        view.setFileChooser(chooser);
        view.chooseLogo();
        QCOMPARE(view.logo()->name, QStringLiteral("logo.png"));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("logoName"))->text(),
                 QStringLiteral("logo.png"));
        // With a logo chosen, the save becomes a multipart POST with "_method" set to PUT.
        // remove_logo true goes in as the text "1", next to the file.
        view.setRemoveLogo(true);
        awaitSync(view.save());
        const ScriptedTransport::Request upload = transport.last();
        QCOMPARE(upload.method, QByteArray("POST"));
        const QByteArray body = upload.body.value_or(QByteArray());
        QVERIFY(body.contains("name=\"_method\"\r\n\r\nPUT"));
        QVERIFY(body.contains("name=\"remove_logo\"\r\n\r\n1"));
        // The colour sent is "#000", taken over from the PUT reply; each part's headers end with a
        // blank CRLF line before its value.
        QVERIFY(body.contains("name=\"color\"\r\n\r\n#000"));
        QVERIFY(body.contains("name=\"logo\"; filename=\"logo.png\""));
        QVERIFY(body.contains("PNGDATA"));

        // Cancelling the panel clears the logo.
        chooser->path.reset();
        view.chooseLogo();
        QVERIFY(!view.logo());
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("logoName"))->text(),
                 QStringLiteral("Tour logo"));
    }

    void designFailedSaveSetsNoNotice()
    {
        SignedInStore signedIn;
        // Only the PUT is scripted; the view is never loaded, so the save is the only request.
        signedIn.transport->on("PUT", "oplo/tours/5/day-sheet",
                               ScriptedTransport::json("{\"message\":\"Bad colour.\"}", 422));
        TourPreferencesView view(signedIn.store.get(),
                                 TolvanRecord(obj({{"id", 5}}).objectValue()));
        view.setText(QStringLiteral("color"), QStringLiteral("red"));
        awaitSync(view.save());
        // The failed save sets no saved notice, shows the server's message, and keeps the typed
        // colour.
        QVERIFY(!signedIn.store->savedNotice());
        QCOMPARE(view.error(), std::optional<QString>(QStringLiteral("Bad colour.")));
        QCOMPARE(view.text(QStringLiteral("color")), QStringLiteral("red"));
    }

    void designPreviewPath_data()
    {
        QTest::addColumn<JSONValue>("print");
        QTest::addColumn<QString>("path");
        // A template name with a slash, or one that is exactly "." or "..", is refused; a dot
        // inside a name such as "v1.2" is allowed.
        QTest::newRow("chosen") << JSONValue("classic") << "oplo/tours/5/day-sheet/preview/classic";
        QTest::newRow("none chosen") << JSONValue() << "";
        QTest::newRow("slash") << JSONValue("a/../b") << "";
        QTest::newRow("dot dot") << JSONValue("..") << "";
        QTest::newRow("dot") << JSONValue(".") << "";
        QTest::newRow("dotted name") << JSONValue("v1.2") << "oplo/tours/5/day-sheet/preview/v1.2";
    }
    void designPreviewPath()
    {
        QFETCH(JSONValue, print);
        QFETCH(QString, path);
        SignedInStore signedIn;
        TourPreferencesView view(signedIn.store.get(),
                                 TolvanRecord(obj({{"id", 5}}).objectValue()));
        if (!print.isNull())
            view.setText(QStringLiteral("print"), print.stringValue());
        const auto preview = view.previewPath();
        QCOMPARE(preview.path, path);
        // A refusal message exists exactly when no path could be built.
        QCOMPARE(preview.refusal.isEmpty(), !path.isEmpty());
        if (path.isEmpty()) {
            QSignalSpy finished(&view, &TourPreferencesView::previewFinished);
            // Previewing a refused name sets the error to that refusal and sends no request.
            awaitSync(view.preview());
            QCOMPARE(view.error(), std::optional<QString>(preview.refusal));
            QCOMPARE(signedIn.transport->requests().size(), 0);
        }
    }

    void designTemplateChoices()
    {
        auto store = PlanningTests::previewStore();
        TourPreferencesView view(store.get(), store->tours().first());
        awaitSync(view.load());
        using Choices = QList<std::pair<QString, QString>>;
        // The template choices are given per key as value and label pairs; print and phone each
        // have two.
        QCOMPARE(view.templateChoices(QStringLiteral("print")),
                 (Choices{{"bold", "Bold headline"}, {"classic", "Classic"}}));
        QCOMPARE(view.templateChoices(QStringLiteral("phone")),
                 (Choices{{"compact", "Compact"}, {"wide", "Wide"}}));
        QCOMPARE(view.findChild<QComboBox *>(QStringLiteral("printTemplate"))->currentText(),
                 QStringLiteral("Classic"));
        QCOMPARE(view.findChild<QComboBox *>(QStringLiteral("paper"))->currentText(),
                 QStringLiteral("A4"));
        // In preview, saving the design succeeds locally, while preview needs a real account and
        // is refused.
        awaitSync(view.save());
        QVERIFY(!view.error());
        awaitSync(view.preview());
        QCOMPARE(view.error(), std::optional<QString>(
                                   QStringLiteral("Sign in to export your real Tolvan records.")));
    }

    // --- Return in the sheets ---------------------------------------------------------------

    // No field of these sheets writes on Return, with every write button enabled: only a
    // press of the button itself saves, shifts or closes.
    void returnInASheetFieldSendsNothing_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("Shift Schedule") << QStringLiteral("shift");
        QTest::newRow("Day-Sheet Design") << QStringLiteral("design");
        QTest::newRow("Edit call") << QStringLiteral("call");
    }
    void returnInASheetFieldSendsNothing()
    {
        QFETCH(QString, sheet);
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        // The schedule and day-sheet routes let those two sheets open with their records filled.
        transport.on("GET", "events/4/schedules",
                     ScriptedTransport::json(SignedInStore::page({obj(
                         {{"id", 31}, {"name", "Soundcheck"}, {"date_time", "2025-05-01 15:00:00"}})})));
        transport.on("GET", "oplo/tours/5/day-sheet",
                     ScriptedTransport::json(obj({{"settings", obj({{"color", "#123456"}})}})));
        // The record tools in a sheet as the record workspace opens them; the call editor is a
        // sheet of its own.
        std::unique_ptr<QDialog> sheetWindow = std::make_unique<QDialog>();
        sheetWindow->resize(800, 670);
        auto *layout = new QVBoxLayout(sheetWindow.get());
        // Counts the call editor's save callbacks, its only way to write.
        int saves = 0;
        QPushButton *write = nullptr;
        if (sheet == u"shift") {
            auto *view = new ScheduleShiftView(
                signedIn.store.get(), TolvanRecord(obj({{"id", 4}}).objectValue()), sheetWindow.get());
            layout->addWidget(view);
            awaitSync(view->load());
            view->selectAll();
            write = view->shiftButton();
        } else if (sheet == u"design") {
            auto *view = new TourPreferencesView(
                signedIn.store.get(), TolvanRecord(obj({{"id", 5}}).objectValue()), sheetWindow.get());
            layout->addWidget(view);
            awaitSync(view->load());
            write = view->findChild<QPushButton *>(QStringLiteral("saveDesign"));
        } else {
            auto editor = std::make_unique<DaySheetLineEditor>(
                TolvanRecord(obj({{"id", 101}, {"time", "08:00"}, {"name", "Doors"}}).objectValue()),
                [&saves](const QString &, const QString &) { ++saves; });
            write = editor->saveButton();
            // Move-assigning destroys the empty dialog and its layout, and the editor becomes the
            // sheet under test.
            sheetWindow = std::move(editor);
        }
        QDialog &dialog = *sheetWindow;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(write && write->isEnabled());
        // Drops the load reads, so any request recorded from here on comes from a Return press.
        transport.clearRequests();

        const QList<QWidget *> fields = fieldsOf(&dialog);
        QVERIFY(fields.size() >= 2);
        for (QWidget *field : fields) {
            field->setFocus(Qt::TabFocusReason);
            QCOMPARE(QApplication::focusWidget(), field);
            // qWait(20) gives queued handlers time to send a write before the check.
            QTest::keyClick(field, Qt::Key_Return);
            QTest::qWait(20);
            QVERIFY2(writesOf(transport).isEmpty(),
                     qPrintable(field->objectName() + QStringLiteral(": ") +
                                writesOf(transport).join(QStringLiteral(", "))));
            QVERIFY2(dialog.isVisible() && saves == 0, qPrintable(field->objectName()));
        }
        // Neither default nor autoDefault, so the dialog's own Return handling has no button to
        // press.
        QVERIFY(!write->isDefault() && !write->autoDefault());
    }

    // --- Schedule shift -------------------------------------------------------------------

    void shiftBodyAndButton()
    {
        SignedInStore signedIn;
        signedIn.transport->on(
            "GET", "events/4/schedules",
            ScriptedTransport::json(SignedInStore::page({
                obj({{"id", 32}, {"name", "Doors"}, {"date_time", "2025-05-01 19:00:00"}}),
                obj({{"id", 31}, {"name", "Soundcheck"}, {"date_time", "2025-05-01 15:00:00"}}),
                obj({{"id", 33}, {"name", "Curfew"}}),
                obj({{"id", 34}, {"name", "Bus"}, {"date_time", 20250501}}),
            })));
        ScheduleShiftView view(signedIn.store.get(),
                               TolvanRecord(obj({{"id", 4}, {"name", "Oslo"}}).objectValue()));
        QAbstractItemModelTester tester(view.list()->model());
        QCOMPARE(view.stepper()->text(), QStringLiteral("Shift by 15 minutes"));
        QVERIFY(!view.shiftButton()->isEnabled());
        awaitSync(view.load());
        const auto *model = linesOf(view.list());
        // An entry without date_time shows an empty time before " · ", and a numeric one shows its
        // digits.
        QCOMPARE(model->line(2).title, QStringLiteral(" · Curfew"));
        QCOMPARE(model->line(3).title, QStringLiteral("20250501 · Bus"));

        view.setSelected(32, true);
        view.setSelected(31, true);
        // An id that is not loaded still goes into schedule_ids, but it has no "seen" entry.
        view.setSelected(99, true); // selected but not loaded
        view.setMinutes(-30);
        QVERIFY(view.shiftButton()->isEnabled());
        // The ids go out in ascending order. "seen" maps each loaded, selected id, as a string
        // key, to the date_time shown, so 99 has none.
        QCOMPARE(
            JSONValue(view.body()),
            obj({{"schedule_ids", array({31, 32, 99})},
                 {"minutes", -30},
                 {"seen", obj({{"31", "2025-05-01 15:00:00"}, {"32", "2025-05-01 19:00:00"}})}}));
        // A shift of zero minutes cannot be saved.
        view.setMinutes(0);
        QVERIFY(!view.shiftButton()->isEnabled());
        // The stepper clamps to plus or minus 1440 minutes.
        view.stepper()->setValue(5000);
        QCOMPARE(view.minutes(), 1440);
        view.stepper()->setValue(-5000);
        QCOMPARE(view.minutes(), -1440);
        // Only values on the 5-minute grid: typed minutes between steps take the nearest one.
        for (const auto &[typed, held] : {std::pair{"7", 5}, std::pair{"8", 10},
                                          std::pair{"-12", -10}, std::pair{"1439", 1440}}) {
            view.stepper()->selectAll();
            QTest::keyClicks(view.stepper(), typed);
            QTest::keyClick(view.stepper(), Qt::Key_Return);
            QCOMPARE(view.minutes(), held);
            QCOMPARE(view.stepper()->value(), held);
        }
        // setMinutes snaps the same way: 13 becomes 15.
        view.setMinutes(13);
        QCOMPARE(view.stepper()->value(), 15);

        // Ticking through the list.
        QVERIFY(!model->line(2).checked);
        // Ticking through the model's CheckStateRole adds the row's id to the selection.
        QVERIFY(view.list()->model()->setData(view.list()->model()->index(2, 0), Qt::Checked,
                                              Qt::CheckStateRole));
        QVERIFY(view.selection().contains(33));
        view.selectAll();
        QCOMPARE(view.selection(), (QSet<qint64>{31, 32, 33, 34}));
    }

    void shiftKeyLifecycle()
    {
        SignedInStore signedIn;
        auto &transport = *signedIn.transport;
        transport.on(
            "GET", "events/4/schedules",
            ScriptedTransport::json(SignedInStore::page({obj(
                {{"id", 31}, {"name", "Soundcheck"}, {"date_time", "2025-05-01 15:00:00"}})})));
        ScheduleShiftView view(signedIn.store.get(), TolvanRecord(obj({{"id", 4}}).objectValue()));
        awaitSync(view.load());
        view.setSelected(31, true);
        // The operation id is a UUID in upper case and is sent as the Idempotency-Key of each
        // shift POST.
        const QString first = view.operationID();
        QVERIFY(QUuid::fromString(first).isNull() == false);
        QCOMPARE(first, first.toUpper());

        const auto key = [&] {
            return QString::fromUtf8(transport.requests("POST", "events/4/schedules/shift")
                                         .last()
                                         .header("Idempotency-Key"));
        };
        // Two single-use 503 replies, one for the first save and one for its retry.
        transport.once("POST", "events/4/schedules/shift",
                       ScriptedTransport::json("{\"message\":\"Busy.\"}", 503));
        transport.once("POST", "events/4/schedules/shift",
                       ScriptedTransport::json("{\"message\":\"Busy.\"}", 503));
        awaitSync(view.save());
        QCOMPARE(key(), first);
        QCOMPARE(view.error(), std::optional<QString>(QStringLiteral("Busy.")));
        // The same shift again is a retry: same key, same body.
        const JSONValue sent = transport.requests("POST", "events/4/schedules/shift").last().json();
        // An unchanged retry after a failure reuses the key and the exact body.
        awaitSync(view.save());
        QCOMPARE(key(), first);
        QCOMPARE(transport.requests("POST", "events/4/schedules/shift").last().json(), sent);

        // A changed shift after the failure is a new request with a new key.
        view.setMinutes(45);
        transport.once("POST", "events/4/schedules/shift", ScriptedTransport::json(obj({})));
        const int reads = transport.count("GET", "events/4/schedules");
        awaitSync(view.save());
        const QString second = key();
        QVERIFY(second != first);
        // Success: a fresh key for the next shift, the entries read again, still ticked.
        QVERIFY(view.operationID() != second);
        QCOMPARE(transport.count("GET", "events/4/schedules"), reads + 1);
        QVERIFY(view.selection().contains(31));

        transport.once("POST", "events/4/schedules/shift", ScriptedTransport::json(obj({})));
        const QString third = view.operationID();
        awaitSync(view.save());
        // The next save uses the key that was current before it was sent.
        QCOMPARE(key(), third);
    }

    void shiftInPreview()
    {
        auto store = PlanningTests::previewStore();
        ScheduleShiftView view(store.get(), store->events().first());
        awaitSync(view.load());
        // The preview event has four schedule rows; shifting them all succeeds locally with no
        // error.
        QCOMPARE(view.rows().size(), 4);
        view.selectAll();
        QSignalSpy saved(&view, &ScheduleShiftView::saved);
        view.shiftButton()->click();
        QVERIFY(waitFor(saved));
        QCOMPARE(saved.first().first().toBool(), true);
        QVERIFY(!view.error());
    }

    // Pictures of the four tools on sample data, for a look at their layout:
    // build-test/tests/planning/tools/<name>.png.
    void toolPictures()
    {
        auto store = PlanningTests::previewStore();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/tools");
        QVERIFY(QDir().mkpath(folder));
        // Takes any view and its loaded signal, waits for the load, saves a grab at 800×670, then
        // deletes the view.
        const auto picture = [&](auto *view, auto loadedSignal, const QString &name) {
            QSignalSpy loaded(view, loadedSignal);
            view->resize(800, 670);
            view->show();
            QVERIFY(waitFor(loaded));
            QVERIFY(view->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
            delete view;
        };
        picture(new TourGearView(store.get(), store->tours().first()), &TourGearView::loaded,
                QStringLiteral("Tour gear"));
        picture(new RunningOrderView(store.get(), TolvanRecord(obj({{"id", 1}}).objectValue())),
                &RunningOrderView::loaded, QStringLiteral("Running order"));
        picture(new TourPreferencesView(store.get(), store->tours().first()),
                &TourPreferencesView::loaded, QStringLiteral("Day-sheet design"));
        auto *shift = new ScheduleShiftView(store.get(), store->events().first());
        // Ticks a row once the schedules have loaded, so the picture shows a selection; the
        // connection is made before picture starts waiting.
        connect(shift, &ScheduleShiftView::loaded, shift,
                [shift] { shift->setSelected(100, true); });
        picture(shift, &ScheduleShiftView::loaded, QStringLiteral("Schedule shift"));
    }
};

PLANNING_TEST(RecordToolsTest);

#include "test_RecordTools.moc"
