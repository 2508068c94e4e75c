#pragma once

#include "core/JSONValue.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QWidget>

// JSON written with single quotes, for compact fixtures.
inline JSONValue json(const char *text)
{
    QByteArray bytes(text);
    bytes.replace('\'', '"');
    return JSONValue::decode(bytes);
}

template <typename T = QAbstractButton> T *named(QWidget &root, const QString &name)
{
    return root.findChild<T *>(name);
}

// The visible buttons under `root` with this text.
inline QList<QAbstractButton *> buttonsLabelled(QWidget *root, const QString &text)
{
    QList<QAbstractButton *> out;
    for (auto *button : root->findChildren<QAbstractButton *>())
        if (button->text() == text && button->isVisibleTo(root))
            out << button;
    return out;
}
