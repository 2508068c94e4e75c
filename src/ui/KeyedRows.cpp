#include "ui/KeyedRows.h"

#include "ui/KeyRules.h"

#include <QApplication>
#include <QKeyEvent>
#include <QBoxLayout>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {
QScrollArea *scrollAreaOf(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up); area && area->widget())
            return area->widget()->isAncestorOf(widget) ? area : nullptr;
    return nullptr;
}

// The scroll area's property naming the anchor that holds a row in it.
constexpr const char *holderKey = "rowAnchorHolder";

// The row of `rows` that is `widget` or holds it.
QWidget *focusedRowOf(QWidget *widget, const QList<QWidget *> &rows)
{
    for (QWidget *row : rows)
        if (row == widget || row->isAncestorOf(widget))
            return row;
    return nullptr;
}
} // namespace

RowAnchor::RowAnchor()
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *to) {
        if (to && m_list && m_list->isAncestorOf(to))
            m_lastIn = to;
    });
}

RowAnchor::~RowAnchor()
{
    release();
}

QWidget *RowAnchor::focusedRow(const QList<QWidget *> &rows)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus && !rows.isEmpty())
        focus = rows.first()->window()->focusWidget();
    return focus ? focusedRowOf(focus, rows) : nullptr;
}

int RowAnchor::placeOf(QWidget *row)
{
    QScrollArea *area = scrollAreaOf(row);
    return area ? row->mapTo(area->viewport(), QPoint()).y() : 0;
}

QList<RowAnchor::Candidate> RowAnchor::candidates(QWidget *focused, const QList<QWidget *> &rows)
{
    QList<Candidate> found;
    if (rows.isEmpty())
        return found;
    m_list = rows.first()->parentWidget();
    if (focused)
        m_lastIn = focused;
    QScrollArea *area = scrollAreaOf(rows.first());
    if (!area)
        return found;
    // The user's row while it is in sight: scrolled away from, it is not what they look at,
    // and holding it would move the rows they do look at by all that changes between.
    if (focused && inSight(focused))
        found.append({focused, placeOf(focused), true});
    // The focus went elsewhere since (a button pressed, another window): the row it left.
    if (m_lastIn)
        if (QWidget *last = focusedRowOf(m_lastIn, rows); last && last != focused && inSight(last))
            found.append({last, placeOf(last), true});
    // Nobody's row in sight: the first in sight holds the page still, unless the page is at
    // its top, where rows put ahead show.
    if (area->verticalScrollBar()->value() > 0)
        if (QWidget *first = firstInSight(rows))
            found.append({first, placeOf(first), false});
    return found;
}

bool RowAnchor::inSight(QWidget *row)
{
    QScrollArea *area = scrollAreaOf(row);
    if (!area || row->isHidden())
        return false;
    const int place = placeOf(row);
    return place < area->viewport()->height() && place + row->height() > 0;
}

QWidget *RowAnchor::firstInSight(const QList<QWidget *> &rows)
{
    for (QWidget *row : rows) {
        if (row->isHidden())
            continue;
        if (inSight(row))
            return row;
        if (QScrollArea *area = scrollAreaOf(row);
            area && placeOf(row) >= area->viewport()->height())
            return nullptr;
    }
    return nullptr;
}

void RowAnchor::hold(QWidget *row, int place, bool users)
{
    if (row == m_row && m_area) {
        m_place = place;
        m_users = users;
        keep();
        return;
    }
    release();
    QScrollArea *area = scrollAreaOf(row);
    if (!area)
        return;
    // Two anchors scrolling one area would each take the other's scroll for the user's.
    auto *other = static_cast<RowAnchor *>(area->property(holderKey).value<QObject *>());
    if (other && other != this && other->m_row && other->m_area == area) {
        // The user's first, then a row before a part; among alike the inner, else the newer.
        const bool otherFirst = other->m_users != users   ? other->m_users
                                : other->m_part != m_part ? !other->m_part
                                                          : row->isAncestorOf(other->m_row);
        if (otherFirst)
            return;
        other->release();
    }
    area->setProperty(holderKey, QVariant::fromValue<QObject *>(this));
    m_claimed = area;
    m_area = area;
    m_row = row;
    m_place = place;
    m_users = users;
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
        if (m_scrolling || !m_row)
            return;
        m_place = now();
        // Scrolled away from the row held: the rows now in sight are what stays still (a
        // part has no rows of its own to hand on to).
        if (!inSight(m_row)) {
            if (m_part)
                release();
            else
                holdFirstInSight();
        }
    });
    keep();
}

