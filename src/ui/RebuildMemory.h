#pragma once

#include <QPointer>
#include <QSet>
#include <QString>

class QScrollArea;
class QWidget;

// Where the user is in a part of a screen that a reply builds anew: the tree and disclosure
// groups they opened, the widget holding the focus and the page's scroll position. Taken from
// the old part before it goes and given to the new one, so a reply that keeps a record keeps
// its groups open and the focus in place. Widgets are found again by their place in the tree
// (class, object name and position among like siblings; groups by title).
class RebuildMemory {
public:
    static RebuildMemory take(QWidget *root);
    // Opens the same groups under `root`, gives the focus to the widget in the same place and
    // puts the scroll position back.
    void restore(QWidget *root) const;

private:
    QSet<QString> m_open;
    QString m_focus;
    QPointer<QScrollArea> m_area;
    int m_scroll = 0;
};
