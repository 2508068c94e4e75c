#pragma once

#include "ui/PerWidth.h"

#include <QLabel>

// A plain-text label that wraps at word boundaries. Layouts ask a wrapping label's height at
// the same few widths again and again while they settle, and each asking lays the text out
// anew; this one keeps its answers until its text or its look changes.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString &text = {}, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    // What a kept height depends on besides the width (font, style and contents margins
    // announce their changes as events).
    struct Shape {
        QString text;
        int margin = 0;
        int indent = -1;
        bool wordWrap = true;
        bool operator==(const Shape &) const = default;
    };
    Shape shape() const;

    mutable Shape m_keptShape;
    mutable PerWidth<int> m_heights;
};
