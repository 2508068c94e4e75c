#include "ui/ScrollPage.h"

#include "ui/BusySpinner.h"
#include "ui/LayoutFence.h"
#include "ui/ShellStyle.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QWidgetItem>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int belowLines = 4;

// A layout item of message lines that takes no room of its column (and so no spacing): it
// places its lines itself whenever the column is laid out.
class RoomlessItem : public QWidgetItem {
public:
    using QWidgetItem::QWidgetItem;

    bool isEmpty() const override { return true; }
    QSize sizeHint() const override { return {0, 0}; }
    QSize minimumSize() const override { return {0, 0}; }
    QSize maximumSize() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return false; }
    Qt::Orientations expandingDirections() const override { return {}; }
};

// Whether a widget of message lines shows anything: a container (a status, a fence) whose
// every line is hidden shows nothing. A busy sign counts only where `busyCounts`.
bool shows(const QWidget *widget, bool busyCounts)
{
    if (widget->isHidden() || (!busyCounts && qobject_cast<const BusySpinner *>(widget)))
        return false;
    bool hasLines = false;
    for (const QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        if (shows(child, busyCounts))
            return true;
        hasLines = true;
    }
    return !hasLines;
}

bool showsText(const QWidget *widget)
{
    return shows(widget, false);
}

bool showsSomething(const QWidget *widget)
{
    return shows(widget, true);
}

// Lines placed as an item of a column read as items of it: their own stack, and the one
// stack a container or fence around them holds, take the column's spacing.
void spaceAsColumn(QWidget *lines, int spacing)
{
    while (lines) {
        QWidget *inner = nullptr;
        if (auto *fence = dynamic_cast<LayoutFence *>(lines)) {
            inner = fence->content();
        } else if (auto *stack = qobject_cast<QBoxLayout *>(lines->layout());
                   stack && stack->direction() == QBoxLayout::TopToBottom) {
            if (stack->spacing() != spacing)
                stack->setSpacing(spacing);
            if (stack->count() == 1)
                inner = stack->itemAt(0)->widget();
        }
        lines = inner;
    }
}

// Lines under a header as an item of the column like any other, so the column's spacing sets
// them apart from the header and from what follows; while they show nothing they take no room
// and no spacing. The column's spacing is read at each pass, so a page that changes it (a
// compact form) keeps its lines at the new spacing.
class SpacedLinesItem : public QWidgetItem {
public:
    SpacedLinesItem(QWidget *lines, QBoxLayout *column, bool roomKept = false)
        : QWidgetItem(lines), m_column(column), m_roomKept(roomKept)
    {
    }

    bool isEmpty() const override
    {
        if (m_roomKept)
            return QWidgetItem::isEmpty();
        return !widget() || !showsSomething(widget());
    }

    void setGeometry(const QRect &rect) override
    {
        if (widget() && m_column)
            spaceAsColumn(widget(), std::max(0, m_column->spacing()));
        QWidgetItem::setGeometry(rect);
    }

private:
    QPointer<QBoxLayout> m_column;
    bool m_roomKept;
};

// A text that shows or hides inside the lines changes whether they take room in the column,
// and often nothing else the column would hear of (a status keeps a line's room while
// hidden; a fence tells its parent only of changed sizes): the column is laid out again at
// once whenever that changes. A busy sign alone, which comes and goes on every request, lays
// out nothing (the fence around a status is there for it).
class ShowingWatch : public QObject {
public:
    ShowingWatch(QWidget *lines, QBoxLayout *column)
        : QObject(lines), m_lines(lines), m_column(column), m_showing(showsText(lines))
    {
        watch(lines);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                watch(child);
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::ChildRemoved:
            check();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watch(QWidget *widget)
    {
        widget->installEventFilter(this);
        for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow())
                watch(child);
    }

    void check()
    {
        if (!m_lines || !m_column)
            return;
        const bool showing = showsText(m_lines);
        if (showing == m_showing)
            return;
        m_showing = showing;
        m_column->invalidate();
    }

