#include "ui/TabOrder.h"

#include "ui/LaterFrames.h"

#include <QApplication>
#include <QBoxLayout>
#include <QChildEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHash>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// The items of a layout in reading order: a grid row by row, a box as laid out (a right-to-left
// box read from its visual left).
QList<QLayoutItem *> readingItems(QLayout *layout)
{
    QList<QLayoutItem *> items;
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        QList<std::pair<std::pair<int, int>, QLayoutItem *>> placed;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            placed.append({{row, column}, grid->itemAt(i)});
        }
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &item : placed)
            items.append(item.second);
        return items;
    }
    if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row)
            for (const auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole,
                                    QFormLayout::SpanningRole})
                if (QLayoutItem *item = form->itemAt(row, role))
                    items.append(item);
        return items;
    }
    for (int i = 0; i < layout->count(); ++i)
        items.append(layout->itemAt(i));
    if (auto *box = qobject_cast<QBoxLayout *>(layout)) {
        if (box->direction() == QBoxLayout::RightToLeft ||
            box->direction() == QBoxLayout::BottomToTop)
            std::reverse(items.begin(), items.end());
    }
    return items;
}

// Keeps each window's reading order, and each container's share of it, between Tabs. What can
// change the order marks the container it happens in, and its ancestors, for reading again:
// a child widget added or removed, a layout asking to be laid out again (its items may have
// moved), a stacked page shown. A Tab with nothing marked reads nothing; a Tab after one row
// changed reads that row's container again, taking every other row's share as it was.
class Orders : public QObject {
public:
    Orders()
    {
        qApp->installEventFilter(this);
        m_soonTimer.setSingleShot(true);
        m_soonTimer.setInterval(settleMs);
        connect(&m_soonTimer, &QTimer::timeout, this, [this] {
            // Not while a screen is still being built: its passes are the user's frames.
            if (LaterFrames::anyPending()) {
                m_soonTimer.start();
                return;
            }
            const auto windows = std::exchange(m_soon, {});
            for (const QPointer<QWidget> &window : windows)
                if (window && window->isVisible())
                    follow(window);
        });
    }

    void follow(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Node {
        QList<QWidget *> order;
        QList<const QWidget *> parts; // the containers read for it, dropped with it
        bool dirty = false;
    };
    struct Window {
        QList<QWidget *> order;
        quint64 additions = 0;
    };

    void setChain(const QWidget *home, QList<QWidget *> order);
    bool markDirty(QWidget *widget);
    void followSoon(QWidget *widget);
    void drop(const QWidget *widget);
    const QList<QWidget *> &orderOf(QWidget *container);
    void appendChild(QWidget *child, Node &into, QSet<const QWidget *> &seen);
    void appendLayout(QLayout *layout, Node &into, QSet<const QWidget *> &seen);

    QHash<const QWidget *, Node> m_nodes;
    QHash<const QWidget *, Window> m_windows;
    // Windows whose order is read a moment after their controls changed: a screen built over a
    // few passes is read once, after them, not in each.
    QHash<const QWidget *, QPointer<QWidget>> m_soon;
    QTimer m_soonTimer;
    static constexpr int settleMs = 60;
    // Widgets added anywhere so far: a window that saw none since its chain was last set has
    // no control that Qt put at the end of its chain.
    quint64 m_additions = 1;
};

bool Orders::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (!watched->isWidgetType() || !child)
            break;
        auto *parent = static_cast<QWidget *>(watched);
        // Only the address is read: a widget being deleted tells its parent once it is no
        // longer a widget.
        const auto *gone = reinterpret_cast<const QWidget *>(child);
        if (event->type() == QEvent::ChildRemoved && !child->isWidgetType()) {
            const auto node = m_nodes.constFind(parent);
            if (!m_nodes.contains(gone) && (node == m_nodes.cend() || !node->order.contains(gone)))
                break;
        } else if (!child->isWidgetType()) {
            break;
        }
        // A widget gone takes its shares with it, and one made where a deleted one was must
        // not inherit them.
        drop(gone);
        if (event->type() == QEvent::ChildAdded) {
            ++m_additions;
            followSoon(parent);
        }
        markDirty(parent);
        break;
    }
    case QEvent::LayoutRequest:
        if (watched->isWidgetType() && markDirty(static_cast<QWidget *>(watched)))
            followSoon(static_cast<QWidget *>(watched));
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // Only a stack's page on show is read.
        if (watched->isWidgetType()) {
            QWidget *parent = static_cast<QWidget *>(watched)->parentWidget();
            if (parent && qobject_cast<QStackedLayout *>(parent->layout()) && markDirty(parent))
                followSoon(parent);
        }
        break;
    default:
        break;
    }
    return false;
}

