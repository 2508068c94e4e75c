#include "ui/WrappingLabel.h"

#include "ui/PlainText.h"

#include <QEvent>

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setWordWrap(true);
    PlainText::set(this, text);
}

WrappingLabel::Shape WrappingLabel::shape() const
{
    return {text(), margin(), indent(), wordWrap()};
}

int WrappingLabel::heightForWidth(int width) const
{
    Shape now = shape();
    if (now != m_keptShape) {
        m_keptShape = std::move(now);
        m_heights.clear();
    }
    return m_heights.get(width, [this](int w) { return QLabel::heightForWidth(w); });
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
    QLabel::changeEvent(event);
}
