#include "ui/BoundLineEdit.h"

#include "core/Secrets.h"
#include "store/WorkflowModel.h"
#include "ui/BoundEdit.h"

#include <utility>

BoundLineEdit::BoundLineEdit(WorkflowModel *model, const QString &path, QWidget *parent)
    : QLineEdit(parent), m_model(model), m_path(path)
{
    if (m_model) {
        m_lastModelText = m_model->text(m_path);
        showModelText(m_lastModelText);
        connect(m_model, &WorkflowModel::stateChanged, this, &BoundLineEdit::pull);
    }
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!m_model || m_pulling)
            return;
        // Our own write: the echo must not touch the field.
        QString previous = std::exchange(m_lastModelText, text);
        m_model->setText(m_path, text);
        BoundEdit::userEdited(this, m_model, m_path, [this] { return JSONValue(this->text()); });
        // A secret's earlier text, which the field no longer holds, is overwritten as it goes.
        if (echoMode() != QLineEdit::Normal)
            Secrets::release(previous);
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
    if (BoundEdit::userIsIn(this) && !valueChanged)
        return;
    showModelText(modelText);
}

void BoundLineEdit::showModelText(const QString &text, BoundEdit::Shown shown)
{
    m_pulling = true;
    BoundEdit::showText(this, text, shown);
    m_pulling = false;
}

void BoundLineEdit::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // Another value, not an edit: shown even while the field has the focus.
    m_lastModelText = m_model ? m_model->text(m_path) : QString();
    if (m_lastModelText != text())
        showModelText(m_lastModelText, BoundEdit::Shown::otherValue);
}