    QPointer<QWidget> m_lines;
    QPointer<QBoxLayout> m_column;
    bool m_showing;
};

// The lines at the top of a column, in its top margin, which grows by what they outgrow.
class AtTopItem : public RoomlessItem {
public:
    AtTopItem(QWidget *lines, QBoxLayout *column)
        : RoomlessItem(lines), m_column(column), m_margin(column->contentsMargins().top())
    {
    }

    void setGeometry(const QRect &given) override
    {
        QWidget *lines = widget();
        if (!lines)
            return;
        const QMargins margins = m_column->contentsMargins();
        // First in the column, so it is given the top of the column's contents.
        const int top = given.top() - margins.top();
        const int height = lines->hasHeightForWidth() ? lines->heightForWidth(given.width())
                                                      : lines->sizeHint().height();
        lines->setGeometry(given.left(), top + topAbove, given.width(),
                           std::max(height, lines->minimumHeight()));
        const int wanted = lines->isHidden()
                               ? m_margin
                               : std::max(m_margin, topAbove + lines->height() + belowLines);
        if (wanted != margins.top())
            m_column->setContentsMargins(margins.left(), wanted, margins.right(),
                                         margins.bottom());
    }

private:
    static constexpr int topAbove = 6;
    QBoxLayout *m_column;
    int m_margin;
};

// Gives `lines` the page that `column` lays out as its parent, keeping it hidden or shown.
void adopt(QBoxLayout *column, QWidget *lines)
{
    QWidget *page = column->parentWidget();
    for (QLayout *up = column; !page && up; up = qobject_cast<QLayout *>(up->parent()))
        page = up->parentWidget();
    if (lines->parentWidget() != page) {
        const bool hidden = lines->isHidden();
        lines->setParent(page);
        lines->setVisible(!hidden);
    }
}

void placeSpaced(QBoxLayout *column, int at, QWidget *lines, bool roomKept = false)
{
    adopt(column, lines);
    spaceAsColumn(lines, std::max(0, column->spacing()));
    column->insertItem(at + 1, new SpacedLinesItem(lines, column, roomKept));
    if (!roomKept)
        new ShowingWatch(lines, column);
}

} // namespace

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
        constexpr int margin = 16;
        if (!target || !target->isVisible())
            return;
        // Every layout between the result and the page settles first: a row just added
        // moves what follows it several layouts up, each asking its parent in turn.
        for (int level = 0; level < 4; ++level)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!target || !area->widget())
            return;
        // A result taller than the page is shown from its top, not from its middle.
        const int top = target->mapTo(area->widget(), QPoint()).y();
        if (target->height() + 2 * margin > area->viewport()->height())
            area->verticalScrollBar()->setValue(top - margin);
        else
            area->ensureWidgetVisible(target, 0, margin);
    });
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

void spacedUnder(QBoxLayout *column, QWidget *header, QWidget *lines)
{
    placeSpaced(column, column->indexOf(header), lines);
}

void spacedUnder(QBoxLayout *column, QLayout *header, QWidget *lines)
{
    placeSpaced(column, column->indexOf(header), lines);
}

void spaced(QBoxLayout *column, QWidget *lines, bool roomKept)
{
    placeSpaced(column, column->count() - 1, lines, roomKept);
}

void atTop(QBoxLayout *column, QWidget *lines)
{
    adopt(column, lines);
    column->insertItem(0, new AtTopItem(lines, column));
}

QWidget *messageBox(QLabel *error, QWidget *busy, QLabel *notice, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("pageMessages"));
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    // Hidden lines take no room here: the box keeps one line's, the gap under the header.
    for (QWidget *line : {static_cast<QWidget *>(error), static_cast<QWidget *>(notice), busy}) {
        QSizePolicy policy = line->sizePolicy();
        policy.setRetainSizeWhenHidden(false);
        line->setSizePolicy(policy);
        lines->addWidget(line, 0, line == busy ? Qt::AlignLeading : Qt::Alignment());
    }
    box->setMinimumHeight(box->fontMetrics().lineSpacing());
    return box;
}

} // namespace ScrollPage
