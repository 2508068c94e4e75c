/*
 * Keeps a sideways-scrolling row of tabs exactly as tall as its content. The constructor puts a
 * host widget, holding a row that ends in a stretch, inside a frameless scroll area. It then
 * watches the host's layout requests and the area's resizes, and each one calls fit. fit fixes the
 * area's height to the row's height, plus a scrollbar's height when the row is wider than the
 * area. reveal waits for the event loop to run once before scrolling, so a tab added just now is
 * laid out before it is sought.
 */
#include "records/views/TabStrip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

TabStrip::TabStrip(int below, QWidget *parent) : QWidget(parent), m_area(new QScrollArea(this))
{
    auto *column = new QVBoxLayout(this);
    // The bottom margin is the `below` gap under the tabs; nothing else pads the column.
    column->setContentsMargins(0, 0, 0, below);
    column->setSpacing(0);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A fixed vertical policy keeps the strip from taking spare height; fit supplies the exact
    // height.
    m_area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The tabs are the stops for Tab, not the strip.
    m_area->setFocusPolicy(Qt::NoFocus);
    auto *host = new QWidget(m_area);
    m_row = new QHBoxLayout(host);
    m_row->setContentsMargins(0, 0, 0, 0);
    // The stretch keeps the tabs packed to the left, so tabs must be inserted before it.
    m_row->addStretch(1);
    m_area->setWidget(host);
    host->installEventFilter(this);
    m_area->installEventFilter(this);
    column->addWidget(m_area);
    fit();
}

QWidget *TabStrip::tabParent() const
{
    return m_area->widget();
}

void TabStrip::reveal(QWidget *tab)
{
    // The QPointer lets a tab deleted before the timer fires be skipped rather than scrolled to.
    QTimer::singleShot(0, this, [this, tab = QPointer<QWidget>(tab)] {
        if (!tab || !m_area->widget()->isAncestorOf(tab))
            return;
        // Activating the layout first gives the tab its current geometry, so the scroll lands on
        // where the tab really is.
        m_area->widget()->layout()->activate();
        m_area->ensureWidgetVisible(tab, m_row->spacing(), 0);
    });
}

bool TabStrip::eventFilter(QObject *watched, QEvent *event)
{
    // The row laid out anew, or the strip's width changed: its height follows.
    if ((watched == m_area->widget() && event->type() == QEvent::LayoutRequest) ||
        (watched == m_area && event->type() == QEvent::Resize))
        fit();
    return QWidget::eventFilter(watched, event);
}

void TabStrip::fit()
{
    const QWidget *host = m_area->widget();
    int height = host->minimumSizeHint().expandedTo(host->sizeHint()).height();
    if (host->minimumSizeHint().width() > m_area->width())
        height += m_area->horizontalScrollBar()->sizeHint().height();
    // The fixed height is set only when it differs. The Resize that setting it causes comes back
    // through eventFilter, finds the same height, and stops there.
    if (m_area->minimumHeight() != height || m_area->maximumHeight() != height)
        m_area->setFixedHeight(height);
}
