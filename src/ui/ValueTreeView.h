#pragma once

#include "core/JSONValue.h"

#include <QStringList>
#include <QWidget>

// Any JSON value, read-only, as an indented tree of labelled rows. Objects show their
// members sorted by key (hiding identifiers, timestamps and secrets); nested objects and
// non-empty arrays are collapsible groups, collapsed at first. Nesting stops below depth 7.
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

private:
    const JSONValue m_value;
    const int m_depth;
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
