#include "ui/TabOrder.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QScrollArea>
#include <QSplitter>
#include <QSet>
#include <QStackedLayout>
#include <QWidget>

#include <algorithm>

namespace {

struct Collected {
    QList<QWidget *> order;
    QSet<const QWidget *> seen;
};

void collectWidget(QWidget *widget, Collected &order);

// The items of a layout in reading order: a grid row by row, a box as laid out (a right-to-left
// box read from its visual left).
QList<QLayoutItem *> readingItems(QLayout *layout)
{
    QList<QLayoutItem *> items;
    for (int i = 0; i < layout->count(); ++i)
        items.append(layout->itemAt(i));
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        QList<std::pair<std::pair<int, int>, QLayoutItem *>> placed;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            placed.append({{row, column}, grid->itemAt(i)});
        }
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        items.clear();
        for (const auto &item : placed)
            items.append(item.second);
    } else if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        items.clear();
        for (int row = 0; row < form->rowCount(); ++row)
            for (const auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole,
                                    QFormLayout::SpanningRole})
                if (QLayoutItem *item = form->itemAt(row, role))
                    items.append(item);
    } else if (auto *box = qobject_cast<QBoxLayout *>(layout)) {
        if (box->direction() == QBoxLayout::RightToLeft ||
            box->direction() == QBoxLayout::BottomToTop)
            std::reverse(items.begin(), items.end());
    }
    return items;
}

void collectLayout(QLayout *layout, Collected &order)
{
    if (qobject_cast<QStackedLayout *>(layout)) {
        // Only the page on show is read; the others are ordered when they show.
        if (QWidget *current = static_cast<QStackedLayout *>(layout)->currentWidget())
            collectWidget(current, order);
        return;
    }
    for (QLayoutItem *item : readingItems(layout)) {
        if (QWidget *widget = item->widget())
            collectWidget(widget, order);
        else if (QLayout *child = item->layout())
            collectLayout(child, order);
    }
}

void collectWidget(QWidget *widget, Collected &collected)
{
    if ((widget->isWindow() && !collected.seen.isEmpty()) || collected.seen.contains(widget))
        return;
    collected.seen.insert(widget);
    if (auto *area = qobject_cast<QScrollArea *>(widget); area && area->widget()) {
        collectWidget(area->widget(), collected);
        return;
    }
    if (widget->focusPolicy() & Qt::TabFocus) {
        // A control's own parts (a spin box's field, a combo box's) stay as Qt made them.
        collected.order.append(widget);
        return;
    }
    if (QLayout *layout = widget->layout())
        collectLayout(layout, collected);
    // A splitter lays its panes out itself, in its own order, whatever order they were made in
    // (a detail pane made before its list would otherwise come first).
    if (auto *split = qobject_cast<QSplitter *>(widget))
        for (int i = 0; i < split->count(); ++i)
            collectWidget(split->widget(i), collected);
    // Children outside the layout (a scroll area's page, an overlay) after it.
    for (QObject *child : widget->children())
        if (auto *inner = qobject_cast<QWidget *>(child))
            collectWidget(inner, collected);
}

} // namespace

void TabOrder::follow(QWidget *root)
{
    if (!root)
        return;
    Collected collected;
    collectWidget(root, collected);
    const QList<QWidget *> &order = collected.order;
    if (order.size() < 2 || order.first() == root)
        return; // the root is a single control
    // Most Tabs find the chain in order already: it is only read then.
    const QSet<const QWidget *> wanted(order.cbegin(), order.cend());
    qsizetype matched = 1;
    for (QWidget *next = order.first()->nextInFocusChain();
         next && next != order.first() && matched < order.size(); next = next->nextInFocusChain()) {
        if (!wanted.contains(next))
            continue;
        if (next != order.at(matched))
            break;
        ++matched;
    }
    for (qsizetype i = std::max<qsizetype>(matched, 1); i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}
