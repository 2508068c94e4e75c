/*
 * Shows a tour's events as pins on a Web Mercator map. TourMapView reads the store's events for
 * the tour chosen in its picker, turns them into pins and hands them to TourMapCanvas. The canvas
 * draws water, the land on each copy of the world, the route and the pins, and moves its MapCamera
 * on drag, wheel and keys. A pin click goes back to the view, which focuses that event in the
 * store. m_needsFraming links setPins, showEvent and resizeEvent: framing waits until the canvas
 * is visible and sized, and a user zoom or setCamera cancels it.
 */
#include "planning/TourMapView.h"

#include "store/OploStore.h"
#include "ui/Accent.h"
#include "ui/ShellStyle.h"
#include "ui/StoreWatch.h"
#include "ui/SymbolIcon.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// Used both to draw a pin and to hit-test it, with one extra pixel of tolerance in pinAt.
constexpr double pinRadius = 13;
// Room for the pins' names around the framed venues.
constexpr double framingMargin = 110;

// A rounded, slightly translucent panel, like a material over the map.
class MaterialPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // The rect is inset by half a pixel so the one-pixel edge lands on pixel centres and is not
    // cut off at the widget's border.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.92f);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.12f);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

} // namespace

// --- TourMapCanvas --------------------------------------------------------------------------

TourMapCanvas::TourMapCanvas(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tourMap"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(240, 200);
    setAccessibleName(QStringLiteral("Tour map"));
}

// The order of `pins` matters: the route runs through them in this order, and later pins are drawn
// over earlier ones. With `reframe` the camera is framed now if the canvas is shown and sized,
// else later in showEvent or resizeEvent.
void TourMapCanvas::setPins(QList<Pin> pins, bool reframe)
{
    m_pins = std::move(pins);
    if (reframe) {
        m_needsFraming = true;
        frame();
    }
    update();
}

void TourMapCanvas::setCamera(const MapCamera &camera)
{
    // Clearing the pending framing keeps a later show or resize from replacing the camera given
    // here.
    m_camera = camera;
    m_camera.clamp(size());
    m_needsFraming = false;
    update();
}

void TourMapCanvas::frame()
{
    // Framing needs the final size; until the canvas is shown it waits for showEvent.
    if (!m_needsFraming || !isVisible() || width() <= 1 || height() <= 1)
        return;
    // Each point is moved to the copy of the world nearest the first pin, so a tour across the
    // ±180° line is framed as a short span. Example: first at x=0.98, next at 0.02 gives
    // round(0.96)=1, so 1.02, a span of 0.04 rather than 0.96.
    QList<QPointF> points;
    points.reserve(m_pins.size());
    for (const Pin &pin : m_pins) {
        QPointF world = pin.world;
        if (!points.isEmpty())
            world.setX(nearestCopy(world.x(), points.first().x()));
        points.append(world);
    }
    m_camera = MapCamera::framing(points, size(), framingMargin);
    m_needsFraming = false;
}

// The world is one unit wide, so adding whole units picks the copy of `x` within half a unit of
// `reference`. Example: x=0.1, reference=0.9 gives round(0.8)=1 and so 1.1.
double TourMapCanvas::nearestCopy(double x, double reference) const
{
    return x + std::round(reference - x);
}

QPointF TourMapCanvas::screenPosition(const Pin &pin) const
{
    // The pin is placed on the copy of the world nearest the camera's centre, the one in view.
    const QPointF world(nearestCopy(pin.world.x(), m_camera.center.x()), pin.world.y());
    return m_camera.toScreen(world, size());
}

std::optional<TourMapCanvas::Pin> TourMapCanvas::pinAt(const QPointF &point) const
{
    // Later pins are drawn over earlier ones, so the search runs from the top.
    for (auto it = m_pins.crbegin(); it != m_pins.crend(); ++it) {
        // The hit test is in screen pixels, so the target keeps its size at every zoom.
        const QPointF offset = screenPosition(*it) - point;
        if (std::hypot(offset.x(), offset.y()) <= pinRadius + 1)
            return *it;
    }
    return std::nullopt;
}

void TourMapCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Lightness runs 0 to 255; a window colour below the middle picks the dark map colours.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QColor water = dark ? QColor(28, 42, 56) : QColor(196, 221, 238);
    const QColor land = dark ? QColor(58, 62, 60) : QColor(241, 238, 228);
    const QColor border = dark ? QColor(92, 98, 96) : QColor(196, 190, 176);
    painter.fillRect(rect(), water);

    // The land layer, once per copy of the world that the view shows.
    const QPainterPath &world = WorldLand::path();
    if (!world.isEmpty()) {
        // Where world point (0, 0) lands on screen; one world copy spans `scale` pixels from
        // there. Example: origin.x=-300, scale 512, width 1000 gives first=floor(300/512)=0 and
        // last=floor(1300/512)=2, so copies 0 to 2 are drawn.
        const QPointF origin = m_camera.toScreen({0, 0}, size());
        const double worldWidth = m_camera.scale;
        const int first = int(std::floor(-origin.x() / worldWidth));
        const int last = int(std::floor((width() - origin.x()) / worldWidth));
        QPen pen(border, 0.8);
        // A cosmetic pen keeps the outline 0.8 px wide although the transform scales the path by
        // the world's width.
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(land);
        for (int copy = first; copy <= last; ++copy) {
            QTransform transform;
            transform.translate(origin.x() + copy * worldWidth, origin.y());
            transform.scale(worldWidth, worldWidth);
            painter.setTransform(transform);
            painter.drawPath(world);
        }
        painter.resetTransform();
    }

    // The route through the venues in start order, each leg on the nearer side of the world.
    if (m_pins.size() >= 2) {
        QPolygonF line;
        // Starting from the camera's centre puts the first venue on the copy in view; each later
        // venue is then taken nearest the one before, so every leg takes the short way round.
        double previous = m_camera.center.x();
        for (const Pin &pin : m_pins) {
            const double x = nearestCopy(pin.world.x(), previous);
            previous = x;
            line << m_camera.toScreen({x, pin.world.y()}, size());
        }
        QColor stroke = tolvanOrange();
        stroke.setAlphaF(0.6f);
        painter.setPen(QPen(stroke, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
    }

    // Pins: a white disc under an orange disc holding a white map pin, the name below.
    QFont nameFont = ShellStyle::caption(QFont::DemiBold);
    painter.setFont(nameFont);
    const QFontMetricsF metrics(nameFont);
    for (const Pin &pin : m_pins) {
        const QPointF at = screenPosition(pin);
        // Pins up to 200 px beyond the sides or 40 px beyond the top and bottom are still drawn,
        // so a name elided to 220 px (110 px each side) still shows while its pin is just off
        // screen.
        if (!rect().adjusted(-200, -40, 200, 40).contains(at.toPoint()))
            continue;
        painter.setPen(QPen(QColor(0, 0, 0, 50), 1));
        painter.setBrush(Qt::white);
        painter.drawEllipse(at, pinRadius, pinRadius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tolvanOrange());
        painter.drawEllipse(at, pinRadius - 2, pinRadius - 2);
        QPainterPath mark;
        const QPointF head = at + QPointF(0, -2.5);
        mark.addEllipse(head, 4, 4);
        QPolygonF tip;
        // The triangle runs from the sides of the head to a point below the disc's centre; winding
        // fill joins it with the circle without a hole where they overlap.
        tip << head + QPointF(-3.4, 2) << head + QPointF(3.4, 2) << at + QPointF(0, 7);
        mark.addPolygon(tip);
        mark.setFillRule(Qt::WindingFill);
        painter.setBrush(Qt::white);
        painter.drawPath(mark);
        painter.setBrush(tolvanOrange());
        painter.drawEllipse(head, 1.6, 1.6);

        if (pin.name.isEmpty())
            continue;
        // Names are elided to 220 px and centred 4 px below the disc.
        const QString name = metrics.elidedText(pin.name, Qt::ElideRight, 220);
        const double textWidth = metrics.horizontalAdvance(name);
        const QPointF baseline(at.x() - textWidth / 2, at.y() + pinRadius + 4 + metrics.ascent());
        QPainterPath text;
        text.addText(baseline, nameFont, name);
        // A halo keeps the name readable over land, water and the route.
        painter.setPen(QPen(dark ? QColor(20, 20, 20, 220) : QColor(255, 255, 255, 230), 3,
                            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        // The 3 px stroke is drawn first and the fill over it, so only the outer part of the
        // stroke shows as a halo.
        painter.drawPath(text);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(235, 235, 235) : QColor(30, 30, 30));
        painter.drawPath(text);
    }
}

void TourMapCanvas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Does nothing unless a framing is pending.
    frame();
}

void TourMapCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A pending framing is retried at the new size; otherwise the camera is only clamped so it
    // stays valid for it.
    if (m_needsFraming)
        frame();
    else
        m_camera.clamp(size());
}

void TourMapCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragging = false;
    // A press does not pan yet: it becomes a drag only after 4 px of Manhattan movement, so a
    // slightly shaky click still opens a pin.
    m_pressPoint = m_lastPoint = event->position();
}

void TourMapCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        // Without a pressed button the cursor shows whether a click here would open a pin.
        setCursor(pinAt(event->position()) ? Qt::PointingHandCursor : Qt::OpenHandCursor);
        return;
    }
    const QPointF point = event->position();
    if (!m_dragging && (point - m_pressPoint).manhattanLength() >= 4) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    if (m_dragging) {
        // The delta is taken since the last move, not the press, so successive moves add up to the
        // whole drag.
        m_camera.pan(point - m_lastPoint, size());
        m_lastPoint = point;
        update();
    }
}

void TourMapCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    const bool wasDrag = m_dragging;
    m_dragging = false;
    unsetCursor();
    // A drag ends without a click, so releasing over a pin after panning does not open it.
    if (wasDrag)
        return;
    if (const auto pin = pinAt(event->position()))
        emit pinClicked(pin->id);
}

void TourMapCanvas::wheelEvent(QWheelEvent *event)
{
    // One wheel notch is 120 in angleDelta and zooms by 1.25 about the cursor: two notches give
    // 1.5625, one notch back 0.8. Fractional steps from a touchpad give fractional powers.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    m_camera.zoom(std::pow(1.25, steps), event->position(), size());
    // A user zoom cancels a pending framing so a later resize does not undo it.
    m_needsFraming = false;
    update();
    event->accept();
}

void TourMapCanvas::keyPressEvent(QKeyEvent *event)
{
    // Keys zoom about the view's centre. pan takes a drag delta, so Left drags the map 80 px right
    // and shows more of the west.
    const QPointF middle(width() / 2.0, height() / 2.0);
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        m_camera.zoom(1.5, middle, size());
        break;
    case Qt::Key_Minus:
        m_camera.zoom(1 / 1.5, middle, size());
        break;
    case Qt::Key_Left:
        m_camera.pan({80, 0}, size());
        break;
    case Qt::Key_Right:
        m_camera.pan({-80, 0}, size());
        break;
    case Qt::Key_Up:
        m_camera.pan({0, 80}, size());
        break;
    case Qt::Key_Down:
        m_camera.pan({0, -80}, size());
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    update();
}

// --- TourMapView ----------------------------------------------------------------------------

