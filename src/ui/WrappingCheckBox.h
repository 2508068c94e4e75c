#pragma once

#include "ui/PerWidth.h"

#include <QCheckBox>

class QTextLayout;

// A check box whose title is the server's words (a draft line, a section's name): the title
// wraps under its first line instead of being cut, shown as written (one line, "&" as it is,
// capped to `PlainText::maxTip`; a longer title shows whole in its tooltip). The title sits
// beside the box on the side the layout direction reads from, and only the box and the title
// take a click, as a plain check box's do.
class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WrappingCheckBox(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // The title as given.
    QString title() const { return m_title; }

    // Without a title (a switch whose label stands elsewhere) it is a plain check box.
    bool hasHeightForWidth() const override { return !m_shown.isEmpty(); }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void changeEvent(QEvent *event) override;

private:
    int textLeft() const;
    QSize indicatorSize() const;
    // The title laid out `width` wide (the text's own width): its widest line and its height.
    QSize textSize(int width) const;
    void layOut(QTextLayout &layout, int width) const;
    // Where the box and the title are painted.
    QRect boxRect() const;
    QRect titleRect() const;

    QString m_title;
    QString m_shown;
    mutable PerWidth<QSize> m_sizes;
};
