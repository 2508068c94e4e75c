// The tour map at the size of a long touring year: 5,000 pins joined by their route, the
// detailed land layer, a regional zoom on Bergen, the map turned and tilted. How long a new
// view's first paint, each repaint and each frame of a turn take. Goal: all under 16 ms.

#include "BenchTiming.h"
#include "planning/views/TourMapView.h"
#include "core/ResourceFolder.h"
#include "ui/ShellStyle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <vector>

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

    // The map's first paint in a process meets the painter, the font and the memory cold, and
    // the land file is read on the map's worker meanwhile: the first frame draws the sea and
    // the pins straight onto the window (the worker readies the memory of the map's pictures
    // for later frames), a later one the land. Each a fresh process ("first" runs one and prints
    // its two figures); in the program the window has painted before the map opens.
    const bool firstOnly = app.arguments().contains(QStringLiteral("first"));
    if (firstOnly) {
        // As in the program, where the window has painted its text before the map opens: the
        // sidebar's rows and its group headers, in the caption font the pins' titles use.
        QImage warm(64, 64, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&warm);
            painter.fillRect(warm.rect(), Qt::white);
            painter.drawText(warm.rect(), QStringLiteral("Tour map"));
            painter.setFont(ShellStyle::caption(QFont::DemiBold));
            painter.drawText(warm.rect(), QStringLiteral("Planning"));
        }
        QElapsedTimer sinceMade;
        sinceMade.start();
        TourMapCanvas canvas;
        canvas.resize(1280, 800);
        canvas.setPins(pins, false);
        canvas.setCamera({WebMercator::project({60.39, 5.32}), 1300, 0, 0});
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white); // the window's own pixels are there before the map opens
        const double first = BenchTiming::timed([&] { canvas.render(&image); });
        WorldLand::layers(); // the land's reading ends
        const double landReady = sinceMade.nsecsElapsed() / 1e6;
        // The event loop brings the news of the land (and the pictures the worker readies, if
        // they are made by then) before the next frame, as in the program.
        QCoreApplication::processEvents();
        const double withLand = BenchTiming::timed([&] { canvas.render(&image); });
        out << first << " " << withLand << " " << landReady << "\n";
        return 0;
    }
    std::vector<double> firsts, withLands, landReadies;
    for (int run = 0; run < 7; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("first")});
        if (!child.waitForFinished(60000) || child.exitCode() != 0)
            continue;
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 3)
            continue;
        firsts.push_back(figures[0].toDouble());
        withLands.push_back(figures[1].toDouble());
        landReadies.push_back(figures[2].toDouble());
    }
    if (firsts.empty()) {
        out << "map: first paint in a process: no run finished\n";
    } else {
        out << "map: first paint in a process, on the UI thread (sea and 5000 pins; "
            << firsts.size() << " processes): " << BenchTiming::against(firsts, 16)
            << "\n  the frame that adds the land and the first titles: " << BenchTiming::against(withLands, 16)
            << "\n  the land read, from the map made: " << BenchTiming::figure(landReadies)
            << " (its own thread)\n";
    }
    out.flush();

    TourMapCanvas canvas;
    canvas.resize(1280, 800);
    canvas.setPins(pins, false);
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    // The views below are timed on a warm process, with the land read.
    WorldLand::layers();
    canvas.setCamera({WebMercator::project({60.39, 5.32}), 1300, 0, 0});
    canvas.render(&image);
    // The first frame asked the worker for the map's pictures; the event loop hands them over.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // Each view's first paint is timed on pins just set, so no title of an earlier view is
    // ready made: the cost of opening the map straight onto that view. The repaints after it
    // include the frames that finish its titles; each frame of a turn (a degree at a time, as
    // a drag does) draws the land and route anew. Medians (the machine is shared), the best and
    // the slowest beside them.
    const auto measure = [&](const char *name, double heading, double pitch, double scale) {
        const MapCamera camera{WebMercator::project({60.39, 5.32}), scale, heading, pitch};
        std::vector<double> firsts, repaints, turns;
        for (int round = 0; round < 7; ++round) {
            canvas.setPins(pins, false);
            canvas.setCamera(camera);
            firsts.push_back(BenchTiming::timed([&] { canvas.render(&image); }));
        }
        for (int round = 0; round < 21; ++round)
            repaints.push_back(BenchTiming::timed([&] { canvas.render(&image); }));
        for (int round = 1; round <= 21; ++round) {
            MapCamera turned = camera;
            turned.heading += round;
            canvas.setCamera(turned);
            turns.push_back(BenchTiming::timed([&] { canvas.render(&image); }));
        }
        const auto figure = [](const std::vector<double> &times) {
            const double median = BenchTiming::median(times);
            return QStringLiteral("%1 ms, %2x the 16 ms floor (best %3, slowest %4)%5")
                .arg(median, 0, 'f', 2)
                .arg(median / 16, 0, 'f', 2)
                .arg(BenchTiming::best(times), 0, 'f', 2)
                .arg(BenchTiming::slowest(times), 0, 'f', 2)
                .arg(median < 16 ? "" : " OVER the 16 ms goal");
        };
        out << "map: " << name << "\n  first paint of the view: " << figure(firsts)
            << "\n  repaint: " << figure(repaints) << "\n  frame of a turn: " << figure(turns)
            << "\n";
        out.flush();
    };
    measure("Bergen region, turned 30 and tilted 50 degrees, 5000 pins, 1:50m land", 30, 50, 60000);
    measure("Bergen region, north up and flat, 5000 pins, 1:50m land", 0, 0, 60000);
    measure("Scandinavia, turned and tilted, 5000 pins, 1:50m land", 330, 45,
            WorldLand::detailScale * 2);
    measure("whole world, tilted, 5000 pins, 1:110m land", 0, 40, 1300);
    return 0;
}
