// The tour map at the size of a long touring year: 5,000 pins joined by their route, the
// detailed land layer, a regional zoom on Bergen, the map turned and tilted. How long one
// repaint takes. Goal: under 16 ms.

#include "BenchTiming.h"
#include "planning/views/TourMapView.h"
#include "core/ResourceFolder.h"

#include <QApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ResourceFolder::setOverride(QStringLiteral(OPLO_BENCH_RESOURCES));
    QTextStream out(stdout);

    // A tour wandering about northern Europe in short hops, as a route does.
    QRandomGenerator random(28);
    QList<TourMapCanvas::Pin> pins;
    double latitude = 60.4, longitude = 5.3;
    for (int i = 0; i < 5000; ++i) {
        latitude = std::clamp(latitude + random.bounded(2.0) - 1.0, 45.0, 70.0);
        longitude = std::clamp(longitude + random.bounded(3.0) - 1.5, -10.0, 30.0);
        pins.append({i + 1, QStringLiteral("Venue %1 · Festival grounds").arg(i + 1),
                     WebMercator::project({latitude, longitude})});
    }

    TourMapCanvas canvas;
    canvas.resize(1280, 800);
    canvas.setPins(pins, false);
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);

    const auto measure = [&](const char *name, double heading, double pitch, double scale) {
        canvas.setCamera({WebMercator::project({60.39, 5.32}), scale, heading, pitch});
        // The first paint also draws the names of the pins in sight once.
        const double first = BenchTiming::bestOf(1, [&] { canvas.render(&image); });
        const double best = BenchTiming::bestOf(20, [&] { canvas.render(&image); });
        out << "map: " << name << ", first paint: " << first << " ms\n";
        out << "map: " << name << ": " << best << " ms (goal < 16 ms)\n";
        out.flush();
    };
    measure("Bergen region, turned 30 and tilted 50 degrees, 5000 pins, 1:50m land", 30, 50, 60000);
    measure("Bergen region, north up and flat, 5000 pins, 1:50m land", 0, 0, 60000);
    measure("Scandinavia, turned and tilted, 5000 pins, 1:50m land", 330, 45,
            WorldLand::detailScale * 2);
    measure("whole world, tilted, 5000 pins, 1:110m land", 0, 40, 1300);
    return 0;
}
