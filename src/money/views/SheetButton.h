#pragma once

#include <QPushButton>

// A button of the money screens. None is a window's default: a Return typed in a field of a
// sheet sends nothing, and a button acts only when it is itself clicked or pressed (Space, or
// Return while it has the focus). The prominent style is a look, not a default.
inline QPushButton *sheetButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}
