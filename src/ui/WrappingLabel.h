#pragma once

#include "ui/PerWidth.h"
#include "ui/PlainLabel.h"

// A plain-text label that wraps (a long word breaks anywhere). Layouts ask a wrapping label's
// height at the same few widths again and again while they settle, and each asking lays the
// text out anew; this one keeps its answers until its text or its look changes.
class WrappingLabel : public PlainLabel {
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
    Shape currentShape() const;

    mutable Shape m_keptShape;
    mutable PerWidth<int> m_heights;
};
