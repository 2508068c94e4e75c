#include "planning/TourMapGeometry.h"

#include "core/ResourceFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QLocale>
#include <QSizeF>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <cmath>
#include <numbers>

namespace TourMap {

std::optional<double> parseDegrees(const QString &text)
{
    // [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, read by hand: a regular
    // expression cost more than the number for every event of a big crew.
    const qsizetype size = text.size();
    if (size == 0 || size > 64)
        return std::nullopt;
    const QChar *c = text.constData();
    const auto digits = [&](qsizetype &at) {
        const qsizetype from = at;
        while (at < size && c[at] >= u'0' && c[at] <= u'9')
            ++at;
        return at - from;
    };
    qsizetype at = 0;
    if (c[at] == u'+' || c[at] == u'-')
        ++at;
    const qsizetype whole = digits(at);
    qsizetype fraction = 0;
    if (at < size && c[at] == u'.') {
        ++at;
        fraction = digits(at);
    }
    if (whole == 0 && fraction == 0)
        return std::nullopt;
    if (at < size && (c[at] == u'e' || c[at] == u'E')) {
        ++at;
        if (at < size && (c[at] == u'+' || c[at] == u'-'))
            ++at;
        if (digits(at) == 0)
            return std::nullopt;
    }
    if (at != size)
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

namespace {

// A number is taken as it is: its text would read back the same, at the cost of writing and
// reading it for every event of a big crew.
std::optional<double> degrees(const JSONValue &value)
{
    if (value.isNumber())
        return value.numberValue();
    if (!value.isString())
        return std::nullopt;
    return parseDegrees(value.stringValue());
}

} // namespace

std::optional<GeoCoordinate> coordinate(const TolvanRecord &event)
{
    const auto latitude = degrees(event["address_latitude"]);
    const auto longitude = degrees(event["address_longitude"]);
    if (!latitude || !longitude)
        return std::nullopt;
    // Written as "inside the range" so a NaN fails too.
    if (!(*latitude >= -90 && *latitude <= 90) || !(*longitude >= -180 && *longitude <= 180))
        return std::nullopt;
    return GeoCoordinate{*latitude, *longitude};
}

namespace {

// Calls `take(index, coordinate, start)` for each event of the tour (all for 0) with a usable
// coordinate, in the list's order.
template <typename Take>
void eachMapped(const QList<TolvanRecord> &events, qint64 tourID,
                const QList<EventStart> *starts, Take take)
{
    if (starts && starts->size() != events.size())
        starts = nullptr;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const TolvanRecord &event = events.at(i);
        if (tourID != 0 && event["tour_id"].integer() != std::optional(tourID))
            continue;
        const auto at = coordinate(event);
        if (!at)
            continue;
        take(i, *at, starts ? starts->at(i).msecs : event.start().toMSecsSinceEpoch());
    }
}

} // namespace

QList<MappedEvent> mappedEvents(const QList<TolvanRecord> &events, qint64 tourID,
                                const QList<EventStart> *starts)
{
    struct Entry {
        qsizetype index;
        GeoCoordinate at;
        qint64 start;
    };
    QList<Entry> kept;
    eachMapped(events, tourID, starts, [&kept](qsizetype i, const GeoCoordinate &at, qint64 start) {
        kept.append({i, at, start});
    });
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Entry &a, const Entry &b) { return a.start < b.start; });
    QList<MappedEvent> result;
    result.reserve(kept.size());
    for (const Entry &entry : kept)
        result.append({events.at(entry.index), entry.at});
    return result;
}

Extent extent(const QList<TolvanRecord> &events, qint64 tourID, const QList<EventStart> *starts)
{
    // The first in start order is the earliest start, the first listed among equals (as the
    // stable sort of mappedEvents has it).
    QList<QPointF> places;
    qsizetype first = 0;
    qint64 firstStart = 0;
    eachMapped(events, tourID, starts, [&](qsizetype, const GeoCoordinate &at, qint64 start) {
        if (places.isEmpty() || start < firstStart) {
            first = places.size();
            firstStart = start;
        }
        places.append(WebMercator::project(at));
    });
    if (places.isEmpty())
        return {};
    return {places.size(), spanned(places, first)};
}

