#include "PlanningTests.h"

#include "core/ResourceFolder.h"
#include "planning/TourMapView.h"
#include "workflow/SignedInStore.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>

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

QList<qint64> ids(const QList<TolvanRecord> &records)
{
    QList<qint64> result;
    for (const TolvanRecord &record : records)
        result << record.id();
    return result;
}
} // namespace

class MapTest : public QObject {
    Q_OBJECT
private slots:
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

    void landLayer()
    {
        QFile file(ResourceFolder::file(QStringLiteral("WorldLand.bin")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() < 1024 * 1024);
        const QPainterPath land = WorldLand::decode(bytes);
        QVERIFY(land.elementCount() > 5000);
        // Hispaniola is land, the mid-Atlantic is not.
        QVERIFY(land.contains(WebMercator::project({18.8, -70.5})));
        QVERIFY(!land.contains(WebMercator::project({30, -40})));
        QVERIFY(WorldLand::decode(bytes.left(bytes.size() / 2)).isEmpty());
        QVERIFY(WorldLand::decode("not a map").isEmpty());
    }

    void framingAndPins()
    {
        SignedInStore::Setup setup;
        setup.tours << obj({{"id", 1}, {"name", "Spring"}}) << obj({{"id", 2}, {"name", "Dark"}});
        setup.events << located(1, 18.47, -69.91, "2031-05-01 20:00:00").value()
                     << located(2, 19.46, -70.7, "2031-05-04 20:00:00").value()
                     << located(3, 18.58, -68.39, "2031-05-07 20:00:00").value()
                     << located(4, "", "", "2031-05-08 20:00:00", 2).value();
        SignedInStore signedIn(setup);
        TourMapView view(signedIn.store.get());
        view.resize(1000, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TourMapCanvas *canvas = view.canvas();
        QCOMPARE(canvas->pins().size(), 3);
        QVERIFY(!view.emptyPanel()->isVisible());
        for (const TourMapCanvas::Pin &pin : canvas->pins())
            QVERIFY(canvas->rect()
                        .adjusted(20, 20, -20, -20)
                        .contains(canvas->screenPosition(pin).toPoint()));

        // A click on a pin opens its event; a click on empty water does nothing.
        const QPointF santiago = canvas->screenPosition(canvas->pins().at(1));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!signedIn.store->focusedEventID());
        QTest::mouseClick(canvas, Qt::LeftButton, {}, (santiago + QPointF(4, -3)).toPoint());
        QCOMPARE(signedIn.store->focusedEventID(), std::optional<qint64>(2));
        QCOMPARE(signedIn.store->section(), OploSection(OploSection::events));

        // A drag pans instead of clicking.
        const QPointF before = canvas->camera().center;
        QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(400, 300));
        QTest::mouseMove(canvas, QPoint(450, 330));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(450, 330));
        QVERIFY(canvas->camera().center != before);

        // A tour without mapped venues: the panel over an empty map; back to all reframes.
        view.setTourID(2);
        QVERIFY(canvas->pins().isEmpty());
        QVERIFY(view.emptyPanel()->isVisible());
        QVERIFY(canvas->rect().contains(view.emptyPanel()->geometry()));
        view.setTourID(0);
        QCOMPARE(canvas->pins().size(), 3);
        QVERIFY(!view.emptyPanel()->isVisible());
        QVERIFY(canvas->rect().contains(canvas->screenPosition(canvas->pins().at(1)).toPoint()));
        QCOMPARE(view.tourPicker()->count(), 3);
        QCOMPARE(view.tourPicker()->currentText(), QStringLiteral("All tours"));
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
