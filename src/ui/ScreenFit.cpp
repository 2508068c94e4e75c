#include "ui/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace ScreenFit {
QRect area(const QWidget *window);
}

namespace {

// Windows the user works in; menus, tooltips and popups place themselves.
bool kept(const QWidget *widget)
{
    if (!widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
        return true;
    default:
        return false;
    }
}

// What the window system has put around the window (nothing until it has framed it).
QSize ownFrameOf(const QWidget *window)
{
    return (window->frameGeometry().size() - window->size()).expandedTo(QSize(0, 0));
}

// The frame of the last window the window system framed: a window not framed yet will most
// likely get the same, so it is fitted with it from its first showing on.
QSize &lastFrame()
{
    static QSize frame;
    return frame;
}

// What the window system adds, or will add, around the window.
QSize frameOf(const QWidget *window)
{
    const QSize own = ownFrameOf(window);
    if (!own.isNull()) {
        lastFrame() = own;
        return own;
    }
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return own;
    return lastFrame().isValid() ? lastFrame() : own;
}

int clamped(int value, int low, int high)
{
    return std::clamp(value, low, std::max(low, high));
}

// A window nobody placed that belongs to another opens on that window's screen: a sheet is
// centred over it by the toolkit (only once it has been told that it shows), a window of its
// own is centred over it here.
QWidget *owner(const QWidget *window)
{
    return window->parentWidget() && !window->testAttribute(Qt::WA_Moved)
               ? window->parentWidget()->window()
               : nullptr;
}

bool isSheet(const QWidget *window)
{
    return window->windowType() == Qt::Dialog || window->windowType() == Qt::Sheet;
}

enum class Place { byToolkit, inside, overOwner };

// The limits a window set itself, and the lowered ones the fit set in their place. A limit
// the window changes afterwards is its own again.
struct Limits {
    QSize ownMinimum, ownMaximum, setMinimum, setMaximum;
};

constexpr const char *limitsKey = "screenFitLimits";

// One side of a limit: the window's own (`current` unless it is what the fit last set),
// bounded by `room`; what was set and what is the window's own are noted.
int fitSide(int current, int room, int &set, int &own)
{
    own = current == set ? own : current;
    set = std::min(own, room);
    return set;
}

// Bounds the window's limits by `room` from its own, so a limit lowered on a small screen is
// the window's own again on a large one. Only a side that changes is set, so a layout keeps
// setting the others.
void fitLimits(QWidget *window, const QSize &room)
{
    const QVariant stored = window->property(limitsKey);
    Limits limits = stored.isValid() ? stored.value<Limits>() : Limits{{}, {}, {-1, -1}, {-1, -1}};
    const int minimumWidth = fitSide(window->minimumWidth(), room.width(),
                                     limits.setMinimum.rwidth(), limits.ownMinimum.rwidth());
    const int minimumHeight = fitSide(window->minimumHeight(), room.height(),
                                      limits.setMinimum.rheight(), limits.ownMinimum.rheight());
    const int maximumWidth = fitSide(window->maximumWidth(), room.width(),
                                     limits.setMaximum.rwidth(), limits.ownMaximum.rwidth());
    const int maximumHeight = fitSide(window->maximumHeight(), room.height(),
                                      limits.setMaximum.rheight(), limits.ownMaximum.rheight());
    // The maximum first where it grows, the minimum first where it falls: never min > max.
    if (maximumWidth != window->maximumWidth())
        window->setMaximumWidth(std::max(maximumWidth, window->minimumWidth()));
    if (maximumHeight != window->maximumHeight())
        window->setMaximumHeight(std::max(maximumHeight, window->minimumHeight()));
    if (minimumWidth != window->minimumWidth())
        window->setMinimumWidth(minimumWidth);
    if (minimumHeight != window->minimumHeight())
        window->setMinimumHeight(minimumHeight);
    if (maximumWidth != window->maximumWidth())
        window->setMaximumWidth(maximumWidth);
    if (maximumHeight != window->maximumHeight())
        window->setMaximumHeight(maximumHeight);
    window->setProperty(limitsKey, QVariant::fromValue(limits));
}

void fitIn(QWidget *window, const QRect &available, Place place)
{
    if (available.isEmpty())
        return;
    const QSize frame = frameOf(window);
    const QSize room = (available.size() - frame).expandedTo(QSize(1, 1));
    fitLimits(window, room);

    const QSize before = window->size();
    const QSize size = before.boundedTo(room);
    if (size != before)
        window->resize(size);
    if (place == Place::byToolkit)
        return;

    const QSize outer = size + frame;
    QPoint corner = window->frameGeometry().topLeft();
    // A sheet that shrank stays centred over the window it belongs to.
    if (window->parentWidget() && (place == Place::overOwner || size != before)) {
        const QRect over = window->parentWidget()->window()->frameGeometry();
        corner = over.center() - QPoint(outer.width() / 2, outer.height() / 2);
    }
    corner.setX(clamped(corner.x(), available.left(), available.right() + 1 - outer.width()));
    corner.setY(clamped(corner.y(), available.top(), available.bottom() + 1 - outer.height()));
    // A main window nobody placed is left to the window system, which puts a window that
    // fits on its screen; every other one is moved inside.
    const bool placed = window->testAttribute(Qt::WA_Moved) || window->windowType() != Qt::Window ||
                        place == Place::overOwner;
    if (placed && corner != window->frameGeometry().topLeft())
        window->move(corner);
}

// A window taken to another screen is fitted to that one: its limits and size are bounded by
// the new screen from its own, so on a larger screen it may take its own size again. It is not
// moved, since the user may be dragging it.
void followScreen(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    if (!handle || handle->property("screenFitFollowed").toBool())
        return;
    handle->setProperty("screenFitFollowed", true);
    QObject::connect(handle, &QWindow::screenChanged, window, [window](QScreen *screen) {
        if (screen && window->isVisible())
            fitIn(window, screen->availableGeometry(), Place::byToolkit);
    });
}

class Keeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move &&
            type != QEvent::Expose)
            return false;
        QWidget *window = nullptr;
        if (type == QEvent::Expose) {
            // A window the window system framed where it asked to be (no move, no resize)
            // says so only by being shown on screen: its frame may have pushed it off.
            if (!watched->isWindowType())
                return false;
            window = QWidget::find(static_cast<QWindow *>(watched)->winId());
            if (!window || !window->property(framedKey).isValid() ||
                window->property(framedKey).toBool())
                return false;
        } else if (watched->isWidgetType()) {
            window = static_cast<QWidget *>(watched);
        } else {
            return false;
        }
        if (!kept(window) || window == m_fitting)
            return false;
        // The fit's own resize and move say nothing new.
        const QPointer<QWidget> outer = m_fitting;
        m_fitting = window;
        const auto done = qScopeGuard([&] { m_fitting = outer; });
        if (type == QEvent::Show) {
            if (QWidget *over = owner(window))
                fitIn(window, ScreenFit::area(over),
                      isSheet(window) ? Place::byToolkit : Place::overOwner);
            else
                ScreenFit::fit(window);
            window->setProperty(framedKey, !ownFrameOf(window).isNull());
            followScreen(window);
        } else if (window->isVisible()) {
            // A window whose frame the window system has just put around it, or that grew
            // past its screen, is fitted again. A window the user drags partly away, or onto
            // another screen, stays as it is.
            const bool framed = !ownFrameOf(window).isNull();
            const bool newFrame = framed && !window->property(framedKey).toBool();
            if (newFrame)
                window->setProperty(framedKey, true);
            bool grewPast = false;
            if (type == QEvent::Resize) {
                const QSize old = static_cast<QResizeEvent *>(event)->oldSize();
                const QSize room = ScreenFit::area(window).size() - frameOf(window);
                grewPast = (window->width() > old.width() || window->height() > old.height()) &&
                           (window->width() > room.width() || window->height() > room.height());
            }
            if (newFrame || grewPast)
                ScreenFit::fit(window);
        }
        return false;
    }

private:
    static constexpr const char *framedKey = "screenFitFramed";
    QPointer<QWidget> m_fitting;
};

} // namespace

namespace ScreenFit {

void install()
{
    static QPointer<Keeper> keeper;
    if (!keeper) {
        keeper = new Keeper(qApp);
        qApp->installEventFilter(keeper);
    }
}

QRect area(const QWidget *window)
{
    QScreen *screen = QGuiApplication::screenAt(window->frameGeometry().center());
    if (!screen)
        screen = window->screen();
    return screen ? screen->availableGeometry() : QRect();
}

void fit(QWidget *window)
{
    fitIn(window, area(window), Place::inside);
}

} // namespace ScreenFit
