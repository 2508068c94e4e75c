#include "ui/LayoutFence.h"

#include <QEvent>
#include <QLayoutItem>

#include <iterator>

LayoutFence::LayoutFence(QWidget *parent) : QWidget(parent) {}

void LayoutFence::setContent(QWidget *content)
{
    m_content = content;
    if (!content)
        return;
    if (content->parentWidget() != this) {
        const bool hidden = content->isHidden() &&
                            content->testAttribute(Qt::WA_WState_ExplicitShowHide);
        content->setParent(this);
        if (!hidden)
            content->show();
    }
    setSizePolicy(content->sizePolicy());
    content->setGeometry(rect());
    forget();
    updateGeometry();
}

// Through a layout item, as the parent's layout would ask the content itself: its policy,
// its minimum and maximum, and whether it keeps its room while hidden, all count.
QSize LayoutFence::sizeHint() const
{
    if (!m_content)
        return QWidget::sizeHint();
    if (!m_hint)
        m_hint = QWidgetItem(m_content).sizeHint();
    return *m_hint;
}

QSize LayoutFence::minimumSizeHint() const
{
    if (!m_content)
        return QWidget::minimumSizeHint();
    if (!m_minimum)
        m_minimum = QWidgetItem(m_content).minimumSize();
    return *m_minimum;
}

bool LayoutFence::hasHeightForWidth() const
{
    if (!m_content)
        return QWidget::hasHeightForWidth();
    if (!m_heightForWidth)
        m_heightForWidth = QWidgetItem(m_content).hasHeightForWidth();
    return *m_heightForWidth;
}

int LayoutFence::heightForWidth(int width) const
{
    if (!m_content)
        return QWidget::heightForWidth(width);
    for (const Height &known : m_heights)
        if (known.width == width)
            return known.height;
    const int height = QWidgetItem(m_content).heightForWidth(width);
    m_heights[m_nextHeight] = {width, height};
    m_nextHeight = (m_nextHeight + 1) % int(std::size(m_heights));
    return height;
}

bool LayoutFence::toldDiffers() const
{
    const QWidgetItem item(m_content);
    if ((m_hint && *m_hint != item.sizeHint()) || (m_minimum && *m_minimum != item.minimumSize()) ||
        (m_heightForWidth && *m_heightForWidth != item.hasHeightForWidth()))
        return true;
    for (const Height &known : m_heights)
        if (known.width >= 0 && known.height != item.heightForWidth(known.width))
            return true;
    return false;
}

void LayoutFence::forget()
{
    m_hint.reset();
    m_minimum.reset();
    m_heightForWidth.reset();
    for (Height &known : m_heights)
        known = {};
}

bool LayoutFence::event(QEvent *event)
{
    // The content has laid itself out again (or shown, hidden, changed its policy), and asks
    // the fence, which has no layout of its own, to do the same.
    if (event->type() == QEvent::LayoutRequest && m_content) {
        if (sizePolicy() != m_content->sizePolicy())
            setSizePolicy(m_content->sizePolicy()); // asks the parent itself
        if (toldDiffers()) {
            forget();
            updateGeometry();
        }
        if (m_content->geometry() != rect())
            m_content->setGeometry(rect());
        return true;
    }
    return QWidget::event(event);
}

void LayoutFence::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}
