#pragma once

#include <QWidget>

class QHBoxLayout;
class QScrollArea;

// A record's tab bar: one row of tabs that scrolls sideways when the pane is narrower than the
// row, with `below` pixels of space under it. The scrolling part's height follows the row, and
// the bar's while it scrolls, so the bar sits right under the tabs and never covers one; a tab
// reached by Tab, or revealed, is brought into sight.
class TabStrip : public QWidget {
public:
    explicit TabStrip(int below, QWidget *parent = nullptr);

    // The row the tabs go in, before its trailing stretch; `tabParent()` is their parent.
    QHBoxLayout *row() const { return m_row; }
    QWidget *tabParent() const;
    QScrollArea *area() const { return m_area; }
    // Scrolls `tab` wholly into sight once the row is laid out.
    void reveal(QWidget *tab);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();

    QScrollArea *m_area;
    QHBoxLayout *m_row;
};
