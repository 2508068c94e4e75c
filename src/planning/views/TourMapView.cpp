#include "planning/views/TourMapView.h"

#include "store/OploStore.h"
#include "ui/Accent.h"
#include "ui/ChooserWidth.h"
#include "ui/LaterFrames.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/StoreWatch.h"
#include "ui/SymbolIcon.h"
#include "ui/WrappingLabel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QElapsedTimer>
#include <QPainterPath>
#include <QStaticText>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double pinRadius = 13;
// A pin's name is cut short with an ellipsis past this width.
constexpr qreal titleWidth = 220;
// Room for the pins' names around the framed venues.
constexpr double framingMargin = 110;
// Land and route are cut this far outside the screen, so no cut edge or stroke end shows.
constexpr double clipMargin = 16;
// Steps of the keyboard's turn and tilt.
constexpr double turnStep = 15;
constexpr double tiltStep = 10;
// Titles are made while a paint has taken less than this, at least `titlesPerFrame` of them;
// the rest follow in the next frames.
constexpr qint64 titleBudgetMs = 8;
constexpr qsizetype titlesPerFrame = 12;
constexpr qsizetype smoothRouteLegs = 1500;
constexpr double routeOpacity = 0.6;

// A rounded, slightly translucent panel, like a material over the map.
class MaterialPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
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

// The compass: a needle pointing north on the map as it is turned, flattened as it is tilted.
class MapCompass : public QAbstractButton {
public:
    explicit MapCompass(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("mapCompass"));
        setFixedSize(40, 40);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Compass"));
        setToolTip(QStringLiteral("Turn the map back to north and flat (N)"));
    }

    void setCamera(const MapCamera &camera)
    {
        m_heading = camera.heading;
        m_pitch = camera.pitch;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(isDown() ? 1.0f : 0.92f);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.18f);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        painter.drawEllipse(disc);
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
        }
        // The needle lies on the map: turned with it, and foreshortened as it tilts away.
        painter.translate(disc.center());
        painter.scale(1, std::max(0.35, std::cos(m_pitch * std::numbers::pi / 180)));
        painter.rotate(-m_heading);
        const QPolygonF north{{-4.5, 0}, {0, -13}, {4.5, 0}};
        const QPolygonF south{{-4.5, 0}, {0, 13}, {4.5, 0}};
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(214, 48, 39));
        painter.drawPolygon(north);
        painter.setBrush(palette().color(QPalette::Mid));
        painter.drawPolygon(south);
    }

private:
    double m_heading = 0;
    double m_pitch = 0;
};

// A pin for assistive technology: a button named after its event.
class PinAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PinAccessible(TourMapCanvas *canvas, qint64 id) : m_canvas(canvas), m_id(id) {}

    bool isValid() const override { return index() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_canvas ? m_canvas->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return m_canvas ? QAccessible::queryAccessibleInterface(m_canvas.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const int i = index();
        return t == QAccessible::Name && i >= 0 ? m_canvas->pins().at(i).name : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const int i = index();
        if (i < 0 || !m_canvas->isShown(m_canvas->pins().at(i)))
            return {};
        const QPointF at = m_canvas->screenPosition(m_canvas->pins().at(i));
        const QRect local(QPoint(int(at.x() - pinRadius), int(at.y() - pinRadius)),
                          QSize(int(2 * pinRadius), int(2 * pinRadius)));
        return local.translated(m_canvas->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const int i = index();
        state.focusable = true;
        state.focused = i >= 0 && m_canvas->hasFocus() && m_canvas->focusedPin() == i;
        state.invisible = i < 0 || !m_canvas->isShown(m_canvas->pins().at(i));
        state.offscreen = state.invisible;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid())
            m_canvas->pressPin(index());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    int index() const
    {
        if (!m_canvas)
            return -1;
        const auto &pins = m_canvas->pins();
        for (int i = 0; i < pins.size(); ++i) {
            if (pins.at(i).id == m_id)
                return i;
        }
        return -1;
    }

private:
    QPointer<TourMapCanvas> m_canvas;
    qint64 m_id;
};

// The map for assistive technology: its pins, in route order, as children.
class MapAccessible : public QAccessibleWidget {
public:
    explicit MapAccessible(TourMapCanvas *canvas) : QAccessibleWidget(canvas, QAccessible::Client)
    {
    }
    ~MapAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_pins))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        return int(canvas()->pins().size()) + QAccessibleWidget::childCount();
    }
    QAccessibleInterface *child(int index) const override
    {
        const auto &pins = canvas()->pins();
        if (index < 0)
            return nullptr;
        if (index >= pins.size())
            return QAccessibleWidget::child(index - int(pins.size()));
        const qint64 id = pins.at(index).id;
        auto found = m_pins.constFind(id);
        if (found == m_pins.cend())
            found = m_pins.insert(
                id, QAccessible::registerAccessibleInterface(new PinAccessible(canvas(), id)));
        return QAccessible::accessibleInterface(*found);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child->object()) {
            const auto *pin = dynamic_cast<const PinAccessible *>(child);
            return pin ? pin->index() : -1;
        }
        const int widgetIndex = QAccessibleWidget::indexOfChild(child);
        return widgetIndex < 0 ? -1 : widgetIndex + int(canvas()->pins().size());
    }
    QAccessibleInterface *focusChild() const override
    {
        if (canvas()->hasFocus() && canvas()->focusedPin() >= 0)
            return child(canvas()->focusedPin());
        return QAccessibleWidget::focusChild();
    }

