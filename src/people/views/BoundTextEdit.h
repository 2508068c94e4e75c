#pragma once

#include <QPlainTextEdit>
#include <QPointer>

class WorkflowModel;

// A multi-line plain text editor bound both ways to a dotted path of a workflow model's state.
// Typing writes through at once; a model change replaces the text only when the model's value
// itself changed, so the cursor survives the echo of the user's own typing.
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
