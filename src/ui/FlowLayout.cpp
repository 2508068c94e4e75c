/*
 * Places items in equal-width columns, as many as fit at the minimum column width plus spacing,
 * and fills each row left to right before starting the next. Both heightForWidth and setGeometry
 * go through arrange: the first only measures, and the second also sets each item's geometry, so
 * the measured and applied heights agree. Every change to the item list or to the column width
 * invalidates the layout.
 */
#include "ui/FlowLayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget *parent, int minimumColumnWidth)
    : QLayout(parent), m_minimumColumnWidth(std::max(1, minimumColumnWidth))
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(8);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setMinimumColumnWidth(int width)
{
    m_minimumColumnWidth = std::max(1, width);
    invalidate();
}

int FlowLayout::columnsFor(int width) const
{
    const int space = std::max(0, spacing());
    // A row of n columns takes n*min + (n-1)*space, so adding one spacing to the width gives n. At
    // 380 wide, with spacing 8 and minimum 180, 388/188 gives 2 columns. There is never fewer than
    // one column, even when the width is narrower than a column.
    return std::max(1, (width + space) / (m_minimumColumnWidth + space));
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    size.setWidth(std::max(size.width(), std::min(m_minimumColumnWidth, 120)));
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    const int space = std::max(0, spacing());
    const int columns = std::max<qsizetype>(1, std::min<qsizetype>(2, m_items.size()));
    const int width = int(columns) * m_minimumColumnWidth + int(columns - 1) * space;
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), heightForWidth(width + m.left() + m.right()));
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const int space = std::max(0, spacing());
    const int columns = columnsFor(area.width());
    // Pixels left over from the integer division stay at the right edge. In the example above,
    // each column is (380-8)/2 = 186 wide.
    const int columnWidth = std::max(1, (area.width() - (columns - 1) * space) / columns);
    int y = area.y();
    int column = 0;
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int height = item->hasHeightForWidth() ? item->heightForWidth(columnWidth)
                                                     : item->sizeHint().height();
        if (apply)
            item->setGeometry(
                QRect(area.x() + column * (columnWidth + space), y, columnWidth, height));
        rowHeight = std::max(rowHeight, height);
        if (++column == columns) {
            column = 0;
            y += rowHeight + space;
            rowHeight = 0;
        }
    }
    // After a full last row, the loop has already added a trailing spacing, which is taken back
    // here. A partial row still adds its height.
    if (column == 0 && y > area.y())
        y -= space;
    else
        y += rowHeight;
    // The height is counted from the rect's top, so the top margin is already in y and only the
    // bottom margin is added here.
    return y - rect.y() + m.bottom();
}
