#pragma once

#include "core/TolvanRecord.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>

// A venue's position in degrees.
struct GeoCoordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const GeoCoordinate &other) const = default;
};

// What the tour map shows, worked out from the store's lists (no widgets).
namespace TourMap {

// A number written in the C locale (optional sign, digits with an optional point, optional
// exponent) and nothing else: no white space, no decimal comma, no words.
std::optional<double> parseDegrees(const QString &text);

// The event's "address_latitude" and "address_longitude", both readable and in range.
std::optional<GeoCoordinate> coordinate(const TolvanRecord &event);

struct MappedEvent {
    TolvanRecord event;
    GeoCoordinate at;
};

// The events with coordinates (only those of `tourID` unless it is 0), each with its
// coordinate, sorted by start in a stable order; events without a usable start come last in
// the store's order. `starts`, when given, holds each event's start worked out already
// (parallel to `events`).
QList<MappedEvent> mappedEvents(const QList<TolvanRecord> &events, qint64 tourID,
                                const QList<EventStart> *starts = nullptr);

// What the camera frames for the same events, read without making them: how many there are
// and the box round their places in Web Mercator, each taken on the copy of the world nearest
// the first in start order, as the route runs. A map opens on it while its pins are made.
struct Extent {
    qsizetype count = 0;
    QRectF box; // a point's zero-size box for one event; nothing for none
};
Extent extent(const QList<TolvanRecord> &events, qint64 tourID,
              const QList<EventStart> *starts = nullptr);
// The box round `places` (Web Mercator, not empty), each taken on the copy of the world
// nearest `places[first]`.
QRectF spanned(const QList<QPointF> &places, qsizetype first = 0);

} // namespace TourMap

// Web Mercator: the world as the unit square, x growing east from -180°, y growing south
// from the projection's northern limit (about 85.05°).
namespace WebMercator {
inline constexpr double maxLatitude = 85.0511287798066;
QPointF project(const GeoCoordinate &coordinate);
GeoCoordinate unproject(const QPointF &world);
} // namespace WebMercator

// The camera of the map: which world point is at the centre of the view, how many pixels a
// world unit spans there, which way the view faces and how far it is tilted.
struct MapCamera {
    QPointF center{0.5, 0.5};
    double scale = 512; // pixels per world unit (the world is 512 px wide)
    double heading = 0; // compass bearing at the top of the view, degrees in [0, 360)
    double pitch = 0;   // tilt away from looking straight down, degrees in [0, maxPitch]

    static constexpr double minScale = 256;
    static constexpr double maxScale = 256.0 * (1 << 19);
    static constexpr double maxPitch = 60;

    bool northUpAndFlat() const { return heading == 0 && pitch == 0; }

    // The camera's mapping for one view size, worked out once and used for many points.
    // The eye looks at the view's centre from 1.5 view heights away, so even at maxPitch the
    // horizon stays above the top edge and every screen point shows ground.
    class Projection {
    public:
        Projection(const MapCamera &camera, const QSizeF &view);
        // Inline: the map projects every land point and pin of a frame.
        QPointF toScreen(const QPointF &world) const
        {
            const double dx = (world.x() - m_center.x()) * m_scale;
            const double dy = (world.y() - m_center.y()) * m_scale;
            const double x = dx * m_cos - dy * m_sin;
            const double y = dx * m_sin + dy * m_cos;
            // Ground above the centre lies farther from the eye and is drawn smaller.
            const double depth = std::max(m_eye - y * m_tiltSin, 1e-6);
            const double perspective = m_eye / depth;
            return {m_middle.x() + x * perspective, m_middle.y() + y * m_tiltCos * perspective};
        }
        QPointF toWorld(const QPointF &screen) const;
        // The distance in front of the eye; zero or less behind it.
        double depth(const QPointF &world) const
        {
            const double dx = (world.x() - m_center.x()) * m_scale;
            const double dy = (world.y() - m_center.y()) * m_scale;
            return m_eye - (dx * m_sin + dy * m_cos) * m_tiltSin;
        }

