#include "ui/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>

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

// One side of a limit or of the size that the fit lowered: what the window had, what the fit
// set, and whether the window's layout sets it. Nothing is kept for a side the fit left alone.
struct Lowered {
    int own = -1;
    int set = -1;
    bool layouts = false;
    bool active() const { return set >= 0; }
};

// Width first, then height, of the minimum, the maximum and the size.
struct Limits {
    Lowered minimum[2], maximum[2], size[2];
};

constexpr const char *limitsKey = "screenFitLimits";
constexpr const char *leftKey = "screenFitLeftAt";
constexpr const char *leftOnKey = "screenFitLeftOn";
// A size the fit gave back, and the size it grew from, until the window system answers.
constexpr const char *givenKey = "screenFitGiven";
constexpr const char *givenFromKey = "screenFitGivenFrom";
// Whether the window's fit has counted its frame (false: a fit is due once it shows framed).
constexpr const char *framedKey = "screenFitFramed";

// Not on screen yet, a window may still be being placed: under a frame its first position can
// read, for a moment, as relative to that frame, and the toolkit may name the wrong screen. It
// is fitted once it shows.
bool placing(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return !handle || !handle->isExposed();
}

int side(const QSize &size, int index)
{
    return index == 0 ? size.width() : size.height();
}

// Whether the window's layout sets this side of its minimum: a constraint that always does,
// or the default one where the side is the layout's own minimum. (Which sides the window's
// code set is Qt's private record; a side set to exactly the layout's value counts as the
// layout's.)
bool layoutSets(const QWidget *window, int index)
{
    const QLayout *layout = window->layout();
    if (!layout || !layout->isEnabled())
        return false;
    switch (layout->sizeConstraint()) {
    case QLayout::SetMinimumSize:
    case QLayout::SetFixedSize:
    case QLayout::SetMinAndMaxSize:
        return true;
    case QLayout::SetDefaultConstraint:
        return side(window->minimumSize(), index) == side(layout->totalMinimumSize(), index);
    default:
        return false;
    }
}

// One side bounded by `room`: lowered from what the window has (or had, while it is still what
// the fit set), or given back. Returns the side's new value, -1 for "the layout's again".
int fitSide(Lowered &lowered, int current, int room, bool layouts, bool mayGive)
{
    if (lowered.active() && current != lowered.set)
        lowered = {}; // the window set its own since
    const int own = lowered.active() ? lowered.own : current;
    if (own > room) {
        lowered = {own, room, lowered.active() ? lowered.layouts : layouts};
        return room;
    }
    if (lowered.active() && !mayGive)
        return lowered.set;
    const bool giveBack = lowered.active();
    const bool toLayout = giveBack && lowered.layouts;
    lowered = {};
    return toLayout ? -1 : own;
}

