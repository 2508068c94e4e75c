/*
 * Keeps the label's height per width in `m_heights`. `heightForWidth` compares the text, margin,
 * indent and wrap setting with those kept at its last call and empties the cache when any differ.
 * Font, style and contents-rect events empty it as well.
 */
#include "ui/WrappingLabel.h"

#include <QEvent>

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : PlainLabel(QString(), parent)
{
    setWordWrap(true);
    setSource(text);
}

WrappingLabel::Shape WrappingLabel::currentShape() const
{
    shape();
    return {shown(), margin(), indent(), wordWrap()};
}

int WrappingLabel::heightForWidth(int width) const
{
    Shape now = currentShape();
    if (now != m_keptShape) {
        m_keptShape = std::move(now);
        m_heights.clear();
    }
    return m_heights.get(width, [this](int w) { return PlainLabel::heightForWidth(w); });
}

void WrappingLabel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        m_heights.clear();
        break;
    default:
        break;
    }
    PlainLabel::changeEvent(event);
}
