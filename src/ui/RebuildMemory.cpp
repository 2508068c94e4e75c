/*
 * Carries a page's passing state across a rebuild. take reads the old root: which collapsible
 * groups are open, where the focus is, the keyed records after the focused one, the root's
 * geometry and its offset in a scroll area. restore applies these to the new root. Old and new
 * widgets are matched by path strings built from class, object name, group title, button text and
 * either a record key or a position among like siblings. The rebuilt tree must therefore create
 * its widgets in the same order and with the same traits.
 */
#include "ui/RebuildMemory.h"

#include "ui/DisclosureGroup.h"
#include "ui/FocusKeeper.h"
#include "ui/KeyedRows.h"
#include "ui/ValueTreeView.h"

#include <QApplication>
#include <QScrollArea>
#include <QAbstractButton>
#include <QToolButton>

namespace {

// The title of a collapsible group, or nothing for any other widget.
std::optional<QString> groupTitle(const QWidget *widget)
{
    if (const auto *tree = qobject_cast<const ValueTreeGroup *>(widget))
        return tree->title();
    if (const auto *group = qobject_cast<const DisclosureGroup *>(widget))
        return group->toggle()->text();
    return std::nullopt;
}

const char *const recordKeyProperty = "rebuildRecordKey";

// Empty for a widget never passed to markRecord.
QString recordKeyOf(const QWidget *widget)
{
    return widget->property(recordKeyProperty).toString();
}

// What tells a widget from its like siblings beside its class and name.
QString roleOf(const QWidget *widget)
{
    // A named widget is told apart by its name alone, so a change to its text leaves its path as
    // it was.
    if (!widget->objectName().isEmpty())
        return {};
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    return {};
}

QString step(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    const auto title = groupTitle(widget);
    const QString role = roleOf(widget);
    // An unnamed QToolButton titled Add gives "QToolButton///Add"; as the second such sibling with
    // no key, its step is "QToolButton///Add/1".
    const QString name = QString::fromLatin1(widget->metaObject()->className()) + u'/' +
                         widget->objectName() + u'/' + title.value_or(QString()) + u'/' + role;
    const QString key = recordKeyOf(widget);
    // The key takes the place of the position, so a record keeps its path when records before it
    // come or go.
    if (!key.isEmpty())
        return name + QStringLiteral("/#") + key;
    int position = 0;
    if (parent) {
        for (const QObject *child : parent->children()) {
            if (child == widget)
                break;
            const auto *sibling = qobject_cast<const QWidget *>(child);
            // Only earlier siblings alike in every part of the name, and without a key, are
            // counted. Adding a keyed record therefore shifts no unkeyed position.
            if (sibling && sibling->metaObject() == widget->metaObject() &&
                sibling->objectName() == widget->objectName() && groupTitle(sibling) == title &&
                roleOf(sibling) == role && recordKeyOf(sibling).isEmpty())
                ++position;
        }
    }
    return name + u'/' + QString::number(position);
}

QString pathOf(const QWidget *widget, const QWidget *root)
{
    QStringList steps;
    // Steps run from just below root down to the widget; root itself adds none, so paths compare
    // across an old and a new root.
    for (const QWidget *up = widget; up && up != root; up = up->parentWidget())
        steps.prepend(step(up));
    return steps.join(u'|');
}

bool isOpen(const QWidget *widget)
{
    if (const auto *tree = qobject_cast<const ValueTreeGroup *>(widget))
        return tree->isExpanded();
    if (const auto *group = qobject_cast<const DisclosureGroup *>(widget))
        return group->isExpanded();
    return false;
}

void open(QWidget *widget)
{
    if (auto *tree = qobject_cast<ValueTreeGroup *>(widget))
        tree->setExpanded(true);
    else if (auto *group = qobject_cast<DisclosureGroup *>(widget))
        group->setExpanded(true);
}

} // namespace

void RebuildMemory::markRecord(QWidget *part, const QString &key)
{
    part->setProperty(recordKeyProperty, key);
}

