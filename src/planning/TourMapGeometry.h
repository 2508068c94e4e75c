#pragma once

#include "core/TolvanRecord.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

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

// The events with coordinates (only those of `tourID` unless it is 0), sorted by start in a
// stable order; events without a usable start come last in the store's order.
QList<TolvanRecord> mappedEvents(const QList<TolvanRecord> &events, qint64 tourID);

} // namespace TourMap

// Web Mercator: the world as the unit square, x growing east from -180°, y growing south
// from the projection's northern limit (about 85.05°).
namespace WebMercator {
inline constexpr double maxLatitude = 85.0511287798066;
QPointF project(const GeoCoordinate &coordinate);
GeoCoordinate unproject(const QPointF &world);
} // namespace WebMercator

// The camera of the map: which world point is at the centre of the view and how many pixels
// a world unit spans.
struct MapCamera {
    QPointF center{0.5, 0.5};
    double scale = 512; // pixels per world unit (the world is 512 px wide)

    static constexpr double minScale = 256;
    static constexpr double maxScale = 256.0 * (1 << 19);

    QPointF toScreen(const QPointF &world, const QSizeF &view) const;
    QPointF toWorld(const QPointF &screen, const QSizeF &view) const;
    // Zooms by `factor` keeping the world point under `anchor` (a screen point) in place.
    void zoom(double factor, const QPointF &anchor, const QSizeF &view);
    // Moves the view by a drag of `delta` pixels; north and south stop at the world's edge.
    void pan(const QPointF &delta, const QSizeF &view);
    void clamp(const QSizeF &view);

    // Frames the given world points with `margin` pixels left around them: the whole world
    // for none, a regional view around one.
    static MapCamera framing(const QList<QPointF> &points, const QSizeF &view, double margin);
};

// The land layer: country outlines in world units, read once from "WorldLand.bin" in the
// resource folder (an empty path when it is missing or damaged).
namespace WorldLand {
const QPainterPath &path();
// Reads the packed outline file; an empty path for a damaged or foreign file.
QPainterPath decode(const QByteArray &bytes);
} // namespace WorldLand