    private:
        QPointF m_center;
        QPointF m_middle;
        double m_scale;
        double m_cos, m_sin;         // the turn of the map on screen
        double m_tiltCos, m_tiltSin; // the pitch
        double m_eye;                // pixels from the eye to the view's centre
    };
    Projection projection(const QSizeF &view) const { return Projection(*this, view); }

    QPointF toScreen(const QPointF &world, const QSizeF &view) const;
    QPointF toWorld(const QPointF &screen, const QSizeF &view) const;
    // Zooms by `factor` keeping the world point under `anchor` (a screen point) in place.
    void zoom(double factor, const QPointF &anchor, const QSizeF &view);
    // Moves the view by a drag of `delta` pixels; north and south stop at the world's edge.
    void pan(const QPointF &delta, const QSizeF &view);
    // Turns the map clockwise on screen by `degrees` about the view's centre.
    void rotate(double degrees);
    // Tilts the view by `degrees`, within 0 and maxPitch.
    void tilt(double degrees);
    void clamp(const QSizeF &view);

    // Frames the given world points with `margin` pixels left around them, north up and flat:
    // the whole world for none, a regional view around one.
    static MapCamera framing(const QList<QPointF> &points, const QSizeF &view, double margin);
};

// The ground a view shows (a convex quadrilateral in world units, a margin around the screen
// included), for leaving out and cutting off what lies outside before it is projected.
class MapViewport {
public:
    MapViewport(const MapCamera::Projection &projection, const QSizeF &view, double margin);

    const QRectF &bounds() const { return m_bounds; }
    bool contains(const QPointF &world) const;
    bool contains(const QRectF &world) const;
    // Cuts a closed ring, moved east by `shift` world units, to the viewport into `out`.
    void clipRing(const QPolygonF &ring, double shift, QPolygonF &out, QPolygonF &scratch) const;
    // Shortens the segment to its part inside; false when none of it is inside.
    bool clipSegment(QPointF &from, QPointF &to) const;

private:
    struct Edge {
        double a, b, c; // inside where a*x + b*y + c >= 0
        double at(const QPointF &p) const { return a * p.x() + b * p.y() + c; }
    };
    Edge m_edges[4];
    QRectF m_bounds;
};

// The map's worker thread: work that would hold up a frame runs there, one piece at a time in
// the order given. It starts with the first piece and is stopped and joined as the application
// ends (pieces not begun by then are dropped), so none of it runs on into the program's exit.
// Call from the main thread.
namespace MapWorker {
// Runs `work` on the worker, then `done` on the main thread.
void run(std::function<void()> work, std::function<void()> done);
// An image of `pixels` whose memory the worker has already touched (the first touch of a few
// megabytes of new memory costs the thread that makes it tens of milliseconds); `ready` gets
// it on the main thread while `context` lives.
void image(QObject *context, const QSize &pixels, QImage::Format format,
           std::function<void(QImage)> ready);
} // namespace MapWorker

// The land layers: outlines in world units, coarsest first, read once from "WorldLand.bin" in
// the resource folder (none when it is missing or damaged).
namespace WorldLand {
struct Ring {
    QRectF bounds;
    QPolygonF points;
};
using Layer = QList<Ring>;

// From this scale on (about a country across the view) the detailed layer is drawn.
inline constexpr double detailScale = 3000;

// Waits for the file to be read (reading it here when nothing has started that yet).
const QList<Layer> &layers();
// The layer for a camera scale: the coarse one for the world, the detailed one closer in.
const Layer &layerFor(double scale);
// Starts reading the file on the map's worker, once; returns at once.
void prepare();
// The layer for a camera scale once the file is read, else null (and the reading started):
// for a frame, which draws what is ready.
const Layer *readyLayerFor(double scale);
// Calls `ready` on the main thread, with `context` still alive, once the file is read (at the
// next turn of the event loop when it is already read).
void whenReady(QObject *context, std::function<void()> ready);
// Reads the packed outline file; nothing for a damaged or foreign file.
QList<Layer> decode(const QByteArray &bytes);
// The layer as one path (non-zero winding, so lakes stay open).
QPainterPath path(const Layer &layer);
} // namespace WorldLand
