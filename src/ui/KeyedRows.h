#pragma once

#include "ui/FocusKeeper.h"

#include <QHash>
#include <QLayout>
#include <QSet>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>

class QBoxLayout;
class QScrollArea;

// Holds a row of a list at its place in its scroll area's viewport while rows come or go above
// it (or grow and shrink there): a layout that moves it is answered by scrolling by as much.
// Where the user or the program scrolls to is the place held from then on. The row held is the
// one the user is in, else the one the user was last in (the focus may have gone to a button,
// or the window may have lost it), as long as it is in sight, else the first row in sight; it
// is held until the rows change again, or the row goes. Scrolled out of sight, a held row gives
// way to the first row in sight.
//
// It is the one keeper of a page's place through a reply: a part of the page built anew
// (RebuildMemory) is held the same way for the pass that lays it out, never by putting a
// scroll value back, so nothing undoes what a held row scrolled. One widget is held per area.
//
//   event \ held            | a row                          | a rebuilt part
//   ------------------------+--------------------------------+------------------------------
//   laid out, moved         | scrolls by as much             | scrolls by as much
//   range cut under value   | brought in range as its own    | brought in range as its own
//   a scroll not its own    | the new place                  | the new place
//   ... leaving it unseen   | the first row in sight instead | let go
//   another comes to hold   | the user's before any other, then a row before a part; among
//                           | alike the newer, unless it holds the other (the inner stays)
//   the widget goes         | let go                         | let go
//   the rows change again   | held anew (KeyedRows)          | -
//   the layout pass ends    | -                              | let go
//
// Nothing is held on a page at its top (what is put ahead shows) nor for a widget out of sight
// (holding it would move what is in view by all that changes between them).
class RowAnchor : public QObject {
public:
    RowAnchor();
    ~RowAnchor() override;
    // The row of `rows` that holds the focus, if any: the application's focus, or where the
    // focus of the rows' window stands while that window is not active.
    static QWidget *focusedRow(const QList<QWidget *> &rows);
    // Where `row` is in its scroll area's viewport now.
    static int placeOf(QWidget *row);
    // The rows of `rows` (laid out top to bottom) that may be held while they change, each with
    // its place, best first: the focused row and the one the user was last in, each while it
    // is in sight, then the first row in sight of a page scrolled down. Taken before the rows
    // change; the first that stays is held.
    struct Candidate {
        QPointer<QWidget> row;
        int place = 0;
        bool users = false; // the row the user is or was in, not merely in sight
    };
    QList<Candidate> candidates(QWidget *focused, const QList<QWidget *> &rows);
    // Holds `row` at `place` (placeOf, taken before the rows changed). One row is held per
    // scroll area: the user's before one in sight, and of two rows one inside the other, the
    // inner one (a list of lists holds the row, not the list holding it).
    void hold(QWidget *row, int place, bool users);
    // Holds a part of the page built anew at the place its old one had (in sight, taken
    // before), until the pass that lays it out has run; nothing on a page at its top. The
    // anchor goes with the part.
    static void holdPart(QWidget *part, int place, bool users);
    void release();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keep();
    int now() const;
    // Whether any of `row` shows in its scroll area's viewport.
    static bool inSight(QWidget *row);
    // The first of `rows` (top to bottom) in sight, if any.
    static QWidget *firstInSight(const QList<QWidget *> &rows);
    // Holds the first row of the held row's list in sight instead of it.
    void holdFirstInSight();

    QPointer<QWidget> m_row;
    QPointer<QScrollArea> m_area;
    QPointer<QObject> m_claimed; // the area whose holder this anchor is
    QList<QPointer<QWidget>> m_watched;
    QList<QMetaObject::Connection> m_connections;
    // The list the rows lie in, and the widget of a row in it the focus last went to.
    QPointer<QWidget> m_list;
    QPointer<QWidget> m_lastIn;
    int m_place = 0;
    bool m_users = false;
    bool m_scrolling = false;
    bool m_part = false; // a rebuilt part, not a row of a list
};

namespace KeyedRowsFocus {
// `list` holds the focus for a row that went: it gets the focus with the ring around it, and
// Tab goes on from where that row stood, to the first control of `after` (the row now in its
// place; past the list when none) and Shift+Tab to the control before it.
void holdFor(QWidget *list, QWidget *before, QWidget *after);
} // namespace KeyedRowsFocus

namespace KeyedRowsPlacement {
// Makes `layout` hold `wanted` in that order with the fewest moves: a widget already in place
// stays put (Qt lays out every item after a moved one), new ones are inserted where they go,
// and items of widgets not wanted are taken out.
void arrange(QBoxLayout *layout, const QList<QWidget *> &wanted);
} // namespace KeyedRowsPlacement