private:
    TourMapCanvas *canvas() const { return static_cast<TourMapCanvas *>(widget()); }

    mutable QHash<qint64, QAccessible::Id> m_pins;
};

QAccessibleInterface *mapAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TourMapCanvas") && object && object->isWidgetType())
        return new MapAccessible(static_cast<TourMapCanvas *>(object));
    return nullptr;
}

// The screen areas taken by the titles placed so far, filed by grid cell for a quick look-up.
// The cells are the canvas's, so that their memory serves one frame after another.
class TitleSpace {
public:
    // Starts empty over `area`; an area reaching past it is filed in the edge cells.
    TitleSpace(std::vector<std::vector<QRectF>> &cells, const QRectF &area)
        : m_cells(cells), m_origin(area.topLeft()),
          m_columns(std::max(1, int(std::ceil(area.width() / side)))),
          m_rows(std::max(1, int(std::ceil(area.height() / side))))
    {
        if (m_cells.size() < size_t(m_columns * m_rows))
            m_cells.resize(size_t(m_columns * m_rows));
        for (std::vector<QRectF> &cell : m_cells)
            cell.clear();
    }

    // Takes the area unless it overlaps one already taken.
    bool claim(const QRectF &area)
    {
        const int left = column(area.left()), right = column(area.right());
        const int top = row(area.top()), bottom = row(area.bottom());
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                for (const QRectF &taken : m_cells[size_t(y * m_columns + x)]) {
                    if (taken.intersects(area))
                        return false;
                }
            }
        }
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x)
                m_cells[size_t(y * m_columns + x)].push_back(area);
        }
        return true;
    }

private:
    static constexpr double side = 128;
    int column(double x) const
    {
        return std::clamp(int(std::floor((x - m_origin.x()) / side)), 0, m_columns - 1);
    }
    int row(double y) const
    {
        return std::clamp(int(std::floor((y - m_origin.y()) / side)), 0, m_rows - 1);
    }

    std::vector<std::vector<QRectF>> &m_cells;
    QPointF m_origin;
    int m_columns, m_rows;
};

QImage makePinSprite(qreal ratio)
{
    const double side = 2 * pinRadius + 2;
    QImage image(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A white disc under an orange disc holding a white map pin.
    const QPointF at(side / 2, side / 2);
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
    tip << head + QPointF(-3.4, 2) << head + QPointF(3.4, 2) << at + QPointF(0, 7);
    mark.addPolygon(tip);
    mark.setFillRule(Qt::WindingFill);
    painter.setBrush(Qt::white);
    painter.drawPath(mark);
    painter.setBrush(tolvanOrange());
    painter.drawEllipse(head, 1.6, 1.6);
    return image;
}

} // namespace

// --- TourMapCanvas --------------------------------------------------------------------------

