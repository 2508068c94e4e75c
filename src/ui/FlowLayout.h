#pragma once

#include <QLayout>
#include <QList>

// Lays items out in as many equal columns as fit, each at least `minimumColumnWidth` wide,
// filling row by row (toggle lists of modules, members, options). Height follows width.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr, int minimumColumnWidth = 180);
    ~FlowLayout() override;

    int minimumColumnWidth() const { return m_minimumColumnWidth; }
    void setMinimumColumnWidth(int width);
    // Columns used at a given width.
    int columnsFor(int width) const;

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

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_minimumColumnWidth;
};