void RowAnchor::holdPart(QWidget *part, int place, bool users)
{
    QScrollArea *area = scrollAreaOf(part);
    if (!area || area->verticalScrollBar()->value() <= 0)
        return;
    auto *anchor = new RowAnchor;
    anchor->setParent(part);
    anchor->m_part = true;
    anchor->hold(part, place, users);
    // Let go once the page is laid out: from there on it scrolls only as its user or its rows
    // make it. A queued call may come before layouts asked for after it, so those run first
    // (each level of the page asks its parent in turn).
    QTimer::singleShot(0, anchor, [anchor] {
        for (int level = 0; level < 4; ++level)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        anchor->release();
        anchor->deleteLater();
    });
}

void RowAnchor::holdFirstInSight()
{
    QWidget *list = m_row ? m_row->parentWidget() : nullptr;
    QList<QWidget *> rows;
    if (list)
        for (QWidget *child : list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow())
                rows.append(child);
    // In the order they stand, not the order they were made.
    std::ranges::sort(rows, {}, [](QWidget *row) { return row->y(); });
    // At the page's top nothing is held: rows put ahead show there.
    QWidget *first =
        m_area && m_area->verticalScrollBar()->value() > 0 ? firstInSight(rows) : nullptr;
    if (!first) {
        release();
        return;
    }
    const int place = placeOf(first);
    release();
    hold(first, place, false);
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
    // Read as an object: the area may be going (its own type gone) as the rows go with it.
    if (m_claimed && m_claimed->property(holderKey).value<QObject *>() == this)
        m_claimed->setProperty(holderKey, QVariant());
    m_claimed = nullptr;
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
    if (!m_row || !m_area || !m_area->widget() || !m_area->widget()->isAncestorOf(m_row)) {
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

namespace {
bool takesTab(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisible();
}

// Holds the focus on a list whose focused row went, until the focus moves on.
class HeldListFocus : public QObject {
public:
    HeldListFocus(QWidget *list, QWidget *before, QWidget *after)
        : QObject(list), m_list(list), m_before(before), m_after(after),
          m_policy(list->focusPolicy())
    {
        setObjectName(QStringLiteral("heldListFocus"));
        // A control the ring marks; not a Tab stop.
        list->setFocusPolicy(Qt::ClickFocus);
        list->installEventFilter(this);
    }

    void setRows(QWidget *before, QWidget *after)
    {
        m_before = before;
        m_after = after;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut && m_list->window()->focusWidget() != m_list.data()) {
            m_list->removeEventFilter(this);
            m_list->setFocusPolicy(m_policy);
            setObjectName(QString());
            deleteLater();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return false;
        if (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
            return false;
        const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        if (QWidget *target = next ? forward() : backward())
            target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        else
            KeyRules::leave(m_list, next);
        return true;
    }

private:
    QWidget *forward() const
    {
        if (!m_after)
            return nullptr;
        for (QWidget *w = m_after; w && w != m_list; w = w->nextInFocusChain())
            if (takesTab(w))
                return w;
        return nullptr;
    }
    QWidget *backward() const
    {
        QWidget *from = m_after;
        if (!from && m_before) {
            // Past the last row: from the end of that row's controls.
            from = m_before;
            while (from->nextInFocusChain() && m_before->isAncestorOf(from->nextInFocusChain()))
                from = from->nextInFocusChain();
            if (takesTab(from))
                return from;
        }
        if (!from)
            return nullptr;
        for (QWidget *w = from->previousInFocusChain(); w && w != m_list && w != from;
             w = w->previousInFocusChain())
            if (takesTab(w))
                return w;
        return nullptr;
    }

    QPointer<QWidget> m_list;
    QPointer<QWidget> m_before;
    QPointer<QWidget> m_after;
    Qt::FocusPolicy m_policy;
};
} // namespace

void KeyedRowsFocus::holdFor(QWidget *list, QWidget *before, QWidget *after)
{
    // Found by name: the type has no meta-object of its own to be found by.
    if (auto *held =
            list->findChild<QObject *>(QStringLiteral("heldListFocus"), Qt::FindDirectChildrenOnly))
        static_cast<HeldListFocus *>(held)->setRows(before, after);
    else
        new HeldListFocus(list, before, after);
    list->setFocus(Qt::OtherFocusReason);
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
