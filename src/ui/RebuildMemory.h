#pragma once

#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Where the user is in a part of a screen that a reply builds anew: the tree and disclosure
// groups they opened, the widget holding the focus and where the part stood in the page's
// view. Taken from the old part before it goes and given to the new one, so a reply that keeps
// a record keeps its groups open, the focus in place and the part where it stood (held through
// RowAnchor, the page's one keeper of its place, never by putting a scroll value back). Widgets are
// found again by their place in the tree: a part that shows a record is marked with the record's
// key (`markRecord`), so the focus returns to the same control of the same record wherever the
// reply put it; a button is told from its siblings by its object name, else its text; anything else
// by its class, object name and position among like siblings (groups by title). When the focused
// record left, the focus goes to the nearest record that followed it.
class RebuildMemory {
public:
    // Marks `part` as showing the record `key` ("expense:12"); unique among its siblings.
    static void markRecord(QWidget *part, const QString &key);

    static RebuildMemory take(QWidget *root);
    // Opens the same groups under `root`, gives the focus to the widget in the same place and
    // holds `root` where the old part stood while it is laid out (it stands in the old one's
    // geometry until then).
    void restore(QWidget *root) const;
    // Whether the focus was under the part taken; `restoreFocus` gives it back alone.
    bool heldFocus() const { return !m_focus.isEmpty(); }
    void restoreFocus(QWidget *root) const;

private:
    QSet<QString> m_open;
    QString m_focus;
    // Where the focused record's part was: the path of its parent and the keys that followed it.
    QString m_recordParent;
    QStringList m_following;
    QPointer<QWidget> m_parent;
    QRect m_geometry;
    // Where the old part stood in its page's view, when any of it was in sight.
    std::optional<int> m_place;
};
