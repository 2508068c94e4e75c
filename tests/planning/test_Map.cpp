#include "PlanningTests.h"

#include "core/ResourceFolder.h"
#include "planning/views/TourMapView.h"
#include "workflow/SignedInStore.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>

using PlanningTests::obj;

namespace {
TolvanRecord located(int id, const JSONValue &latitude, const JSONValue &longitude,
                     const QString &start = {}, const JSONValue &tour = JSONValue(1))
{
    JSONValue::Object fields{{"id", id},
                             {"name", QStringLiteral("Venue %1").arg(id)},
                             {"address_latitude", latitude},
                             {"address_longitude", longitude},
                             {"tour_id", tour},
                             {"timezone", "Europe/Lisbon"}};
    if (!start.isEmpty())
        fields.insert(QStringLiteral("event_start"), start);
    return TolvanRecord(fields);
}

// The Map section over a signed-in store holding `events`, shown.
struct MapScreen {
    static SignedInStore::Setup withEvents(const JSONValue::Array &events)
    {
        SignedInStore::Setup setup;
        setup.events = events;
        return setup;
    }
    explicit MapScreen(const JSONValue::Array &events)
        : signedIn(withEvents(events)), view(signedIn.store.get())
    {
        view.resize(900, 700);
        view.show();
    }
    SignedInStore signedIn;
    TourMapView view;
};

// Paints frame after frame until no more titles are made (a paint makes as many as it has
// time for; a new map's first frame none).
void settle(TourMapCanvas &canvas, QImage &image)
{
    canvas.render(&image);
    for (int before = -1, frame = 0; frame < 100 && canvas.shapedTitles() != before; ++frame) {
        before = canvas.shapedTitles();
        canvas.render(&image);
    }
}

QList<qint64> ids(const QList<TourMap::MappedEvent> &mapped)
{
    QList<qint64> result;
    for (const TourMap::MappedEvent &venue : mapped)
        result << venue.event.id();
    return result;
}
} // namespace

class MapTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Frames draw the land once it is read; these compare frames with land in them.
        QVERIFY(!WorldLand::layers().isEmpty());
    }

    void coordinate_data()
    {
        QTest::addColumn<JSONValue>("latitude");
        QTest::addColumn<JSONValue>("longitude");
        QTest::addColumn<bool>("mapped");
        QTest::newRow("corner bounds") << JSONValue("90") << JSONValue("-180") << true;
        QTest::newRow("origin") << JSONValue("0") << JSONValue("0") << true;
        QTest::newRow("numbers") << JSONValue(18.47) << JSONValue(-69.91) << true;
        QTest::newRow("exponent and sign") << JSONValue("+1.5e1") << JSONValue("-.5") << true;
        QTest::newRow("latitude past the pole") << JSONValue("90.0001") << JSONValue("0") << false;
        QTest::newRow("longitude past the line") << JSONValue("0") << JSONValue("180.5") << false;
        QTest::newRow("leading space") << JSONValue(" 18.4") << JSONValue("-69.9") << false;
        QTest::newRow("trailing text") << JSONValue("18.4N") << JSONValue("-69.9") << false;
        QTest::newRow("decimal comma") << JSONValue("18,4") << JSONValue("-69.9") << false;
        QTest::newRow("not a number") << JSONValue("nan") << JSONValue("0") << false;
        QTest::newRow("infinity") << JSONValue("inf") << JSONValue("0") << false;
        QTest::newRow("trailing point") << JSONValue("18.") << JSONValue("-69.9") << true;
        QTest::newRow("sign alone") << JSONValue("-") << JSONValue("0") << false;
        QTest::newRow("point alone") << JSONValue(".") << JSONValue("0") << false;
        QTest::newRow("exponent without digits") << JSONValue("1e+") << JSONValue("0") << false;
        QTest::newRow("exponent alone") << JSONValue("e5") << JSONValue("0") << false;
        QTest::newRow("empty") << JSONValue("") << JSONValue("0") << false;
        QTest::newRow("missing") << JSONValue() << JSONValue("0") << false;
        QTest::newRow("boolean") << JSONValue(true) << JSONValue("0") << false;
    }
    void coordinate()
    {
        QFETCH(JSONValue, latitude);
        QFETCH(JSONValue, longitude);
        QFETCH(bool, mapped);
        QCOMPARE(TourMap::coordinate(located(1, latitude, longitude)).has_value(), mapped);
    }

    void routeOrder()
    {
        const QList<TolvanRecord> events{
            located(1, "1", "1"), // no start: last
            located(2, "1", "1", "2031-05-03 20:00:00"),
            located(3, "1", "1", "2031-05-01 20:00:00", "7"),         // tour id as text
            located(4, "x", "1", "2031-04-01 20:00:00"),              // not mapped
            located(5, "1", "1", "2031-05-03 20:00:00"),              // ties keep store order
            located(6, "1", "1", "not a date"),                       // no start: last
            located(7, "1", "1", "2031-05-02 20:00:00", JSONValue()), // no tour
        };
        QCOMPARE(ids(TourMap::mappedEvents(events, 0)), (QList<qint64>{3, 7, 2, 5, 1, 6}));
        QCOMPARE(ids(TourMap::mappedEvents(events, 7)), (QList<qint64>{3}));
        QCOMPARE(ids(TourMap::mappedEvents(events, 1)), (QList<qint64>{2, 5, 1, 6}));
        // Starts worked out beforehand order the same, and each venue keeps its coordinate.
        QList<EventStart> starts;
        for (const TolvanRecord &event : events)
            starts << event.eventStart();
        const auto mapped = TourMap::mappedEvents(events, 0, &starts);
        QCOMPARE(ids(mapped), (QList<qint64>{3, 7, 2, 5, 1, 6}));
        QCOMPARE(mapped.first().at, (GeoCoordinate{1, 1}));
    }

    void projection()
    {
        for (const GeoCoordinate &place :
             {GeoCoordinate{18.47, -69.91}, GeoCoordinate{-33.9, 151.2}, GeoCoordinate{0, 0},
              GeoCoordinate{60.17, 24.94}}) {
            const GeoCoordinate back = WebMercator::unproject(WebMercator::project(place));
            QVERIFY(std::abs(back.latitude - place.latitude) < 1e-9);
            QVERIFY(std::abs(back.longitude - place.longitude) < 1e-9);
        }
        QCOMPARE(WebMercator::project({0, 0}), QPointF(0.5, 0.5));
        // The poles are clamped to the square's edge instead of running off to infinity.
        QVERIFY(std::abs(WebMercator::project({90, 0}).y()) < 1e-9);

        // Zooming about a point keeps that point under the cursor.
        MapCamera camera;
        const QSizeF view(800, 600);
        camera.scale = 4096;
        const QPointF anchor(200, 150);
        const QPointF before = camera.toWorld(anchor, view);
        camera.zoom(2, anchor, view);
        QVERIFY((camera.toWorld(anchor, view) - before).manhattanLength() < 1e-9);
    }

    void landLayers()
    {
        QFile file(ResourceFolder::file(QStringLiteral("WorldLand.bin")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() < 4 * 1024 * 1024);
        const QList<WorldLand::Layer> layers = WorldLand::decode(bytes);
        QCOMPARE(layers.size(), 2);
        const QPainterPath coarse = WorldLand::path(layers.first());
        const QPainterPath fine = WorldLand::path(layers.last());
        QVERIFY(coarse.elementCount() > 4000);
        QVERIFY(fine.elementCount() > 10 * coarse.elementCount());
        QCOMPARE(&WorldLand::layerFor(MapCamera::minScale), &WorldLand::layers().first());
        QCOMPARE(&WorldLand::layerFor(WorldLand::detailScale), &WorldLand::layers().last());
        for (const QPainterPath &land : {coarse, fine}) {
            const auto isLand = [&land](double latitude, double longitude) {
                const QPointF at = WebMercator::project({latitude, longitude});
                // Outlines past the 180th meridian continue on the world's next copy.
                return land.contains(at) || land.contains(at + QPointF(1, 0));
            };
            QVERIFY(isLand(18.8, -70.5));  // Hispaniola
            QVERIFY(isLand(61.0, 8.0));    // inland Norway
            QVERIFY(!isLand(60.4, 3.0));   // the North Sea off Bergen
            QVERIFY(!isLand(42.0, 50.5));  // the Caspian, a hole in Asia
            QVERIFY(isLand(66.0, -172.0)); // Chukotka, east of the 180th meridian
            QVERIFY(isLand(66.5, 178.0));  // and west of it
            QVERIFY(!isLand(68.0, 0.5));   // no band across the world from that crossing
            QVERIFY(!isLand(30, -40));     // mid-Atlantic
        }
        QVERIFY(WorldLand::decode(bytes.left(bytes.size() / 2)).isEmpty());
        QVERIFY(WorldLand::decode(bytes + "x").isEmpty());
        QVERIFY(WorldLand::decode("not a map").isEmpty());
    }

    void turnedAndTiltedCamera()
    {
        const QSizeF view(800, 600);
        const std::pair<double, double> cameras[] = {
            {0, 0}, {90, 0}, {37, 45}, {300, MapCamera::maxPitch}};
        for (const auto &[heading, pitch] : cameras) {
            MapCamera camera{WebMercator::project({60.39, 5.32}), 60000, heading, pitch};
            // Screen and world agree both ways, all over the screen.
            for (const QPointF &screen : {QPointF(0, 0), QPointF(800, 0), QPointF(400, 300),
                                          QPointF(20, 590), QPointF(777, 444)}) {
                const QPointF back = camera.toScreen(camera.toWorld(screen, view), view);
                QVERIFY2((back - screen).manhattanLength() < 1e-6,
                         qPrintable(QString::number(heading)));
            }
            // Zooming and dragging keep the point under the pointer.
            const QPointF anchor(200, 150);
            const QPointF before = camera.toWorld(anchor, view);
            camera.zoom(2, anchor, view);
            QVERIFY((camera.toScreen(before, view) - anchor).manhattanLength() < 1e-6);
            camera.center += camera.toWorld(anchor, view) - camera.toWorld({260, 110}, view);
            QVERIFY((camera.toScreen(before, view) - QPointF(260, 110)).manhattanLength() < 1e-6);
        }
        // Tilted, the ground above the centre is drawn smaller than the ground below it.
        MapCamera tilted;
        tilted.scale = 4096;
        tilted.pitch = 45;
        const double up = 300 - tilted.toScreen(tilted.center - QPointF(0, 20 / 4096.0), view).y();
        const double down =
            tilted.toScreen(tilted.center + QPointF(0, 20 / 4096.0), view).y() - 300;
        QVERIFY(up < down);
    }

    void landDrawnWhereItLies_data()
    {
        QTest::addColumn<double>("heading");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("scale");
        QTest::newRow("1:110m, flat") << 0.0 << 0.0 << 2500.0;
        QTest::newRow("Bergen, flat") << 0.0 << 0.0 << 30000.0;
        QTest::newRow("Bergen, turned") << 130.0 << 0.0 << 30000.0;
        QTest::newRow("Bergen, turned and tilted") << 40.0 << 55.0 << 30000.0;
        QTest::newRow("1:110m, turned and tilted") << 200.0 << 60.0 << 2500.0;
    }
    void landDrawnWhereItLies()
    {
        QFETCH(double, heading);
        QFETCH(double, pitch);
        QFETCH(double, scale);
        TourMapCanvas canvas;
        canvas.resize(800, 600);
        if (scale >= WorldLand::detailScale)
            canvas.setPins({{1, "Bergen", WebMercator::project({60.39, 5.32})},
                            {2, "Voss", WebMercator::project({60.63, 6.42})}},
                           false);
        canvas.setCamera({WebMercator::project({60.6, 5.5}), scale, heading, pitch});
        QImage image(canvas.size(), QImage::Format_ARGB32);
        canvas.render(&image);
        // Land and sea show in their own colours where the camera puts them.
        const GeoCoordinate places[] = {{61.0, 8.0}, {60.0, 7.5}, {60.4, 3.0}, {61.5, 3.5}};
        QList<QColor> colours;
        for (const GeoCoordinate &place : places) {
            const QPoint at =
                canvas.camera().toScreen(WebMercator::project(place), canvas.size()).toPoint();
            QVERIFY(image.rect().contains(at));
            colours << image.pixelColor(at);
        }
        QVERIFY(colours[0] != colours[2]);
        QCOMPARE(colours[1], colours[0]); // inland Norway
        QCOMPARE(colours[3], colours[2]); // the North Sea

        // For a look: build-test/tests/planning/tools/Map <row>.png.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/tools");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(image.save(folder + QStringLiteral("/Map %1.png")
                                        .arg(QString::fromUtf8(QTest::currentDataTag())
                                                 .replace(QLatin1Char(':'), QLatin1Char('-')))));
    }

    void turnTiltAndCompass()
    {
        MapScreen screen({located(1, 62.0, 6.0, "2031-05-01 20:00:00").value(),   // north
                          located(2, 60.0, 6.0, "2031-05-02 20:00:00").value()}); // south
        SignedInStore &signedIn = screen.signedIn;
        TourMapView &view = screen.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TourMapCanvas *canvas = view.canvas();
        QTRY_COMPARE(canvas->pins().size(), 2);
        const TourMapCanvas::Pin north = canvas->pins().at(0);
        const TourMapCanvas::Pin south = canvas->pins().at(1);
        QVERIFY(canvas->screenPosition(north).y() < canvas->screenPosition(south).y() - 50);
        QVERIFY(!canvas->compass()->isVisible());

        // Turned a quarter clockwise, the northern venue is on the right of the southern one.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(canvas->camera().heading, 270.0);
        QVERIFY(canvas->screenPosition(north).x() > canvas->screenPosition(south).x() + 50);
        QVERIFY(std::abs(canvas->screenPosition(north).y() - canvas->screenPosition(south).y()) <
                1);
        QVERIFY(canvas->compass()->isVisible());

        // Tilted too: the pins still sit where they are drawn and a click there presses them.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(canvas, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(canvas->camera().pitch, 50.0);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->screenPosition(north).toPoint());
        QCOMPARE(signedIn.store->focusedEventID(), std::optional<qint64>(1));
        QTest::mouseClick(canvas, Qt::LeftButton, {},
                          (canvas->screenPosition(south) + QPointF(-5, 6)).toPoint());
        QCOMPARE(signedIn.store->focusedEventID(), std::optional<qint64>(2));
        // A turn by right-drag is no click, even when it ends on a pin.
        const QPoint onNorth = canvas->screenPosition(north).toPoint();
        QTest::mousePress(canvas, Qt::RightButton, {}, onNorth + QPoint(0, 60));
        QTest::mouseMove(canvas, onNorth);
        QTest::mouseRelease(canvas, Qt::RightButton, {}, onNorth);
        QCOMPARE(signedIn.store->focusedEventID(), std::optional<qint64>(2));
        QVERIFY(canvas->camera().heading != 270.0);

        // The compass puts the map back to north and flat and goes away.
        QTest::mouseClick(canvas->compass(), Qt::LeftButton);
        QCOMPARE(canvas->camera().heading, 0.0);
        QCOMPARE(canvas->camera().pitch, 0.0);
        QVERIFY(!canvas->compass()->isVisible());
        QVERIFY(canvas->screenPosition(north).y() < canvas->screenPosition(south).y() - 50);

        // Tilting alone shows it too; N resets, and a tilt never goes past its limit.
        QTest::mousePress(canvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(400, 500));
        QTest::mouseMove(canvas, QPoint(400, 100));
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(400, 100));
        QCOMPARE(canvas->camera().pitch, MapCamera::maxPitch);
        QCOMPARE(canvas->camera().heading, 0.0);
        QVERIFY(canvas->compass()->isVisible());
        QTest::keyClick(canvas, Qt::Key_N);
        QVERIFY(canvas->camera().northUpAndFlat());
        QVERIFY(!canvas->compass()->isVisible());

        // A new map is framed afresh, north up and flat.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(canvas, Qt::Key_Left, Qt::ShiftModifier);
        view.setTourID(1);
        QVERIFY(canvas->camera().northUpAndFlat());
    }

    void pinsByKeyboard()
    {
        // Store order differs from route order.
        MapScreen screen({located(1, 60.39, 5.32, "2031-05-03 20:00:00").value(),
                          located(2, 59.91, 10.75, "2031-05-01 20:00:00").value(),
                          located(3, 63.43, 10.39, "2031-05-02 20:00:00").value()});
        SignedInStore &signedIn = screen.signedIn;
        TourMapView &view = screen.view;
        QVERIFY(QTest::qWaitForWindowActive(&view));
        TourMapCanvas *canvas = view.canvas();
        QTRY_COMPARE(canvas->pins().size(), 3);

        // Each pin is a button named after its event, in route order.
        QAccessibleInterface *map = QAccessible::queryAccessibleInterface(canvas);
        QVERIFY(map);
        QVERIFY(map->childCount() >= 3); // the pins come first, then child widgets
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(map->child(i)->role(), QAccessible::Button);
            names << map->child(i)->text(QAccessible::Name);
        }
        QCOMPARE(names, (QStringList{"Venue 2", "Venue 3", "Venue 1"}));

        // Tab from the picker reaches every pin in route order, then leaves the map.
        view.tourPicker()->setFocus(Qt::TabFocusReason);
        QList<qint64> reached;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), canvas);
            reached << canvas->pins().at(canvas->focusedPin()).id;
        }
        QCOMPARE(reached, (QList<qint64>{2, 3, 1}));
        QVERIFY(map->child(2)->state().focused);
        QTest::keyClick(canvas, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != canvas);
        QCOMPARE(canvas->focusedPin(), -1);
        // Shift+Tab comes back to the last pin and walks back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), canvas);
        QCOMPARE(canvas->focusedPin(), 2);
        QTest::keyClick(canvas, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(canvas->focusedPin(), 1);

        // A refresh keeps the ring on its event.
        canvas->setPins(canvas->pins().mid(1), false);
        QCOMPARE(canvas->pins().at(canvas->focusedPin()).id, qint64(3));

        // Return presses the focused pin: the Events section with that event.
        QTest::keyClick(canvas, Qt::Key_Return);
        QCOMPARE(signedIn.store->focusedEventID(), std::optional<qint64>(3));
        QCOMPARE(signedIn.store->section(), OploSection(OploSection::events));
    }

    // The pins are made off the UI thread and come a frame or two after the map opens: the map
    // opens where they will stand, framed as they frame it, and does not move when they come.
    void opensWhereItsPinsWillStand_data()
    {
        QTest::addColumn<QList<TolvanRecord>>("events");
        QTest::newRow("a region") << QList<TolvanRecord>{
            located(1, 60.39, 5.32, "2031-05-03 20:00:00"),
            located(2, 59.91, 10.75, "2031-05-01 20:00:00"),
            located(3, 63.43, 10.39, "2031-05-02 20:00:00")};
        // The route runs from its first start eastwards over the 180th meridian: listed first,
        // the venue at 0 degrees would frame the other way round the world.
        QTest::newRow("round the date line") << QList<TolvanRecord>{
            located(1, 10, 0, "2031-05-03 20:00:00"),
            located(2, 10, 170, "2031-05-01 20:00:00"),
            located(3, 10, -170, "2031-05-02 20:00:00"),
            located(4, 10, "x", "2031-04-01 20:00:00")}; // no venue
        QTest::newRow("one venue") << QList<TolvanRecord>{located(1, -33.9, 151.2)};
        QTest::newRow("no venue") << QList<TolvanRecord>{located(1, "", "")};
    }
    void opensWhereItsPinsWillStand()
    {
        QFETCH(QList<TolvanRecord>, events);
        SignedInStore signedIn;
        signedIn.store->setEvents(events); // in this order
        TourMapView view(signedIn.store.get());
        view.resize(900, 700);
        view.show();
        TourMapCanvas *canvas = view.canvas();
        // Opened, before the event loop has brought the pins.
        QVERIFY(canvas->pins().isEmpty());
        const MapCamera opened = canvas->camera();
        const qsizetype venues = TourMap::mappedEvents(events, 0).size();
        QCOMPARE(view.emptyPanel()->isVisibleTo(&view), venues == 0);

        QVERIFY(QTest::qWaitForWindowExposed(&view));
        if (venues > 0)
            QTRY_COMPARE(canvas->pins().size(), venues);
        else
            QTest::qWait(100);
        QCOMPARE(view.events().size(), venues);
        QCOMPARE(view.emptyPanel()->isVisibleTo(&view), venues == 0);
        const auto same = [](const MapCamera &a, const MapCamera &b) {
            return std::abs(a.center.x() - b.center.x()) < 1e-12 &&
                   std::abs(a.center.y() - b.center.y()) < 1e-12 &&
                   std::abs(a.scale / b.scale - 1) < 1e-12 && a.heading == b.heading &&
                   a.pitch == b.pitch;
        };
        QVERIFY(same(canvas->camera(), opened));
        canvas->setPins(canvas->pins(), true);
        QVERIFY(same(canvas->camera(), opened));
    }

    // Pins made for a map that is gone, or for the tour it showed before, are never taken; the
    // tours the picker gets after the first frame keep the tour chosen before they came.
    void pinsComeOnlyToTheMapThatAskedForThem()
    {
        SignedInStore::Setup setup = MapScreen::withEvents(
            {located(1, 60.39, 5.32, "2031-05-01 20:00:00", 1).value(),
             located(2, 59.91, 10.75, "2031-05-02 20:00:00", 2).value()});
        setup.tours = {obj({{"id", 1}, {"name", "Spring"}}), obj({{"id", 2}, {"name", "Autumn"}})};
        SignedInStore signedIn(setup);
        delete new TourMapView(signedIn.store.get());
        TourMapView view(signedIn.store.get());
        view.setTourID(2);
        QTRY_VERIFY(!view.canvas()->pins().isEmpty());
        QCOMPARE(view.canvas()->pins().size(), 1);
        QCOMPARE(view.canvas()->pins().first().id, qint64(2));
        QTest::qWait(50);
        QCOMPARE(view.canvas()->pins().size(), 1);
        QCOMPARE(view.tourPicker()->count(), 3);
        QCOMPARE(view.tourPicker()->currentText(), QStringLiteral("Autumn"));
    }

    // Titles are placed before they are drawn: of a crowd of pins only the titles that find
    // room are made into pictures, and those made stay made as the view moves.
    void titlesShapedOnlyWhereTheyFit()
    {
        TourMapCanvas canvas;
        canvas.resize(800, 600);
        QList<TourMapCanvas::Pin> pins;
        const QPointF centre = WebMercator::project({60.39, 5.32});
        for (int i = 0; i < 400; ++i)
            pins.append({i + 1, QStringLiteral("Venue %1 \u00b7 Festival grounds").arg(i + 1),
                         centre + QPointF((i % 20) * 1e-7, (i / 20) * 1e-7)});
        // Far apart from each other and the crowd: each title has room.
        for (int i = 0; i < 3; ++i)
            pins.append({1000 + i, QStringLiteral("Alone %1").arg(i),
                         centre + QPointF(-1.2e-4 + i * 1.2e-4, 1.2e-4)});
        canvas.setPins(pins, false);
        canvas.setCamera({centre, 2e6, 0, 0});
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        settle(canvas, image);
        const int shaped = canvas.shapedTitles();
        QVERIFY2(shaped >= 4 && shaped < 40, qPrintable(QString::number(shaped)));
        for (int i = 0; i < 3; ++i)
            QVERIFY(canvas.isShown(pins.at(400 + i)));
        canvas.setCamera({centre, 2e6, 20, 30});
        settle(canvas, image);
        QVERIFY(canvas.shapedTitles() >= shaped);
        QVERIFY(canvas.shapedTitles() < 80);
        // A refresh keeps the titles of events whose names stay; a renamed one starts again.
        QList<TourMapCanvas::Pin> alone = pins.mid(400);
        canvas.setPins(alone, false);
        QCOMPARE(canvas.shapedTitles(), 3);
        alone[1].name = QStringLiteral("Alone, renamed");
        canvas.setPins(alone, false);
        QCOMPARE(canvas.shapedTitles(), 2);
        canvas.setCamera({centre, 2e6, 0, 0});
        canvas.render(&image);
        QCOMPARE(canvas.shapedTitles(), 3);
    }

    // More titles win their place than one frame has time to make: the rest arrive in the
    // frames after, each where it would have gone at once, whatever order they were made in.
    void titlesFinishedOverFrames()
    {
        const QPointF centre = WebMercator::project({60.39, 5.32});
        const double scale = 2e6;
        QList<TourMapCanvas::Pin> pins;
        for (int row = 0; row < 21; ++row) {
            for (int column = 0; column < 12; ++column)
                pins.append({row * 12 + column + 1, QStringLiteral("Venue %1").arg(row * 12 + column),
                             centre + QPointF((column - 5.5) * 80, (row - 10.5) * 36) / scale});
        }
        TourMapCanvas straight;
        straight.resize(1000, 800);
        straight.setPins(pins, false);
        straight.setCamera({centre, scale, 0, 0});
        QImage once(straight.size(), QImage::Format_ARGB32_Premultiplied);
        // The first frame shows the pins alone; the next makes titles.
        straight.render(&once);
        QCOMPARE(straight.shapedTitles(), 0);
        straight.render(&once);
        QVERIFY(straight.shapedTitles() >= 12);
        settle(straight, once);
        QCOMPARE(straight.shapedTitles(), pins.size());

        // Made first for another view, in another order, then back.
        TourMapCanvas turned;
        turned.resize(1000, 800);
        turned.setPins(pins, false);
        turned.setCamera({centre, scale, 90, 30});
        QImage later(turned.size(), QImage::Format_ARGB32_Premultiplied);
        settle(turned, later);
        turned.setCamera({centre, scale, 0, 0});
        settle(turned, later);
        QCOMPARE(later, once);
    }

    void onePinNoLine()
    {
        const QList<TolvanRecord> one{located(1, "0", "0")};
        QCOMPARE(TourMap::mappedEvents(one, 0).size(), 1);
        // One pin is framed as a region, not the whole world or a street.
        const MapCamera camera = MapCamera::framing({WebMercator::project({0, 0})}, {800, 600}, 70);
        QVERIFY(camera.scale > 256 * 16 && camera.scale < 256.0 * (1 << 12));
    }
};

PLANNING_TEST(MapTest);

#include "test_Map.moc"