// The rows of a list kept by key, so a reply touches only the rows it changed: the row of every
// key still listed is reused (and the widget the user is in survives), rows are made for new
// keys, the others are retired through `FocusKeeper::retire` (hidden, deleted later). A focus
// a retired row holds goes to the list itself (the nearest ancestor that keeps it), never to
// another row, so the next keys change nothing; `Update::focusWent` tells the screen to say
// the row went. A key listed twice is told apart by its occurrence. The row the user is in keeps
// its place on screen while rows come or go above it (RowAnchor).
template <typename Row> class KeyedRows {
public:
    struct Update {
        QList<Row *> added;
        bool reordered = false;
        qsizetype waiting = 0;  // new items whose rows `mayMake` put off
        bool focusWent = false; // a row that went held the focus
    };

    // `keyOf(item)` names an item's record; `make(item)` builds a row for a new one and
    // `show(row, item)` puts the item on its row (new or kept). New rows are shown at once, so
    // they can take the focus; when `reordered` is set the caller places the rows anew.
    template <typename Items, typename KeyOf, typename Make, typename Show>
    Update update(const Items &items, KeyOf keyOf, Make make, Show show)
    {
        return update(items, keyOf, make, show, [] { return true; });
    }

    // The same, a row made for a new item only while `mayMake()` says so (a screen building
    // its rows a share per pass, LaterFrames::Share): the items it puts off are left out of
    // the rows for now and counted in `waiting`; every row already made is kept and shown.
    template <typename Items, typename KeyOf, typename Make, typename Show, typename MayMake>
    Update update(const Items &items, KeyOf keyOf, Make make, Show show, MayMake mayMake)
    {
        Update result;
        QList<QWidget *> rows(m_order.cbegin(), m_order.cend());
        QPointer<QWidget> focused = RowAnchor::focusedRow(rows);
        if (!m_anchor)
            m_anchor = std::make_shared<RowAnchor>();
        const auto anchors = m_anchor->candidates(focused, rows);
        QHash<QString, Row *> previous = std::exchange(m_rows, {});
        QList<Row *> order;
        QHash<QString, int> seen;
        for (const auto &item : items) {
            const QString base = keyOf(item);
            const QString key = base + QLatin1Char('#') + QString::number(seen[base]++);
            Row *row = previous.take(key);
            if (!row) {
                if (!mayMake()) {
                    ++result.waiting;
                    continue;
                }
                row = make(item);
                result.added.append(row);
            }
            show(row, item);
            m_rows.insert(key, row);
            order.append(row);
        }
        // Held before rows go or come: a row shown lays its ancestors out at once. The place
        // was taken before any row was shown, hidden or changed.
        const QSet<Row *> staying(order.cbegin(), order.cend());
        QWidget *anchored = nullptr;
        for (const RowAnchor::Candidate &candidate : std::as_const(anchors)) {
            if (candidate.row && staying.contains(static_cast<Row *>(candidate.row.data()))) {
                // Lets go of a row outside a scroll area.
                m_anchor->hold(candidate.row, candidate.place, candidate.users);
                anchored = candidate.row;
                break;
            }
        }
        if (!anchored)
            m_anchor->release();
        const bool focusStays = focused && staying.contains(static_cast<Row *>(focused.data()));
        result.focusWent = focused && !focusStays;
        if (result.focusWent && focused->parentWidget() && focused->parentWidget()->isEnabled()) {
            // The row listed next after the one that went now stands in its place.
            const qsizetype at = m_order.indexOf(static_cast<Row *>(focused.data()));
            Row *after = nullptr;
            for (qsizetype i = at + 1; i > 0 && i < m_order.size() && !after; ++i)
                if (order.contains(m_order.at(i)))
                    after = m_order.at(i);
            const qsizetype afterAt = after ? order.indexOf(after) : order.size();
            Row *before = afterAt > 0 ? order.at(afterAt - 1) : nullptr;
            KeyedRowsFocus::holdFor(focused->parentWidget(), before, after);
        }
        for (Row *gone : std::as_const(previous))
            FocusKeeper::retire(gone);
        // Not QList's ==, which hands memcmp a null pointer for an empty list.
        result.reordered = !std::ranges::equal(order, m_order);
        m_order = std::move(order);
        // Each show lays the parent out at once when its layout is out of date, which the
        // show before made it: the rows are shown with it on hold, and laid out once after.
        QLayout *held = nullptr;
        if (!result.added.isEmpty() && result.added.first()->parentWidget())
            held = result.added.first()->parentWidget()->layout();
        const bool enabled = held && held->isEnabled();
        if (enabled)
            held->setEnabled(false);
        for (Row *row : std::as_const(result.added))
            if (!row->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
                // Out of its parent's sight until the layout places it: shown at a new
                // widget's default spot, a frame painted before the layout runs draws it over
                // the first row. Moved, not shrunk, so its content is not laid out twice.
                row->move(-row->width(), -row->height());
                row->show();
            }
        if (enabled) {
            held->setEnabled(true);
            held->invalidate();
        }
        return result;
    }

    // Puts the rows into `layout` (which holds them alone) in their order; after an update
    // that added rows or reordered them.
    void placeIn(QLayout *layout, Qt::Alignment alignment = {}) const
    {
        while (QLayoutItem *item = layout->takeAt(0))
            delete item;
        for (Row *row : m_order) {
            layout->addWidget(row);
            if (alignment)
                layout->setAlignment(row, alignment);
        }
    }

    // Holds the row the user is in (else the first in sight) where it stands now: called first
    // on a reply, before anything else on the page changes, since a part shown or hidden lays
    // the page out at once and would move the rows before `update` takes their places.
    void holdPlace()
    {
        const QList<QWidget *> rows(m_order.cbegin(), m_order.cend());
        if (!m_anchor)
            m_anchor = std::make_shared<RowAnchor>();
        const auto anchors = m_anchor->candidates(RowAnchor::focusedRow(rows), rows);
        if (!anchors.isEmpty() && anchors.first().row)
            m_anchor->hold(anchors.first().row, anchors.first().place, anchors.first().users);
    }

    const QList<Row *> &order() const { return m_order; }
    bool isEmpty() const { return m_order.isEmpty(); }
    void clear()
    {
        m_rows.clear();
        m_order.clear();
        if (m_anchor)
            m_anchor->release();
    }

private:
    QHash<QString, Row *> m_rows;
    QList<Row *> m_order;
    std::shared_ptr<RowAnchor> m_anchor;
};
