#include "ui/SegmentedPicker.h"
#include "ui/PlainText.h"

#include "ui/WrapLayout.h"

#include <QButtonGroup>
#include <QToolButton>

#include <algorithm>

SegmentedPicker::SegmentedPicker(QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_layout(new WrapLayout(this))
{
    m_group->setExclusive(true);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        if (index < 0 || index >= m_segments.size())
            return;
        const QString key = m_segments.at(index).first;
        if (key == m_current)
            return;
        m_current = key;
        emit picked(key);
    });
}

void SegmentedPicker::setSegments(const QList<Segment> &segments)
{
    if (segments == m_segments)
        return;
    m_segments = segments;
    rebuild();
}

void SegmentedPicker::setCurrentKey(const QString &key)
{
    m_current = key;
    mark();
}

QAbstractButton *SegmentedPicker::button(const QString &key) const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_segments.at(i).first == key)
            return m_group->button(i);
    return nullptr;
}

void SegmentedPicker::rebuild()
{
    for (QAbstractButton *button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    for (int i = 0; i < m_segments.size(); ++i) {
        auto *button = new QToolButton(this);
        PlainText::set(button, m_segments.at(i).second);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(std::max(72, button->sizeHint().width()));
        button->setFocusPolicy(Qt::StrongFocus);
        m_group->addButton(button, i);
        m_layout->addWidget(button);
    }
    mark();
}

void SegmentedPicker::mark()
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (QAbstractButton *button = m_group->button(i))
            button->setChecked(m_segments.at(i).first == m_current);
    if (!button(m_current)) {
        // No segment is current: clear the exclusive group's check.
        m_group->setExclusive(false);
        for (QAbstractButton *b : m_group->buttons())
            b->setChecked(false);
        m_group->setExclusive(true);
    }
}
