/*
 * Binds a plain-text editor to a text in the model's state. Typing writes the whole text through
 * and marks the edit for any reply in flight. A state change shows the model's text only when it
 * differs from the editor and either the user is not in the editor or the model's value itself
 * moved.
 */
#include "ui/BoundTextEdit.h"

#include "store/WorkflowModel.h"
#include "ui/BoundEdit.h"

#include <QTextCursor>

BoundTextEdit::BoundTextEdit(WorkflowModel *model, const QString &path, QWidget *parent)
    : QPlainTextEdit(parent), m_model(model), m_path(path)
{
    setTabChangesFocus(true);
    if (m_model) {
        m_lastModelText = m_model->text(m_path);
        setPlainText(m_lastModelText);
        connect(m_model, &WorkflowModel::stateChanged, this, &BoundTextEdit::pull);
    }
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_pulling || !m_model)
            return;
        // Recorded before the write, so that a later pull reading this same text counts it as no
        // change and leaves the cursor alone.
        m_lastModelText = toPlainText();
        m_model->setText(m_path, m_lastModelText);
        BoundEdit::userEdited(this, m_model, m_path, [this] { return JSONValue(toPlainText()); });
    });
}

void BoundTextEdit::pull()
{
    if (!m_model)
        return;
    const QString modelText = m_model->text(m_path);
    const bool valueChanged = modelText != m_lastModelText;
    m_lastModelText = modelText;
    if (modelText == toPlainText() || (BoundEdit::userIsIn(this) && !valueChanged))
        return;
    m_pulling = true;
    BoundEdit::showText(this, modelText);
    m_pulling = false;
}
