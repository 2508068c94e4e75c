/*
 * Builds a row of checkable tool buttons from key and label pairs, kept in an exclusive button
 * group and placed by a wrapping layout. Each button's group id is its index in m_segments, so
 * clicks, keys and mark() all turn ids back into keys through that list. A mouse click or an arrow
 * key (which clicks a button) sets m_current and emits picked only when the key changes.
 * setCurrentKey only stores the key and checks the matching button. rebuild() replaces every
 * button and then re-applies the current key through mark().
 */
#include "ui/SegmentedPicker.h"
#include "ui/PlainText.h"

#include "ui/WrapLayout.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>

SegmentedPicker::SegmentedPicker(QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_layout(new WrapLayout(this))
{
    m_group->setExclusive(true);
    // One Tab stop for the whole row: the picker holds the focus and the arrows pick.
    setFocusPolicy(Qt::StrongFocus);
    // Never wider than its segments on one line: the focus mark stands around the picker, and
    // across the rest of the row it marked nothing.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The id is the index that rebuild() gave the button; a click on the segment that is already
    // current emits nothing.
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

void SegmentedPicker::keyPressEvent(QKeyEvent *event)
{
    // Any modifier but the keypad one, such as Shift+Left, goes to the base class unhandled.
    if (m_segments.isEmpty() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QWidget::keyPressEvent(event);
    // In right-to-left the row runs the other way, so Left moves forward: with segments a, b, c
    // and b current (index 1), Left gives 2 (c) in right-to-left and 0 (a) in left-to-right.
    const bool backwards = layoutDirection() == Qt::RightToLeft;
    // Stays -1 when no segment has the current key; any arrow then picks the first segment.
    int index = -1;
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_segments.at(i).first == m_current)
            index = i;
    const int last = int(m_segments.size()) - 1;
    int target = index;
    switch (event->key()) {
    case Qt::Key_Left:
        target = index < 0 ? 0 : index + (backwards ? 1 : -1);
        break;
    case Qt::Key_Right:
        target = index < 0 ? 0 : index + (backwards ? -1 : 1);
        break;
    case Qt::Key_Up:
        target = index < 0 ? 0 : index - 1;
        break;
    case Qt::Key_Down:
        target = index < 0 ? 0 : index + 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = last;
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    // Left on the first segment gives -1, clamped to 0, which equals index, so nothing is clicked.
    target = std::clamp(target, 0, last);
    if (target != index)
        if (QAbstractButton *segment = m_group->button(target))
            segment->click();
}

void SegmentedPicker::setSegments(const QList<Segment> &segments)
{
    // An equal list keeps the existing buttons and their check.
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
        // Each button leaves the group before it is deleted, and ids restart at 0 for the new
        // list.
        m_group->removeButton(button);
        delete button;
    }
    for (int i = 0; i < m_segments.size(); ++i) {
        auto *button = new QToolButton(this);
        PlainText::set(button, m_segments.at(i).second);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(std::max(72, button->sizeHint().width()));
        // A click on a segment puts the focus on the picker (its nearest ancestor that takes it).
        button->setFocusPolicy(Qt::NoFocus);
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
    // An exclusive group will not let its checked button be unchecked, so exclusivity is turned
    // off while every check is cleared.
    if (!button(m_current)) {
        // No segment is current: clear the exclusive group's check.
        m_group->setExclusive(false);
        for (QAbstractButton *b : m_group->buttons())
            b->setChecked(false);
        m_group->setExclusive(true);
    }
}