TourMapCanvas::TourMapCanvas(QWidget *parent) : QWidget(parent), m_compass(new MapCompass(this))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(mapAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("tourMap"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(240, 200);
    setAccessibleName(QStringLiteral("Tour map"));
    // Every pixel is painted: nothing needs clearing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_latinAdvances.fill(-1);
    // The land is read on the map's worker, asked for by the first frame (which shows the sea
    // until it comes), after the pins a screen asks the worker for as it is built.
    m_compass->hide();
    connect(m_compass, &QAbstractButton::clicked, this, [this] {
        m_camera.heading = 0;
        m_camera.pitch = 0;
        m_camera.clamp(size());
        cameraChanged();
    });
}

TourMapCanvas::~TourMapCanvas() = default;

void TourMapCanvas::setPins(QList<Pin> pins, bool reframe)
{
    const qint64 focusedID = m_focusedPin >= 0 ? m_pins.at(m_focusedPin).id : 0;
    // A refresh keeps the titles of events whose names are unchanged, so that they do not
    // blink out and come back over the next frames.
    QHash<qint64, int> before;
    before.reserve(m_pins.size());
    for (int i = 0; i < m_pins.size(); ++i)
        before.insert(m_pins.at(i).id, i);
    QList<QImage> sprites(pins.size());
    QList<QSizeF> sizes(pins.size());
    for (int i = 0; i < pins.size() && !before.isEmpty(); ++i) {
        const auto found = before.constFind(pins.at(i).id);
        if (found != before.cend() && m_pins.at(*found).name == pins.at(i).name) {
            sprites[i] = m_nameSprites.at(*found);
            sizes[i] = m_titleSizes.at(*found);
        }
    }
    m_pins = std::move(pins);
    m_pinsComing = false;
    m_titlesPutOff = false;
    m_nameSprites = std::move(sprites);
    m_titleSizes = std::move(sizes);
    ++m_content;
    // The focus ring stays on its event while the list updates around it.
    m_focusedPin = -1;
    for (int i = 0; focusedID != 0 && i < m_pins.size(); ++i) {
        if (m_pins.at(i).id == focusedID)
            m_focusedPin = i;
    }
    if (reframe) {
        std::optional<QRectF> box;
        if (!m_pins.isEmpty()) {
            QList<QPointF> places;
            places.reserve(m_pins.size());
            for (const Pin &pin : std::as_const(m_pins))
                places.append(pin.world);
            box = TourMap::spanned(places);
        }
        this->reframe(box);
    }
    cameraChanged();
}

void TourMapCanvas::frameOn(const TourMap::Extent &extent)
{
    m_pinsComing = true;
    reframe(extent.count > 0 ? std::optional(extent.box) : std::nullopt);
    cameraChanged();
}

void TourMapCanvas::setCamera(const MapCamera &camera)
{
    m_camera = camera;
    m_camera.heading = std::fmod(std::fmod(camera.heading, 360.0) + 360.0, 360.0);
    m_camera.pitch = std::clamp(camera.pitch, 0.0, MapCamera::maxPitch);
    m_camera.clamp(size());
    m_needsFraming = false;
    cameraChanged();
}

void TourMapCanvas::cameraChanged()
{
    auto *compass = static_cast<MapCompass *>(m_compass);
    compass->setCamera(m_camera);
    compass->move(width() - compass->width() - 12, 12);
    const bool show = !m_camera.northUpAndFlat();
    if (!show && compass->hasFocus())
        setFocus(Qt::OtherFocusReason); // the focus stays on the map, not the next control
    compass->setVisible(show);
    update();
}

void TourMapCanvas::reframe(std::optional<QRectF> box)
{
    m_framing = box;
    m_needsFraming = true;
    frame();
}

void TourMapCanvas::frame()
{
    // Framing needs the final size; until the canvas is shown it waits for showEvent.
    if (!m_needsFraming || !isVisible() || width() <= 1 || height() <= 1)
        return;
    // The box's corners frame what every point inside it would.
    QList<QPointF> corners;
    if (m_framing)
        corners = {m_framing->topLeft(), m_framing->bottomRight()};
    m_camera = MapCamera::framing(corners, size(), framingMargin);
    m_needsFraming = false;
}

double TourMapCanvas::nearestCopy(double x, double reference) const
{
    return x + std::round(reference - x);
}

QPointF TourMapCanvas::shownWorld(const Pin &pin) const
{
    return {nearestCopy(pin.world.x(), m_camera.center.x()), pin.world.y()};
}

QPointF TourMapCanvas::screenPosition(const Pin &pin) const
{
    return m_camera.toScreen(shownWorld(pin), size());
}

bool TourMapCanvas::isShown(const Pin &pin) const
{
    const MapCamera::Projection projection = m_camera.projection(size());
    const QPointF world = shownWorld(pin);
    return projection.depth(world) > 0 &&
           QRectF(rect())
               .adjusted(-pinRadius, -pinRadius, pinRadius, pinRadius)
               .contains(projection.toScreen(world));
}

std::optional<TourMapCanvas::Pin> TourMapCanvas::pinAt(const QPointF &point) const
{
    // Pins stay upright at their projected places, so the test is on the screen. Later pins
    // are drawn over earlier ones, so the search runs from the top.
    const MapCamera::Projection projection = m_camera.projection(size());
    for (auto it = m_pins.crbegin(); it != m_pins.crend(); ++it) {
        const QPointF world = shownWorld(*it);
        if (projection.depth(world) <= 0)
            continue;
        const QPointF offset = projection.toScreen(world) - point;
        if (std::hypot(offset.x(), offset.y()) <= pinRadius + 1)
            return *it;
    }
    return std::nullopt;
}

void TourMapCanvas::pressPin(int index)
{
    if (index >= 0 && index < m_pins.size())
        emit pinClicked(m_pins.at(index).id);
}

void TourMapCanvas::setFocusedPin(int index)
{
    m_focusedPin = index;
    if (index >= 0 && !isShown(m_pins.at(index))) {
        // A pin reached by the keyboard comes into view.
        m_camera.center = shownWorld(m_pins.at(index));
        m_camera.clamp(size());
    }
    update();
    if (index >= 0 && QAccessible::isActive()) {
        if (QAccessibleInterface *map = QAccessible::queryAccessibleInterface(this)) {
            if (QAccessibleInterface *pin = map->child(index)) {
                QAccessibleEvent focus(pin, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        }
    }
}

void TourMapCanvas::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Tab enters at the first pin, Shift+Tab at the last; a click leaves no ring.
    if (event->reason() == Qt::TabFocusReason && !m_pins.isEmpty())
        setFocusedPin(0);
    else if (event->reason() == Qt::BacktabFocusReason && !m_pins.isEmpty())
        setFocusedPin(int(m_pins.size()) - 1);
    update();
}

void TourMapCanvas::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Only a switch of window or a popup brings the focus back to the same pin.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_focusedPin = -1;
    update();
}

bool TourMapCanvas::focusNextPrevChild(bool next)
{
    // Tab walks the pins in route order; past the last (or before the first) it leaves the
    // map the usual way.
    if (hasFocus() && !m_pins.isEmpty()) {
        const int target =
            m_focusedPin < 0 ? (next ? 0 : int(m_pins.size()) - 1) : m_focusedPin + (next ? 1 : -1);
        if (target >= 0 && target < m_pins.size()) {
            setFocusedPin(target);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void TourMapCanvas::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        m_titleFont.reset();
        m_latinAdvances.fill(-1);
        m_advances.clear();
        m_pinSprite = {};
        contentChanged();
    }
}

void TourMapCanvas::contentChanged()
{
    m_titlesPutOff = false;
    m_nameSprites = QList<QImage>(m_pins.size());
    m_titleSizes = QList<QSizeF>(m_pins.size());
    ++m_content;
}

const QFont &TourMapCanvas::titleFont()
{
    if (!m_titleFont)
        m_titleFont = ShellStyle::caption(QFont::DemiBold);
    return *m_titleFont;
}

int TourMapCanvas::shapedTitles() const
{
    return int(std::count_if(m_nameSprites.cbegin(), m_nameSprites.cend(),
                             [](const QImage &sprite) { return !sprite.isNull(); }));
}

QSizeF TourMapCanvas::titleSize(int index)
{
    QSizeF &size = m_titleSizes[index];
    if (size.isValid())
        return size;
    // Metrics are looked up only for a character not met before.
    std::optional<QFontMetricsF> metrics;
    const auto font = [&]() -> const QFontMetricsF & {
        if (!metrics)
            metrics.emplace(titleFont());
        return *metrics;
    };
    // What kerning and joining change is a pixel or two, inside the halo's margin. Past the
    // elision width the rest of the name is never shown.
    const QString &name = m_pins.at(index).name;
    qreal width = 0;
    for (qsizetype i = 0; i < name.size() && i < 4096 && width <= titleWidth; ++i) {
        const char16_t unit = name.at(i).unicode();
        if (unit < m_latinAdvances.size()) {
            qreal &advance = m_latinAdvances[unit];
            if (advance < 0)
                advance = font().horizontalAdvance(name.at(i)); // no shaping for one character
            width += advance;
            continue;
        }
        char32_t point = unit;
        qsizetype length = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            length = 2;
        }
        auto found = m_advances.constFind(point);
        if (found == m_advances.cend())
            found = m_advances.insert(point, font().horizontalAdvance(name.mid(i, length)));
        width += *found;
        i += length - 1;
    }
    size = QSizeF(std::ceil(std::min(width, titleWidth)) + 6, font().height() + 6);
    return size;
}

bool TourMapCanvas::hasNameSprite(int index, bool dark) const
{
    return dark == m_spritesDark && !m_nameSprites.at(index).isNull();
}

const QImage &TourMapCanvas::nameSprite(int index, bool dark)
{
    if (dark != m_spritesDark) {
        m_nameSprites = QList<QImage>(m_pins.size());
        m_spritesDark = dark;
    }
    QImage &sprite = m_nameSprites[index];
    if (!sprite.isNull() || m_pins.at(index).name.isEmpty())
        return sprite;
    const QFont &font = titleFont();
    const QFontMetricsF metrics(font);
    // One line, whatever breaks the name holds.
    QString name = PlainText::elided(m_pins.at(index).name, QFontMetrics(font), int(titleWidth));
    for (QChar &character : name) {
        if (character == u'\n' || character == u'\r' || character == QChar::LineSeparator ||
            character == QChar::ParagraphSeparator)
            character = u' ';
    }
    // Shaped once, then drawn nine times from the glyph cache.
    QStaticText text(name);
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), font);
    const qreal ratio = devicePixelRatioF();
    const QSizeF size(text.size().width() + 6, metrics.height() + 6);
    sprite = QImage((size * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    sprite.setDevicePixelRatio(ratio);
    sprite.fill(Qt::transparent);
    const QPointF topLeft(3, 3);
    // A halo keeps the name readable over land, water and the route: the name in the halo's
    // colour laid all round it, then the name on top. The halo's name is drawn once and laid
    // as a picture (drawing the glyphs eight times cost twice as much).
    QImage halo(sprite.size(), QImage::Format_ARGB32_Premultiplied);
    halo.setDevicePixelRatio(ratio);
    halo.fill(Qt::transparent);
    {
        QPainter painter(&halo);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(dark ? QColor(20, 20, 20, 200) : QColor(255, 255, 255, 210));
        painter.drawStaticText(topLeft, text);
    }
    QPainter painter(&sprite);
    for (const QPointF offset :
         {QPointF(-1.5, 0), QPointF(1.5, 0), QPointF(0, -1.5), QPointF(0, 1.5), QPointF(-1, -1),
          QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)})
        painter.drawImage(offset, halo);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(dark ? QColor(235, 235, 235) : QColor(30, 30, 30));
    painter.drawStaticText(topLeft, text);
    return sprite;
}

