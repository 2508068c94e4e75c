#pragma once

#include "core/JSONValue.h"

#include <QStringList>
#include <QWidget>

// Any JSON value, read-only, as an indented tree of labelled rows. Objects show their
// members sorted by key (hiding identifiers, timestamps and secrets); nested objects and
// non-empty arrays are collapsible groups, collapsed at first, built when opened. Nesting stops
// below depth 7. Long arrays and objects show a page of entries and a "Show More" button, so a
// reply of any size opens at once.
class ValueTreeView : public QWidget {
    Q_OBJECT
public:
    explicit ValueTreeView(const JSONValue &value, int depth = 0, QWidget *parent = nullptr);

    JSONValue value() const { return m_value; }
    int depth() const { return m_depth; }

    // Keys never shown, whatever their value.
    static const QStringList &hiddenKeys();
    // "event_start" -> "Event Start".
    static QString title(const QString &key);
    // The deepest level whose groups still get content.
    static constexpr int maxNestedDepth = 6;
    // Entries shown at first and added by each press of "Show More".
    static constexpr int pageSize = 50;

    // How many entries (array elements or visible members) are built so far, and in all.
    qsizetype shownCount() const { return m_shown; }
    qsizetype totalCount() const;
    // Builds the next page; false when everything is shown.
    bool showMore();

private:
    void addArrayElement(qsizetype index);
    void addMember(const QString &key, const JSONValue &member);
    void updateMoreButton();

    const JSONValue m_value;
    const int m_depth;
    class QVBoxLayout *m_layout;
    QStringList m_keys; // visible members of an object, in order
    qsizetype m_shown = 0;
    class QPushButton *m_more = nullptr;
};

// A collapsible group of a tree: a flat toggle with the title; its content is built when
// it is first opened.
class ValueTreeGroup : public QWidget {
    Q_OBJECT
public:
    ValueTreeGroup(const QString &title, const JSONValue &value, int depth,
                   QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The nested tree once opened, or null (collapsed, never opened, or past the depth limit).
    ValueTreeView *content() const { return m_content; }

private:
    const QString m_title;
    const JSONValue m_value;
    const int m_depth;
    bool m_expanded = false;
    class QToolButton *m_toggle;
    QWidget *m_body;
    ValueTreeView *m_content = nullptr;
};
