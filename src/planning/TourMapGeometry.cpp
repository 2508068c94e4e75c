#include "planning/TourMapGeometry.h"

#include "core/ResourceFolder.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSizeF>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TourMap {

std::optional<double> parseDegrees(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<GeoCoordinate> coordinate(const TolvanRecord &event)
{
    const auto latitude =
        parseDegrees(event[QStringLiteral("address_latitude")].text().value_or(QString()));
    const auto longitude =
        parseDegrees(event[QStringLiteral("address_longitude")].text().value_or(QString()));
    if (!latitude || !longitude)
        return std::nullopt;
    // Written as "inside the range" so a NaN fails too.
    if (!(*latitude >= -90 && *latitude <= 90) || !(*longitude >= -180 && *longitude <= 180))
        return std::nullopt;
    return GeoCoordinate{*latitude, *longitude};
}

QList<TolvanRecord> mappedEvents(const QList<TolvanRecord> &events, qint64 tourID)
{
    struct Entry {
        TolvanRecord event;
        QDateTime start;
    };
    QList<Entry> kept;
    for (const TolvanRecord &event : events) {
        if (tourID != 0 && event[QStringLiteral("tour_id")].integer() != std::optional(tourID))
            continue;
        if (!coordinate(event))
            continue;
        kept.append({event, event.start()});
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Entry &a, const Entry &b) { return a.start < b.start; });
    QList<TolvanRecord> result;
    result.reserve(kept.size());
    for (const Entry &entry : kept)
        result.append(entry.event);
    return result;
}

} // namespace TourMap

namespace WebMercator {

QPointF project(const GeoCoordinate &coordinate)
{
    const double latitude = std::clamp(coordinate.latitude, -maxLatitude, maxLatitude);
    const double phi = latitude * std::numbers::pi / 180.0;
    const double x = (coordinate.longitude + 180.0) / 360.0;
    const double y =
        0.5 - std::log(std::tan(std::numbers::pi / 4 + phi / 2)) / (2 * std::numbers::pi);
    return {x, y};
}

GeoCoordinate unproject(const QPointF &world)
{
    const double longitude = world.x() * 360.0 - 180.0;
    const double n = std::numbers::pi * (1 - 2 * world.y());
    const double latitude = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {latitude, longitude};
}

} // namespace WebMercator

QPointF MapCamera::toScreen(const QPointF &world, const QSizeF &view) const
{
    return (world - center) * scale + QPointF(view.width() / 2, view.height() / 2);
}

QPointF MapCamera::toWorld(const QPointF &screen, const QSizeF &view) const
{
    return (screen - QPointF(view.width() / 2, view.height() / 2)) / scale + center;
}

void MapCamera::zoom(double factor, const QPointF &anchor, const QSizeF &view)
{
    const QPointF before = toWorld(anchor, view);
    scale = std::clamp(scale * factor, minScale, maxScale);
    // Keep `before` under the anchor: center = before - (anchor - mid) / scale.
    center = before - (anchor - QPointF(view.width() / 2, view.height() / 2)) / scale;
    clamp(view);
}

void MapCamera::pan(const QPointF &delta, const QSizeF &view)
{
    center -= delta / scale;
    clamp(view);
}

void MapCamera::clamp(const QSizeF &view)
{
    // East and west wrap around; keep the centre's x in one turn of the world.
    center.setX(center.x() - std::floor(center.x()));
    const double halfHeight = view.height() / 2 / scale;
    if (halfHeight >= 0.5)
        center.setY(0.5);
    else
        center.setY(std::clamp(center.y(), halfHeight, 1 - halfHeight));
}

MapCamera MapCamera::framing(const QList<QPointF> &points, const QSizeF &view, double margin)
{
    MapCamera camera;
    const double usableWidth = std::max(1.0, view.width() - 2 * margin);
    const double usableHeight = std::max(1.0, view.height() - 2 * margin);
    if (points.isEmpty()) {
        camera.center = {0.5, 0.5};
        camera.scale = std::max(minScale, std::min(view.width(), view.height() * 1.4));
        camera.clamp(view);
        return camera;
    }
    // Spanned by hand: QRectF::united ignores the zero-size rectangle of a single point.
    double left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPointF &point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    const QRectF box(QPointF(left, top), QPointF(right, bottom));
    camera.center = box.center();
    // A single venue, or venues in one region, get a regional view (at least 5° across), so
    // the coast and the neighbours around them show.
    const double span =
        std::max({box.width(), box.height() * usableWidth / usableHeight, 5.0 / 360.0});
    camera.scale = std::clamp(usableWidth / span, minScale, maxScale);
    if (box.height() * camera.scale > usableHeight)
        camera.scale = std::clamp(usableHeight / box.height(), minScale, maxScale);
    camera.clamp(view);
    return camera;
}

namespace WorldLand {

QPainterPath decode(const QByteArray &bytes)
{
    QPainterPath path;
    // Shapefile rings wind one way for land and the other for holes (a lake, an enclave's
    // hole in its neighbour), so winding fill keeps enclaves filled.
    path.setFillRule(Qt::WindingFill);
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 16 || !bytes.startsWith("OPLOLAND") || qFromLittleEndian<quint32>(data + 8) != 1)
        return {};
    const quint32 rings = qFromLittleEndian<quint32>(data + 12);
    qsizetype at = 16;
    for (quint32 r = 0; r < rings; ++r) {
        if (at + 4 > size)
            return {};
        const quint32 count = qFromLittleEndian<quint32>(data + at);
        at += 4;
        if (qsizetype(count) > (size - at) / 4)
            return {};
        for (quint32 i = 0; i < count; ++i) {
            const qint16 lon = qFromLittleEndian<qint16>(data + at);
            const qint16 lat = qFromLittleEndian<qint16>(data + at + 2);
            at += 4;
            const QPointF point = WebMercator::project({lat / 100.0, lon / 100.0});
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        path.closeSubpath();
    }
    return path;
}

const QPainterPath &path()
{
    static const QPainterPath land = [] {
        QFile file(ResourceFolder::file(QStringLiteral("WorldLand.bin")));
        if (!file.open(QIODevice::ReadOnly))
            return QPainterPath();
        return decode(file.readAll());
    }();
    return land;
}

} // namespace WorldLand