void TourMapCanvas::paintEvent(QPaintEvent *)
{
    QElapsedTimer clock;
    clock.start();
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const qreal ratio = devicePixelRatioF();
    const MapCamera::Projection projection = m_camera.projection(size());
    const WorldLand::Layer *land = WorldLand::readyLayerFor(m_camera.scale);
    // A map opened on its venues draws the world's coarse coast until their pins come (the
    // detailed one cost its first frame a third); the frame that brings them draws it whole.
    if (m_pinsComing && land)
        land = WorldLand::readyLayerFor(0);
    if (!land && !m_awaitingLand) {
        // A frame without land now; the next one, once the land is read, has it.
        m_awaitingLand = true;
        WorldLand::whenReady(this, [this] {
            m_awaitingLand = false;
            update();
        });
    }
    const GroundKey key{m_camera.center, m_camera.scale, m_camera.heading, m_camera.pitch,
                        size(),          ratio,          dark,             m_content,
                        land};
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    QPainter painter(this);
    const bool pictures = m_ground.size() == pixels && m_routeLayer.size() == pixels;
    if (pictures) {
        if (!(key == m_groundKey)) {
            m_ground.setDevicePixelRatio(ratio);
            QPainter ground(&m_ground);
            paintGround(ground, land, projection, dark);
            m_groundKey = key;
        }
        painter.drawImage(QPointF(0, 0), m_ground);
    } else {
        // No pictures of this size yet: this frame draws the ground straight onto the window,
        // and the worker readies the pictures' memory for the frames after.
        m_ground = {};
        m_routeLayer = {};
        paintGround(painter, land, projection, dark);
        askForPictures(pixels);
    }
    // A new map's first frame, which draws its ground straight onto the window, shows the
    // pins alone: placing the titles measures every name, and the next frame has time for it.
    const bool titlesLater = !pictures && !m_titlesPutOff && shapedTitles() == 0;
    if (titlesLater) {
        m_titlesPutOff = true;
        update();
    }
    painter.setRenderHint(QPainter::Antialiasing);
    paintPins(painter, projection, dark, clock, !titlesLater);
    paintFocusRing(painter, projection);
}