TourMapView::TourMapView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_picker(new QComboBox(this)),
      m_canvas(new TourMapCanvas(this)), m_empty(new MaterialPanel(m_canvas))
{
    // Header above the canvas; the empty panel is a child of the canvas outside any layout and is
    // placed by placeEmptyPanel.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 24, 24, 24);
    auto *title = ShellStyle::plainLabel(QStringLiteral("Tour map"), header);
    title->setObjectName(QStringLiteral("mapTitle"));
    title->setFont(ShellStyle::font(22, QFont::Bold));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    auto *pickerLabel = ShellStyle::plainLabel(QStringLiteral("Tour"), header);
    pickerLabel->setBuddy(m_picker);
    headerRow->addWidget(pickerLabel);
    m_picker->setObjectName(QStringLiteral("tourPicker"));
    m_picker->setFixedWidth(280);
    m_picker->setAccessibleName(QStringLiteral("Tour"));
    headerRow->addWidget(m_picker);
    column->addWidget(header);
    column->addWidget(m_canvas, 1);

    m_empty->setObjectName(QStringLiteral("noMappedVenues"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(28, 24, 28, 24);
    emptyColumn->setSpacing(8);
    auto *symbol = new QLabel(m_empty);
    symbol->setPixmap(symbolIcon(QStringLiteral("map")).pixmap(36, 36));
    symbol->setAlignment(Qt::AlignCenter);
    auto *emptyTitle = ShellStyle::plainLabel(QStringLiteral("No mapped venues"), m_empty);
    emptyTitle->setFont(ShellStyle::font(17, QFont::Bold));
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto *emptyText = ShellStyle::plainLabel(
        QStringLiteral("Add coordinates to an event to see its location here."), m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    ShellStyle::makeSecondary(emptyText);
    emptyColumn->addWidget(symbol);
    emptyColumn->addWidget(emptyTitle);
    emptyColumn->addWidget(emptyText);

    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { setTourID(m_picker->itemData(index).toLongLong()); });
    connect(m_canvas, &TourMapCanvas::pinClicked, this, &TourMapView::openEvent);
    if (m_store) {
        // A change of tours only refills the picker; a change of events rebuilds the pins but
        // keeps the camera where the user left it.
        connect(m_store, &OploStore::toursChanged, this, [this] { rebuildPicker(); });
        connect(m_store, &OploStore::eventsChanged, this, [this] { rebuild(false); });
    }
    rebuildPicker();
    // The first build asks for framing, applied once the canvas is shown.
    rebuild(true);
}

void TourMapView::setTourID(qint64 id)
{
    // The same tour again keeps its camera instead of framing afresh.
    if (id == m_tourID)
        return;
    m_tourID = id;
    const int index = m_picker->findData(id);
    // A tour not in the picker gives index -1, which leaves the picker without a selection.
    m_picker->setCurrentIndex(index);
    // Another tour is another map: its camera frames the new pins afresh.
    rebuild(true);
}

void TourMapView::rebuildPicker()
{
    // Blocking signals keeps clear, addItem and setCurrentIndex from reaching setTourID; m_tourID
    // stays as it was even when its tour is gone.
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    // Id 0 stands for all tours, as mappedEvents takes it.
    m_picker->addItem(QStringLiteral("All tours"), qint64(0));
    if (m_store) {
        for (const TolvanRecord &tour : m_store->tours())
            m_picker->addItem(tour.text(QStringLiteral("name")), tour.id());
    }
    m_picker->setCurrentIndex(m_picker->findData(m_tourID));
}

void TourMapView::rebuild(bool reframe)
{
    // Without a store the list is empty, so the panel shows.
    m_events = m_store ? TourMap::mappedEvents(m_store->events(), m_tourID) : QList<TolvanRecord>();
    QList<TourMapCanvas::Pin> pins;
    pins.reserve(m_events.size());
    for (const TolvanRecord &event : m_events) {
        // Every mapped event has a coordinate: that is what put it on the list.
        const GeoCoordinate at = *TourMap::coordinate(event);
        pins.append({event.id(), event.text(QStringLiteral("name")), WebMercator::project(at)});
    }
    m_canvas->setPins(std::move(pins), reframe);
    m_empty->setVisible(m_events.isEmpty());
    placeEmptyPanel();
}

void TourMapView::placeEmptyPanel()
{
    // The panel sits in the canvas inset by 30 px, at most 380 px wide and never under 1 px.
    // Example: a 600×400 canvas gives a 540×340 area, width 380 and left edge 300 - 190 + 1 = 111.
    const QRect area = m_canvas->rect().adjusted(30, 30, -30, -30);
    const int width = std::min(area.width(), 380);
    m_empty->setFixedWidth(std::max(width, 1));
    const int height =
        std::min(area.height(), m_empty->heightForWidth(width) > 0 ? m_empty->heightForWidth(width)
                                                                   : m_empty->sizeHint().height());
    m_empty->setGeometry(QRect(area.center().x() - width / 2 + 1,
                               area.center().y() - height / 2 + 1, width, std::max(height, 1)));
    // Raising keeps the panel above any sibling widgets on the canvas.
    m_empty->raise();
}

void TourMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeEmptyPanel();
}

void TourMapView::openEvent(qint64 id)
{
    // Without a store a click does nothing.
    if (!m_store)
        return;
    // Focuses the event in the store, then switches the shell to the events section.
    m_store->setFocusedEventID(id);
    m_store->setSection(OploSection::events);
}
