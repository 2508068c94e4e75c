#pragma once

#include "core/JSONValue.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// Edits one free-form JSON value in place: groups of named details, lists and plain values,
// nested down to five levels; deeper content is shown as text. Every edit writes the whole
// value back through `write`; `refresh` re-reads it. Rows are rebuilt only when the shape of
// the value changes, and a field being typed in is never overwritten by its own echo.
class StructuredValueEditor : public QWidget {
    Q_OBJECT
public:
    using Read = std::function<JSONValue()>;
    using Write = std::function<void(const JSONValue &)>;

    // One step into a value: a member name, or a list position when `index` >= 0.
    struct Step {
        QString key;
        int index = -1;
    };
    using Path = QList<Step>;

    static constexpr int maxDepth = 4;

    StructuredValueEditor(Read read, Write write, QWidget *parent = nullptr);

    void refresh();

    static JSONValue valueAt(const JSONValue &root, const Path &path);
    // Writes `value` at `path`; a member write into a non-group makes it a group, a list
    // position outside the list is ignored.
    static JSONValue withValueAt(const JSONValue &root, const Path &path, const JSONValue &value);
    static JSONValue withoutValueAt(const JSONValue &root, const Path &path);

private:
    struct Leaf {
        Path path;
        QPointer<QWidget> widget;
    };

    void rebuild();
    void buildEditor(const Path &path, int depth, QVBoxLayout *layout);
    QWidget *buildNode(const Path &path, int depth);
    void write(const Path &path, const JSONValue &value);
    void remove(const Path &path);
    void updateLeaf(const Leaf &leaf, const JSONValue &root);
    static QWidget *firstFocusable(QWidget *widget);

    Read m_read;
    Write m_write;
    QString m_shape;
    QWidget *m_body = nullptr;
    QList<Leaf> m_leaves;
    QMap<QString, QString> m_newKeys; // typed detail names by group path, kept over rebuilds
    QPointer<QWidget> m_typing;
    QHash<QString, QPointer<QWidget>> m_nodes; // each entry's widget by path
    std::optional<Path> m_pendingFocus;        // the entry an "Add" just made
};