void TourMapCanvas::askForPictures(const QSize &pixels)
{
    if (m_picturesAsked)
        return;
    m_picturesAsked = true;
    // Both come in the order asked, the layer last. A map hidden meanwhile takes neither.
    MapWorker::image(this, pixels, QImage::Format_RGB32, [this, hidden = m_hidden](QImage image) {
        if (hidden == m_hidden)
            m_ground = std::move(image);
    });
    MapWorker::image(this, pixels, QImage::Format_ARGB32_Premultiplied,
                     [this, hidden = m_hidden](QImage image) {
                         m_picturesAsked = false;
                         if (hidden != m_hidden)
                             return;
                         m_routeLayer = std::move(image);
                         m_groundKey = {};
                         update(); // the route as the layer draws it

                     });
}

void TourMapCanvas::paintGround(QPainter &painter, const WorldLand::Layer *land,
                                const MapCamera::Projection &projection, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor sea = dark ? QColor(28, 42, 56) : QColor(196, 221, 238);
    painter.fillRect(rect(), sea);
    const MapViewport viewport(projection, size(), clipMargin);
    if (land)
        paintLand(painter, *land, projection, viewport, dark);
    paintRoute(painter, projection, viewport, sea);
}

void TourMapCanvas::paintLand(QPainter &painter, const WorldLand::Layer &layer,
                              const MapCamera::Projection &projection, const MapViewport &viewport,
                              bool dark)
{
    if (layer.isEmpty())
        return;
    // Only the rings that reach the viewport are cut and projected, once per copy of the
    // world in sight (outlines run up to half a world past the east edge).
    const QRectF &bounds = viewport.bounds();
    const int first = int(std::floor(bounds.left() - 1.5));
    const int last = int(std::ceil(bounds.right()));
    // The path keeps its memory from one frame to the next.
    QPainterPath &land = m_land;
    land.clear();
    land.setFillRule(Qt::WindingFill);
    for (int copy = first; copy <= last; ++copy) {
        const QRectF sought = bounds.translated(-copy, 0);
        for (const WorldLand::Ring &ring : layer) {
            if (!ring.bounds.intersects(sought))
                continue;
            const QPolygonF *points = &ring.points;
            double shift = copy;
            if (!viewport.contains(ring.bounds.translated(copy, 0))) {
                viewport.clipRing(ring.points, copy, m_clipped, m_scratch);
                if (m_clipped.size() < 3)
                    continue;
                points = &m_clipped;
                shift = 0;
            }
            // Points closer than a pixel to the last one kept add nothing to the outline.
            QPointF kept = projection.toScreen(points->first() + QPointF(shift, 0));
            land.moveTo(kept);
            for (qsizetype i = 1; i < points->size(); ++i) {
                const QPointF at = projection.toScreen(points->at(i) + QPointF(shift, 0));
                if (std::abs(at.x() - kept.x()) + std::abs(at.y() - kept.y()) < 0.8)
                    continue;
                land.lineTo(at);
                kept = at;
            }
            land.closeSubpath();
        }
    }
    QPen pen(dark ? QColor(92, 98, 96) : QColor(196, 190, 176), 0.8);
    pen.setCosmetic(true);
    // The fill is scan-converted without antialiasing and the outline's antialiased stroke
    // covers its stepped edge: an antialiased fill of a detailed coast cost ten times as much.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor(58, 62, 60) : QColor(241, 238, 228));
    painter.drawPath(land);
    painter.restore();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(land);
}

