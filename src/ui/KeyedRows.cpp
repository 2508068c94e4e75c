#include "ui/KeyedRows.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

namespace {
QScrollArea *scrollAreaOf(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up); area && area->widget())
            return area->widget()->isAncestorOf(widget) ? area : nullptr;
    return nullptr;
}
} // namespace

QWidget *RowAnchor::focusedRow(const QList<QWidget *> &rows)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    for (QWidget *row : rows)
        if (row == focus || row->isAncestorOf(focus))
            return row;
    return nullptr;
}

int RowAnchor::placeOf(QWidget *row)
{
    QScrollArea *area = scrollAreaOf(row);
    return area ? row->mapTo(area->viewport(), QPoint()).y() : 0;
}

void RowAnchor::hold(QWidget *row, int place)
{
    if (row == m_row && m_area) {
        m_place = place;
        keep();
        return;
    }
    release();
    m_area = scrollAreaOf(row);
    if (!m_area)
        return;
    m_row = row;
    m_place = place;
    // The row moves in its parent when rows before it change; its parents move when what
    // comes before them in the page changes.
    for (QWidget *up = row; up && up != m_area->widget(); up = up->parentWidget()) {
        up->installEventFilter(this);
        m_watched.append(up);
    }
    QScrollBar *bar = m_area->verticalScrollBar();
    m_connections << connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int min, int max) {
        // A page grown shorter than where it stood is brought back in range by the bar after
        // this signal: that is no scroll of the user's, so it is done here as the row's own.
        if (bar->value() < min || bar->value() > max) {
            m_scrolling = true;
            bar->setValue(bar->value());
            m_scrolling = false;
        }
        keep();
    });
    m_connections << connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!m_scrolling && m_row)
            m_place = now();
    });
    m_connections << connect(qApp, &QApplication::focusChanged, this,
                             [this](QWidget *, QWidget *to) {
                                 if (!m_row || !to || (to != m_row && !m_row->isAncestorOf(to)))
                                     release();
                             });
    keep();
}

void RowAnchor::release()
{
    for (const QPointer<QWidget> &watched : std::as_const(m_watched))
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_row = nullptr;
    m_area = nullptr;
}

bool RowAnchor::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Move)
        keep();
    return false;
}

int RowAnchor::now() const
{
    return m_row->mapTo(m_area->viewport(), QPoint()).y();
}

void RowAnchor::keep()
{
    if (!m_row || !m_area) {
        release();
        return;
    }
    const int moved = now() - m_place;
    if (moved == 0)
        return;
    QScrollBar *bar = m_area->verticalScrollBar();
    m_scrolling = true;
    bar->setValue(bar->value() + moved);
    m_scrolling = false;
}

void KeyedRowsPlacement::arrange(QBoxLayout *layout, const QList<QWidget *> &wanted)
{
    const QSet<QWidget *> kept(wanted.cbegin(), wanted.cend());
    for (int i = layout->count() - 1; i >= 0; --i) {
        QWidget *widget = layout->itemAt(i)->widget();
        if (!widget || !kept.contains(widget))
            delete layout->takeAt(i);
    }
    for (int i = 0; i < wanted.size(); ++i) {
        QWidget *widget = wanted.at(i);
        const QLayoutItem *here = layout->itemAt(i);
        if (here && here->widget() == widget)
            continue;
        const int at = layout->indexOf(widget);
        if (at >= 0)
            delete layout->takeAt(at);
        layout->insertWidget(i, widget);
    }
}
