#include "ui/BoundLineEdit.h"

#include "store/WorkflowModel.h"
#include "ui/BoundEdit.h"

BoundLineEdit::BoundLineEdit(WorkflowModel *model, const QString &path, QWidget *parent)
    : QLineEdit(parent), m_model(model), m_path(path)
{
    if (m_model) {
        m_lastModelText = m_model->text(m_path);
        setText(m_lastModelText);
        connect(m_model, &WorkflowModel::stateChanged, this, &BoundLineEdit::pull);
    }
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!m_model)
            return;
        m_lastModelText = text; // our own write: the echo must not touch the field
        m_model->setText(m_path, text);
        BoundEdit::userEdited(this, m_model, m_path, [this] { return JSONValue(this->text()); });
    });
}

void BoundLineEdit::pull()
{
    if (!m_model)
        return;
    const QString modelText = m_model->text(m_path);
    const bool valueChanged = modelText != m_lastModelText;
    m_lastModelText = modelText;
    if (modelText == text())
        return;
    // While the user types, only a real change of the value (a reply) replaces the text.
    if (hasFocus() && !valueChanged)
        return;
    const int cursor = cursorPosition();
    setText(modelText);
    setCursorPosition(std::min(cursor, static_cast<int>(modelText.size())));
}

void BoundLineEdit::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // Another value, not an edit: shown even while the field has the focus.
    m_lastModelText = m_model ? m_model->text(m_path) : QString();
    if (m_lastModelText != text())
        setText(m_lastModelText);
}
