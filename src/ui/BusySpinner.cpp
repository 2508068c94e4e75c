/*
 * Draws a busy sign of ten fading spokes that turns one spoke per 80 ms tick, shown either at once
 * or after a delay. setRunning either starts the delay timer or shows the spinner directly. The
 * show and hide events start and stop the turning timer, so it runs only while the spinner is
 * visible. runLoad counts overlapping coroutine loads and stops the spinner when the last one
 * ends.
 */
#include "ui/BusySpinner.h"

#include "core/Async.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimerEvent>

BusySpinner::BusySpinner(QWidget *parent, int diameter) : QWidget(parent), m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("Busy"));
    // Starts hidden, so the first setRunning(true) sees isHidden() and can wait out the show
    // delay.
    QWidget::setVisible(false);
}

void BusySpinner::setRunning(bool running)
{
    // A repeated start while the spinner is already shown, or while its delay is still counting,
    // would otherwise restart the delay, so it is ignored.
    if (running && m_running && (!isHidden() || m_delay.isActive()))
        return; // already on its way
    m_running = running;
    m_delay.stop();
    if (running && m_showDelay > 0 && isHidden()) {
        m_delay.start(m_showDelay, this);
        return;
    }
    setVisible(running);
    if (running && isVisible())
        m_timer.start(80, this);
    else
        m_timer.stop();
}

QSize BusySpinner::sizeHint() const
{
    return QSize(m_diameter, m_diameter);
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = palette().color(QPalette::WindowText);
    const qreal r = m_diameter / 2.0;
    painter.translate(r, r);
    painter.rotate(m_angle);
    const int spokes = 10;
    for (int i = 0; i < spokes; ++i) {
        QColor colour = base;
        colour.setAlphaF(0.15 + 0.85 * (i + 1) / spokes);
        painter.setPen(QPen(colour, std::max(1.5, r / 4), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.85));
        painter.rotate(360.0 / spokes);
    }
}

void BusySpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_delay.timerId()) {
        m_delay.stop();
        if (m_running)
            setVisible(true); // the show event starts the turning
        return;
    }
    if (event->timerId() != m_timer.timerId())
        return QWidget::timerEvent(event);
    // 36 degrees is one spoke of ten, so each tick moves the brightest spoke on by one place.
    m_angle = (m_angle + 36) % 360;
    update();
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_running)
        m_timer.start(80, this);
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

BusySpinner *BusySpinner::over(QWidget *area, int diameter)
{
    auto *spinner = new BusySpinner(area, diameter);
    spinner->setShowDelay(loadDelayMs);
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    area->installEventFilter(spinner);
    return spinner;
}

bool BusySpinner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        const QSize area = parentWidget()->size();
        // Centred in the area: in a 200×100 area, a 24-pixel spinner goes to (88, 38).
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void BusySpinner::runLoad(QCoro::Task<> load, std::function<void()> ended)
{
    ++m_loads;
    setRunning(true);
    auto wrapped = [](QPointer<BusySpinner> self, QCoro::Task<> load,
                      std::function<void()> ended) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await std::move(load);
        } catch (...) {
            failure = std::current_exception();
        }
        // The spinner may be destroyed during the load. The QPointer is null then, and the count,
        // the stop and the callback are all skipped.
        if (self) {
            self->m_loaded = true;
            if (--self->m_loads == 0)
                self->setRunning(false);
            if (ended)
                ended();
        }
        // A failure of the load is held until the count is settled, then rethrown so that it is
        // not swallowed by the bookkeeping.
        if (failure)
            std::rethrow_exception(failure);
    };
    Async::launch(this, wrapped(QPointer<BusySpinner>(this), std::move(load), std::move(ended)));
}