// Bounds the window's limits by `room`, so on a small screen it may shrink to it; taken to a
// larger one it has what was lowered back. Qt counts a minimum set through the widget as set
// by the window's code, and its layout no longer sets it: a side the layout set is handed back
// to it (the explicit record cleared, the window's own sides set again) so it follows the
// content, not a remembered value. Only a side that changes is set. A window that sets a
// lowered side to exactly its lowered value cannot be told from one that left it: it gets its
// earlier value back.
void fitLimits(QWidget *window, const QSize &room, bool mayGive)
{
    const QVariant stored = window->property(limitsKey);
    Limits limits = stored.isValid() ? stored.value<Limits>() : Limits{};
    int minimum[2], maximum[2];
    bool toLayout = false;
    for (int index : {0, 1}) {
        minimum[index] = fitSide(limits.minimum[index], side(window->minimumSize(), index),
                                 side(room, index), layoutSets(window, index), mayGive);
        maximum[index] = fitSide(limits.maximum[index], side(window->maximumSize(), index),
                                 side(room, index), false, mayGive);
        toLayout = toLayout || minimum[index] < 0;
    }
    window->setProperty(limitsKey, QVariant::fromValue(limits));
    // The maximum first where it grows, the minimum first where it falls: never min > max.
    const auto setMaximum = [window](int index, int value) {
        if (index == 0)
            window->setMaximumWidth(std::max(value, window->minimumWidth()));
        else
            window->setMaximumHeight(std::max(value, window->minimumHeight()));
    };
    for (int index : {0, 1}) {
        if (maximum[index] > side(window->maximumSize(), index))
            setMaximum(index, maximum[index]);
    }
    if (toLayout) {
        // Setting both sides at once clears Qt's record of which the window's code set; the
        // sides still lowered and the window's own are set again, the layout sets the rest.
        int kept[2];
        for (int index : {0, 1})
            kept[index] = minimum[index] < 0 ? 0
                          : limits.minimum[index].active() || !layoutSets(window, index)
                              ? minimum[index]
                              : 0;
        window->setMinimumSize(0, 0);
        if (kept[0] > 0)
            window->setMinimumWidth(kept[0]);
        if (kept[1] > 0)
            window->setMinimumHeight(kept[1]);
        window->layout()->invalidate();
        window->layout()->activate();
        // The content may have grown past the room meanwhile.
        fitLimits(window, room, mayGive);
    } else {
        if (minimum[0] != window->minimumWidth())
            window->setMinimumWidth(minimum[0]);
        if (minimum[1] != window->minimumHeight())
            window->setMinimumHeight(minimum[1]);
    }
    for (int index : {0, 1}) {
        if (maximum[index] < side(window->maximumSize(), index))
            setMaximum(index, maximum[index]);
    }
}

// The size the window takes in `room`: its own, bounded by the room. A size the fit lowered is
// the window's own again where there is room, unless the window or the user changed it since.
QSize fitSize(QWidget *window, const QSize &room, bool mayGive)
{
    const QVariant stored = window->property(limitsKey);
    Limits limits = stored.isValid() ? stored.value<Limits>() : Limits{};
    int size[2];
    for (int index : {0, 1})
        size[index] = fitSide(limits.size[index], side(window->size(), index), side(room, index),
                              false, mayGive);
    window->setProperty(limitsKey, QVariant::fromValue(limits));
    return {size[0], size[1]};
}

