/*
 * Keeps a spin box and an integer in the model's state in step. The box reads the value at
 * construction and again on every state change, and writes each user change back through
 * BoundEdit::userEdited so that a reply still in flight keeps it. m_pulling separates the box's
 * own setValue from the user's changes.
 */
#include "ui/BoundSpinBox.h"

#include "store/WorkflowModel.h"
#include "ui/BoundEdit.h"

#include <limits>

BoundSpinBox::BoundSpinBox(WorkflowModel *model, const QString &path, QWidget *parent)
    : QSpinBox(parent), m_model(model), m_path(path)
{
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setKeyboardTracking(true);
    pull();
    if (m_model)
        connect(m_model, &WorkflowModel::stateChanged, this, &BoundSpinBox::pull);
    connect(this, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_pulling || !m_model)
            return;
        m_model->set(m_path, JSONValue(qint64(value)));
        BoundEdit::userEdited(this, m_model, m_path,
                              [this] { return JSONValue(qint64(this->value())); });
    });
}

void BoundSpinBox::pull()
{
    if (!m_model)
        return;
    const std::optional<qint64> number = m_model->state().at(m_path).integer();
    // A missing or non-integer value shows as the minimum, and a value outside the range is
    // clamped: 5000000000 shows as 2147483647.
    const int shown = number ? int(std::clamp<qint64>(*number, minimum(), maximum())) : minimum();
    if (shown == value())
        return;
    // Only a value that really differs moves the field, so typing is never interrupted.
    m_pulling = true;
    setValue(shown);
    m_pulling = false;
}
