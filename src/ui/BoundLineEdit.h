#pragma once

#include "ui/BoundEdit.h"

#include <QLineEdit>
#include <QPointer>

class WorkflowModel;

// A line edit bound both ways to a dotted path of a workflow model's state. Typing writes
// through at once; a model change is shown only when the text differs and the field is not
// being edited, or when the model's value itself changed, so the cursor survives. A field
// without the focus shows the model's text from its start.
class BoundLineEdit : public QLineEdit {
    Q_OBJECT
public:
    BoundLineEdit(WorkflowModel *model, const QString &path, QWidget *parent = nullptr);

    QString path() const { return m_path; }
    // Binds the field to another path (a row that moved in its list) and shows its value.
    void setPath(const QString &path);

protected:
private:
    void pull();
    void showModelText(const QString &text,
                       BoundEdit::Shown shown = BoundEdit::Shown::changedValue);

    QPointer<WorkflowModel> m_model;
    QString m_path;
    QString m_lastModelText;
    // A value being shown: its edit of the text is not the user's.
    bool m_pulling = false;
};
