/*
 * Lays items out in lines that wrap. `arrange` walks the items in order and starts a new line when
 * the next item's least width would overflow the room. It then shares each line's leftover room
 * among the line's stretching items and pushes the items after the flexible space to the far edge.
 * The same pass only measures a height (for `heightForWidth`, and through it `sizeHint` and
 * `minimumSize`) or also places the items (`setGeometry`), as its `apply` flag chooses. Measured
 * heights sit in a four-slot ring keyed by width, and the hints sit in optionals. `invalidate`
 * empties all of them, and every change to the item list calls it.
 */
#include "ui/WrapLayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <iterator>

WrapLayout::WrapLayout(QWidget *parent) : QLayout(parent)
{
    // No margins and an 8-pixel gap, used both between items on a line and between lines.
    setContentsMargins(0, 0, 0, 0);
    setSpacing(8);
}

WrapLayout::~WrapLayout()
{
    // The layout owns its items: each is taken out of the list and deleted here.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void WrapLayout::addWidget(QWidget *widget, int stretch)
{
    // Makes the widget a child of the layout's widget before it is wrapped in an item.
    addChildWidget(widget);
    // The V2 item keeps the widget's sizes until the widget says they changed.
    m_items.append({new QWidgetItemV2(widget), std::max(0, stretch), false});
    invalidate();
}

void WrapLayout::addStretch()
{
    // The spacer is never placed or measured: it only marks every item added after it as trailing.
    m_items.append({new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, true});
    invalidate();
}

void WrapLayout::addItem(QLayoutItem *item)
{
    // Items added this way get no stretch and are never the flexible space.
    m_items.append({item, 0, false});
    invalidate();
}

QLayoutItem *WrapLayout::itemAt(int index) const
{
    // An index out of range gives null, which ends QLayout's walks over the items.
    return index >= 0 && index < m_items.size() ? m_items.at(index).item : nullptr;
}

QLayoutItem *WrapLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // Ownership passes to the caller, and later items move down one index.
    QLayoutItem *item = m_items.takeAt(index).item;
    invalidate();
    return item;
}

int WrapLayout::heightForWidth(int width) const
{
    // Answers from the ring when this exact width was measured since the last `invalidate`;
    // cleared slots hold width -1.
    for (const CachedHeight &cached : m_heights)
        if (cached.width == width)
            return cached.height;
    // A zero-height rect at the asked width, measured without placing anything.
    const int height = arrange(QRect(0, 0, width, 0), false);
    // Overwrites the oldest slot: after widths 100, 200, 300 and 400, asking 500 replaces the slot
    // of 100.
    m_heights[m_nextHeight] = {width, height};
    m_nextHeight = (m_nextHeight + 1) % int(std::size(m_heights));
    return height;
}

void WrapLayout::invalidate()
{
    // Every kept answer depends on the items' sizes, so all are dropped before QLayout's own state
    // is.
    for (CachedHeight &cached : m_heights)
        cached = {};
    m_sizeHint.reset();
    m_minimumSize.reset();
    QLayout::invalidate();
}

QSize WrapLayout::minimumSize() const
{
    if (m_minimumSize)
        return *m_minimumSize;
    int width = 0;
    // Any item may end up alone on a line, so the least width is the widest minimum among the
    // shown items; the flexible space adds nothing.
    for (const Entry &entry : m_items)
        if (!entry.flexibleSpace && !entry.item->isEmpty())
            width = std::max(width, entry.item->minimumSize().width());
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    // The height follows the width given (heightForWidth), so the least height is one line's,
    // the row at its preferred width: the height at the least width (every item on a line of
    // its own) held a page that tall at any width.
    m_minimumSize = QSize(width, sizeHint().height());
    return *m_minimumSize;
}

QSize WrapLayout::sizeHint() const
{
    if (m_sizeHint)
        return *m_sizeHint;
    // The preferred width is all shown items side by side with gaps between them. For example,
    // items of 80 and 120 with spacing 8 give 208 plus margins; the height is then measured at
    // that width.
    const int space = std::max(0, spacing());
    int width = 0;
    int shown = 0;
    for (const Entry &entry : m_items) {
        if (entry.flexibleSpace || entry.item->isEmpty())
            continue;
        width += entry.item->sizeHint().width();
        ++shown;
    }
    const QMargins m = contentsMargins();
    width += std::max(0, shown - 1) * space + m.left() + m.right();
    m_sizeHint = QSize(width, heightForWidth(width));
    return *m_sizeHint;
}