void fitIn(QWidget *window, const QRect &available, Place place)
{
    if (available.isEmpty())
        return;
    const QSize frame = frameOf(window);
    const QSize room = (available.size() - frame).expandedTo(QSize(1, 1));
    // A shown window whose frame the window system has not told (yet, or for a moment) is
    // measured with a guessed one: it may be lowered by it, but nothing is given back on a
    // guess, or it could outgrow its screen by its frame.
    const bool frameKnown = !window->isVisible() || !ownFrameOf(window).isNull() ||
                            lastFrame().isNull() ||
                            (window->windowFlags() & Qt::FramelessWindowHint);
    const QSize before = window->size();
    const QSize size = fitSize(window, room, frameKnown);
    fitLimits(window, room, frameKnown);
    if (size != window->size()) {
        // A size given back is asked of the window system, which may still answer a move
        // with the geometry from before it: kept until its answer comes.
        if (window->isVisible() && (size.width() > before.width() || size.height() > before.height())) {
            window->setProperty(givenKey, size);
            window->setProperty(givenFromKey, before);
        }
        window->resize(size);
    }
    // Where the fit left it: a change of screen with the window still there is the fit's own
    // resize moving its centre, no move of the window's.
    const auto leave = qScopeGuard([window, available] {
        window->setProperty(leftKey, window->pos());
        window->setProperty(leftOnKey, available);
    });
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
    // The screen's area may change under it too (a panel added, the resolution changed).
    auto areaLink = std::make_shared<QMetaObject::Connection>();
    const auto watch = [window, areaLink](QScreen *screen) {
        QObject::disconnect(*areaLink);
        if (!screen)
            return;
        *areaLink = QObject::connect(screen, &QScreen::availableGeometryChanged, window,
                                     [window](const QRect &available) {
                                         if (window->isVisible())
                                             fitIn(window, available, Place::byToolkit);
                                     });
    };
    watch(handle->screen());
    QObject::connect(handle, &QWindow::screenChanged, window, [window, watch](QScreen *screen) {
        watch(screen);
        if (!screen || !window->isVisible())
            return;
        if (placing(window)) {
            window->setProperty(framedKey, false);
            return;
        }
        // A window the fit resized whose centre went onto the screen beside is not fitted to
        // that one: fitted there it would grow back onto the first, without end. Where the
        // screen it was fitted to went away, it is.
        const QRect fittedTo = window->property(leftOnKey).toRect();
        const bool stillThere = window->property(leftKey).toPoint() == window->pos();
        const bool fittedScreenStays =
            std::any_of(QGuiApplication::screens().cbegin(), QGuiApplication::screens().cend(),
                        [&](const QScreen *each) { return each->availableGeometry() == fittedTo; });
        if (stillThere && fittedScreenStays && screen->availableGeometry() != fittedTo)
            return;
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
        if (type == QEvent::Resize && watched->isWindowType()) {
            // The window system's resize: the widget's own follows at once.
            m_systemResize = QWidget::find(static_cast<QWindow *>(watched)->winId());
            m_systemSize = static_cast<QResizeEvent *>(event)->size();
            return false;
        }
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
        // A size the window system set is its answer to a fit or the user's drag, never
        // answered with another fit (the two would answer each other without end).
        const bool bySystem =
            type == QEvent::Resize && window == m_systemResize && window->size() == m_systemSize;
        if (type == QEvent::Resize)
            m_systemResize = nullptr; // the widget's resize that followed it is past
        if (!kept(window) || window == m_fitting)
            return false;
        // The fit's own resize and move say nothing new.
        const QPointer<QWidget> outer = m_fitting;
        m_fitting = window;
        const auto done = qScopeGuard([&] { m_fitting = outer; });
        if (bySystem && window->property(givenKey).isValid()) {
            const QSize given = window->property(givenKey).toSize();
            const QSize from = window->property(givenFromKey).toSize();
            window->setProperty(givenKey, QVariant());
            window->setProperty(givenFromKey, QVariant());
            // The window system's geometry from before the size was given back (a move's,
            // sent before it saw the resize), not its answer to it: asked again, once.
            if (window->size() == from && given != from) {
                window->resize(given);
                return false;
            }
        }
        if (type == QEvent::Show) {
            if (QWidget *over = owner(window))
                fitIn(window, ScreenFit::area(over),
                      isSheet(window) ? Place::byToolkit : Place::overOwner);
            else
                ScreenFit::fit(window);
            window->setProperty(framedKey, !ownFrameOf(window).isNull());
            followScreen(window);
        } else if (window->isVisible()) {
            // A window whose frame the window system has just put around it (once it shows),
            // or that grew past its screen, is fitted again. A window the user drags partly
            // away, or onto another screen, stays as it is.
            const bool framed = !ownFrameOf(window).isNull();
            const bool newFrame =
                framed && !placing(window) && !window->property(framedKey).toBool();
            if (newFrame)
                window->setProperty(framedKey, true);
            bool grewPast = false;
            if (type == QEvent::Resize && !bySystem) {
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
    QPointer<QWidget> m_fitting;
    QPointer<QWidget> m_systemResize;
    QSize m_systemSize;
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

void capWidth(QWidget *window, int width)
{
    const QVariant stored = window->property(limitsKey);
    Limits limits = stored.isValid() ? stored.value<Limits>() : Limits{};
    const int maximum = fitSide(limits.maximum[0], window->maximumWidth(), width, false, false);
    const int set = std::max(maximum, window->minimumWidth());
    // A width the lower maximum takes from the window is the fit's too: on a screen with room
    // it is the window's own again.
    if (set < window->width())
        fitSide(limits.size[0], window->width(), set, false, false);
    window->setProperty(limitsKey, QVariant::fromValue(limits));
    if (maximum < window->maximumWidth())
        window->setMaximumWidth(set);
}

} // namespace ScreenFit
