#pragma once

#include <QPushButton>

// A flat push button that reads as a row of the sidebar: icon and text from the left edge, no
// bevel and no padding, and a soft rounded shade while it is pointed at, pressed, open or has
// the keyboard focus. A button given a layout of its own shows only the shade and sizes to
// that layout. Painted here rather than by a style sheet: one sheet brings the style-sheet
// style to start-up and routes every paint of the button through it.
class PlainButton : public QPushButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget *parent = nullptr);
    PlainButton(const QIcon &icon, const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    bool shaded() const;
};
