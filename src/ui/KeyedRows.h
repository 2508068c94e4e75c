#pragma once

#include "ui/FocusKeeper.h"

#include <QHash>
#include <QLayout>
#include <QSet>
#include <QList>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <utility>

// The rows of a list kept by key, so a reply touches only the rows it changed: the row of every
// key still listed is reused (and the widget the user is in survives), rows are made for new
// keys, the others are retired through `FocusKeeper::retire` (hidden, deleted later; a
// focus they hold goes to the nearest kept row). A key listed twice is told apart by its
// occurrence.
template <typename Row> class KeyedRows {
public:
    struct Update {
        QList<Row *> added;
        bool reordered = false;
    };

    // `keyOf(item)` names an item's record; `make(item)` builds a row for a new one and
    // `show(row, item)` puts the item on its row (new or kept). New rows are shown at once, so
    // they can take the focus; when `reordered` is set the caller places the rows anew.
    template <typename Items, typename KeyOf, typename Make, typename Show>
    Update update(const Items &items, KeyOf keyOf, Make make, Show show)
    {
        Update result;
        QHash<QString, Row *> previous = std::exchange(m_rows, {});
        QList<Row *> order;
        QHash<QString, int> seen;
        for (const auto &item : items) {
            const QString base = keyOf(item);
            const QString key = base + QLatin1Char('#') + QString::number(seen[base]++);
            Row *row = previous.take(key);
            if (!row) {
                row = make(item);
                result.added.append(row);
            }
            show(row, item);
            m_rows.insert(key, row);
            order.append(row);
        }
        if (!previous.isEmpty()) {
            // A row that goes hands a focus it holds to the nearest kept row after it (before
            // it, when it was the last), never along the window's chain.
            const QSet<Row *> kept(order.cbegin(), order.cend());
            for (qsizetype i = 0; i < m_order.size(); ++i) {
                Row *gone = m_order.at(i);
                if (kept.contains(gone))
                    continue;
                Row *successor = nullptr;
                for (qsizetype j = i + 1; j < m_order.size() && !successor; ++j)
                    if (kept.contains(m_order.at(j)))
                        successor = m_order.at(j);
                for (qsizetype j = i - 1; j >= 0 && !successor; --j)
                    if (kept.contains(m_order.at(j)))
                        successor = m_order.at(j);
                FocusKeeper::retire(gone, successor);
            }
        }
        // Not QList's ==, which hands memcmp a null pointer for an empty list.
        result.reordered = !std::ranges::equal(order, m_order);
        m_order = std::move(order);
        for (Row *row : std::as_const(result.added))
            if (!row->testAttribute(Qt::WA_WState_ExplicitShowHide))
                row->show();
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

    const QList<Row *> &order() const { return m_order; }
    bool isEmpty() const { return m_order.isEmpty(); }
    void clear()
    {
        m_rows.clear();
        m_order.clear();
    }

private:
    QHash<QString, Row *> m_rows;
    QList<Row *> m_order;
};
