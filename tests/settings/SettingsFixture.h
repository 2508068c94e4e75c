/*
 * Test helpers for the settings suites: decoding JSON text literals into JSONValue, and finding a
 * visible button by its exact text.
 */
#pragma once

#include "../workflow/SignedInStore.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>

inline JSONValue json(const char *text)
{
    return JSONValue::decode(QByteArray(text));
}

// The visible button of `root` with exactly this text.
inline QAbstractButton *buttonNamed(QWidget *root, const QString &text)
{
    // Returns the first match in findChildren order, or null when no visible button has the text.
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->text() == text && button->isVisibleTo(root))
            return button;
    return nullptr;
}