RebuildMemory RebuildMemory::take(QWidget *root)
{
    RebuildMemory memory;
    if (!root)
        return memory;
    // findChildren reaches every depth; only collapsible groups that are open are kept.
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (groupTitle(widget) && isOpen(widget))
            memory.m_open.insert(pathOf(widget, root));
    // A control disabled for a task has lent its focus to an ancestor: it is where the user is.
    QWidget *focus = FocusKeeper::waitingFocus(root);
    if (!focus)
        focus = QApplication::focusWidget();
    if (focus && root->isAncestorOf(focus)) {
        memory.m_focus = pathOf(focus, root);
        // The nearest record part around the focus, and the records after it.
        for (QWidget *up = focus; up && up != root; up = up->parentWidget()) {
            // Climbs to the first widget, the focus itself included, that carries a record key.
            if (recordKeyOf(up).isEmpty() || !up->parentWidget())
                continue;
            QWidget *parent = up->parentWidget();
            memory.m_recordParent = pathOf(parent, root);
            bool after = false;
            // With records A, B, C and the focus in B, m_following becomes [C]. after turns true
            // only once B has passed, so B itself is left out.
            for (QObject *child : parent->children()) {
                auto *sibling = qobject_cast<QWidget *>(child);
                if (!sibling || recordKeyOf(sibling).isEmpty())
                    continue;
                if (after)
                    memory.m_following.append(recordKeyOf(sibling));
                after = after || sibling == up;
            }
            break;
        }
    }
    // The old parent is kept, so the geometry is reused only when the new root goes under the same
    // parent.
    memory.m_parent = root->parentWidget();
    memory.m_geometry = root->geometry();
    for (QWidget *up = root->parentWidget(); up; up = up->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(root))
            continue;
        // The offset is kept only if part of the root shows. In a 400-tall viewport, place 50 with
        // height 200 is kept; place -300 with height 200 ends at -100 and is dropped.
        const int place = RowAnchor::placeOf(root);
        if (root->isVisible() && place < area->viewport()->height() && place + root->height() > 0)
            memory.m_place = place;
        // Only the nearest scroll area whose content holds the root counts.
        break;
    }
    return memory;
}

void RebuildMemory::restore(QWidget *root) const
{
    if (!root)
        return;
    // Opening a group builds its content, which may hold further open groups.
    for (bool opened = !m_open.isEmpty(); opened;) {
        opened = false;
        for (QWidget *widget : root->findChildren<QWidget *>()) {
            if (groupTitle(widget) && !isOpen(widget) && m_open.contains(pathOf(widget, root))) {
                open(widget);
                opened = true;
            }
        }
    }
    // The focus returns after the groups are open, since the focused widget may lie inside one.
    restoreFocus(root);
    // In the old one's place until the layout runs, not over the page's top corner.
    if (m_parent && root->parentWidget() == m_parent)
        root->setGeometry(m_geometry);
    // Held only when the old root showed in its scroll area.
    if (m_place)
        RowAnchor::holdPart(root, *m_place, heldFocus());
}

void RebuildMemory::restoreFocus(QWidget *root) const
{
    if (!root || m_focus.isEmpty())
        return;
    bool found = false;
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (pathOf(widget, root) == m_focus) {
            // A match that is now disabled or cannot take focus still counts as found, so no
            // fallback moves the focus elsewhere.
            if (widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus)
                widget->setFocus(Qt::OtherFocusReason);
            found = true;
            break;
        }
    }
    // The record left: the nearest one that followed it in the same list takes the focus.
    for (qsizetype next = 0; !found && next < m_following.size(); ++next) {
        for (QWidget *widget : widgets) {
            // A record counts only under a parent with the old record's parent path, so a record
            // with the same key in another list is passed over.
            if (recordKeyOf(widget) != m_following.at(next) || !widget->parentWidget() ||
                pathOf(widget->parentWidget(), root) != m_recordParent)
                continue;
            if (QWidget *first = FocusKeeper::firstControl(widget)) {
                first->setFocus(Qt::OtherFocusReason);
                found = true;
            }
            // The first record with the key ends the search for that key even when it has no
            // control, and the next key is tried.
            break;
        }
    }
    // Nothing like it now: the new part's first control, never the window's next one.
    if (!found)
        if (QWidget *first = FocusKeeper::firstControl(root))
            first->setFocus(Qt::OtherFocusReason);
}