void WrapLayout::setGeometry(const QRect &rect)
{
    // The base class stores the rect, read back through `geometry()`, before the items are placed
    // in it.
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int space = std::max(0, spacing());
    // `room` is at least 1, so a zero or negative width still yields lines, each item on its own.
    const int room = std::max(1, area.width());
    // Without a parent widget the row reads left to right; `visualRect` later mirrors each place
    // for right-to-left.
    const Qt::LayoutDirection direction =
        parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;

    struct Placed {
        QLayoutItem *item;
        int stretch;
        bool trailing; // after the flexible space
        int width;
    };
    // The narrowest an item takes on a line: a stretching item its minimum, any other its
    // preferred width (never under its minimum, never over the whole row unless its minimum is).
    const auto least = [room](const Entry &entry) {
        const int minimum = entry.item->minimumSize().width();
        const int wanted =
            entry.stretch > 0 ? minimum : std::max(minimum, entry.item->sizeHint().width());
        // For example, with room 100, an item with minimum 40 and preferred width 150 gets 100,
        // while one with minimum 120 gets 120 and overflows its line.
        return std::min(wanted, std::max(room, minimum));
    };
    const auto heightAt = [](const QLayoutItem *item, int width) {
        // Items whose height does not follow their width keep their preferred height.
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    };

    int y = area.top();
    QList<Placed> line;
    int used = 0;
    // Closes the current line: grows its stretching items, takes the height of its tallest item,
    // places the items when applying, then moves `y` past the line and one gap.
    const auto finish = [&]() {
        if (line.isEmpty())
            return;
        int stretches = 0;
        for (const Placed &placed : line)
            stretches += placed.stretch;
        int extra = std::max(0, room - used);
        if (stretches > 0) {
            // Each stretching item gets a share of the same leftover in proportion to its stretch,
            // capped at its maximum width: 60 left over with stretches 1 and 2 gives 20 and 40.
            // What the caps and integer division leave stays in `extra` for the trailing shift.
            const int shared = extra;
            for (Placed &placed : line) {
                if (placed.stretch == 0)
                    continue;
                // `most` is never under the current width, so an item whose maximum is smaller is
                // not shrunk.
                const int most = std::max(placed.width, placed.item->maximumSize().width());
                const int grown =
                    std::min(placed.width + shared * placed.stretch / stretches, most);
                extra -= grown - placed.width;
                placed.width = grown;
            }
        }
        int height = 0;
        for (const Placed &placed : line)
            height = std::max(height, heightAt(placed.item, placed.width));
        if (apply) {
            int x = area.left();
            bool shifted = false;
            for (const Placed &placed : line) {
                // The first trailing item starts after the leftover room, which moves it and
                // everything after it to the line's far edge.
                if (placed.trailing && !shifted) {
                    x += extra;
                    shifted = true;
                }
                // Each item keeps its own height, no taller than the line, and is centred
                // vertically in the line.
                const int h = std::min(height, heightAt(placed.item, placed.width));
                const QRect place(x, y + (height - h) / 2, placed.width, h);
                placed.item->setGeometry(QStyle::visualRect(direction, area, place));
                x += placed.width + space;
            }
        }
        // A zero-height line at the top adds no gap, so it does not push later lines down.
        if (y > area.top() || height > 0)
            y += height + space;
        line.clear();
        used = 0;
    };

    bool trailing = false;
    for (const Entry &entry : m_items) {
        if (entry.flexibleSpace) {
            trailing = true;
            continue;
        }
        // Hidden items take neither room nor a gap.
        if (entry.item->isEmpty())
            continue;
        const int width = least(entry);
        const int needed = used + (line.isEmpty() ? 0 : space) + width;
        // A line breaks only when it already holds an item, so an item wider than the room still
        // gets a line of its own.
        if (!line.isEmpty() && needed > room) {
            finish();
            used = width;
        } else {
            used = needed;
        }
        line.append({entry.item, entry.stretch, trailing, width});
    }
    finish();
    // The gap after the last line is dropped; with no lines the height is 0, and the margins are
    // added in either case.
    const int height = y > area.top() ? y - area.top() - space : 0;
    return height + contentsMargins().top() + contentsMargins().bottom();
}
