#include "ui/FocusKeeper.h"

#include <QPointer>
#include <QWidget>

namespace {

// Where the focus was when `widget` was disabled, and who holds it meanwhile. A child of the
// disabled widget, so it goes with it.
class FocusReturn : public QObject {
public:
    FocusReturn(QWidget *owner, QWidget *target, QWidget *holder)
        : QObject(owner), target(target), holder(holder)
    {
        setObjectName(QStringLiteral("focusReturn"));
    }

    static FocusReturn *of(QWidget *widget)
    {
        return widget->findChild<FocusReturn *>(QStringLiteral("focusReturn"),
                                                Qt::FindDirectChildrenOnly);
    }

    QPointer<QWidget> target;
    QPointer<QWidget> holder;
};

// The control `setEntry` named for its container.
class FocusEntry : public QObject {
public:
    FocusEntry(QWidget *container, QWidget *control) : QObject(container), control(control)
    {
        setObjectName(QStringLiteral("focusEntry"));
    }

    QPointer<QWidget> control;
};

bool takesTab(const QWidget *widget, const QWidget *container)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
           widget->isVisibleTo(container);
}

bool holdsFocus(QWidget *widget)
{
    QWidget *focus = widget->window()->focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// Containers that pass a focus they are given on to a child or along the chain (a group box
// to its first control, a tab widget to its tab bar, a scroll area scrolling to it): the focus
// would not stay there.
bool passesFocusOn(const QWidget *widget)
{
    return widget->focusProxy() || widget->inherits("QGroupBox") ||
           widget->inherits("QAbstractScrollArea") || widget->inherits("QTabWidget");
}

// The nearest ancestor that stays enabled and keeps a focus it is given, inside the window.
QWidget *holderFor(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (up->isEnabled() && !passesFocusOn(up))
            return up;
        if (up->isWindow())
            break;
    }
    return nullptr;
}

void disable(QWidget *widget)
{
    // Disabled for its own task even while its container is disabled for another, so the
    // container's end does not enable it early.
    if (widget->testAttribute(Qt::WA_ForceDisabled))
        return;
    QWidget *focus = widget->window()->focusWidget();
    delete FocusReturn::of(widget);
    if (holdsFocus(widget)) {
        QWidget *holder = holderFor(widget);
        new FocusReturn(widget, focus, holder);
        // Given before the disabling, so Qt has no focus of ours to move along the chain.
        if (holder)
            holder->setFocus(Qt::OtherFocusReason);
    }
    widget->setEnabled(false);
}

void enable(QWidget *widget)
{
    widget->setEnabled(true);
    FocusReturn *back = FocusReturn::of(widget);
    if (!back || !widget->isEnabled())
        return;
    const QPointer<QWidget> target = back->target;
    const QPointer<QWidget> holder = back->holder;
    delete back;
    if (!target || !target->isEnabled() || target->window() != widget->window())
        return;
    // The user moved on while the task ran: leave the focus where they put it.
    if (widget->window()->focusWidget() != holder.data())
        return;
    target->setFocus(Qt::OtherFocusReason);
}

} // namespace

QWidget *FocusKeeper::firstControl(QWidget *container)
{
    if (auto *entry = container->findChild<FocusEntry *>(QStringLiteral("focusEntry"),
                                                         Qt::FindDirectChildrenOnly);
        entry && entry->control && container->isAncestorOf(entry->control) &&
        takesTab(entry->control, container))
        return entry->control;
    for (QWidget *next = container->nextInFocusChain(); next && next != container;
         next = next->nextInFocusChain()) {
        if (!container->isAncestorOf(next))
            continue;
        if (takesTab(next, container))
            return next;
    }
    return nullptr;
}

QWidget *FocusKeeper::waitingFocus(QWidget *root)
{
    if (!root)
        return nullptr;
    QWidget *focus = root->window()->focusWidget();
    if (!focus)
        return nullptr;
    for (auto *back : root->findChildren<FocusReturn *>(QStringLiteral("focusReturn")))
        if (back->holder == focus && back->target && root->isAncestorOf(back->target))
            return back->target;
    return nullptr;
}

void FocusKeeper::retire(QWidget *widget, QWidget *successor)
{
    if (!widget)
        return;
    if (holdsFocus(widget)) {
        QWidget *target = successor ? firstControl(successor) : nullptr;
        if (!target)
            target = holderFor(widget);
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    }
    widget->hide();
    widget->deleteLater();
}

void FocusKeeper::giveFocus(QWidget *widget)
{
    if (!widget)
        return;
    if (widget->isEnabled()) {
        widget->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget *holder = holderFor(widget);
    delete FocusReturn::of(widget);
    new FocusReturn(widget, widget, holder);
    if (holder)
        holder->setFocus(Qt::OtherFocusReason);
}

void FocusKeeper::setEnabled(QWidget *widget, bool enabled)
{
    if (!widget)
        return;
    if (enabled)
        enable(widget);
    else
        disable(widget);
}

void FocusKeeper::setEntry(QWidget *container, QWidget *control)
{
    delete container->findChild<FocusEntry *>(QStringLiteral("focusEntry"),
                                              Qt::FindDirectChildrenOnly);
    if (control)
        new FocusEntry(container, control);
}