void TourMapCanvas::paintRoute(QPainter &painter, const MapCamera::Projection &projection,
                               const MapViewport &viewport, const QColor &sea)
{
    // The route through the venues in start order, each leg on the nearer side of the world.
    if (m_pins.size() < 2)
        return;
    QList<QLineF> &legs = m_legs;
    legs.clear();
    double previousX = m_camera.center.x();
    QPointF previous;
    for (int i = 0; i < m_pins.size(); ++i) {
        const QPointF world(nearestCopy(m_pins.at(i).world.x(), previousX), m_pins.at(i).world.y());
        previousX = world.x();
        QPointF from = previous, to = world;
        previous = world;
        if (i == 0 || !viewport.clipSegment(from, to))
            continue;
        const QLineF leg(projection.toScreen(from), projection.toScreen(to));
        // Legs within one pixel are covered by the round caps of their neighbours.
        if (std::abs(leg.dx()) + std::abs(leg.dy()) >= 0.5 || legs.isEmpty())
            legs.append(leg);
    }
    if (legs.isEmpty())
        return;
    // Each leg is stroked on its own (one long self-crossing path rasterises very slowly).
    // Past a few thousand legs in sight the route is a tangle whose stepped edges nobody can
    // follow; drawn without antialiasing it costs a third.
    const bool smooth = legs.size() <= smoothRouteLegs;
    const QPen pen(tolvanOrange(), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    const qreal ratio = devicePixelRatioF();
    if (m_routeLayer.size() != (QSizeF(size()) * ratio).toSize()) {
        // No layer yet (the worker readies its memory): the legs go straight on, opaque, in
        // the colour the layer leaves over the sea (over land a shade off, for the frame or two
        // until the layer comes and the map is drawn again). Laid on at the route's opacity,
        // every batch of the legs' pixels went to Qt's thread pool and back.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        const QColor orange = tolvanOrange();
        const auto mix = [](int route, int ground) {
            return int(std::lround(route * routeOpacity + ground * (1 - routeOpacity)));
        };
        QPen mixed = pen;
        mixed.setColor(QColor(mix(orange.red(), sea.red()), mix(orange.green(), sea.green()),
                              mix(orange.blue(), sea.blue())));
        painter.setPen(mixed);
        strokeLegs(painter, legs, smooth);
        painter.restore();
        return;
    }
    // Onto a layer, which then goes down at the route's opacity so that joints and crossings
    // do not darken.
    m_routeLayer.setDevicePixelRatio(ratio);
    m_routeLayer.fill(Qt::transparent);
    {
        QPainter layer(&m_routeLayer);
        layer.setRenderHint(QPainter::Antialiasing, smooth);
        layer.setPen(pen);
        strokeLegs(layer, legs, smooth);
    }
    painter.save();
    painter.setOpacity(routeOpacity);
    painter.drawImage(QPointF(0, 0), m_routeLayer);
    painter.restore();
}

void TourMapCanvas::strokeLegs(QPainter &painter, const QList<QLineF> &legs, bool smooth)
{
    if (smooth) {
        painter.drawLines(legs);
        return;
    }
    // Without antialiasing, one-pixel lines side by side, as many as the pen is device pixels
    // wide, each reaching the pen's half-width past the leg's ends, set much the same pixels
    // as the wide pen with square caps, through the painter's fast path for thin lines (a wide
    // pen outlines every leg and fills the outline).
    QPen thin = painter.pen();
    const double half = thin.widthF() / 2;
    const double ratio = painter.device()->devicePixelRatioF();
    const int lines = std::max(1, int(std::lround(thin.widthF() * ratio)));
    thin.setWidth(1);
    thin.setCosmetic(true);
    thin.setCapStyle(Qt::FlatCap);
    painter.setPen(thin);
    std::array<QLineF, 256> batch;
    size_t filled = 0;
    for (const QLineF &leg : legs) {
        const double length = leg.length();
        const QPointF reach =
            length > 1e-9 ? QPointF(leg.dx(), leg.dy()) * (half / length) : QPointF(half, 0);
        // Side by side across the leg's steeper axis, as a pixel line's own steps go.
        const QPointF side = (std::abs(leg.dx()) >= std::abs(leg.dy()) ? QPointF(0, 1)
                                                                        : QPointF(1, 0)) /
                             ratio;
        const QPointF from = leg.p1() - reach, to = leg.p2() + reach;
        for (int line = 0; line < lines; ++line) {
            const QPointF offset = side * (line - (lines - 1) / 2.0);
            batch[filled++] = QLineF(from + offset, to + offset);
            if (filled == batch.size()) {
                painter.drawLines(batch.data(), int(filled));
                filled = 0;
            }
        }
    }
    if (filled > 0)
        painter.drawLines(batch.data(), int(filled));
}

void TourMapCanvas::paintPins(QPainter &painter, const MapCamera::Projection &projection, bool dark,
                              const QElapsedTimer &clock, bool withTitles)
{
    const qreal ratio = devicePixelRatioF();
    if (m_pinSprite.isNull() || m_pinSprite.devicePixelRatio() != ratio)
        m_pinSprite = makePinSprite(ratio);
    const double spriteHalf = pinRadius + 1;
    // Names hang below their pins and may reach in from just off screen.
    const QRectF reach = QRectF(rect()).adjusted(-130, -50, 130, pinRadius);
    TitleSpace titles(m_titleCells, reach.adjusted(-titleWidth, 0, titleWidth, 2 * pinRadius));
    // Every place is decided before any title is made, so a title made in a later frame goes
    // where it would have gone at once.
    m_placed.clear();
    for (int i = 0; i < m_pins.size(); ++i) {
        const QPointF world = shownWorld(m_pins.at(i));
        if (projection.depth(world) <= 0)
            continue;
        const QPointF at = projection.toScreen(world);
        if (!reach.contains(at))
            continue;
        // Whole pixels keep the sprites sharp and the blit on its fast path.
        const QPointF spot(std::round(at.x()), std::round(at.y()));
        // A title that would cover one already placed is left out until the map zooms in,
        // and only one that wins its place is made into a picture.
        bool titled = false;
        if (withTitles && !m_pins.at(i).name.isEmpty()) {
            const QSizeF room = titleSize(i);
            titled = titles.claim(
                QRectF(spot + QPointF(-std::round(room.width() / 2), pinRadius + 1), room)
                    .adjusted(3, 3, -3, -3));
        }
        m_placed.append({i, spot, titled});
    }
    // Titles not made yet are made nearest the middle first, as many as the frame has time
    // for; the rest follow in the next frames.
    m_waiting.clear();
    for (const Placed &place : std::as_const(m_placed)) {
        if (place.titled && !hasNameSprite(place.index, dark))
            m_waiting.append(place);
    }
    if (!m_waiting.isEmpty()) {
        const QPointF middle(width() / 2.0, height() / 2.0);
        const auto distance = [&](const Placed &place) {
            const QPointF offset = place.spot - middle;
            return offset.x() * offset.x() + offset.y() * offset.y();
        };
        std::sort(m_waiting.begin(), m_waiting.end(),
                  [&](const Placed &a, const Placed &b) { return distance(a) < distance(b); });
        qsizetype made = 0;
        while (made < m_waiting.size() &&
               (made < titlesPerFrame || clock.elapsed() < titleBudgetMs))
            nameSprite(m_waiting.at(made++).index, dark);
        if (made < m_waiting.size())
            update();
    }
    for (const Placed &place : std::as_const(m_placed)) {
        painter.drawImage(place.spot - QPointF(spriteHalf, spriteHalf), m_pinSprite);
        if (!place.titled || !hasNameSprite(place.index, dark))
            continue;
        const QImage &name = m_nameSprites.at(place.index);
        const QSizeF size = name.deviceIndependentSize();
        painter.drawImage(place.spot + QPointF(-std::round(size.width() / 2), pinRadius + 1),
                          name);
    }
}

void TourMapCanvas::paintFocusRing(QPainter &painter, const MapCamera::Projection &projection)
{
    // Drawn over the finished map so that no neighbour covers it.
    if (hasFocus() && m_focusedPin >= 0 && m_focusedPin < m_pins.size()) {
        const QPointF world = shownWorld(m_pins.at(m_focusedPin));
        if (projection.depth(world) > 0) {
            const QPointF at = projection.toScreen(world);
            const QPointF spot(std::round(at.x()), std::round(at.y()));
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(palette().color(QPalette::Base), 5));
            painter.drawEllipse(spot, pinRadius + 3.5, pinRadius + 3.5);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
            painter.drawEllipse(spot, pinRadius + 3.5, pinRadius + 3.5);
        }
    }
}

