#pragma once

#include <QLayout>
#include <QList>

#include <optional>

// A row that wraps: items in order at their preferred widths, going on to the next line when
// the width runs out (a row of buttons, a sheet's line of fields and actions). An item added
// with a stretch takes the room its line has left and gives way down to its minimum before
// anything wraps; `addStretch` is the row's flexible space: what follows it on a line sits at
// the trailing edge. Height follows width.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget *parent = nullptr);
    ~WrapLayout() override;

    void addWidget(QWidget *widget, int stretch = 0);
    void addStretch();

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

private:
    struct Entry {
        QLayoutItem *item = nullptr;
        int stretch = 0;
        bool flexibleSpace = false;
    };
    int arrange(const QRect &rect, bool apply) const;

    QList<Entry> m_items;
    // Heights for the last few widths asked, kept until the layout is invalidated (a child's
    // size changing invalidates it): a screen of many rows asks each row again for every
    // width it tries, and most rows never change.
    struct CachedHeight {
        int width = -1;
        int height = 0;
    };
    mutable CachedHeight m_heights[4];
    mutable int m_nextHeight = 0;
    mutable std::optional<QSize> m_sizeHint;
    mutable std::optional<QSize> m_minimumSize;
};
