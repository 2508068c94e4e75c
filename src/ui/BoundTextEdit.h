#pragma once

#include <QPlainTextEdit>
#include <QPointer>

class WorkflowModel;

// A multi-line plain-text editor bound both ways to a dotted path of a workflow model's state.
// Typing writes through at once; a reply replaces the text only when the value really changed,
// keeping the cursor where it was as far as the new text allows.
class BoundTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    BoundTextEdit(WorkflowModel *model, const QString &path, QWidget *parent = nullptr);

    QString path() const { return m_path; }

private:
    void pull();

    QPointer<WorkflowModel> m_model;
    const QString m_path;
    QString m_lastModelText;
    bool m_pulling = false;
};
