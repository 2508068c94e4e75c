/*
 * Keeps a check box and a model flag in step: every stateChanged of the model redraws the box
 * through pull, while only the user's clicks write back, through setFlag, and report the edit to
 * BoundEdit with the box's checked state.
 */
#include "ui/BoundCheckBox.h"

#include "store/WorkflowModel.h"
#include "ui/BoundEdit.h"

BoundCheckBox::BoundCheckBox(const QString &text, WorkflowModel *model, const QString &path,
                             QWidget *parent)
    : WrappingCheckBox(text, parent), m_model(model), m_path(path)
{
    // Sets the box from the state as it stands now; later changes arrive through stateChanged.
    pull();
    if (m_model)
        connect(m_model, &WorkflowModel::stateChanged, this, &BoundCheckBox::pull);
    // Only the user's clicks write: a redraw from the model must not echo back.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        if (!m_model)
            return;
        m_model->setFlag(m_path, checked);
        BoundEdit::userEdited(this, m_model, m_path, [this] { return JSONValue(isChecked()); });
    });
}

void BoundCheckBox::pull()
{
    if (!m_model)
        return;
    const bool value = m_model->flag(m_path);
    if (isChecked() != value)
        setChecked(value);
}
