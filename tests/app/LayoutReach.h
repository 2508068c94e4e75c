#pragma once

// What the layout tests share: whether a user can bring a widget into sight.

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWidget>

// The part of `widget` a user can reach: every ancestor up to the window shows it whole, or
// scrolls to it with a visible bar in that direction.
inline bool reachable(const QWidget *widget, const QWidget *window)
{
    QRect rect = widget->rect();
    const QWidget *child = widget;
    for (const QWidget *parent = widget->parentWidget(); parent;
         child = parent, parent = parent->parentWidget()) {
        rect.translate(child->pos());
        const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        const bool viewport = area && area->viewport() == parent;
        const bool sideways = viewport && area->horizontalScrollBar()->isVisible();
        const bool upDown = viewport && area->verticalScrollBar()->isVisible();
        const QRect inside = parent->rect();
        if (!sideways && (rect.left() < inside.left() || rect.right() > inside.right()))
            return false;
        if (!upDown && (rect.top() < inside.top() || rect.bottom() > inside.bottom()))
            return false;
        if (viewport) // Scrolled content: what lies beyond is reached through the bars.
            rect = rect.intersected(inside);
        if (parent == window)
            break;
    }
    return true;
}

