#pragma once

#include <QPointer>
#include <QSizePolicy>
#include <QWidget>

#include <optional>

// Holds one widget and tells its own parent's layout of a change inside only when the change
// alters what the fence asked of that layout (its size hints, or its height at a width it was
// asked). Qt lays out every ancestor again after any change within a widget (each layout it
// activates asks its parent again, sizes changed or not; each show or hide does too), so on a
// screen of many rows one new text, or a busy sign shown for a moment, would lay out every
// row. A fence around each row, and around what shows and hides, keeps the work to the row.
class LayoutFence : public QWidget {
public:
    explicit LayoutFence(QWidget *parent = nullptr);

    // `content` becomes the fence's only child, filling it; the fence takes its size policy.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Whether anything the fence has told its parent differs from what the content says now.
    bool toldDiffers() const;
    void forget();

    QPointer<QWidget> m_content;
    // What the parent's layout was told, kept until the content says something else.
    mutable std::optional<QSize> m_hint;
    mutable std::optional<QSize> m_minimum;
    mutable std::optional<bool> m_heightForWidth;
    struct Height {
        int width = -1;
        int height = 0;
    };
    mutable Height m_heights[4];
    mutable int m_nextHeight = 0;
};