void TourMapCanvas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    frame();
    cameraChanged();
}

void TourMapCanvas::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden map holds no ground picture or route layer (megabytes each at a large size),
    // nor takes those asked for while it showed.
    m_ground = {};
    m_routeLayer = {};
    ++m_hidden;
}

void TourMapCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_needsFraming)
        frame();
    else
        m_camera.clamp(size());
    cameraChanged();
}

bool TourMapCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        switch (gesture->gestureType()) {
        case Qt::RotateNativeGesture:
            m_camera.rotate(gesture->value());
            break;
        case Qt::ZoomNativeGesture:
            m_camera.zoom(1 + gesture->value(), gesture->position(), size());
            break;
        default:
            return QWidget::event(event);
        }
        m_needsFraming = false;
        cameraChanged();
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void TourMapCanvas::mousePressEvent(QMouseEvent *event)
{
    if (m_drag != Drag::none)
        return;
    if (event->button() == Qt::RightButton)
        m_drag = Drag::rotate;
    else if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    else if (event->modifiers() & Qt::ControlModifier)
        m_drag = Drag::rotate;
    else if (event->modifiers() & Qt::ShiftModifier)
        m_drag = Drag::tilt;
    else
        m_drag = Drag::pan;
    m_dragging = false;
    m_pressPoint = m_lastPoint = event->position();
}

void TourMapCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Drag::none) {
        setCursor(pinAt(event->position()) ? Qt::PointingHandCursor : Qt::OpenHandCursor);
        return;
    }
    const QPointF point = event->position();
    if (!m_dragging && (point - m_pressPoint).manhattanLength() >= 4) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    if (!m_dragging)
        return;
    switch (m_drag) {
    case Drag::pan:
        m_camera.center += m_camera.toWorld(m_lastPoint, size()) - m_camera.toWorld(point, size());
        m_camera.clamp(size());
        break;
    case Drag::rotate: {
        // The map turns as if held at the pointer and turned about the centre; close to the
        // centre, where that angle jumps, a sideways move turns it instead.
        const QPointF middle(width() / 2.0, height() / 2.0);
        const QPointF from = m_lastPoint - middle, to = point - middle;
        if (std::hypot(from.x(), from.y()) > 24 && std::hypot(to.x(), to.y()) > 24) {
            double turn = (std::atan2(to.y(), to.x()) - std::atan2(from.y(), from.x())) * 180 /
                          std::numbers::pi;
            turn = std::remainder(turn, 360.0);
            m_camera.rotate(turn);
        } else {
            m_camera.rotate((point.x() - m_lastPoint.x()) * 0.4);
        }
        break;
    }
    case Drag::tilt:
        m_camera.tilt((m_lastPoint.y() - point.y()) * 0.3);
        break;
    case Drag::none:
        break;
    }
    m_lastPoint = point;
    m_needsFraming = false;
    cameraChanged();
}

void TourMapCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    const bool leftRelease = event->button() == Qt::LeftButton;
    const bool rightRelease = event->button() == Qt::RightButton;
    if (m_drag == Drag::none || (!leftRelease && !rightRelease))
        return QWidget::mouseReleaseEvent(event);
    const Drag drag = m_drag;
    const bool wasDrag = m_dragging;
    m_drag = Drag::none;
    m_dragging = false;
    unsetCursor();
    if (wasDrag || drag != Drag::pan)
        return;
    if (const auto pin = pinAt(event->position()))
        emit pinClicked(pin->id);
}

void TourMapCanvas::wheelEvent(QWheelEvent *event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    m_camera.zoom(std::pow(1.25, steps), event->position(), size());
    m_needsFraming = false;
    cameraChanged();
    event->accept();
}

void TourMapCanvas::keyPressEvent(QKeyEvent *event)
{
    const QPointF middle(width() / 2.0, height() / 2.0);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_focusedPin < 0)
            return QWidget::keyPressEvent(event);
        pressPin(m_focusedPin);
        return;
    case Qt::Key_N:
        m_camera.heading = 0;
        m_camera.pitch = 0;
        m_camera.clamp(size());
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        m_camera.zoom(1.5, middle, size());
        break;
    case Qt::Key_Minus:
        m_camera.zoom(1 / 1.5, middle, size());
        break;
    case Qt::Key_Left:
        if (shift)
            m_camera.rotate(-turnStep);
        else
            m_camera.pan({80, 0}, size());
        break;
    case Qt::Key_Right:
        if (shift)
            m_camera.rotate(turnStep);
        else
            m_camera.pan({-80, 0}, size());
        break;
    case Qt::Key_Up:
        if (shift)
            m_camera.tilt(tiltStep);
        else
            m_camera.pan({0, 80}, size());
        break;
    case Qt::Key_Down:
        if (shift)
            m_camera.tilt(-tiltStep);
        else
            m_camera.pan({0, -80}, size());
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    m_needsFraming = false;
    cameraChanged();
}

