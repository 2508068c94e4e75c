/*
 * Marks a push button as its window's default through a dynamic property, and strips the default
 * and auto-default flags from any unmarked push button that the style settles.
 */
#include "ui/DefaultAction.h"

#include <QPushButton>

namespace {
constexpr const char *markProperty = "oploDefaultAction";
} // namespace

void DefaultAction::mark(QPushButton *button, bool on)
{
    // `settle` reads this property, not the button's flags, to tell a marked button from an
    // ordinary one.
    button->setProperty(markProperty, on);
    button->setAutoDefault(on);
    button->setDefault(on);
}

bool DefaultAction::isMarked(const QPushButton *button)
{
    return button->property(markProperty).toBool();
}

void DefaultAction::settle(QWidget *widget)
{
    auto *button = qobject_cast<QPushButton *>(widget);
    if (!button || isMarked(button))
        return;
    button->setAutoDefault(false);
    button->setDefault(false);
}