// Whether a container read before is now to be read again.
bool Orders::markDirty(QWidget *widget)
{
    bool marked = false;
    for (QWidget *up = widget; up; up = up->isWindow() ? nullptr : up->parentWidget()) {
        const auto node = m_nodes.find(up);
        if (node == m_nodes.end())
            continue;
        // A marked container's ancestors are marked already.
        if (node->dirty)
            return marked;
        node->dirty = true;
        marked = true;
    }
    return marked;
}

void Orders::followSoon(QWidget *widget)
{
    // Controls added or moved (rows of a reply, a screen's later parts) are put in order a
    // moment later, not by the Tab that comes next: reading hundreds of new rows is a pause of
    // its own, better taken before the user presses a key than as the key's answer.
    // Runs for every widget made: a window already waiting costs one look-up, and one gone
    // (which may have left its address to this one) is named anew.
    QWidget *window = widget->window();
    if (const auto waiting = m_soon.constFind(window); waiting == m_soon.cend() || !*waiting)
        m_soon.insert(window, window);
    if (!m_soonTimer.isActive())
        m_soonTimer.start();
}

void Orders::drop(const QWidget *widget)
{
    // Only addresses are read: the widgets may be gone.
    const auto node = m_nodes.constFind(widget);
    if (node == m_nodes.cend())
        return;
    const QList<const QWidget *> parts = node->parts;
    m_nodes.erase(node);
    for (const QWidget *part : parts)
        drop(part);
}

void Orders::appendChild(QWidget *child, Node &into, QSet<const QWidget *> &seen)
{
    if (child->isWindow() || seen.contains(child))
        return;
    seen.insert(child);
    // A scroll area is read for what it holds, even one that takes Tab itself (orderOf).
    if (auto *area = qobject_cast<QScrollArea *>(child); area && area->widget()) {
        into.parts.append(area);
        into.order += orderOf(area);
        return;
    }
    // A control's own parts (a spin box's field, a combo box's) stay as Qt made them.
    if (child->focusPolicy() & Qt::TabFocus) {
        into.order.append(child);
        return;
    }
    into.parts.append(child);
    into.order += orderOf(child);
}

void Orders::appendLayout(QLayout *layout, Node &into, QSet<const QWidget *> &seen)
{
    if (auto *stack = qobject_cast<QStackedLayout *>(layout)) {
        // Only the page on show is read; the others are ordered when they show.
        if (QWidget *current = stack->currentWidget())
            appendChild(current, into, seen);
        return;
    }
    for (QLayoutItem *item : readingItems(layout)) {
        if (QWidget *widget = item->widget())
            appendChild(widget, into, seen);
        else if (QLayout *child = item->layout())
            appendLayout(child, into, seen);
    }
}

const QList<QWidget *> &Orders::orderOf(QWidget *container)
{
    if (const auto cached = m_nodes.constFind(container);
        cached != m_nodes.cend() && !cached->dirty)
        return cached->order;
    Node read;
    QSet<const QWidget *> seen;
    if (auto *area = qobject_cast<QScrollArea *>(container); area && area->widget()) {
        // A scroll area that takes Tab (its arrows scroll it) comes before what it holds,
        // not wherever Qt's chain left it among its controls.
        if (area->focusPolicy() & Qt::TabFocus)
            read.order.append(area);
        read.parts.append(area->widget());
        read.order += orderOf(area->widget());
    } else {
        if (QLayout *layout = container->layout())
            appendLayout(layout, read, seen);
        // A splitter lays its panes out itself, in its own order, whatever order they were
        // made in (a detail pane made before its list would otherwise come first).
        if (auto *split = qobject_cast<QSplitter *>(container))
            for (int i = 0; i < split->count(); ++i)
                appendChild(split->widget(i), read, seen);
        // Children outside the layout (a scroll area's page, an overlay) after it.
        for (QObject *child : container->children())
            if (child->isWidgetType())
                appendChild(static_cast<QWidget *>(child), read, seen);
    }
    // Containers read before and not this time (a stack's hidden page, a child moved away)
    // are dropped, so that no entry outlives what it was read from.
    Node &node = m_nodes[container];
    if (!node.parts.isEmpty()) {
        const QList<const QWidget *> before = std::exchange(node.parts, {});
        const QSet<const QWidget *> still(read.parts.cbegin(), read.parts.cend());
        for (const QWidget *part : before)
            if (!still.contains(part))
                drop(part);
    }
    Node &kept = m_nodes[container];
    kept = std::move(read);
    return kept.order;
}

