#pragma once

#include "ui/WrappingCheckBox.h"

#include <QPointer>

class WorkflowModel;

// A check box bound both ways to a dotted path of a workflow model's state (a flag). Its title
// is often the server's words (a draft line, a name), so it wraps.
class BoundCheckBox : public WrappingCheckBox {
    Q_OBJECT
public:
    BoundCheckBox(const QString &text, WorkflowModel *model, const QString &path,
                  QWidget *parent = nullptr);

    QString path() const { return m_path; }

private:
    void pull();

    QPointer<WorkflowModel> m_model;
    const QString m_path;
};