QRectF spanned(const QList<QPointF> &places, qsizetype first)
{
    // Spanned by hand: QRectF::united ignores the zero-size rectangle of a single point.
    const double reference = places.at(first).x();
    double left = reference, right = reference, top = places.first().y(), bottom = top;
    for (const QPointF &place : places) {
        const double x = place.x() + std::round(reference - place.x());
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, place.y());
        bottom = std::max(bottom, place.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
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

MapCamera::Projection::Projection(const MapCamera &camera, const QSizeF &view)
    : m_center(camera.center), m_middle(view.width() / 2, view.height() / 2), m_scale(camera.scale),
      m_eye(1.5 * std::max(view.height(), 1.0))
{
    // The map turns the other way from the heading: facing east puts north on the left.
    const double turn = -camera.heading * std::numbers::pi / 180;
    m_cos = std::cos(turn);
    m_sin = std::sin(turn);
    const double tilt = std::clamp(camera.pitch, 0.0, maxPitch) * std::numbers::pi / 180;
    m_tiltCos = std::cos(tilt);
    m_tiltSin = std::sin(tilt);
}

QPointF MapCamera::Projection::toWorld(const QPointF &screen) const
{
    const double u = screen.x() - m_middle.x();
    const double v = screen.y() - m_middle.y();
    // Far above the view's top edge the line of sight would miss the ground; hold it to a
    // point just below the horizon.
    const double denominator = std::max(m_eye * m_tiltCos + v * m_tiltSin, 0.02 * m_eye);
    const double y = v * m_eye / denominator;
    const double x = u * (m_eye - y * m_tiltSin) / m_eye;
    const double dx = x * m_cos + y * m_sin;
    const double dy = -x * m_sin + y * m_cos;
    return {m_center.x() + dx / m_scale, m_center.y() + dy / m_scale};
}

QPointF MapCamera::toScreen(const QPointF &world, const QSizeF &view) const
{
    return projection(view).toScreen(world);
}

QPointF MapCamera::toWorld(const QPointF &screen, const QSizeF &view) const
{
    return projection(view).toWorld(screen);
}

void MapCamera::zoom(double factor, const QPointF &anchor, const QSizeF &view)
{
    const QPointF before = toWorld(anchor, view);
    // The anchor's offset from the centre in world units shrinks with the scale.
    const QPointF offset = (before - center) * scale;
    scale = std::clamp(scale * factor, minScale, maxScale);
    center = before - offset / scale;
    clamp(view);
}

void MapCamera::pan(const QPointF &delta, const QSizeF &view)
{
    // The ground point at the centre moves with the drag, whichever way the map is turned.
    const QPointF middle(view.width() / 2, view.height() / 2);
    center += center - toWorld(middle + delta, view);
    clamp(view);
}

void MapCamera::rotate(double degrees)
{
    heading = std::fmod(heading - degrees, 360.0);
    if (heading < 0)
        heading += 360;
    // Whole turns made of steps come back to exactly north.
    if (heading < 1e-9 || heading > 360 - 1e-9)
        heading = 0;
}

void MapCamera::tilt(double degrees)
{
    pitch = std::clamp(pitch + degrees, 0.0, maxPitch);
    if (pitch < 1e-9)
        pitch = 0;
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

MapViewport::MapViewport(const MapCamera::Projection &projection, const QSizeF &view, double margin)
{
    const QPointF corners[4] = {
        projection.toWorld({-margin, -margin}),
        projection.toWorld({view.width() + margin, -margin}),
        projection.toWorld({view.width() + margin, view.height() + margin}),
        projection.toWorld({-margin, view.height() + margin}),
    };
    const QPointF inside = (corners[0] + corners[1] + corners[2] + corners[3]) / 4;
    double left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
    for (int i = 0; i < 4; ++i) {
        const QPointF &p = corners[i];
        const QPointF &q = corners[(i + 1) % 4];
        Edge edge{p.y() - q.y(), q.x() - p.x(), 0};
        edge.c = -(edge.a * p.x() + edge.b * p.y());
        // The corners may come round either way once the map is turned; face the edges in.
        if (edge.at(inside) < 0)
            edge = {-edge.a, -edge.b, -edge.c};
        m_edges[i] = edge;
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    m_bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool MapViewport::contains(const QPointF &world) const
{
    for (const Edge &edge : m_edges) {
        if (edge.at(world) < 0)
            return false;
    }
    return true;
}

bool MapViewport::contains(const QRectF &world) const
{
    return contains(world.topLeft()) && contains(world.topRight()) &&
           contains(world.bottomLeft()) && contains(world.bottomRight());
}

void MapViewport::clipRing(const QPolygonF &ring, double shift, QPolygonF &out,
                           QPolygonF &scratch) const
{
    // Sutherland-Hodgman, one edge at a time; what is cut off leaves runs along the edges,
    // which lie in the margin outside the screen.
    out.resize(0);
    for (const QPointF &point : ring)
        out.append(point + QPointF(shift, 0));
    for (const Edge &edge : m_edges) {
        if (out.isEmpty())
            return;
        std::swap(out, scratch);
        out.resize(0);
        QPointF previous = scratch.last();
        double previousSide = edge.at(previous);
        for (const QPointF &point : std::as_const(scratch)) {
            const double side = edge.at(point);
            if ((side >= 0) != (previousSide >= 0))
                out.append(previous + (point - previous) * (previousSide / (previousSide - side)));
            if (side >= 0)
                out.append(point);
            previous = point;
            previousSide = side;
        }
    }
}

bool MapViewport::clipSegment(QPointF &from, QPointF &to) const
{
    double enter = 0, leave = 1;
    for (const Edge &edge : m_edges) {
        const double a = edge.at(from);
        const double b = edge.at(to);
        if (a < 0 && b < 0)
            return false;
        if (a < 0)
            enter = std::max(enter, a / (a - b));
        else if (b < 0)
            leave = std::min(leave, a / (a - b));
    }
    if (enter > leave)
        return false;
    const QPointF direction = to - from;
    to = from + direction * leave;
    from = from + direction * enter;
    return true;
}

namespace MapWorker {

namespace {

struct Worker {
    struct Piece {
        std::function<void()> work;
        std::function<void()> done;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Piece> pieces;
    bool stopping = false;
    std::thread thread;
};

Worker &worker()
{
    // Never destroyed: the thread is joined before the application goes, and no static's
    // destruction can come before that join.
    static Worker *const state = new Worker;
    return *state;
}

void stop()
{
    Worker &state = worker();
    {
        const std::lock_guard lock(state.mutex);
        state.stopping = true;
        state.pieces.clear();
    }
    state.wake.notify_all();
    if (state.thread.joinable())
        state.thread.join();
    const std::lock_guard lock(state.mutex);
    state.stopping = false; // a later application starts a thread of its own
}

void loop()
{
    Worker &state = worker();
    for (;;) {
        Worker::Piece piece;
        {
            std::unique_lock lock(state.mutex);
            state.wake.wait(lock, [&state] { return state.stopping || !state.pieces.empty(); });
            if (state.stopping)
                return;
            piece = std::move(state.pieces.front());
            state.pieces.pop_front();
        }
        piece.work();
        // The application is there until the thread is joined, in its destructor.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(piece.done),
                                  Qt::QueuedConnection);
    }
}

} // namespace

void run(std::function<void()> work, std::function<void()> done)
{
    if (!QCoreApplication::instance()) {
        // No event loop to come back to, nor an end to join the thread at.
        work();
        done();
        return;
    }
    Worker &state = worker();
    {
        const std::lock_guard lock(state.mutex);
        state.pieces.push_back({std::move(work), std::move(done)});
        if (!state.thread.joinable()) {
            state.thread = std::thread(loop);
            qAddPostRoutine(stop);
        }
    }
    state.wake.notify_one();
}

void image(QObject *context, const QSize &pixels, QImage::Format format,
           std::function<void(QImage)> ready)
{
    auto made = std::make_shared<QImage>();
    run(
        [made, pixels, format] {
            *made = QImage(pixels, format);
            made->fill(0);
        },
        [made, context = QPointer<QObject>(context), ready = std::move(ready)] {
            if (context && !made->isNull())
                ready(std::move(*made));
        });
}

} // namespace MapWorker

namespace WorldLand {

QList<Layer> decode(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 16 || !bytes.startsWith("OPLOLAND") || qFromLittleEndian<quint32>(data + 8) != 2)
        return {};
    const quint32 layerCount = qFromLittleEndian<quint32>(data + 12);
    QList<Layer> layers;
    qsizetype at = 16;
    for (quint32 l = 0; l < layerCount; ++l) {
        if (at + 4 > size)
            return {};
        const quint32 rings = qFromLittleEndian<quint32>(data + at);
        at += 4;
        if (qsizetype(rings) > (size - at) / 4)
            return {};
        Layer layer;
        layer.reserve(rings);
        for (quint32 r = 0; r < rings; ++r) {
            if (at + 4 > size)
                return {};
            const quint32 count = qFromLittleEndian<quint32>(data + at);
            at += 4;
            if (qsizetype(count) > (size - at) / 8)
                return {};
            Ring ring;
            ring.points.reserve(count);
            for (quint32 i = 0; i < count; ++i) {
                const qint32 lon = qFromLittleEndian<qint32>(data + at);
                const qint32 lat = qFromLittleEndian<qint32>(data + at + 4);
                at += 8;
                ring.points.append(WebMercator::project({lat / 1e5, lon / 1e5}));
            }
            ring.bounds = ring.points.boundingRect();
            layer.append(std::move(ring));
        }
        layers.append(std::move(layer));
    }
    if (at != size)
        return {};
    return layers;
}

namespace {

QList<Layer> readFile()
{
    QFile file(ResourceFolder::file(QStringLiteral("WorldLand.bin")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll());
}

// The land is read once per process, on the map's worker: decoding projects every point of
// both layers, which took the map's first frame several times over. Whoever needs it before
// the worker has begun reads it on their own thread instead.
struct Loading {
    enum class Stage { idle, queued, reading, done };
    std::mutex mutex;
    std::condition_variable finished;
    Stage stage = Stage::idle;
    std::atomic<bool> done{false};
    QList<Layer> layers; // written once before `done`, read-only after
    // Who waits for it; main thread only.
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};

Loading &loading()
{
    static Loading *const state = new Loading;
    return *state;
}

// On the main thread: everyone waiting hears once.
void announce()
{
    const auto waiting = std::exchange(loading().waiting, {});
    for (const auto &[context, ready] : waiting)
        if (context)
            ready();
}

// Reads the land here unless another thread has begun; false when one has.
bool readHere()
{
    Loading &state = loading();
    {
        const std::lock_guard lock(state.mutex);
        if (state.stage == Loading::Stage::reading || state.stage == Loading::Stage::done)
            return false;
        state.stage = Loading::Stage::reading;
    }
    QList<Layer> read = readFile();
    {
        const std::lock_guard lock(state.mutex);
        state.layers = std::move(read);
        state.stage = Loading::Stage::done;
        state.done.store(true, std::memory_order_release);
    }
    state.finished.notify_all();
    return true;
}

} // namespace

void prepare()
{
    Loading &state = loading();
    {
        const std::lock_guard lock(state.mutex);
        if (state.stage != Loading::Stage::idle)
            return;
        state.stage = Loading::Stage::queued;
    }
    MapWorker::run([] { readHere(); }, [] { announce(); });
}

const QList<Layer> &layers()
{
    Loading &state = loading();
    if (!state.done.load(std::memory_order_acquire) && !readHere()) {
        std::unique_lock lock(state.mutex);
        state.finished.wait(lock, [&state] { return state.done.load(); });
    }
    return state.layers;
}

const Layer &layerFor(double scale)
{
    static const Layer none;
    const QList<Layer> &all = layers();
    if (all.isEmpty())
        return none;
    return scale >= detailScale ? all.last() : all.first();
}

const Layer *readyLayerFor(double scale)
{
    if (!loading().done.load(std::memory_order_acquire)) {
        prepare();
        return nullptr;
    }
    return &layerFor(scale);
}

void whenReady(QObject *context, std::function<void()> ready)
{
    prepare();
    if (!loading().done.load(std::memory_order_acquire)) {
        // The worker's news comes after this on the main thread, which is this one.
        loading().waiting.append({QPointer<QObject>(context), std::move(ready)});
        return;
    }
    QMetaObject::invokeMethod(context, std::move(ready), Qt::QueuedConnection);
}

QPainterPath path(const Layer &layer)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const Ring &ring : layer) {
        path.addPolygon(ring.points);
        path.closeSubpath();
    }
    return path;
}

} // namespace WorldLand
