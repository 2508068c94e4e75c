#include "ui/FocusRing.h"

#include "ui/Accent.h"
#include "ui/ProminentButton.h"
#include "ui/TextColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int ringWidth = 2;
constexpr int ringGap = 1;
static_assert(ringWidth + ringGap == FocusRing::room);
constexpr qreal ringRadius = 4;
constexpr const char *partProperty = "focusRingPart";

// The overlay of one window: paints the ring at its own edge, takes no input.
class RingOverlay : public QWidget {
public:
    explicit RingOverlay(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    // `ring` in the window's coordinates; `clip` what of it is in sight; `fill` what lies
    // under it.
    void place(const QRect &ring, const QRect &clip, const QColor &fill)
    {
        const QRect shown = ring.intersected(clip);
        if (shown.isEmpty()) {
            hide();
            return;
        }
        const QRect local = ring.translated(-shown.topLeft());
        // Painting the overlay repaints what lies under it, which asks for a place again: a
        // ring already in place is left alone.
        const QColor color = TextColors::focusRing(fill);
        const bool moved = local != m_ring || shown != geometry() || isHidden() || color != m_color;
        if (parentWidget()->children().constLast() != this)
            raise();
        if (!moved)
            return;
        m_ring = local;
        m_color = color;
        setGeometry(shown);
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_color, ringWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal inset = ringWidth / 2.0;
        painter.drawRoundedRect(QRectF(m_ring).adjusted(inset, inset, -inset, -inset), ringRadius,
                                ringRadius);
    }

private:
    QRect m_ring;
    QColor m_color;
};

class Ring : public QObject {
public:
    Ring()
    {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget *, QWidget *now) { follow(now); });
    }

    void partMoved(const QWidget *control)
    {
        if (control == m_target)
            schedule();
    }

    QWidget *marked() const
    {
        return m_keyboard && m_target && m_overlay && m_overlay->isVisible() &&
                       m_overlay->parentWidget() == m_target->window()
                   ? m_target.data()
                   : nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (!m_keyboard && key != Qt::Key_Shift && key != Qt::Key_Control &&
                key != Qt::Key_Alt && key != Qt::Key_Meta) {
                m_keyboard = true;
                schedule();
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (m_keyboard) {
                m_keyboard = false;
                schedule();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            if (m_watched.contains(watched))
                schedule();
            break;
        case QEvent::Paint:
            // An item view's rows move without moving the view.
            if (m_target && watched == m_viewport)
                schedule();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void follow(QWidget *now)
    {
        m_target = now;
        m_watched.clear();
        m_viewport = nullptr;
        for (QWidget *up = now; up; up = up->parentWidget()) {
            m_watched.append(up);
            if (up->isWindow())
                break;
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(now))
            m_viewport = view->viewport();
        schedule();
    }

    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            placeRing();
        });
    }

    RingOverlay *overlayOf(QWidget *window)
    {
        if (m_overlay && m_overlay->parentWidget() == window)
            return m_overlay;
        if (m_overlay)
            m_overlay->hide();
        auto *existing = window->findChild<RingOverlay *>(QStringLiteral("focusRing"),
                                                          Qt::FindDirectChildrenOnly);
        m_overlay = existing ? existing : new RingOverlay(window);
        return m_overlay;
    }

    void placeRing()
    {
        QWidget *target = m_target;
        if (!target || !m_keyboard || !target->isVisible() || target->isWindow() ||
            target->focusPolicy() == Qt::NoFocus) {
            if (m_overlay)
                m_overlay->hide();
            return;
        }
        QWidget *window = target->window();
        RingOverlay *overlay = overlayOf(window);
        if (auto *view = qobject_cast<QAbstractItemView *>(target)) {
            // The current row, drawn as current, inside the row; the whole view while it has
            // none (an empty list).
            const QModelIndex current = view->currentIndex();
            QRect row = current.isValid() ? view->visualRect(current) : QRect();
            if (row.isValid()) {
                QWidget *viewport = view->viewport();
                // A grid whose cells Tab walks marks its current cell; a list, its row.
                const auto *grid = qobject_cast<QTableView *>(view);
                if (!grid || !grid->tabKeyNavigation()) {
                    row.setLeft(0);
                    row.setRight(viewport->width() - 1);
                }
                const QRect ring(viewport->mapTo(window, row.topLeft()), row.size());
                const bool selected =
                    view->selectionModel() && view->selectionModel()->isSelected(current);
                QColor fill = selected ? view->palette().color(QPalette::Highlight)
                                       : fillOf(viewport);
                // A see-through fill is a view whose rows paint their own: a chosen row in
                // the accent, any other on what lies behind the view.
                if (fill.alpha() < 255)
                    fill = selected ? tolvanOrange() : fillBehind(view);
                overlay->place(ring, sightOf(viewport, window), fill);
                return;
            }
        }
        if (const QRect part = target->property(partProperty).toRect(); part.isValid()) {
            // Inside the part's edge: parts sit close together.
            const QRect ring(target->mapTo(window, part.topLeft()), part.size());
            overlay->place(ring, sightOf(target, window), fillBehind(target));
            return;
        }
        // Around the control where its container leaves room for the ring; inside its edge
        // where the container ends at the control (a row among rows, a header filling its
        // group, a button at a bar's edge), so no part of the ring is ever cut.
        const QRect control(target->mapTo(window, QPoint(0, 0)), target->size());
        const QRect clip = sightOf(target->parentWidget(), window);
        const QRect around = control.adjusted(-ringGap - ringWidth, -ringGap - ringWidth,
                                              ringGap + ringWidth, ringGap + ringWidth);
        if (clip.contains(around))
            overlay->place(around, clip, fillBehind(target));
        else
            overlay->place(control, clip, fillOf(target));
    }

    // What `widget` paints itself with: a prominent button its accent, a field its base, a
    // button its face.
    static QColor fillOf(const QWidget *widget)
    {
        if (ProminentButton::isProminent(widget))
            return tolvanOrange();
        return widget->palette().color(widget->backgroundRole());
    }

    // The fill around `widget`: the nearest ancestor that paints one (a tinted band, a
    // panel, a scroll area's page), else its window's.
    static QColor fillBehind(const QWidget *widget)
    {
        for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
            const auto *area = qobject_cast<const QAbstractScrollArea *>(up->parentWidget());
            if (up->isWindow() || up->autoFillBackground() || (area && area->viewport() == up))
                return up->palette().color(up->backgroundRole());
        }
        return widget->palette().color(QPalette::Window);
    }

    // What of `widget`'s window shows through `widget` and its ancestors.
    static QRect sightOf(QWidget *widget, QWidget *window)
    {
        QRect clip = window->rect();
        for (QWidget *up = widget; up && up != window; up = up->parentWidget())
            clip &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
        return clip;
    }

    QPointer<QWidget> m_target;
    QPointer<RingOverlay> m_overlay;
    QList<const QObject *> m_watched; // compared only, never read
    QPointer<QWidget> m_viewport;
    bool m_keyboard = false;
    bool m_scheduled = false;
};

QPointer<Ring> &theRing()
{
    static QPointer<Ring> ring;
    return ring;
}

} // namespace

void FocusRing::install()
{
    if (!theRing())
        theRing() = new Ring;
    theRing()->setParent(qApp);
}

QWidget *FocusRing::markedWidget()
{
    return theRing() ? theRing()->marked() : nullptr;
}

void FocusRing::setMarkedPart(QWidget *control, const QRect &part)
{
    if (!control || control->property(partProperty).toRect() == part)
        return;
    control->setProperty(partProperty, part);
    if (theRing())
        theRing()->partMoved(control);
}
