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
        m_kept.fill(Kept{});
    }
    for (const Kept &kept : m_kept) {
        if (kept.width == width)
            return kept.height;
    }
    Kept &slot = m_kept[m_nextKept];
    m_nextKept = (m_nextKept + 1) % m_kept.size();
    slot.height = QLabel::heightForWidth(width);
    slot.width = width;
    return slot.height;
}

void WrappingLabel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        m_kept.fill(Kept{});
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}