void Orders::follow(QWidget *root)
{
    // Layouts changed by the work just done have asked to be laid out again; what they ask
    // says where the order may have moved.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (root->focusPolicy() & Qt::TabFocus)
        return; // the root is a single control
    if (!m_windows.contains(root)) {
        // A window goes without telling its parent (it has none): what was read of it goes
        // with it, so that a window made later at its address inherits nothing.
        connect(root, &QObject::destroyed, this, [this, root] {
            drop(root);
            m_windows.remove(root);
        });
    }
    Window &window = m_windows[root];
    const auto node = m_nodes.constFind(root);
    const bool added = window.additions != m_additions;
    if (node != m_nodes.cend() && !node->dirty && !added)
        return;
    const QList<QWidget *> order = orderOf(root);

    // Nothing is set unless the order differs from the one last set, or controls were added
    // since: Qt puts a new control at the end of its chain, and a new control can sit where a
    // deleted one was.
    bool changed = added;
    if (!changed) {
        const QList<QWidget *> &before = window.order;
        changed = !std::ranges::equal(order, before);
    }
    window.order = order;
    window.additions = m_additions;
    if (!changed || order.size() < 2)
        return;
    setChain(root->window(), order);
}

void Orders::setChain(const QWidget *home, QList<QWidget *> order)
{
    // Qt chains only controls of one window; one that became a window of its own, or went
    // into one, since its container was read is left out.
    order.removeIf([home](const QWidget *control) { return control->window() != home; });
    if (order.size() < 2)
        return;
    // The controls of the order as the chain runs now, from the first one on (controls not in
    // the order, such as a spin box's field, may lie between).
    QHash<const QWidget *, qsizetype> place;
    place.reserve(order.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        place.insert(order.at(i), i);
    std::vector<qsizetype> chained;
    chained.reserve(size_t(order.size()));
    QWidget *first = order.first();
    for (QWidget *w = first->nextInFocusChain(); w && w != first; w = w->nextInFocusChain())
        if (const auto at = place.constFind(w); at != place.cend() && *at > 0)
            chained.push_back(*at);

    // The longest run of them already in reading order stays where it is; each other control
    // goes after the one before it, in reading order. Moving a control one at a time walks
    // back over every control-less widget before it, so moving the few that are out of place
    // (the buttons under a list whose rows came later) costs little, and moving hundreds of
    // rows one control at a time would cost a pause.
    std::vector<qsizetype> tails; // per run length, the index in `chained` of its least end
    std::vector<qsizetype> before(chained.size(), -1);
    for (size_t k = 0; k < chained.size(); ++k) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), chained[k],
                                         [&](qsizetype tail, qsizetype value) {
                                             return chained[size_t(tail)] < value;
                                         });
        if (at != tails.begin())
            before[k] = *(at - 1);
        if (at == tails.end())
            tails.push_back(qsizetype(k));
        else
            *at = qsizetype(k);
    }
    std::vector<bool> stays(size_t(order.size()), false);
    stays[0] = true;
    for (qsizetype k = tails.empty() ? -1 : tails.back(); k >= 0; k = before[size_t(k)])
        stays[size_t(chained[size_t(k)])] = true;

    for (qsizetype i = 1; i < order.size(); ++i) {
        if (stays[size_t(i)])
            continue;
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    }
}

} // namespace

namespace {
Orders &orders()
{
    static Orders *kept = new Orders;
    return *kept;
}
} // namespace

void TabOrder::watch()
{
    orders();
}

void TabOrder::follow(QWidget *root)
{
    if (!root)
        return;
    orders().follow(root);
}