// --- TourMapView ----------------------------------------------------------------------------

TourMapView::TourMapView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_picker(new QComboBox(this)),
      m_canvas(new TourMapCanvas(this)), m_empty(new MaterialPanel(m_canvas))
{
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
    auto *emptyText = new WrappingLabel(
        QStringLiteral("Add coordinates to an event to see its location here."), m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    ShellStyle::makeSecondary(emptyText);
    emptyColumn->addWidget(symbol);
    emptyColumn->addWidget(emptyTitle);
    emptyColumn->addWidget(emptyText);

    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { setTourID(m_picker->itemData(index).toLongLong()); });
    connect(m_canvas, &TourMapCanvas::pinClicked, this, &TourMapView::openEvent);
    if (m_store) {
        connect(m_store, &OploStore::toursChanged, this, [this] { rebuildPicker(); });
        connect(m_store, &OploStore::eventsChanged, this, [this] { rebuild(false); });
    }
    // The first frame's picker holds "All tours"; a crew's hundreds of tours, each measured
    // to fit, come the frame after.
    m_picker->addItem(QStringLiteral("All tours"), qint64(0));
    LaterFrames::after(this, [this] { rebuildPicker(); });
    rebuild(true);
}

void TourMapView::setTourID(qint64 id)
{
    if (id == m_tourID)
        return;
    m_tourID = id;
    const int index = m_picker->findData(id);
    m_picker->setCurrentIndex(index);
    // Another tour is another map: its camera frames the new pins afresh.
    rebuild(true);
}

void TourMapView::rebuildPicker()
{
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    m_picker->addItem(QStringLiteral("All tours"), qint64(0));
    if (m_store) {
        for (const TolvanRecord &tour : m_store->tours())
            PlainText::addItem(m_picker, tour.text(QStringLiteral("name")), tour.id());
    }
    ChooserWidth::fit(m_picker);
    m_picker->setCurrentIndex(m_picker->findData(m_tourID));
}

void TourMapView::rebuild(bool reframe)
{
    // Copies of the store's lists, shared, not copied: the worker reads them as they are now.
    const QList<TolvanRecord> events = m_store ? m_store->events() : QList<TolvanRecord>();
    const QList<EventStart> starts = m_store ? m_store->eventStarts() : QList<EventStart>();
    if (reframe) {
        // A new map: its camera frames the venues at once, so that the frames before the pins
        // come show the ground they will stand on and nothing moves when they do. The last
        // map's pins go with it.
        const TourMap::Extent extent = TourMap::extent(events, m_tourID, &starts);
        m_events.clear();
        m_canvas->setPins({}, false);
        m_canvas->frameOn(extent);
        showEmptyPanel(extent.count == 0);
    }
    // Making every pin (ordering the events, copying their names) took the opening frame of
    // a big crew's map half its time; the worker makes them, and they come a frame or two on.
    // Until then a refresh leaves the pins it found.
    struct Made {
        QList<TolvanRecord> events;
        QList<TourMapCanvas::Pin> pins;
    };
    auto made = std::make_shared<Made>();
    const quint64 asked = ++m_pinsAsked;
    MapWorker::run(
        [made, events, starts, tourID = m_tourID] {
            const QList<TourMap::MappedEvent> mapped =
                TourMap::mappedEvents(events, tourID, &starts);
            made->events.reserve(mapped.size());
            made->pins.reserve(mapped.size());
            for (const TourMap::MappedEvent &venue : mapped) {
                made->events.append(venue.event);
                made->pins.append({venue.event.id(), venue.event.text(QStringLiteral("name")),
                                   WebMercator::project(venue.at)});
            }
        },
        [view = QPointer<TourMapView>(this), made, asked] {
            if (view && view->m_pinsAsked == asked)
                view->takePins(std::move(made->events), std::move(made->pins));
        });
}

void TourMapView::takePins(QList<TolvanRecord> events, QList<TourMapCanvas::Pin> pins)
{
    m_events = std::move(events);
    m_canvas->setPins(std::move(pins), false);
    showEmptyPanel(m_events.isEmpty());
}

void TourMapView::showEmptyPanel(bool show)
{
    m_empty->setVisible(show);
    placeEmptyPanel();
}

void TourMapView::placeEmptyPanel()
{
    const QRect area = m_canvas->rect().adjusted(30, 30, -30, -30);
    const int width = std::min(area.width(), 380);
    m_empty->setFixedWidth(std::max(width, 1));
    const int height =
        std::min(area.height(), m_empty->heightForWidth(width) > 0 ? m_empty->heightForWidth(width)
                                                                   : m_empty->sizeHint().height());
    m_empty->setGeometry(QRect(area.center().x() - width / 2 + 1,
                               area.center().y() - height / 2 + 1, width, std::max(height, 1)));
    m_empty->raise();
}

void TourMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeEmptyPanel();
}

void TourMapView::openEvent(qint64 id)
{
    if (!m_store)
        return;
    m_store->setFocusedEventID(id);
    m_store->setSection(OploSection::events);
}
