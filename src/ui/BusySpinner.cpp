#include "ui/BusySpinner.h"

#include <QPainter>
#include <QTimerEvent>

BusySpinner::BusySpinner(QWidget *parent, int diameter) : QWidget(parent), m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("Busy"));
    QWidget::setVisible(false);
}

void BusySpinner::setRunning(bool running)
{
    m_running = running;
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
    if (event->timerId() != m_timer.timerId())
        return QWidget::timerEvent(event);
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
