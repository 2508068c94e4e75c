#include "ui/ScrollPage.h"

#include "ui/ShellStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ScrollPage {

QWidget *install(QWidget *owner)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(owner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Not a stop of its own for Tab: the page's controls are, and it scrolls to them.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    scroll->setWidget(page);
    return page;
}

QVBoxLayout *installColumn(QWidget *owner, int maxWidth, int margin, int spacing)
{
    QWidget *page = install(owner);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(page);
    column->setMaximumWidth(maxWidth);
    // Any width beyond the column's stays empty on the right.
    row->addWidget(column, 1);
    row->addStretch(0);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

void reveal(QWidget *widget)
{
    QScrollArea *area = nullptr;
    for (QWidget *up = widget ? widget->parentWidget() : nullptr; up && !area;
         up = up->parentWidget())
        area = qobject_cast<QScrollArea *>(up);
    if (!area)
        return;
    // After the layout has made room for what just appeared.
    QTimer::singleShot(0, area, [area, target = QPointer<QWidget>(widget)] {
        if (target && target->isVisible())
            area->ensureWidgetVisible(target, 0, 16);
    });
}

QVBoxLayout *messageLines(QLabel *error, QWidget *busy, QLabel *notice)
{
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    ShellStyle::keepRoom(error);
    lines->addWidget(error);
    auto *row = new QHBoxLayout;
    ShellStyle::keepRoom(busy);
    row->addWidget(busy);
    ShellStyle::keepRoom(notice);
    row->addWidget(notice, 1);
    lines->addLayout(row);
    return lines;
}

QWidget *messageStrip(const QList<QWidget *> &rows, QWidget *parent, int spacing)
{
    auto *strip = new QWidget(parent);
    auto *layout = new QVBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    int room = 0;
    for (QWidget *row : rows) {
        layout->addWidget(row);
        room = std::max(room, row->sizeHint().height());
    }
    layout->addStretch(1);
    strip->setMinimumHeight(room);
    return strip;
}

} // namespace ScrollPage
